#pragma once
// TDateTime (days since 30 December 1899, fraction = time of day), the calendar helpers
// and the date/time pattern language.

#include <cstdint>
#include <string>
#include <string_view>

namespace vc {

using TDateTime = double;

// Separators and default formats; built from the operating system's locale.
struct TFormatSettings {
  char DateSeparator = '-';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
  char ThousandSeparator = '\0'; // '\0': none
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
};

// The settings of the environment's locale (LC_ALL / LC_TIME / LC_NUMERIC); the C and
// POSIX locales give the ISO forms above. Read once; never changes the C library's locale.
const TFormatSettings& DefaultFormatSettings();
// Settings of a named locale ("C", "de_DE.UTF-8"...); the C forms when it is not installed.
TFormatSettings FormatSettingsForLocale(const char* ANome);

bool IsLeapYear(int AAno);
// Civil date (proleptic Gregorian) of a count of days since 1970-01-01.
void CivilFromDays(std::int64_t ADias, std::int64_t& AAno, int& AMes, int& ADia);
int DaysInAMonth(int AAno, int AMes);

// Raises Exception("Invalid argument to date encode.") for a date that does not exist.
TDateTime EncodeDate(int AAno, int AMes, int ADia);
bool TryEncodeDate(int AAno, int AMes, int ADia, TDateTime& AResultado);
// Raises Exception("Invalid argument to time encode.") for a time out of range.
TDateTime EncodeTime(int AHora, int AMin, int ASeg, int AMSeg);
TDateTime EncodeDateTime(int AAno, int AMes, int ADia, int AHora, int AMin, int ASeg, int AMSeg);

struct TDateParts {
  int Ano, Mes, Dia, Hora, Min, Seg, MSeg;
};
// Date and time of day, the time rounded to the millisecond.
TDateParts DecodeDateTime(TDateTime AValor);

TDateTime DateOf(TDateTime AValor); // the date, time 00:00
TDateTime IncDay(TDateTime AValor, int ADias = 1);
// Adds months keeping the day, or taking the month's last day when the day does not exist
// there (31 January + 1 month = 29 February in a leap year). The time is kept.
TDateTime IncMonth(TDateTime AValor, int AMeses = 1);
TDateTime StartOfTheMonth(TDateTime AValor);
TDateTime EndOfTheMonth(TDateTime AValor); // last day, time 00:00
TDateTime StartOfTheYear(TDateTime AValor);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime AValor);

// Local time now, and today's date at 00:00.
TDateTime Now();
TDateTime Date();
// Unix seconds (UTC) <-> TDateTime (as UTC).

// Pattern language: yyyy/yy years, m/mm month (minutes after an hour), d/dd day,
// h/hh hours 00-23, n/nn minutes, s/ss seconds, z/zzz milliseconds, '/' and ':' the
// locale's separators, text in '...' or "..." copied, anything else copied;
// upper case means the same as lower case.
std::string FormatDateTime(std::string_view APadrao, TDateTime AValor,
                           const TFormatSettings& ASettings);
std::string FormatDateTime(std::string_view APadrao, TDateTime AValor);

// The locale's default texts: the short date; hh:nn:ss; date and time (time left out at 00:00).
std::string DateToStr(TDateTime AValor, const TFormatSettings& ASettings = DefaultFormatSettings());
std::string TimeToStr(TDateTime AValor, const TFormatSettings& ASettings = DefaultFormatSettings());
std::string DateTimeToStr(TDateTime AValor,
                          const TFormatSettings& ASettings = DefaultFormatSettings());
// Shortest form with up to 15 significant digits ("1.5", "1E20", "1E-5"), locale decimal.
std::string FloatToStr(double AValor, const TFormatSettings& ASettings = DefaultFormatSettings());

} // namespace vc
