// CSV text and JSON cell texts of a query result. The CSV builder reads the back end's
// raw texts and writes the common forms (ISO dates, plain decimals) by hand; anything
// unusual goes through the layer's general conversions, which give the same text.

#include "actions/ubSqlCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/uDateUtils.h"
#include "base/uMemory.h"
#include "db/uDatabase.h"
#include "db/uDbDriver.h"

namespace vc {

namespace {

// How a column is written into the CSV text.
enum class TTipoCsv : std::uint8_t {
  tcTexto,     // quoted when asked or when it holds a double quote
  tcBruto,     // integers: the raw text is the default text
  tcFloat,     // binary floating point: general form
  tcDecimal,   // exact decimals: general form, by hand where no rounding is needed
  tcNumero,    // currency and the like: general form of the value
  tcData,      // yyyy-mm-dd, NULL as the zero date
  tcDataHora,  // yyyy-mm-dd hh:nn:ss, NULL as the zero date
  tcCarimbo,   // timestamps with ISO default formats: the default text, by hand
  tcPadrao     // the default text
};

bool Digito(char c) { return c >= '0' && c <= '9'; }

int Numero(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// "yyyy-mm-dd" of an existing date at the start of s.
bool DataIso(std::string_view s) {
  if (s.size() < 10) return false;
  const char* p = s.data();
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!Digito(p[i])) return false;
  if (p[4] != '-' || p[7] != '-') return false;
  const int mes = Numero(p + 5, 2), dia = Numero(p + 8, 2);
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= DaysInAMonth(Numero(p, 4), mes);
}

// "hh:nn:ss" of a valid time at p.
bool HoraIso(const char* p, int& AHora, int& AMin, int& ASeg) {
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!Digito(p[i])) return false;
  if (p[2] != ':' || p[5] != ':') return false;
  AHora = Numero(p, 2);
  AMin = Numero(p + 3, 2);
  ASeg = Numero(p + 6, 2);
  return AHora <= 23 && AMin <= 59 && ASeg <= 59;
}

// A zone suffix ("Z", "+hh", "+hhmm", "+hh:mm", "+hh:mm:ss") or nothing.
bool ZonaOuFim(std::string_view s) {
  if (s.empty()) return true;
  if (s[0] == 'Z' || s[0] == 'z') return s.size() == 1;
  if (s[0] != '+' && s[0] != '-') return false;
  s.remove_prefix(1);
  for (int parte = 0; parte < 3 && !s.empty(); ++parte) {
    if (parte > 0 && s[0] == ':') s.remove_prefix(1);
    if (s.size() < 2 || !Digito(s[0]) || !Digito(s[1])) return false;
    s.remove_prefix(2);
  }
  return s.empty();
}

// "yyyy-mm-dd[ T]hh:nn:ss[.fff][zone]": the wall-clock parts and the milliseconds, read
// as the layer reads them (rounded, at most 999).
bool DataHoraIso(std::string_view s, int& AHora, int& AMin, int& ASeg, int& AMSeg) {
  if (s.size() < 19 || !DataIso(s) || (s[10] != ' ' && s[10] != 'T') ||
      !HoraIso(s.data() + 11, AHora, AMin, ASeg))
    return false;
  size_t pos = 19;
  AMSeg = 0;
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    ++pos;
    double frac = 0, peso = 0.1;
    while (pos < s.size() && Digito(s[pos])) {
      frac += (s[pos] - '0') * peso;
      peso /= 10;
      ++pos;
    }
    AMSeg = std::min(999, static_cast<int>(std::lround(frac * 1000)));
  }
  return ZonaOuFim(s.substr(pos));
}

