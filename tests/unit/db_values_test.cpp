#include <gtest/gtest.h>

#include "db/uDatabase.h"
#include "db/uDbValues.h"

using namespace vc;

TEST(DbValues, ParsesIsoDatesTimesAndTimestamps) {
  struct Caso {
    const char* texto;
    bool ok;
    TDateTime valor;
  };
  const Caso casos[] = {
      {"2024-03-05", true, EncodeDate(2024, 3, 5)},
      {"2024-03-05 13:45:10", true, EncodeDateTime(2024, 3, 5, 13, 45, 10, 0)},
      {"2024-03-05T13:45:10.1234", true, EncodeDateTime(2024, 3, 5, 13, 45, 10, 123)},
      {"2024-03-05 13:45:10.5+02", true, EncodeDateTime(2024, 3, 5, 13, 45, 10, 500)},
      {"2024-03-05 13:45:10-03:30", true, EncodeDateTime(2024, 3, 5, 13, 45, 10, 0)},
      {"1899-12-30", true, 0},
      {"07:30:00", true, EncodeTime(7, 30, 0, 0)},
      {"2024-02-30", false, 0},
      {"2024-03-05 25:00:00", false, 0},
      {"infinity", false, 0},
      {"2024-03-05x", false, 0},
  };
  for (const auto& c : casos) {
    TDateTime v = -1;
    EXPECT_EQ(TryParseIsoDateTime(c.texto, v), c.ok) << c.texto;
    if (c.ok) {
      EXPECT_NEAR(v, c.valor, 1e-9) << c.texto;
    }
  }
  EXPECT_EQ(IsoDateTimeText(EncodeDateTime(2024, 3, 5, 13, 45, 10, 0)), "2024-03-05 13:45:10");
  EXPECT_EQ(IsoDateTimeText(EncodeDateTime(2024, 3, 5, 13, 45, 10, 7)), "2024-03-05 13:45:10.007");
  EXPECT_EQ(IsoDateTimeText(EncodeDate(2024, 3, 5), TFieldKind::fkDate), "2024-03-05");
  EXPECT_EQ(IsoDateTimeText(EncodeTime(8, 1, 2, 0), TFieldKind::fkTime), "08:01:02");
}

TEST(DbValues, DefaultTextByKind) {
  TFormatSettings c; // the C locale's forms
  TFormatSettings virgula;
  virgula.DecimalSeparator = ',';
  virgula.DateSeparator = '/';
  virgula.ShortDateFormat = "dd/mm/yyyy";
  struct Caso {
    TFieldKind kind;
    const char* raw;
    const char* texto;
    const char* textoVirgula;
  };
  const Caso casos[] = {
      {TFieldKind::fkWideMemo, " a;b ", " a;b ", " a;b "},
      {TFieldKind::fkInteger, "-42", "-42", "-42"},
      {TFieldKind::fkFloat, "1.5", "1.5", "1,5"},
      {TFieldKind::fkFloat, "1e+20", "1E20", "1E20"},
      {TFieldKind::fkFloat, "0.1", "0.1", "0,1"},
      {TFieldKind::fkBCD, "123.40", "123.4", "123,4"},
      {TFieldKind::fkBCD, "100.00", "100", "100"},
      {TFieldKind::fkFMTBcd, "-0.500", "-0.5", "-0,5"},
      {TFieldKind::fkFMTBcd, "12345678901234567890.25", "12345678901234567890.25",
       "12345678901234567890,25"},
      {TFieldKind::fkCurrency, "$1,234.50", "1234.5", "1234,5"},
      {TFieldKind::fkDate, "2024-03-05", "2024-03-05", "05/03/2024"},
      {TFieldKind::fkTime, "13:45:10", "13:45:10", "13:45:10"},
      {TFieldKind::fkDateTime, "2024-03-05 00:00:00", "2024-03-05", "05/03/2024"},
      {TFieldKind::fkTimeStamp, "2024-03-05 13:45:10.25", "2024-03-05 13:45:10",
       "05/03/2024 13:45:10"},
      {TFieldKind::fkBoolean, "t", "True", "True"},
      {TFieldKind::fkBoolean, "0", "False", "False"},
  };
  for (const auto& k : casos) {
    EXPECT_EQ(TextDefault(k.raw, k.kind, c), k.texto) << k.raw;
    EXPECT_EQ(TextDefault(k.raw, k.kind, virgula), k.textoVirgula) << k.raw;
  }
}

TEST(DbValues, ConvertsTextsToTypesAndRefusesGarbage) {
  EXPECT_EQ(TextAsInteger("123", TFieldKind::fkInteger), 123);
  EXPECT_EQ(TextAsInteger("12.6", TFieldKind::fkBCD), 13);
  EXPECT_EQ(TextAsInteger("t", TFieldKind::fkBoolean), 1);
  EXPECT_DOUBLE_EQ(TextAsFloat("$1,234.50", TFieldKind::fkCurrency), 1234.5);
  EXPECT_DOUBLE_EQ(TextAsFloat("2024-03-05", TFieldKind::fkDate), EncodeDate(2024, 3, 5));
  EXPECT_TRUE(TextAsBoolean("TRUE", TFieldKind::fkWideString));
  EXPECT_THROW(TextAsInteger("abc", TFieldKind::fkWideString), EDatabase);
  EXPECT_THROW(TextAsDateTime("ontem", TFieldKind::fkWideString), EDatabase);
  std::string buffer;
  TDbValue v;
  v.Kind = TDbValueKind::vkFloat;
  v.Float = 0.1;
  EXPECT_EQ(ValueText(v, buffer), "0.1");
  v.Kind = TDbValueKind::vkDateTime;
  v.Float = EncodeDateTime(2024, 1, 2, 3, 4, 5, 0);
  EXPECT_EQ(ValueText(v, buffer), "2024-01-02 03:04:05");
  EXPECT_EQ(buffer, "0.12024-01-02 03:04:05");
}
