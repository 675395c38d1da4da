/*
 * Turns values received from PostgreSQL in binary into the text PostgreSQL itself prints for them.
 * PgBinaryToText picks a decoder by type oid: integers and floats are read as big-endian words,
 * dates and timestamps count from 2000-01-01 and are shifted to the 1970 base for CivilFromDays,
 * numerics are rebuilt from base-10000 digit groups, and uuid and bytea become hex.
 * PgBinaryReadable accepts the oids decoded here plus those whose binary bytes already are their
 * text.
 */
#include "db/postgres/uDbPgBinary.h"
#include "base/uDateUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vc {

namespace {

// Reads ABytes bytes from APos, most significant first; bytes past the end of s are not read, so a
// short value yields only the bytes present.
std::uint64_t BigEndian(std::string_view s, size_t APos, size_t ABytes) {
  std::uint64_t v = 0;
  for (size_t i = 0; i < ABytes && APos + i < s.size(); ++i)
    v = (v << 8) | static_cast<unsigned char>(s[APos + i]);
  return v;
}

// Sign-extends reads narrower than 8 bytes: for bytes FF FE with ABytes 2, v is 0xFFFE, bit 15 is
// set, the upper 48 bits fill with ones and the result is -2.
std::int64_t Signed(std::string_view s, size_t APos, size_t ABytes) {
  std::uint64_t v = BigEndian(s, APos, ABytes);
  if (ABytes < 8 && (v >> (ABytes * 8 - 1)) != 0) v |= ~std::uint64_t{0} << (ABytes * 8);
  return static_cast<std::int64_t>(v);
}

void AppendInt(std::string& out, std::int64_t v) {
  char b[24];
  auto [p, ec] = std::to_chars(b, b + sizeof b, v);
  out.append(b, p);
}

// NaN and the infinities get PostgreSQL's spellings rather than to_chars's; finite values take the
// shortest round-trip text.
void AppendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v > 0 ? "Infinity" : "-Infinity";
  } else {
    char b[64];
    auto [p, ec] = std::to_chars(b, b + sizeof b, v);
    out.append(b, p);
  }
}

constexpr std::int64_t Days1970To2000 = 10957;
constexpr std::int64_t MicrosPerDay = 86400000000LL;

void AppendDate(std::string& out, std::int64_t ADias2000) {
  std::int64_t y;
  int m, d;
  CivilFromDays(ADias2000 + Days1970To2000, y, m, d);
  // Years 0 and below are BC: astronomical year 0 prints as 0001 BC and -1 as 0002 BC.
  bool ac = y <= 0;
  char b[48];
  int n =
      std::snprintf(b, sizeof b, "%04lld-%02d-%02d", static_cast<long long>(ac ? 1 - y : y), m, d);
  out.append(b, static_cast<size_t>(n));
  if (ac) out += " BC";
}

// "hh:mm:ss" and a fraction without trailing zeros, as PostgreSQL writes it.
void AppendTime(std::string& out, std::int64_t AMicros) {
  std::int64_t s = AMicros / 1000000, us = AMicros % 1000000;
  char b[32];
  int n = std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  out.append(b, static_cast<size_t>(n));
  if (us) {
    n = std::snprintf(b, sizeof b, ".%06lld", static_cast<long long>(us));
    // Trailing zeros go but the dot and at least one digit stay, since us is nonzero: 500000
    // prints as .5.
    while (n > 1 && b[n - 1] == '0')
      --n;
    out.append(b, static_cast<size_t>(n));
  }
}

// Header words are digit count, weight (index of the first group before the point), sign and
// display scale, then signed groups of four decimal digits. For 12.5: ndigits 2, weight 0, dscale
// 1, groups 12 and 5000; the integer part prints 12, the fraction prints 5000 cut to one digit,
// giving 12.5.
void AppendNumeric(std::string& out, std::string_view s) {
  auto ndigits = static_cast<int>(Signed(s, 0, 2));
  auto weight = static_cast<int>(Signed(s, 2, 2));
  auto sign = static_cast<unsigned>(BigEndian(s, 4, 2));
  auto dscale = static_cast<int>(Signed(s, 6, 2));
  // Groups outside the stored range count as zero, supplying trailing zeros of the integer part
  // and zeros at either end of the fraction.
  auto digit = [&](int j) {
    return j >= 0 && j < ndigits ? static_cast<int>(Signed(s, 8 + 2 * static_cast<size_t>(j), 2))
                                 : 0;
  };
  if (sign == 0xC000) return void(out += "NaN");
  if (sign == 0xD000) return void(out += "Infinity");
  if (sign == 0xF000) return void(out += "-Infinity");
  if (sign == 0x4000) out += '-';
  char b[8];
  if (weight < 0) {
    out += '0';
  } else {
    for (int j = 0; j <= weight; ++j) {
      // Only the first group is unpadded, so groups 1 and 5 print as 10005.
      int n = std::snprintf(b, sizeof b, j == 0 ? "%d" : "%04d", digit(j));
      out.append(b, static_cast<size_t>(n));
    }
  }
  if (dscale > 0) {
    out += '.';
    int escritos = 0;
    // Starts at the first group after the point; with weight -2 that is group -1, so the fraction
    // begins with four zeros.
    for (int j = weight + 1; escritos < dscale; ++j) {
      std::snprintf(b, sizeof b, "%04d", digit(j));
      int n = std::min(4, dscale - escritos);
      out.append(b, static_cast<size_t>(n));
      escritos += n;
    }
  }
}

} // namespace