void AppendDigitos(std::string& AOut, int AValor, int ALargura) {
  char b[16];
  int n = 0;
  unsigned v = static_cast<unsigned>(AValor < 0 ? -AValor : AValor);
  do {
    b[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < ALargura) b[n++] = '0';
  if (AValor < 0) b[n++] = '-';
  while (n > 0) AOut += b[--n];
}

void AppendData(std::string& AOut, TDateTime AValor, bool AComHora) {
  const TDateParts p = DecodeDateTime(AValor);
  AppendDigitos(AOut, p.Ano, 4);
  AOut += '-';
  AppendDigitos(AOut, p.Mes, 2);
  AOut += '-';
  AppendDigitos(AOut, p.Dia, 2);
  if (!AComHora) return;
  AOut += ' ';
  AppendDigitos(AOut, p.Hora, 2);
  AOut += ':';
  AppendDigitos(AOut, p.Min, 2);
  AOut += ':';
  AppendDigitos(AOut, p.Seg, 2);
}

// The locale's default date and time texts are the ISO ones ("yyyy-mm-dd", "hh:nn:ss").
bool FormatosIso() {
  const TFormatSettings& fs = DefaultFormatSettings();
  return fs.ShortDateFormat == "yyyy-mm-dd" && fs.LongTimeFormat == "hh:nn:ss" &&
         fs.TimeSeparator == ':';
}

TTipoCsv TipoCsv(TFieldKind AKind, bool AFormatosIso) {
  if (IsTextKind(AKind)) return TTipoCsv::tcTexto;
  if (IsIntegerKind(AKind)) return TTipoCsv::tcBruto;
  switch (AKind) {
    case TFieldKind::fkFloat: return TTipoCsv::tcFloat;
    case TFieldKind::fkBCD:
    case TFieldKind::fkFMTBcd: return TTipoCsv::tcDecimal;
    case TFieldKind::fkCurrency: return TTipoCsv::tcNumero;
    case TFieldKind::fkDate: return TTipoCsv::tcData;
    case TFieldKind::fkDateTime: return TTipoCsv::tcDataHora;
    case TFieldKind::fkTimeStamp: return AFormatosIso ? TTipoCsv::tcCarimbo : TTipoCsv::tcPadrao;
    default: return TTipoCsv::tcPadrao;
  }
}

const char* Aspas(std::string_view AValor) {
  return AValor.empty() ? nullptr
                        : static_cast<const char*>(std::memchr(AValor.data(), '"', AValor.size()));
}

void AppendTexto(std::string& AOut, std::string_view AValor, bool ASempreAspas) {
  const char* aspas = Aspas(AValor);
  if (!aspas && !ASempreAspas) {
    AOut.append(AValor);
    return;
  }
  AOut += '"';
  while (aspas) {
    const size_t ate = static_cast<size_t>(aspas - AValor.data());
    AOut.append(AValor.data(), ate);
    AOut += "\\\"";
    AValor.remove_prefix(ate + 1);
    aspas = Aspas(AValor);
  }
  AOut.append(AValor);
  AOut += '"';
}

// One value of the current row.
void AppendValor(std::string& AOut, TTipoCsv ATipo, const TDbResult& AResult, size_t ALinha,
                 size_t AColuna, const TDbField& AField, bool ASempreAspas) {
  const bool nulo = AResult.IsNull(ALinha, AColuna);
  switch (ATipo) {
    case TTipoCsv::tcTexto:
      AppendTexto(AOut, nulo ? std::string_view() : AResult.Text(ALinha, AColuna), ASempreAspas);
      return;
    case TTipoCsv::tcBruto:
      if (!nulo) AOut.append(AResult.Text(ALinha, AColuna));
      return;
    case TTipoCsv::tcFloat:
    case TTipoCsv::tcDecimal:
    case TTipoCsv::tcNumero: {
      if (nulo) {
        AOut += '0';
        return;
      }
      const std::string_view t = AResult.Text(ALinha, AColuna);
      if (ATipo == TTipoCsv::tcDecimal && AppendDecimalCsv(AOut, t)) return;
      double v;
      if (ATipo != TTipoCsv::tcFloat || std::from_chars(t.data(), t.data() + t.size(), v).ptr != t.data() + t.size())
        v = AField.AsFloat();
      AppendFloatCsv(AOut, v);
      return;
    }
    case TTipoCsv::tcData: {
      if (nulo) {
        AOut += "1899-12-30";
        return;
      }
      const std::string_view t = AResult.Text(ALinha, AColuna);
      if (t.size() == 10 && DataIso(t))
        AOut.append(t);
      else
        AppendData(AOut, AField.AsDateTime(), false);
      return;
    }
    case TTipoCsv::tcDataHora: {
      if (nulo) {
        AOut += "1899-12-30 00:00:00";
        return;
      }
      const std::string_view t = AResult.Text(ALinha, AColuna);
      int h, n, s, ms;
      if (DataHoraIso(t, h, n, s, ms)) {
        AOut.append(t.data(), 10);
        AOut += ' ';
        AOut.append(t.data() + 11, 8);
      } else {
        AppendData(AOut, AField.AsDateTime(), true);
      }
      return;
    }
    case TTipoCsv::tcCarimbo: {
      if (nulo) return;
      const std::string_view t = AResult.Text(ALinha, AColuna);
      int h, n, s, ms;
      if (DataHoraIso(t, h, n, s, ms)) {
        AOut.append(t.data(), 10);
        if (h != 0 || n != 0 || s != 0 || ms != 0) {
          AOut += ' ';
          AOut.append(t.data() + 11, 8);
        }
      } else {
        AOut += AField.DefaultText();
      }
      return;
    }
    case TTipoCsv::tcPadrao:
      if (!nulo) AOut += AField.DefaultText();
      return;
  }
}

} // namespace

void AppendFloatCsv(std::string& AOut, double AValor) {
  if (std::isnan(AValor)) {
    AOut += "NAN";
    return;
  }
  if (std::isinf(AValor)) {
    AOut += AValor > 0 ? "INF" : "-INF";
    return;
  }
  char b[48];
  const char* fim = std::to_chars(b, b + sizeof b, AValor, std::chars_format::general, 15).ptr;
  const char* e = std::find(static_cast<const char*>(b), fim, 'e');
  AOut.append(static_cast<const char*>(b), e);
  if (e == fim) return;
  // "e+20" -> "E20", "e-05" -> "E-5"
  AOut += 'E';
  const char* p = e + 1;
  if (*p == '-') AOut += '-';
  if (*p == '-' || *p == '+') ++p;
  while (p + 1 < fim && *p == '0') ++p;
  AOut.append(p, fim);
}

