/*
 * Works on TDateTime doubles, with whole days counted from a base at which 1970-01-01 is day 25569
 * and the time of day as the fraction. Split and Join turn a value into whole days plus
 * milliseconds and back; the fraction is taken as absolute, so a negative value still carries its
 * time after the point. Encoding, decoding and month stepping go through them and through the
 * civil-date conversions. FormatDateTime reads a small pattern language whose separators come from
 * TFormatSettings, built from a named locale or, once, from the process locale.
 */
#include "base/uDateUtils.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/uException.h"

namespace vc {

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
constexpr std::int64_t UnixEpochDay = 25569; // 1970-01-01 as a TDateTime

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Counts the year from March, so that February's leap day falls last; January and February
  // belong to the previous year.
  y -= m <= 2;
  // Floors the division for negative years: y = -1 gives -400 / 400 = -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day within the March-based year: March 1 gives (0 + 2) / 5 + 0 = 0, and January 1 (index
  // 10) gives (1530 + 2) / 5 = 306.
  const unsigned doy =
      (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 gives era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 = 719468, so the
  // result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A wrapper with an int year; the vc:: qualifier picks the public overload with the 64-bit year,
// not this one.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  std::int64_t ano;
  vc::CivilFromDays(z, ano, m, d);
  y = static_cast<int>(ano);
}

// A TDateTime split into whole days and milliseconds of the day. As the format counts,
// the date is the integral part and the time the absolute fraction.
void Split(TDateTime v, std::int64_t& dia, std::int64_t& ms) {
  // -1.25 gives dia -1 and ms 21600000, a quarter day, since the fraction is taken as absolute.
  double inteiro = std::trunc(v);
  dia = static_cast<std::int64_t>(inteiro);
  ms = std::llround(std::fabs(v - inteiro) * static_cast<double>(MSecsPerDay));
  // Rounding can reach a whole day, as with 0.9999999999; the day is carried into dia, away from
  // zero.
  if (ms >= MSecsPerDay) {
    ms -= MSecsPerDay;
    dia += v < 0 ? -1 : 1;
  }
}

TDateTime Join(std::int64_t dia, std::int64_t ms) {
  double frac = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  // The inverse of Split: for negative days the time is subtracted, so Join(-1, 21600000) gives
  // -1.25.
  return dia >= 0 ? static_cast<double>(dia) + frac : static_cast<double>(dia) - frac;
}

std::string TwoDigits(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// strftime pattern of the locale's date ("%d/%m/%Y") into our pattern language.
void FromLangInfoDate(const char* fmt, TFormatSettings& s) {
  // "%d.%m.%Y" sets DateSeparator to '.' and ShortDateFormat to "dd/mm/yyyy".
  std::string padrao;
  bool separador = false;
  for (const char* p = fmt; *p; ++p) {
    if (*p == '%' && p[1]) {
      ++p;
      switch (*p) {
      case 'd': padrao += "dd"; break;
      case 'e': padrao += "d"; break;
      case 'm': padrao += "mm"; break;
      case 'Y': padrao += "yyyy"; break;
      case 'y': padrao += "yy"; break;
      // %F is year-month-day joined by '-'; marking the separator as set stops a later literal
      // from taking it.
      case 'F':
        padrao += "yyyy/mm/dd";
        s.DateSeparator = '-';
        separador = true;
        break;
      // Any other conversion is dropped from the pattern.
      default: break;
      }
    } else {
      if (!separador) {
        s.DateSeparator = *p;
        separador = true;
      }
      padrao += (*p == s.DateSeparator) ? '/' : *p;
    }
  }
  // An empty result keeps the default short date format.
  if (!padrao.empty()) s.ShortDateFormat = padrao;
}

TFormatSettings FromLocale(locale_t loc, const char* nome) {
  TFormatSettings s;
  // C, POSIX and C.* locales keep the defaults of TFormatSettings.
  if (!loc || !nome || std::strcmp(nome, "C") == 0 || std::strcmp(nome, "POSIX") == 0 ||
      std::strncmp(nome, "C.", 2) == 0)
    return s;
  FromLangInfoDate(nl_langinfo_l(D_FMT, loc), s);
  const char* t = nl_langinfo_l(T_FMT, loc);
  for (const char* p = t; *p; ++p)
    if (*p != '%' && (p == t || p[-1] != '%') && !std::isalpha(static_cast<unsigned char>(*p))) {
      s.TimeSeparator = *p;
      break;
    }
  s.LongTimeFormat = "hh:nn:ss";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Only a one-byte radix is taken; a multibyte or empty thousands separator becomes '\0', meaning
  // none.
  if (radix && radix[0] && !radix[1]) s.DecimalSeparator = radix[0];
  const char* milhar = nl_langinfo_l(THOUSEP, loc);
  s.ThousandSeparator = (milhar && milhar[0] && !milhar[1]) ? milhar[0] : '\0';
  // In our patterns the date separator is written as '/', so the format keeps its order.
  return s;
}

} // namespace

TFormatSettings FormatSettingsForLocale(const char* ANome) {
  // An unknown locale name gives the defaults.
  locale_t loc = newlocale(LC_ALL_MASK, ANome, static_cast<locale_t>(nullptr));
  if (!loc) return TFormatSettings{};
  TFormatSettings s = FromLocale(loc, ANome);
  freelocale(loc);
  return s;
}

const TFormatSettings& DefaultFormatSettings() {
  // Built once, on the first call, as a function-local static; later changes to the environment
  // are not seen.
  static const TFormatSettings s = [] {
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc) return TFormatSettings{};
    // The name of the time category tells C/POSIX apart from a real locale.
    const char* nome = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), loc);
    TFormatSettings r = FromLocale(loc, nome);
    freelocale(loc);
    return r;
  }();
  return s;
}