bool PgBinaryIsText(std::uint32_t AOid) {
  return AOid == pgoid::Text || AOid == pgoid::Varchar || AOid == pgoid::Bpchar ||
         AOid == pgoid::Name || AOid == pgoid::Json;
}

bool PgBinaryReadable(std::uint32_t AOid) {
  switch (AOid) {
  case pgoid::Bool:
  case pgoid::Bytea:
  case pgoid::Int8:
  case pgoid::Int2:
  case pgoid::Int4:
  case pgoid::Oid:
  case pgoid::Float4:
  case pgoid::Float8:
  case pgoid::Date:
  case pgoid::Time:
  case pgoid::Timestamp:
  case pgoid::Numeric:
  case pgoid::Uuid: return true;
  default: return PgBinaryIsText(AOid);
  }
}

void PgBinaryToText(std::uint32_t AOid, std::string_view ARaw, std::string& AOut) {
  static const char KHex[] = "0123456789abcdef";
  switch (AOid) {
  case pgoid::Bool: AOut += (!ARaw.empty() && ARaw[0]) ? 't' : 'f'; break;
  case pgoid::Int2: AppendInt(AOut, Signed(ARaw, 0, 2)); break;
  case pgoid::Int4: AppendInt(AOut, Signed(ARaw, 0, 4)); break;
  case pgoid::Oid: AppendInt(AOut, static_cast<std::int64_t>(BigEndian(ARaw, 0, 4))); break;
  case pgoid::Int8: AppendInt(AOut, Signed(ARaw, 0, 8)); break;
  case pgoid::Float4: {
    auto bits = static_cast<std::uint32_t>(BigEndian(ARaw, 0, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    // The float overload of to_chars gives the shortest text of the 4-byte value, not of its
    // widening to double.
    if (std::isnan(f) || std::isinf(f)) {
      AppendDouble(AOut, f);
    } else {
      char b[32];
      auto [p, ec] = std::to_chars(b, b + sizeof b, f);
      AOut.append(b, p);
    }
    break;
  }
  case pgoid::Float8: {
    std::uint64_t bits = BigEndian(ARaw, 0, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    AppendDouble(AOut, d);
    break;
  }
  case pgoid::Numeric: AppendNumeric(AOut, ARaw); break;
  case pgoid::Date: {
    std::int64_t d = Signed(ARaw, 0, 4);
    // The extreme int32 values stand for infinity and -infinity.
    if (d == std::numeric_limits<std::int32_t>::max())
      AOut += "infinity";
    else if (d == std::numeric_limits<std::int32_t>::min())
      AOut += "-infinity";
    else
      AppendDate(AOut, d);
    break;
  }
  case pgoid::Time: AppendTime(AOut, Signed(ARaw, 0, 8)); break;
  case pgoid::Timestamp: {
    std::int64_t us = Signed(ARaw, 0, 8);
    if (us == std::numeric_limits<std::int64_t>::max()) return void(AOut += "infinity");
    if (us == std::numeric_limits<std::int64_t>::min()) return void(AOut += "-infinity");
    // Floor division: us = -1 gives dias -1 and resto 86399999999, that is 1999-12-31
    // 23:59:59.999999.
    std::int64_t dias = us / MicrosPerDay, resto = us % MicrosPerDay;
    if (resto < 0) {
      resto += MicrosPerDay;
      --dias;
    }
    // BC timestamps put the era after the time.
    std::string data;
    AppendDate(data, dias);
    // Detects the BC suffix AppendDate added so the date is copied without it.
    bool ac = data.size() > 3 && data.compare(data.size() - 3, 3, " BC") == 0;
    AOut.append(data, 0, ac ? data.size() - 3 : data.size());
    AOut += ' ';
    AppendTime(AOut, resto);
    if (ac) AOut += " BC";
    break;
  }
  case pgoid::Uuid:
    for (size_t i = 0; i < ARaw.size(); ++i) {
      // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 16 bytes.
      if (i == 4 || i == 6 || i == 8 || i == 10) AOut += '-';
      AOut += KHex[static_cast<unsigned char>(ARaw[i]) >> 4];
      AOut += KHex[static_cast<unsigned char>(ARaw[i]) & 15];
    }
    break;
  case pgoid::Bytea:
    AOut += "\\x";
    for (unsigned char c : ARaw) {
      AOut += KHex[c >> 4];
      AOut += KHex[c & 15];
    }
    break;
  default: AOut.append(ARaw); break;
  }
}

} // namespace vc