bool AppendDecimalCsv(std::string& AOut, std::string_view ATexto) {
  const char* s = ATexto.data();
  const size_t n = ATexto.size();
  size_t i = 0;
  const bool negativo = n > 0 && s[0] == '-';
  if (n > 0 && (s[0] == '-' || s[0] == '+')) ++i;
  size_t inteiro = i;
  while (i < n && Digito(s[i])) ++i;
  const size_t inteiroFim = i;
  size_t fracao = i, fracaoFim = i;
  if (i < n && s[i] == '.') {
    fracao = ++i;
    while (i < n && Digito(s[i])) ++i;
    fracaoFim = i;
  }
  if (i != n || (inteiroFim == inteiro && fracaoFim == fracao)) return false;
  while (inteiro < inteiroFim && s[inteiro] == '0') ++inteiro;
  while (fracaoFim > fracao && s[fracaoFim - 1] == '0') --fracaoFim;
  const size_t nInteiro = inteiroFim - inteiro, nFracao = fracaoFim - fracao;
  if (nInteiro == 0 && nFracao == 0) {
    AOut += '0';
    return true;
  }
  if (nInteiro > 0) {
    if (nInteiro + nFracao > 15) return false;
  } else {
    // 0.000ddd: fixed notation down to 1E-4, as the general form writes it.
    size_t zeros = 0;
    while (s[fracao + zeros] == '0') ++zeros;
    if (zeros > 3 || nFracao - zeros > 15) return false;
  }
  if (negativo) AOut += '-';
  if (nInteiro > 0)
    AOut.append(s + inteiro, nInteiro);
  else
    AOut += '0';
  if (nFracao > 0) {
    AOut += '.';
    AOut.append(s + fracao, nFracao);
  }
  return true;
}

void AppendCsv(std::string& AOut, TDbQuery& AQuery, const TCsvOpcoes& AOpcoes) {
  const TDbResult* resultado = AQuery.Result();
  if (!resultado) throw EDatabase("A consulta não está aberta.");
  const size_t colunas = AQuery.FieldCount();
  const bool iso = FormatosIso();
  std::vector<TTipoCsv> tipos(colunas);
  std::vector<const TDbField*> campos(colunas);
  for (size_t c = 0; c < colunas; ++c) {
    campos[c] = &AQuery.Fields(c);
    tipos[c] = TipoCsv(campos[c]->Kind(), iso);
  }
  const std::string& sep = AOpcoes.Separador;
  if (AOpcoes.Cabecalho) {
    for (size_t c = 0; c < colunas; ++c) {
      if (c > 0) AOut += sep;
      AOut += campos[c]->Name();
    }
    AOut += "\r\n";
  }
  const size_t primeira = AQuery.CurrentRow();
  const size_t total = resultado->RowCount();
  const size_t inicioTexto = AOut.size();
  constexpr size_t Amostra = 256;
  for (; !AQuery.Eof(); AQuery.Next()) {
    const size_t linha = AQuery.CurrentRow();
    if (linha == primeira + Amostra) {
      // Room for the rest, from the size of the first rows, so the text grows once.
      const size_t media = (AOut.size() - inicioTexto) / Amostra + 1;
      AOut.reserve(AOut.size() + (total - linha) * media + (total - linha) * media / 16);
      AdviseHugePages(AOut.data() + AOut.size(), AOut.capacity() - AOut.size());
    }
    for (size_t c = 0; c < colunas; ++c) {
      if (c > 0) AOut += sep;
      AppendValor(AOut, tipos[c], *resultado, linha, c, *campos[c], AOpcoes.SempreAspas);
    }
    AOut += "\r\n";
  }
}

std::string CsvTexto(TDbQuery& AQuery, const TCsvOpcoes& AOpcoes) {
  std::string texto;
  AppendCsv(texto, AQuery, AOpcoes);
  return texto;
}

std::string JsonTextoCampo(const TDbField& AField) {
  const TFieldKind kind = AField.Kind();
  if (IsTextKind(kind)) return AField.AsString();
  if (IsIntegerKind(kind)) return std::to_string(AField.AsInteger());
  switch (kind) {
    case TFieldKind::fkDate: return '"' + DateTimeToStr(AField.AsDateTime()) + '"';
    case TFieldKind::fkTime: return '"' + FormatDateTime("hh:nn:ss", AField.AsDateTime()) + '"';
    case TFieldKind::fkDateTime:
      return '"' + FormatDateTime("yyyy-mm-dd ", AField.AsDateTime()) + '"';
    default: return AField.DefaultText();
  }
}

} // namespace vc