void CivilFromDays(std::int64_t ADias, std::int64_t& AAno, int& AMes, int& ADia) {
  // Shifts to days since 0000-03-01: day 0, 1970-01-01, becomes 719468.
  std::int64_t z = ADias + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The year of the era, corrected for the leap days of every 4, 100 and 400 years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  ADia = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  AMes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year and so belong to the next civil year.
  AAno = static_cast<std::int64_t>(yoe) + era * 400 + (AMes <= 2);
}

bool IsLeapYear(int AAno) { return (AAno % 4 == 0) && (AAno % 100 != 0 || AAno % 400 == 0); }

int DaysInAMonth(int AAno, int AMes) {
  static const int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMes < 1 || AMes > 12) return 0;
  return AMes == 2 && IsLeapYear(AAno) ? 29 : dias[AMes - 1];
}

bool TryEncodeDate(int AAno, int AMes, int ADia, TDateTime& AResultado) {
  // Years outside 1..9999 are refused, and so is a day past the month's end: 2023-02-29 fails,
  // since DaysInAMonth gives 28.
  if (AAno < 1 || AAno > 9999 || AMes < 1 || AMes > 12 || ADia < 1 ||
      ADia > DaysInAMonth(AAno, AMes))
    return false;
  // 1970-01-01 gives 0 + 25569.
  AResultado = static_cast<double>(DaysFromCivil(AAno, AMes, ADia) + UnixEpochDay);
  return true;
}

TDateTime EncodeDate(int AAno, int AMes, int ADia) {
  TDateTime r;
  if (!TryEncodeDate(AAno, AMes, ADia, r)) throw Exception("Invalid argument to date encode.");
  return r;
}

TDateTime EncodeTime(int AHora, int AMin, int ASeg, int AMSeg) {
  if (AHora < 0 || AHora > 23 || AMin < 0 || AMin > 59 || ASeg < 0 || ASeg > 59 || AMSeg < 0 ||
      AMSeg > 999)
    throw Exception("Invalid argument to time encode.");
  // 12:00:00.000 is 43200000 ms, which is 0.5 of a day.
  return static_cast<double>(((AHora * 60 + AMin) * 60 + ASeg) * 1000 + AMSeg) /
         static_cast<double>(MSecsPerDay);
}

TDateTime EncodeDateTime(int AAno, int AMes, int ADia, int AHora, int AMin, int ASeg, int AMSeg) {
  TDateTime d = EncodeDate(AAno, AMes, ADia);
  TDateTime t = EncodeTime(AHora, AMin, ASeg, AMSeg);
  // Before the base the time is subtracted, matching the absolute fraction that Split reads.
  return d >= 0 ? d + t : d - t;
}

TDateParts DecodeDateTime(TDateTime AValor) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  TDateParts p{};
  CivilFromDays(dia - UnixEpochDay, p.Ano, p.Mes, p.Dia);
  p.MSeg = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.Seg = static_cast<int>(ms % 60);
  ms /= 60;
  p.Min = static_cast<int>(ms % 60);
  p.Hora = static_cast<int>(ms / 60);
  return p;
}

TDateTime DateOf(TDateTime AValor) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  return static_cast<double>(dia);
}

TDateTime IncDay(TDateTime AValor, int ADias) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  return Join(dia + ADias, ms);
}

TDateTime IncMonth(TDateTime AValor, int AMeses) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  int y, m, d;
  CivilFromDays(dia - UnixEpochDay, y, m, d);
  std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + AMeses;
  // Floors the division for negative totals, so that nm stays in 1..12.
  int ny = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
  int nm = static_cast<int>(total - static_cast<std::int64_t>(ny) * 12) + 1;
  // Clamps the day to the target month: January 31 plus one month gives February 28 or 29.
  int nd = std::min(d, DaysInAMonth(ny, nm));
  return Join(DaysFromCivil(ny, nm, nd) + UnixEpochDay, ms);
}

TDateTime StartOfTheMonth(TDateTime AValor) {
  TDateParts p = DecodeDateTime(AValor);
  return EncodeDate(p.Ano, p.Mes, 1);
}

