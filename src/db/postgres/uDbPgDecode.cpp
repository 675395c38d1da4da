/*
 * Decodes PostgreSQL binary wire values into the layer's integer, double, decimal-text and
 * date-time forms. Each public function first checks the type tag and the exact byte length and
 * answers false on any mismatch, which leaves the value to the text path. The big-endian readers
 * turn the bytes into host integers, and Data, shared by date and timestamp, turns a day count
 * into year, month and day.
 */
#include "db/postgres/uDbPgDecode.h"

#include "base/uDateUtils.h"

#include <cstring>

#include "db/postgres/uDbPgBinary.h"

namespace vc {

namespace {

// Unsigned counterpart of PgGrandeComSinal, for fields that are bit patterns: the numeric sign
// word and the float8 bits.
std::uint64_t BigEndian(const char* p, int ABytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < ABytes; ++i)
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

constexpr std::int64_t Dias1970Ate2000 = 10957;
constexpr std::int64_t MicrosPorDia = 86400000000LL;

// Days since 2000-01-01 into AValor's date; false outside the years 1 to 9999.
bool Data(std::int64_t ADias, TCarimbo& AValor) {
  std::int64_t ano;
  // Mes and Dia are written even when the year then fails the check and false comes back.
  CivilFromDays(ADias + Dias1970Ate2000, ano, AValor.Mes, AValor.Dia);
  if (ano < 1 || ano > 9999) return false;
  AValor.Ano = static_cast<int>(ano);
  return true;
}

} // namespace

bool PgBinarioInteiro(std::uint32_t ATipo, std::string_view ARaw, std::int64_t& AValor) {
  // The width comes from the type and the value must be exactly that long, so an Int4 column
  // holding 2 bytes answers false.
  int bytes = ATipo == pgoid::Int2 ? 2 : ATipo == pgoid::Int4 ? 4 : ATipo == pgoid::Int8 ? 8 : 0;
  if (bytes == 0 || ARaw.size() != static_cast<size_t>(bytes)) return false;
  AValor = PgGrandeComSinal(ARaw.data(), bytes);
  return true;
}

bool PgBinarioDouble(std::uint32_t ATipo, std::string_view ARaw, double& AValor) {
  if (ATipo != pgoid::Float8 || ARaw.size() != 8) return false;
  const std::uint64_t bits = BigEndian(ARaw.data(), 8);
  // The bytes are put together in host order and then copied bit for bit into the double, not
  // converted.
  std::memcpy(&AValor, &bits, 8);
  return true;
}

bool PgBinarioNumeric(std::uint32_t ATipo, std::string_view ARaw, std::string& ATexto) {
  if (ATipo != pgoid::Numeric || ARaw.size() < 8) return false;
  const char* p = ARaw.data();
  // Four 16-bit header words: digit count, weight (groups 0 to weight come before the point), sign
  // and display scale.
  const auto ndigits = static_cast<int>(PgGrandeComSinal(p, 2));
  const auto weight = static_cast<int>(PgGrandeComSinal(p + 2, 2));
  const auto sign = static_cast<unsigned>(BigEndian(p + 4, 2));
  const auto dscale = static_cast<int>(PgGrandeComSinal(p + 6, 2));
  // Only the two sign values shown are accepted, and the second is written as a minus. Any other
  // sign, a negative count or a length that does not match the digit count answers false.
  if ((sign != 0 && sign != 0x4000) || ndigits < 0 || dscale < 0 ||
      ARaw.size() != 8 + 2 * static_cast<size_t>(ndigits))
    return false;
  // Positions outside the stored digits read as 0. They fill the leading groups when weight is
  // negative, and the trailing groups that the scale asks for beyond the stored ones.
  auto digito = [&](int j) {
    return j >= 0 && j < ndigits
               ? static_cast<int>(PgGrandeComSinal(p + 8 + 2 * static_cast<std::ptrdiff_t>(j), 2))
               : 0;
  };
  ATexto.clear();
  if (sign == 0x4000) ATexto += '-';
  char grupo[4];
  auto quatro = [&](int v) {
    grupo[0] = static_cast<char>('0' + v / 1000);
    grupo[1] = static_cast<char>('0' + v / 100 % 10);
    grupo[2] = static_cast<char>('0' + v / 10 % 10);
    grupo[3] = static_cast<char>('0' + v % 10);
  };
  if (weight < 0) {
    ATexto += '0';
  } else {
    // Each group prints as four decimals. The first group loses its leading zeros but keeps at
    // least one: groups {12, 3400} with weight 0 and scale 4 give "12" here and ".3400" below.
    for (int j = 0; j <= weight; ++j) {
      quatro(digito(j));
      int inicio = 0;
      if (j == 0)
        while (inicio < 3 && grupo[inicio] == '0')
          ++inicio;
      ATexto.append(grupo + inicio, static_cast<size_t>(4 - inicio));
    }
  }
  if (dscale > 0) {
    ATexto += '.';
    int escritos = 0;
    // The fraction starts at group weight + 1 and the last group is cut to the scale: weight -1,
    // group {5000} and scale 1 give "0" above and ".5" here.
    for (int j = weight + 1; escritos < dscale; ++j) {
      quatro(digito(j));
      const int n = dscale - escritos < 4 ? dscale - escritos : 4;
      ATexto.append(grupo, static_cast<size_t>(n));
      escritos += n;
    }
  }
  return true;
}

bool PgBinarioCarimbo(std::uint32_t ATipo, std::string_view ARaw, TCarimbo& AValor) {
  if (ATipo == pgoid::Date && ARaw.size() == 4) {
    AValor.Hora = AValor.Min = AValor.Seg = AValor.Micro = 0;
    const std::int64_t dias = PgGrandeComSinal(ARaw.data(), 4);
    // The infinities are the extremes of the 32-bit count, far outside the years kept.
    return Data(dias, AValor);
  }
  if (ATipo != pgoid::Timestamp || ARaw.size() != 8) return false;
  // The infinities (the extremes of the count) fall outside the years kept, as well.
  const std::int64_t us = PgGrandeComSinal(ARaw.data(), 8);
  // Division truncates toward zero, so a negative remainder is moved up a day: -1 µs gives day -1
  // and remainder 86399999999, that is 1999-12-31 23:59:59.999999.
  std::int64_t dias = us / MicrosPorDia, resto = us % MicrosPorDia;
  if (resto < 0) {
    resto += MicrosPorDia;
    --dias;
  }
  if (!Data(dias, AValor)) return false;
  const std::int64_t segundos = resto / 1000000;
  AValor.Micro = static_cast<int>(resto % 1000000);
  AValor.Hora = static_cast<int>(segundos / 3600);
  AValor.Min = static_cast<int>(segundos / 60 % 60);
  AValor.Seg = static_cast<int>(segundos % 60);
  return true;
}

} // namespace vc
