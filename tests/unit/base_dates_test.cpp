/*
 * Checks the date utilities, which count days from 1899-12-30 as a serial number and keep the time
 * of day as its fraction. The tests cover encoding and decoding, month steps that clip to a
 * month's last day, pattern formatting under two sets of separators, number text, and the settings
 * taken from the C locale. Invalid dates and times raise Exception.
 */
#include <gtest/gtest.h>

#include "base/uDateUtils.h"
#include "base/uException.h"

using namespace vc;

namespace {
const TFormatSettings Iso{}; // the C locale's forms
// Date separator '/', time separator '.', decimal comma, as the results below show ("05/03/2024
// 07.08", "1,5").
const TFormatSettings Barras{'/', '.', ',', '.', "dd/mm/yyyy", "hh:nn:ss"};
} // namespace

TEST(DateUtils, EncodeDecodeKnownDays) {
  // Day 0 is 1899-12-30, so 1900-01-01 is 2 and days before day 0 are negative.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 1, 31), 45322.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  TDateParts p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.Ano, 2024);
  EXPECT_EQ(p.Mes, 2);
  EXPECT_EQ(p.Dia, 29);
  EXPECT_EQ(p.Hora, 23);
  EXPECT_EQ(p.Min, 59);
  EXPECT_EQ(p.Seg, 58);
  EXPECT_EQ(p.MSeg, 999);
  EXPECT_THROW(EncodeDate(2023, 2, 29), Exception);
  EXPECT_THROW(EncodeDate(2024, 13, 1), Exception);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
  // Wednesday answers 4, so the count starts at Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 31)), 4); // a Wednesday
}

TEST(DateUtils, MonthStepsTakeTheLastDayWhenTheDayIsMissing) {
  struct Caso {
    int y, m, d, meses, ey, em, ed;
  };
  const Caso casos[] = {
      {2024, 1, 31, 1, 2024, 2, 29},   {2023, 1, 31, 1, 2023, 2, 28},
      {2024, 3, 31, -1, 2024, 2, 29},  {2024, 12, 15, 1, 2025, 1, 15},
      {2024, 1, 15, -1, 2023, 12, 15}, {2024, 5, 31, 13, 2025, 6, 30},
      {2024, 2, 29, 12, 2025, 2, 28},  {2024, 2, 29, -24, 2022, 2, 28},
  };
  for (const auto& c : casos) {
    // The time of day, 10:30, passes through unchanged. For example, 2024-05-31 plus 13 months
    // lands in June 2025, which has 30 days, so the result is the 30th.
    TDateTime r = IncMonth(EncodeDateTime(c.y, c.m, c.d, 10, 30, 0, 0), c.meses);
    EXPECT_EQ(r, EncodeDateTime(c.ey, c.em, c.ed, 10, 30, 0, 0))
        << c.y << "-" << c.m << "-" << c.d << " + " << c.meses;
  }
  EXPECT_EQ(EndOfTheMonth(EncodeDate(2024, 2, 10)), EncodeDate(2024, 2, 29));
  EXPECT_EQ(StartOfTheMonth(EncodeDateTime(2024, 2, 10, 5, 0, 0, 0)), EncodeDate(2024, 2, 1));
  EXPECT_EQ(IncDay(EncodeDate(2024, 2, 28), 2), EncodeDate(2024, 3, 1));
}

TEST(DateUtils, PatternTable) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  struct Caso {
    const char* padrao;
    const TFormatSettings* s;
    const char* esperado;
  };
  const Caso casos[] = {
      {"yyyymmdd", &Iso, "20240305"},
      {"YYYYMMDD", &Iso, "20240305"},
      {"yyyy-mm-dd hh:nn:ss", &Iso, "2024-03-05 07:08:09"},
      {"hhnnss", &Iso, "070809"},
      {"hh:mm", &Iso, "07:08"}, // mm after an hour is minutes
      {"hh:mm dd/mm", &Iso, "07:08 05-03"},
      {"dd/mm/yyyy", &Iso, "05-03-2024"}, // "/" is the locale's date separator
      {"dd/mm/yyyy hh:nn", &Barras, "05/03/2024 07.08"},
      {"yy", &Iso, "24"},
      {"d/m/yy", &Iso, "5-3-24"},
      {"zzz", &Iso, "045"},
      {"x_yyyy!", &Iso, "x_2024!"},
      {"'yyyy'yyyy", &Iso, "yyyy2024"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormatDateTime(c.padrao, v, *c.s), c.esperado) << c.padrao;
  EXPECT_EQ(FormatDateTime("yyyymmdd", 0.0, Iso), "18991230");
  // EncodeDate(1899, 12, 29) is -1, and minus 0.25 gives -1.25. That value reads as 06:00 on that
  // day, not 18:00 of the day before: the fraction's size is the time, whatever the sign.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", EncodeDate(1899, 12, 29) - 0.25, Iso),
            "1899-12-29 06:00:00");
}

TEST(DateUtils, DefaultTextsAndFloats) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
  EXPECT_EQ(DateToStr(v, Iso), "2024-03-05");
  EXPECT_EQ(DateTimeToStr(v, Iso), "2024-03-05 07:08:09");
  // DateOf drops the time, and a midnight value is written without one.
  EXPECT_EQ(DateTimeToStr(DateOf(v), Iso), "2024-03-05");
  EXPECT_EQ(DateToStr(v, Barras), "05/03/2024");
  struct Caso {
    double v;
    const char* esperado;
  };
  // At most 15 significant digits (one third gives fifteen threes), no trailing zeros, and an 'E'
  // exponent for very large or small values, while a 15-digit whole number stays plain.
  const Caso casos[] = {{1.5, "1.5"},
                        {0.1, "0.1"},
                        {100, "100"},
                        {-2.25, "-2.25"},
                        {1e20, "1E20"},
                        {1.5e-5, "1.5E-5"},
                        {123456789012345.0, "123456789012345"},
                        {1.0 / 3.0, "0.333333333333333"}};
  for (const auto& c : casos)
    EXPECT_EQ(FloatToStr(c.v, Iso), c.esperado);
  EXPECT_EQ(FloatToStr(1.5, Barras), "1,5");
}

TEST(DateUtils, CLocaleGivesIsoForms) {
  TFormatSettings s = FormatSettingsForLocale("C");
  EXPECT_EQ(s.DateSeparator, '-');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.ThousandSeparator, '\0');
  EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
  // ctest runs with LC_ALL=C
  EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, "yyyy-mm-dd");
}
