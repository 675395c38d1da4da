/*
 * Converts between the back ends' text forms and typed values. Parsers for ISO dates and times,
 * integers, doubles and booleans sit under the TextAs* functions; each tries the plain parse
 * first, falls back according to the field kind, and throws EDatabase through Invalid when nothing
 * fits. ValueText turns a parameter value into text for binding, appending to a caller's buffer
 * and returning a view. TextDefault renders result text in the locale's form.
 */
#include "db/uDbValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vc {

namespace {

// Requires exactly n digits at pos and builds their value in v; text that is too short gives
// false.
bool Digits(std::string_view s, size_t pos, size_t n, int& v) {
  if (pos + n > s.size()) return false;
  v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// "hh:nn[:ss[.f]]" at APos; position after it, or npos.
size_t ParseTime(std::string_view s, size_t pos, int& h, int& n, int& sec, int& ms) {
  // Hours and minutes are required and seconds optional. Any number of fraction digits, after "."
  // or ",", is rounded to milliseconds and capped at 999: ".9996" gives 999.6, which rounds to
  // 1000 and becomes 999 instead of carrying into the seconds. The ranges are checked only after
  // the whole parse.
  sec = 0;
  ms = 0;
  if (!Digits(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
      !Digits(s, pos + 3, 2, n))
    return std::string_view::npos;
  pos += 5;
  if (pos < s.size() && s[pos] == ':') {
    if (!Digits(s, pos + 1, 2, sec)) return std::string_view::npos;
    pos += 3;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
      ++pos;
      double frac = 0, peso = 0.1;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        frac += (s[pos] - '0') * peso;
        peso /= 10;
        ++pos;
      }
      ms = static_cast<int>(std::lround(frac * 1000));
      if (ms > 999) ms = 999;
    }
  }
  if (h > 23 || n > 59 || sec > 59) return std::string_view::npos;
  return pos;
}

// A zone suffix "Z", "+hh", "+hhmm", "+hh:mm" (or "-"); true when the text ends after it.
bool ZoneOrEnd(std::string_view s, size_t pos) {
  // Only the form of the offset is checked; its value is neither range-checked nor applied, so the
  // time read is the one written in the text. An optional ":ss" after "+hh:mm" is accepted.
  if (pos == s.size()) return true;
  if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  int v;
  if (!Digits(s, pos + 1, 2, v)) return false;
  pos += 3;
  if (pos < s.size() && s[pos] == ':') ++pos;
  if (pos < s.size() && !Digits(s, pos, 2, v)) return false;
  if (pos < s.size()) pos += 2;
  if (pos < s.size() && s[pos] == ':' && Digits(s, pos + 1, 2, v)) pos += 3; // seconds
  return pos == s.size();
}

std::string_view Trim(std::string_view s) {
  // Only spaces and tabs are trimmed.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Currency texts may carry a symbol and group separators ("$1,234.50"); keep the number.
std::string CleanMoney(std::string_view s) {
  std::string r;
  // Parentheses anywhere mark the value negative: "(1,234.50)" gives "-1234.50". Exponent
  // characters are kept; symbols and group separators are dropped.
  bool negativo = s.find('(') != std::string_view::npos;
  for (char c : s)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+') r += c;
  if (negativo && (r.empty() || r[0] != '-')) r.insert(r.begin(), '-');
  return r;
}

// "-123.4500" -> "-123.45", "100.00" -> "100", with the locale's decimal separator.
std::string TrimDecimal(std::string s, const TFormatSettings& ASettings) {
  // Expects "." as the decimal point in s. "-0.00" becomes "-0" and then "0".
  size_t ponto = s.find('.');
  if (ponto != std::string::npos) {
    size_t fim = s.size();
    while (fim > ponto + 1 && s[fim - 1] == '0')
      --fim;
    if (fim == ponto + 1) fim = ponto;
    s.resize(fim);
    if (fim > ponto) s[ponto] = ASettings.DecimalSeparator;
  }
  if (s == "-0") s = "0";
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Equals(std::string_view a, const char* b) {
  // Only a is folded, so b must be written in lower case.
  std::string_view bb(b);
  if (a.size() != bb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != bb[i]) return false;
  return true;
}

bool IsDateKind(TFieldKind k) {
  return k == TFieldKind::fkDate || k == TFieldKind::fkTime || k == TFieldKind::fkDateTime ||
         k == TFieldKind::fkTimeStamp;
}

// Always throws; [[noreturn]] lets the TextAs* functions end without a return.
[[noreturn]] void Invalid(std::string_view ATexto, const char* ATipo) {
  throw EDatabase(Format("'%.*s' não é um valor %s válido.", static_cast<int>(ATexto.size()),
                         ATexto.data(), ATipo));
}

} // namespace

bool TryParseIsoDateTime(std::string_view ATexto, TDateTime& AValor) {
  std::string_view s = Trim(ATexto);
  int y, m, d, h, n, sec, ms;
  // s.size() >= 10 makes the index checks at 4 and 7 valid. A date may be followed by " " or "T"
  // and a time, or by a zone, or by nothing; TryEncodeDate rejects a day that does not exist.
  if (s.size() >= 10 && s[4] == '-' && Digits(s, 0, 4, y) && Digits(s, 5, 2, m) && s[7] == '-' &&
      Digits(s, 8, 2, d)) {
    TDateTime data;
    if (!TryEncodeDate(y, m, d, data)) return false;
    size_t pos = 10;
    if (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) {
      pos = ParseTime(s, pos + 1, h, n, sec, ms);
      if (pos == std::string_view::npos || !ZoneOrEnd(s, pos)) return false;
      AValor = EncodeDateTime(y, m, d, h, n, sec, ms);
      return true;
    }
    if (!ZoneOrEnd(s, pos)) return false;
    AValor = data;
    return true;
  }
  // Text without a date is read as a time only, such as "12:30".
  size_t pos = ParseTime(s, 0, h, n, sec, ms);
  if (pos == std::string_view::npos || !ZoneOrEnd(s, pos)) return false;
  AValor = EncodeTime(h, n, sec, ms);
  return true;
}

void AppendIsoDateTime(std::string& AOut, TDateTime AValor, TFieldKind AKind) {
  TDateParts p = DecodeDateTime(AValor);
  char b[40];
  int n = 0;
  // fkTime leaves out the date and fkDate leaves out the time; milliseconds appear only when they
  // are not 0. The longest output, 23 characters, fits in 40.
  if (AKind != TFieldKind::fkTime)
    n += std::snprintf(b, sizeof b, "%04d-%02d-%02d", p.Ano, p.Mes, p.Dia);
  if (AKind != TFieldKind::fkDate) {
    if (n > 0) b[n++] = ' ';
    n += std::snprintf(b + n, sizeof b - static_cast<size_t>(n), "%02d:%02d:%02d", p.Hora, p.Min,
                       p.Seg);
    if (p.MSeg != 0) n += std::snprintf(b + n, sizeof b - static_cast<size_t>(n), ".%03d", p.MSeg);
  }
  AOut.append(b, static_cast<size_t>(n));
}

std::string IsoDateTimeText(TDateTime AValor, TFieldKind AKind) {
  std::string s;
  AppendIsoDateTime(s, AValor, AKind);
  return s;
}

bool TryParseInt64(std::string_view ATexto, std::int64_t& AValor) {
  std::string_view s = Trim(ATexto);
  // from_chars rejects a leading "+", so it is removed first. "12.0", an out-of-range value or
  // empty text all give false.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), AValor);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool TryParseDouble(std::string_view ATexto, double& AValor) {
  std::string_view s = Trim(ATexto);
  // from_chars for double also accepts "inf" and "nan", which is why TextAsInteger checks
  // isfinite.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), AValor);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool TryParseBoolean(std::string_view ATexto, bool& AValor) {
  std::string_view s = Trim(ATexto);
  // Words are compared without regard to case, and "-1" counts as true.
  for (const char* t : {"t", "true", "y", "yes", "on", "1", "-1"})
    if (Equals(s, t)) return AValor = true, true;
  for (const char* f : {"f", "false", "n", "no", "off", "0"})
    if (Equals(s, f)) return AValor = false, true;
  return false;
}

std::string DoubleText(double AValor) {
  char b[64];
  // to_chars with no format gives the shortest text that reads back as the same double.
  auto [p, ec] = std::to_chars(b, b + sizeof b, AValor);
  return std::string(b, p);
}

void AppendInt64(std::string& AOut, std::int64_t AValor) {
  char b[24];
  auto [p, ec] = std::to_chars(b, b + sizeof b, AValor);
  AOut.append(b, p);
}

std::int64_t TextAsInteger(std::string_view ATexto, TFieldKind AKind) {
  std::int64_t i;
  // The steps run in order: a plain integer, then booleans, then date kinds as whole days by
  // truncation, then a rounded double. For currency, "$1,234.50" is cleaned to 1234.5 and llround
  // gives 1235.
  if (TryParseInt64(ATexto, i)) return i;
  if (AKind == TFieldKind::fkBoolean) return TextAsBoolean(ATexto, AKind) ? 1 : 0;
  if (IsDateKind(AKind))
    return static_cast<std::int64_t>(std::trunc(TextAsDateTime(ATexto, AKind)));
  double d;
  std::string limpo = AKind == TFieldKind::fkCurrency ? CleanMoney(ATexto) : std::string(ATexto);
  if (TryParseDouble(limpo, d) && std::isfinite(d)) return std::llround(d);
  Invalid(ATexto, "inteiro");
}

double TextAsFloat(std::string_view ATexto, TFieldKind AKind) {
  double d;
  // Currency is tried only in its cleaned form. Any kind then falls back to an ISO date or time,
  // whose TDateTime number is returned.
  if (AKind == TFieldKind::fkCurrency) {
    if (TryParseDouble(CleanMoney(ATexto), d)) return d;
  } else if (TryParseDouble(ATexto, d)) {
    return d;
  }
  if (AKind == TFieldKind::fkBoolean) return TextAsBoolean(ATexto, AKind) ? 1 : 0;
  TDateTime t;
  if (TryParseIsoDateTime(ATexto, t)) return t;
  Invalid(ATexto, "numérico");
}

TDateTime TextAsDateTime(std::string_view ATexto, TFieldKind /*AKind*/) {
  TDateTime t;
  // ISO text first, then a plain number taken as the TDateTime value itself; AKind plays no part.
  if (TryParseIsoDateTime(ATexto, t)) return t;
  double d;
  if (TryParseDouble(ATexto, d)) return d;
  Invalid(ATexto, "de data e hora");
}

bool TextAsBoolean(std::string_view ATexto, TFieldKind /*AKind*/) {
  bool b;
  if (TryParseBoolean(ATexto, b)) return b;
  double d;
  // After the words, any number other than 0 is true.
  if (TryParseDouble(ATexto, d)) return d != 0;
  Invalid(ATexto, "lógico");
}

std::string_view ValueText(const TDbValue& AValor, std::string& ABuffer) {
  // Text and blobs without a raw type return a view of the value itself and leave ABuffer alone.
  // Every other kind appends to ABuffer and returns a view of just the appended part, from inicio
  // on; that view stays valid only until ABuffer grows again. NULL gives an empty view.
  size_t inicio = ABuffer.size();
  switch (AValor.Kind) {
  case TDbValueKind::vkNull: return {};
  case TDbValueKind::vkString:
    if (AValor.RawType == 0) return AValor.Text;
    if (!AValor.RawText)
      throw EDatabase(Format("Valor binário de tipo %u sem conversão para texto.",
                             static_cast<unsigned>(AValor.RawType)));
    AValor.RawText(AValor.RawType, AValor.Text, ABuffer);
    break;
  case TDbValueKind::vkBlob: return AValor.Text;
  case TDbValueKind::vkInteger: AppendInt64(ABuffer, AValor.Int); break;
  case TDbValueKind::vkBoolean: ABuffer += AValor.Int ? '1' : '0'; break;
  case TDbValueKind::vkFloat: ABuffer += DoubleText(AValor.Float); break;
  case TDbValueKind::vkDateTime: AppendIsoDateTime(ABuffer, AValor.Float); break;
  }
  return std::string_view(ABuffer).substr(inicio);
}

std::string TextDefault(std::string_view ATexto, TFieldKind AKind,
                        const TFormatSettings& ASettings) {
  switch (AKind) {
  case TFieldKind::fkFloat: return FloatToStr(TextAsFloat(ATexto, AKind), ASettings);
  case TFieldKind::fkCurrency: {
    // Currency is written with 4 decimals and then trimmed: "12.5" gives "12.5000" and then "12.5"
    // with the locale's separator.
    char b[64];
    std::snprintf(b, sizeof b, "%.4f", TextAsFloat(ATexto, AKind));
    return TrimDecimal(b, ASettings);
  }
  case TFieldKind::fkBCD:
  case TFieldKind::fkFMTBcd: {
    // BCD text is kept exact and only trimmed, unless it has an exponent, in which case it goes
    // through a double.
    std::string s(Trim(ATexto));
    if (s.find_first_of("eE") != std::string::npos)
      return FloatToStr(TextAsFloat(s, AKind), ASettings);
    return TrimDecimal(std::move(s), ASettings);
  }
  case TFieldKind::fkDate: return DateToStr(TextAsDateTime(ATexto, AKind), ASettings);
  case TFieldKind::fkTime: return TimeToStr(TextAsDateTime(ATexto, AKind), ASettings);
  case TFieldKind::fkDateTime:
  case TFieldKind::fkTimeStamp: return DateTimeToStr(TextAsDateTime(ATexto, AKind), ASettings);
  case TFieldKind::fkBoolean: return TextAsBoolean(ATexto, AKind) ? "True" : "False";
  default: return std::string(ATexto);
  }
}

} // namespace vc
