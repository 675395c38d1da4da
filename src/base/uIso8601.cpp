/*
 * Writes and reads ISO 8601 date-time text. Both writers build date parts and hand them to
 * EscreverISO8601. DateToISO8601 decodes a TDateTime and marks it "Z". HoraIso8601 splits epoch
 * milliseconds and takes the local parts and offset from localtime_r. TryISO8601ToDate consumes
 * the text with Digitos and Separador, which advance the view only on success, and rejects
 * anything left over.
 */
#include "base/uIso8601.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vc {

namespace {
// "yyyy-mm-ddThh:nn:ss.zzz" followed by "Z" (no offset) or "+hh:mm"/"-hh:mm".
std::string EscreverISO8601(const TDateParts& p, std::optional<long> ADeslocamentoMin) {
  char LTexto[64];
  int n = std::snprintf(LTexto, sizeof(LTexto), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.Ano, p.Mes,
                        p.Dia, p.Hora, p.Min, p.Seg, p.MSeg);
  if (!ADeslocamentoMin) {
    std::snprintf(LTexto + n, sizeof(LTexto) - static_cast<size_t>(n), "Z");
  } else {
    const long d = *ADeslocamentoMin;
    // The sign is written separately from the absolute offset: -180 minutes gives "-03:00", 330
    // gives "+05:30".
    std::snprintf(LTexto + n, sizeof(LTexto) - static_cast<size_t>(n), "%c%02ld:%02ld",
                  d < 0 ? '-' : '+', std::labs(d) / 60, std::labs(d) % 60);
  }
  return LTexto;
}
} // namespace

std::string DateToISO8601(TDateTime AValor) { return EscreverISO8601(DecodeDateTime(AValor), {}); }

std::string HoraIso8601(std::int64_t AMs) {
  // Floor division: a time before 1970 keeps a millisecond part from 0 to 999.
  std::int64_t segundosUtc = AMs / 1000;
  // Example: -1500 ms gives -1 s and -500 ms from C++ division, corrected to -2 s and 500 ms,
  // which is 1969-12-31T23:59:58.500 UTC.
  std::int64_t milissegundos = AMs % 1000;
  if (milissegundos < 0) {
    milissegundos += 1000;
    --segundosUtc;
  }
  const auto segundos = static_cast<std::time_t>(segundosUtc);
  std::tm local{};
  ::localtime_r(&segundos, &local);
  TDateParts p{};
  p.Ano = local.tm_year + 1900;
  p.Mes = local.tm_mon + 1;
  p.Dia = local.tm_mday;
  p.Hora = local.tm_hour;
  p.Min = local.tm_min;
  p.Seg = local.tm_sec;
  p.MSeg = static_cast<int>(milissegundos);
  // tm_gmtoff is in seconds east of UTC; dividing by 60 gives the minutes EscreverISO8601 expects.
  return EscreverISO8601(p, local.tm_gmtoff / 60);
}

namespace {
// Demands exactly ATamanho digits and leaves the view untouched when they are not all there.
bool Digitos(std::string_view& ATexto, size_t ATamanho, int& AValor) {
  if (ATexto.size() < ATamanho) return false;
  AValor = 0;
  for (size_t i = 0; i < ATamanho; ++i) {
    if (ATexto[i] < '0' || ATexto[i] > '9') return false;
    AValor = AValor * 10 + (ATexto[i] - '0');
  }
  ATexto.remove_prefix(ATamanho);
  return true;
}

bool Separador(std::string_view& ATexto, char c) {
  if (ATexto.empty() || ATexto.front() != c) return false;
  ATexto.remove_prefix(1);
  return true;
}
} // namespace

bool TryISO8601ToDate(std::string_view ATexto, TDateTime& AValor) {
  int LAno, LMes, LDia, LHora = 0, LMin = 0, LSeg = 0, LMSeg = 0;
  if (!Digitos(ATexto, 4, LAno) || !Separador(ATexto, '-') || !Digitos(ATexto, 2, LMes) ||
      !Separador(ATexto, '-') || !Digitos(ATexto, 2, LDia))
    return false;
  TDateTime LData;
  if (!TryEncodeDate(LAno, LMes, LDia, LData)) return false;
  // The time part is optional and may follow either "T" or a space.
  if (Separador(ATexto, 'T') || Separador(ATexto, ' ')) {
    if (!Digitos(ATexto, 2, LHora) || !Separador(ATexto, ':') || !Digitos(ATexto, 2, LMin))
      return false;
    if (Separador(ATexto, ':') && !Digitos(ATexto, 2, LSeg)) return false;
    if (Separador(ATexto, '.')) {
      int LCasas = 0, LDigito;
      // Any number of fraction digits is read, but only the first three are kept and then padded:
      // ".5" gives 500, ".12345" gives 123.
      while (!ATexto.empty() && Digitos(ATexto, 1, LDigito))
        if (LCasas++ < 3) LMSeg = LMSeg * 10 + LDigito;
      if (LCasas == 0) return false;
      for (; LCasas < 3; ++LCasas)
        LMSeg *= 10;
    }
    // Ranges are checked only after the whole time is read; a date alone keeps 00:00:00.
    if (LHora > 23 || LMin > 59 || LSeg > 59) return false;
  }
  double LDeslocamento = 0;
  if (!ATexto.empty() && (ATexto.front() == '+' || ATexto.front() == '-')) {
    const int LSinal = ATexto.front() == '+' ? 1 : -1;
    ATexto.remove_prefix(1);
    int h, m = 0;
    if (!Digitos(ATexto, 2, h)) return false;
    // The offset minutes are optional and may come with or without a colon: "+03", "+03:00" and
    // "+0300" are all accepted. Without a colon, what remains must be two digits or nothing.
    if (Separador(ATexto, ':') ? !Digitos(ATexto, 2, m)
                               : (!ATexto.empty() && !Digitos(ATexto, 2, m)))
      return false;
    if (h > 23 || m > 59) return false;
    // The offset becomes a fraction of a day and is subtracted to reach UTC: "+03:00" is 180 /
    // 1440 = 0.125 day.
    LDeslocamento = LSinal * (h * 60 + m) / 1440.0;
  } else {
    // A trailing "Z" is optional; without an offset the time is already taken as UTC.
    Separador(ATexto, 'Z');
  }
  if (!ATexto.empty()) return false;
  AValor = LData + EncodeTime(LHora, LMin, LSeg, LMSeg) - LDeslocamento;
  return true;
}

} // namespace vc