TDateTime EndOfTheMonth(TDateTime AValor) {
  TDateParts p = DecodeDateTime(AValor);
  return EncodeDate(p.Ano, p.Mes, DaysInAMonth(p.Ano, p.Mes));
}

TDateTime StartOfTheYear(TDateTime AValor) { return EncodeDate(DecodeDateTime(AValor).Ano, 1, 1); }
int DayOfWeek(TDateTime AValor) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  // 30 December 1899 was a Saturday (7).
  std::int64_t r = (dia + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return DateOf(Now()); }

std::string FormatDateTime(std::string_view APadrao, TDateTime AValor,
                           const TFormatSettings& ASettings) {
  const TDateParts p = DecodeDateTime(AValor);
  std::string out;
  out.reserve(APadrao.size() + 8);
  bool depoisDeHora = false; // "m" after an hour means minutes
  size_t i = 0;
  const size_t n = APadrao.size();
  while (i < n) {
    const char original = APadrao[i];
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(original)));
    size_t k = i;
    // A run of the same letter, in any case, is one token; conta is its length, so "yyyy" gives 4.
    while (k < n && std::tolower(static_cast<unsigned char>(APadrao[k])) == c)
      ++k;
    const size_t conta = k - i;
    switch (c) {
    case 'y':
      // One or two y give two digits; three or more give the year in four digits.
      out += conta <= 2 ? TwoDigits(p.Ano % 100) : Format("%04d", p.Ano);
      depoisDeHora = false;
      i = k;
      break;
    // After an hour token 'm' means minutes, as in "hh:mm". Other letter tokens clear the flag,
    // while separators and literals keep it.
    case 'm':
      if (depoisDeHora)
        out += conta == 1 ? std::to_string(p.Min) : TwoDigits(p.Min);
      else
        out += conta == 1 ? std::to_string(p.Mes) : TwoDigits(p.Mes);
      depoisDeHora = false;
      i = k;
      break;
    case 'd':
      out += conta == 1 ? std::to_string(p.Dia) : TwoDigits(p.Dia);
      depoisDeHora = false;
      i = k;
      break;
    case 'h':
      out += conta == 1 ? std::to_string(p.Hora) : TwoDigits(p.Hora);
      depoisDeHora = true;
      i = k;
      break;
    case 'n':
      out += conta == 1 ? std::to_string(p.Min) : TwoDigits(p.Min);
      depoisDeHora = false;
      i = k;
      break;
    case 's':
      out += conta == 1 ? std::to_string(p.Seg) : TwoDigits(p.Seg);
      depoisDeHora = false;
      i = k;
      break;
    case 'z':
      // z or zz gives milliseconds without padding; three or more give three digits.
      out += conta < 3 ? std::to_string(p.MSeg) : Format("%03d", p.MSeg);
      depoisDeHora = false;
      i = k;
      break;
    case '/':
      out += ASettings.DateSeparator;
      ++i;
      break;
    case ':':
      out += ASettings.TimeSeparator;
      ++i;
      break;
    case '\'':
    case '"': {
      // Text inside matching quotes is copied as it is; an unmatched quote copies up to the end of
      // the pattern.
      size_t fim = APadrao.find(original, i + 1);
      if (fim == std::string_view::npos) fim = n;
      out.append(APadrao.substr(i + 1, fim - i - 1));
      i = fim < n ? fim + 1 : n;
      break;
    }
    default:
      out += original;
      ++i;
      break;
    }
  }
  return out;
}

std::string FormatDateTime(std::string_view APadrao, TDateTime AValor) {
  return FormatDateTime(APadrao, AValor, DefaultFormatSettings());
}

std::string DateToStr(TDateTime AValor, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.ShortDateFormat, AValor, ASettings);
}

std::string TimeToStr(TDateTime AValor, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.LongTimeFormat, AValor, ASettings);
}

std::string DateTimeToStr(TDateTime AValor, const TFormatSettings& ASettings) {
  std::int64_t dia, ms;
  Split(AValor, dia, ms);
  // A value with no time of day prints the date alone.
  if (ms == 0) return DateToStr(AValor, ASettings);
  return DateToStr(AValor, ASettings) + " " + TimeToStr(AValor, ASettings);
}

std::string FloatToStr(double AValor, const TFormatSettings& ASettings) {
  if (std::isnan(AValor)) return "NAN";
  if (std::isinf(AValor)) return AValor > 0 ? "INF" : "-INF";
  char b[64];
  // 15 significant digits are as many as a double always round-trips in decimal.
  std::snprintf(b, sizeof b, "%.15g", AValor);
  std::string s = b;
  // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
  size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    // atoi drops the exponent's plus sign and leading zeros.
    int exp = std::atoi(s.c_str() + e + 1);
    s = mant + "E" + std::to_string(exp);
  }
  size_t ponto = s.find('.');
  // Only the point is localised; no thousands separator is added.
  if (ponto != std::string::npos) s[ponto] = ASettings.DecimalSeparator;
  return s;
}

} // namespace vc
