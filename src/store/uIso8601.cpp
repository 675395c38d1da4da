/*
 * Converts TDateTime values to and from ISO 8601 text. DateToISO8601 always writes milliseconds
 * and a Z. TryISO8601ToDate parses with two cursor helpers that consume from the string_view only
 * on a match, then subtracts any UTC offset from the result.
 */
#include "store/uIso8601.h"

#include <cmath>
#include <cstdio>

namespace vc {

std::string DateToISO8601(TDateTime AValor) {
  const TDateParts p = DecodeDateTime(AValor);
  char LTexto[40];
  std::snprintf(LTexto, sizeof(LTexto), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Ano, p.Mes, p.Dia,
                p.Hora, p.Min, p.Seg, p.MSeg);
  return LTexto;
}

namespace {
// Reads exactly ATamanho decimal digits and consumes them only on success; on failure the view is
// left as it was.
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
  // TryEncodeDate decides whether the day exists in that month and year.
  if (!TryEncodeDate(LAno, LMes, LDia, LData)) return false;
  if (Separador(ATexto, 'T') || Separador(ATexto, ' ')) {
    if (!Digitos(ATexto, 2, LHora) || !Separador(ATexto, ':') || !Digitos(ATexto, 2, LMin))
      return false;
    if (Separador(ATexto, ':') && !Digitos(ATexto, 2, LSeg)) return false;
    if (Separador(ATexto, '.')) {
      int LCasas = 0, LDigito;
      // Any number of fraction digits is accepted, but only the first three are kept, then scaled
      // to milliseconds: ".5" gives 500 and ".12345" gives 123.
      while (!ATexto.empty() && Digitos(ATexto, 1, LDigito))
        if (LCasas++ < 3) LMSeg = LMSeg * 10 + LDigito;
      if (LCasas == 0) return false;
      for (; LCasas < 3; ++LCasas)
        LMSeg *= 10;
    }
    // Hours, minutes and seconds are range-checked only when a time part is present; without one
    // they stay 0.
    if (LHora > 23 || LMin > 59 || LSeg > 59) return false;
  }
  double LDeslocamento = 0;
  if (!ATexto.empty() && (ATexto.front() == '+' || ATexto.front() == '-')) {
    const int LSinal = ATexto.front() == '+' ? 1 : -1;
    ATexto.remove_prefix(1);
    int h, m = 0;
    if (!Digitos(ATexto, 2, h)) return false;
    // The offset's minutes are optional, with or without a colon: "+05", "+0530" and "+05:30" are
    // all accepted.
    if (Separador(ATexto, ':') ? !Digitos(ATexto, 2, m)
                               : (!ATexto.empty() && !Digitos(ATexto, 2, m)))
      return false;
    if (h > 23 || m > 59) return false;
    // The offset becomes a fraction of a day that is subtracted from the local time: "12:00+02:00"
    // removes 120/1440 of a day and gives 10:00 UTC.
    LDeslocamento = LSinal * (h * 60 + m) / 1440.0;
  } else {
    Separador(ATexto, 'Z');
  }
  // Any text left after the optional Z or offset makes the whole input invalid.
  if (!ATexto.empty()) return false;
  AValor = LData + EncodeTime(LHora, LMin, LSeg, LMSeg) - LDeslocamento;
  return true;
}

} // namespace vc
