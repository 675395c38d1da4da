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
  tcTexto,    // quoted when asked or when it holds a double quote
  tcBruto,    // integers: the raw text is the default text
  tcFloat,    // binary floating point: general form
  tcDecimal,  // exact decimals: general form, by hand where no rounding is needed
  tcNumero,   // currency and the like: general form of the value
  tcData,     // yyyy-mm-dd, NULL as the zero date
  tcDataHora, // yyyy-mm-dd hh:nn:ss, NULL as the zero date
  tcCarimbo,  // timestamps with ISO default formats: the default text, by hand
  tcPadrao    // the default text
};

bool Digito(char c) { return c >= '0' && c <= '9'; }

int Numero(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i)
    v = v * 10 + (p[i] - '0');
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

// Writes AValor with at least ALargura digits at p; the end.
char* Digitos(char* p, int AValor, int ALargura) {
  char b[16];
  int n = 0;
  unsigned v = static_cast<unsigned>(AValor < 0 ? -AValor : AValor);
  do {
    b[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < ALargura)
    b[n++] = '0';
  if (AValor < 0) b[n++] = '-';
  while (n > 0)
    *p++ = b[--n];
  return p;
}

char* DoisDigitos(char* p, int AValor) {
  *p++ = static_cast<char>('0' + AValor / 10);
  *p++ = static_cast<char>('0' + AValor % 10);
  return p;
}

// "yyyy-mm-dd" (at most 20 bytes) and " hh:nn:ss" (9 bytes).
char* Data(char* p, int AAno, int AMes, int ADia) {
  if (AAno >= 0 && AAno <= 9999) {
    p = DoisDigitos(DoisDigitos(p, AAno / 100), AAno % 100);
  } else {
    p = Digitos(p, AAno, 4);
  }
  *p++ = '-';
  p = DoisDigitos(p, AMes);
  *p++ = '-';
  return DoisDigitos(p, ADia);
}

char* Hora(char* p, int AHora, int AMin, int ASeg) {
  *p++ = ' ';
  p = DoisDigitos(p, AHora);
  *p++ = ':';
  p = DoisDigitos(p, AMin);
  *p++ = ':';
  return DoisDigitos(p, ASeg);
}

char* DataDe(char* p, TDateTime AValor, bool AComHora) {
  const TDateParts d = DecodeDateTime(AValor);
  p = Data(p, d.Ano, d.Mes, d.Dia);
  return AComHora ? Hora(p, d.Hora, d.Min, d.Seg) : p;
}

// The shortest general form of up to 15 digits (at most 32 bytes).
char* Float(char* p, double AValor) {
  if (std::isnan(AValor)) return std::copy_n("NAN", 3, p);
  if (std::isinf(AValor)) return AValor > 0 ? std::copy_n("INF", 3, p) : std::copy_n("-INF", 4, p);
  char b[48];
  const char* fim = std::to_chars(b, b + sizeof b, AValor, std::chars_format::general, 15).ptr;
  const char* e = std::find(static_cast<const char*>(b), fim, 'e');
  p = std::copy(static_cast<const char*>(b), e, p);
  if (e == fim) return p;
  // "e+20" -> "E20", "e-05" -> "E-5"
  *p++ = 'E';
  const char* x = e + 1;
  if (*x == '-') *p++ = '-';
  if (*x == '-' || *x == '+') ++x;
  while (x + 1 < fim && *x == '0')
    ++x;
  return std::copy(x, fim, p);
}

// A decimal text in the general form when no rounding is needed (at most its size + 1
// bytes); nullptr otherwise.
char* Decimal(char* p, std::string_view ATexto) {
  const char* s = ATexto.data();
  const size_t n = ATexto.size();
  size_t i = 0;
  const bool negativo = n > 0 && s[0] == '-';
  if (n > 0 && (s[0] == '-' || s[0] == '+')) ++i;
  size_t inteiro = i;
  while (i < n && Digito(s[i]))
    ++i;
  const size_t inteiroFim = i;
  size_t fracao = i, fracaoFim = i;
  if (i < n && s[i] == '.') {
    fracao = ++i;
    while (i < n && Digito(s[i]))
      ++i;
    fracaoFim = i;
  }
  if (i != n || (inteiroFim == inteiro && fracaoFim == fracao)) return nullptr;
  while (inteiro < inteiroFim && s[inteiro] == '0')
    ++inteiro;
  while (fracaoFim > fracao && s[fracaoFim - 1] == '0')
    --fracaoFim;
  const size_t nInteiro = inteiroFim - inteiro, nFracao = fracaoFim - fracao;
  if (nInteiro == 0 && nFracao == 0) {
    *p++ = '0';
    return p;
  }
  if (nInteiro > 0) {
    if (nInteiro + nFracao > 15) return nullptr;
  } else {
    // 0.000ddd: fixed notation down to 1E-4, as the general form writes it.
    size_t zeros = 0;
    while (s[fracao + zeros] == '0')
      ++zeros;
    if (zeros > 3 || nFracao - zeros > 15) return nullptr;
  }
  if (negativo) *p++ = '-';
  if (nInteiro > 0)
    p = std::copy_n(s + inteiro, nInteiro, p);
  else
    *p++ = '0';
  if (nFracao > 0) {
    *p++ = '.';
    p = std::copy_n(s + fracao, nFracao, p);
  }
  return p;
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

// The text under construction, written through a pointer; Reservar makes room first.
// The string's size runs ahead of the text in steps, inside a capacity reserved for the
// whole text, so memory is touched only as the text reaches it.
class TSaida {
public:
  explicit TSaida(std::string& ATexto) : FTexto(ATexto), FUsado(ATexto.size()) {}
  ~TSaida() { FTexto.resize(FUsado); }
  char* Reservar(size_t ABytes) {
    if (FTexto.size() - FUsado < ABytes) Crescer(ABytes);
    return FTexto.data() + FUsado;
  }
  void Avancar(char* AFim) { FUsado = static_cast<size_t>(AFim - FTexto.data()); }
  void Append(std::string_view AValor) {
    Avancar(std::copy(AValor.begin(), AValor.end(), Reservar(AValor.size())));
  }
  void Append(char AValor) {
    char* p = Reservar(1);
    *p = AValor;
    Avancar(p + 1);
  }
  size_t Usado() const { return FUsado; }
  void Recomecar() { FUsado = 0; }
  // Capacity for ABytes more (the estimate of the whole text), reserved in one step.
  void Prever(size_t ABytes) {
    if (FTexto.capacity() - FUsado < ABytes) Capacidade(FUsado + ABytes);
  }

private:
  static constexpr size_t Passo = size_t(1) << 20;
  void Capacidade(size_t ABytes) {
    const size_t antes = FTexto.capacity();
    FTexto.reserve(ABytes);
    if (FTexto.capacity() != antes) AdviseHugePages(FTexto.data(), FTexto.capacity());
  }
  void Crescer(size_t ABytes) {
    const size_t preciso = FUsado + ABytes;
    if (preciso > FTexto.capacity()) Capacidade(std::max(preciso, 2 * FTexto.capacity()));
    FTexto.resize(std::min(FTexto.capacity(), std::max(preciso, FUsado + Passo)));
  }
  std::string& FTexto;
  size_t FUsado;
};

void AppendTexto(TSaida& AOut, std::string_view AValor, bool ASempreAspas) {
  const char* aspas =
      AValor.empty() ? nullptr
                     : static_cast<const char*>(std::memchr(AValor.data(), '"', AValor.size()));
  if (!aspas && !ASempreAspas) {
    AOut.Append(AValor);
    return;
  }
  char* p = AOut.Reservar(2 * AValor.size() + 2);
  *p++ = '"';
  for (char c : AValor) {
    if (c == '"') *p++ = '\\';
    *p++ = c;
  }
  *p++ = '"';
  AOut.Avancar(p);
}

// Reads the columns of one result and writes them by their CSV kind.
class TEscritor {
public:
  TEscritor(TDbQuery& AQuery, bool ASempreAspas)
      : FResult(*AQuery.Result()), FSempreAspas(ASempreAspas) {
    const bool iso = FormatosIso();
    for (size_t c = 0; c < AQuery.FieldCount(); ++c) {
      FCampos.push_back(&AQuery.Fields(c));
      FTipos.push_back(TipoCsv(FCampos.back()->Kind(), iso));
      FBinarios.push_back(FResult.RawType(c) != 0);
    }
  }
  size_t Colunas() const { return FCampos.size(); }
  const TDbResult* Resultado() const { return &FResult; }

  void Linha(TSaida& AOut, size_t ALinha, std::string_view ASep) {
    for (size_t c = 0; c < FCampos.size(); ++c) {
      if (c > 0) {
        if (ASep.size() == 1)
          AOut.Append(ASep[0]);
        else
          AOut.Append(ASep);
      }
      Valor(AOut, ALinha, c);
    }
    AOut.Append("\r\n");
  }
  const TDbField& Campo(size_t c) const { return *FCampos[c]; }

  void Valor(TSaida& AOut, size_t ALinha, size_t c) {
    const bool binario = FBinarios[c];
    const std::string_view raw = binario ? FResult.Raw(ALinha, c) : FResult.Text(ALinha, c);
    // A NULL reads as an empty text, so only an empty text needs the question.
    const bool nulo = raw.empty() && FResult.IsNull(ALinha, c);
    switch (FTipos[c]) {
    case TTipoCsv::tcTexto: AppendTexto(AOut, raw, FSempreAspas); return;
    case TTipoCsv::tcBruto: {
      std::int64_t i;
      if (nulo) return;
      if (binario && FResult.DecodificarInteiro(c, raw, i)) {
        char* p = AOut.Reservar(24);
        AOut.Avancar(std::to_chars(p, p + 24, i).ptr);
      } else {
        AOut.Append(binario ? FResult.Text(ALinha, c) : raw);
      }
      return;
    }
    case TTipoCsv::tcFloat:
    case TTipoCsv::tcDecimal:
    case TTipoCsv::tcNumero: {
      if (nulo) return AOut.Append("0");
      double v;
      if (FTipos[c] == TTipoCsv::tcFloat && binario && FResult.DecodificarDouble(c, raw, v))
        return AOut.Avancar(Float(AOut.Reservar(32), v));
      std::string_view texto = raw;
      if (FTipos[c] == TTipoCsv::tcDecimal && binario) {
        if (!FResult.DecodificarDecimal(c, raw, FNumero)) FNumero = FResult.Text(ALinha, c);
        texto = FNumero;
      } else if (binario) {
        texto = FResult.Text(ALinha, c);
      }
      if (FTipos[c] == TTipoCsv::tcDecimal) {
        if (char* fim = Decimal(AOut.Reservar(texto.size() + 2), texto)) return AOut.Avancar(fim);
      }
      if (FTipos[c] != TTipoCsv::tcFloat ||
          std::from_chars(texto.data(), texto.data() + texto.size(), v).ptr !=
              texto.data() + texto.size())
        v = FCampos[c]->AsFloat();
      return AOut.Avancar(Float(AOut.Reservar(32), v));
    }
    case TTipoCsv::tcData:
    case TTipoCsv::tcDataHora:
    case TTipoCsv::tcCarimbo: return DataHora(AOut, c, binario, raw, nulo);
    case TTipoCsv::tcPadrao:
      if (!nulo) AOut.Append(FCampos[c]->DefaultText());
      return;
    }
  }

private:
  void DataHora(TSaida& AOut, size_t c, bool ABinario, std::string_view ARaw, bool ANulo) {
    const TTipoCsv tipo = FTipos[c];
    if (ANulo) {
      if (tipo == TTipoCsv::tcData) AOut.Append("1899-12-30");
      if (tipo == TTipoCsv::tcDataHora) AOut.Append("1899-12-30 00:00:00");
      return;
    }
    TCarimbo v{};
    bool lido = false;
    if (ABinario) {
      lido = FResult.DecodificarCarimbo(c, ARaw, v);
      // A fraction of a second past midnight: whether the time shows is the general rule's.
      if (lido && tipo == TTipoCsv::tcCarimbo && v.Hora == 0 && v.Min == 0 && v.Seg == 0 &&
          v.Micro != 0)
        lido = false;
      if (lido) v.Micro = v.Micro != 0 ? 1 : 0;
    } else if (tipo == TTipoCsv::tcData ? ARaw.size() == 10 && DataIso(ARaw)
                                        : DataHoraIso(ARaw, v.Hora, v.Min, v.Seg, v.Micro)) {
      v.Ano = Numero(ARaw.data(), 4);
      v.Mes = Numero(ARaw.data() + 5, 2);
      v.Dia = Numero(ARaw.data() + 8, 2);
      lido = true;
    }
    char* p = AOut.Reservar(48);
    if (!lido) {
      if (tipo == TTipoCsv::tcCarimbo) return AOut.Append(FCampos[c]->DefaultText());
      return AOut.Avancar(DataDe(p, FCampos[c]->AsDateTime(), tipo == TTipoCsv::tcDataHora));
    }
    p = Data(p, v.Ano, v.Mes, v.Dia);
    // A timestamp's default text leaves out a time of exactly midnight.
    if (tipo == TTipoCsv::tcDataHora ||
        (tipo == TTipoCsv::tcCarimbo && (v.Hora != 0 || v.Min != 0 || v.Seg != 0 || v.Micro != 0)))
      p = Hora(p, v.Hora, v.Min, v.Seg);
    AOut.Avancar(p);
  }

  const TDbResult& FResult;
  bool FSempreAspas;
  std::vector<const TDbField*> FCampos;
  std::vector<TTipoCsv> FTipos;
  std::vector<char> FBinarios; // per column: its raw values need the typed readers
  std::string FNumero;
};

void Cabecalho(TSaida& AOut, TDbQuery& AQuery, std::string_view ASep) {
  for (size_t c = 0; c < AQuery.FieldCount(); ++c) {
    if (c > 0) AOut.Append(ASep);
    AOut.Append(AQuery.Fields(c).Name());
  }
  AOut.Append("\r\n");
}

} // namespace

struct TCsvLinhas::TImpl {
  TDbQuery& Query;
  TCsvOpcoes Opcoes;
  std::string Texto;
  TSaida Saida{Texto};
  std::unique_ptr<TEscritor> Escritor; // of the block the query holds

  TImpl(TDbQuery& AQuery, TCsvOpcoes AOpcoes) : Query(AQuery), Opcoes(std::move(AOpcoes)) {
    Texto.reserve(size_t(2) << 20);
  }
};

TCsvLinhas::TCsvLinhas(TDbQuery& AQuery, TCsvOpcoes AOpcoes)
    : FImpl(std::make_unique<TImpl>(AQuery, std::move(AOpcoes))) {}

TCsvLinhas::~TCsvLinhas() = default;

void TCsvLinhas::Cabecalho() {
  if (FImpl->Opcoes.Cabecalho) vc::Cabecalho(FImpl->Saida, FImpl->Query, FImpl->Opcoes.Separador);
}

void TCsvLinhas::Linha() {
  TImpl& i = *FImpl;
  if (!i.Query.Result()) throw EDatabase("A consulta não está aberta.");
  if (!i.Escritor || i.Escritor->Resultado() != i.Query.Result())
    i.Escritor = std::make_unique<TEscritor>(i.Query, i.Opcoes.SempreAspas);
  i.Escritor->Linha(i.Saida, i.Query.CurrentRow(), i.Opcoes.Separador);
}

std::string_view TCsvLinhas::Texto() const {
  return std::string_view(FImpl->Texto).substr(0, FImpl->Saida.Usado());
}

void TCsvLinhas::Esvaziar() { FImpl->Saida.Recomecar(); }

void AppendFloatCsv(std::string& AOut, double AValor) {
  char b[48];
  AOut.append(b, Float(b, AValor));
}

bool AppendDecimalCsv(std::string& AOut, std::string_view ATexto) {
  std::string b(ATexto.size() + 2, '\0');
  char* fim = Decimal(b.data(), ATexto);
  if (!fim) return false;
  AOut.append(b.data(), fim);
  return true;
}

void AppendCsv(std::string& AOut, TDbQuery& AQuery, const TCsvOpcoes& AOpcoes) {
  if (!AQuery.Result()) throw EDatabase("A consulta não está aberta.");
  TEscritor escritor(AQuery, AOpcoes.SempreAspas);
  TSaida saida(AOut);
  const std::string_view sep = AOpcoes.Separador;
  if (AOpcoes.Cabecalho) Cabecalho(saida, AQuery, sep);
  const size_t primeira = AQuery.CurrentRow();
  const size_t total = static_cast<size_t>(AQuery.RecordCount());
  const size_t inicio = saida.Usado();
  constexpr size_t KAmostra = 256;
  for (; !AQuery.Eof(); AQuery.Next()) {
    const size_t linha = AQuery.CurrentRow();
    if (linha == primeira + KAmostra) {
      // Room for the rest, from the size of the first rows, so the text grows once.
      const size_t media = (saida.Usado() - inicio) / KAmostra + 1;
      saida.Prever((total - linha) * media + (total - linha) * media / 4);
    }
    escritor.Linha(saida, linha, sep);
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
