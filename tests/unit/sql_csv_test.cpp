// Number forms of the CSV text and the ANSI file writer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "TestSupport.h"
#include "actions/ubSqlCsv.h"
#include "base/uAnsi.h"
#include "base/uAnsiFile.h"
#include "base/uDateUtils.h"
#include "base/uException.h"

using namespace vc;

// AppendFloatCsv must produce exactly what FloatToStr gives with a point separator, for every
// value. The cases cover the switch to exponent form near 1e15 and 1e-5, rounding past 15 digits,
// the smallest subnormal, NaN and both infinities.
TEST(SqlCsvNumero, FloatFormIsTheGeneralFormOf15Digits) {
  const double casos[] = {0,
                          1.5,
                          0.1,
                          100,
                          1.0 / 3,
                          -2.5e-7,
                          1e15,
                          1e14,
                          999999999999999.0,
                          1e-4,
                          1e-5,
                          0.00012,
                          1.23456789012345678e16,
                          -123.456,
                          1e300,
                          5e-324,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  TFormatSettings ponto;
  // The CSV form always uses a point, so the reference text is built with a point separator.
  ponto.DecimalSeparator = '.';
  for (double v : casos) {
    std::string s;
    AppendFloatCsv(s, v);
    EXPECT_EQ(s, FloatToStr(v, ponto)) << v;
  }
  // Three calls append to one string, so each call adds to what is already there. The expected
  // text shows the exponent forms with no plus sign and no zero padding, for example 1E20 and
  // 1E-5.
  std::string s;
  AppendFloatCsv(s, 1e20);
  AppendFloatCsv(s, 1e-5);
  AppendFloatCsv(s, 1.23456789012345678e16);
  EXPECT_EQ(s, "1E201E-51.23456789012346E16");
}

TEST(SqlCsvNumero, DecimalTextsWithoutRounding) {
  struct TCaso {
    const char* Texto;
    const char* Csv; // nullptr: has to go through a double
  };
  // A text with at most 15 significant digits is trimmed of its leading and trailing zeros
  // directly, and the call returns true. A text with more digits, an exponent, NaN, or no digits
  // at all returns false, which sends the value through a double. For example, "123456789012345.6"
  // holds 16 digits and returns false.
  const TCaso casos[] = {
      {"1234.5000", "1234.5"},
      {"100.00", "100"},
      {"0.00", "0"},
      {"-0.0010", "-0.001"},
      {"000123.450", "123.45"},
      {"-12", "-12"},
      {"0.0001", "0.0001"},
      {".5", "0.5"},
      {"999999999999999", "999999999999999"},
      {"12345678901234.5", "12345678901234.5"},
      {"0.123456789012345", "0.123456789012345"},
      {"0.00001", nullptr},
      {"1000000000000000", nullptr},
      {"123456789012345.6", nullptr},
      {"0.1234567890123456", nullptr},
      {"1e5", nullptr},
      {"NaN", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"-", nullptr},
      {"1.2.3", nullptr},
  };
  TFormatSettings ponto;
  for (const TCaso& c : casos) {
    // The "x" prefix shows that the digits are appended after text that is already in the string.
    std::string s = "x";
    const bool ok = AppendDecimalCsv(s, c.Texto);
    EXPECT_EQ(ok, c.Csv != nullptr) << c.Texto;
    if (!ok) continue;
    EXPECT_EQ(s, std::string("x") + c.Csv) << c.Texto;
    // The same text the general form gives through a double.
    EXPECT_EQ(s.substr(1), FloatToStr(std::strtod(c.Texto, nullptr), ponto)) << c.Texto;
  }
}

// The input mixes accented letters, the euro sign, characters that Windows-1252 lacks and a lone
// 0xFF byte. The expected bytes show each unmappable character becoming one '?', with no
// byte-order mark at the start.
TEST(AnsiFile, WritesWindows1252WithoutBomAndReplaces) {
  test::TTempDir dir;
  const std::string arquivo = dir / "a.csv";
  // Filling the file first with 100 bytes shows that the new content replaces the old and that no
  // old bytes are left past the new end.
  test::WriteFileBytes(arquivo, std::string(100, 'x'));
  SaveAnsiFile(arquivo, "ação;€;日本;\xff\r\n");
  EXPECT_EQ(test::ReadFileBytes(arquivo), "a\xe7\xe3o;\x80;??;?\r\n");
}

TEST(AnsiFile, LongTextsConvertLikeTheWholeText) {
  // ASCII runs longer than the writer's buffer, and many short mixed runs.
  std::string texto(700000, 'a');
  // One piece in seven holds non-ASCII characters, so short mixed runs alternate over about 600000
  // bytes, between long ASCII runs at the start and at the end.
  for (int i = 0; i < 200000; ++i)
    texto += (i % 7 == 0) ? "é€x" : "bc;";
  texto += std::string(300000, 'z') + "ü";
  test::TTempDir dir;
  SaveAnsiFile(dir / "longo.csv", texto);
  // Utf8ToAnsi of the whole text is the reference, so a conversion split at a buffer boundary
  // would show up here as a difference.
  EXPECT_EQ(test::ReadFileBytes(dir / "longo.csv"), Utf8ToAnsi(texto));
}

// A missing parent folder raises an Exception whose message quotes the path and the system error
// text, and the folder is not created along the way.
TEST(AnsiFile, MissingFolderIsAnErrorAndIsNotCreated) {
  test::TTempDir dir;
  try {
    SaveAnsiFile(dir / "falta/a.csv", "x");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Não foi possível criar o arquivo \"" + (dir / "falta/a.csv") +
                               "\": No such file or directory.");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "falta"));
}
