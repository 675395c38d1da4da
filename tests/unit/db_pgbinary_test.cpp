#include <gtest/gtest.h>

#include "db/postgres/uDbPgBinary.h"

using namespace vc;

namespace {

// Big-endian 16-bit words.
std::string Words(std::initializer_list<int> AWords) {
  std::string s;
  for (int w : AWords) {
    s += static_cast<char>((w >> 8) & 0xff);
    s += static_cast<char>(w & 0xff);
  }
  return s;
}

std::string BigEndian(std::int64_t v, int ABytes) {
  std::string s;
  for (int i = ABytes - 1; i >= 0; --i)
    s += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff);
  return s;
}

std::string Text(std::uint32_t AOid, const std::string& ARaw) {
  std::string s;
  PgBinaryToText(AOid, ARaw, s);
  return s;
}

} // namespace

TEST(DbPgBinary, WritesPostgresTextForms) {
  struct Caso {
    std::uint32_t oid;
    std::string raw;
    const char* texto;
  };
  const Caso casos[] = {
      // numeric: ndigits, weight, sign, dscale, base-10000 digits
      {pgoid::Numeric, Words({0, 0, 0, 0}), "0"},
      {pgoid::Numeric, Words({0, 0, 0, 2}), "0.00"},
      {pgoid::Numeric, Words({1, 1, 0, 0, 1}), "10000"},
      {pgoid::Numeric, Words({2, 0, 0x4000, 2, 1234, 5000}), "-1234.50"},
      {pgoid::Numeric, Words({1, -2, 0, 6, 1200}), "0.000012"},
      {pgoid::Numeric, Words({0, 0, 0xC000, 0}), "NaN"},
      {pgoid::Date, BigEndian(0, 4), "2000-01-01"},
      {pgoid::Date, BigEndian(-36524 - 1, 4), "1899-12-31"},
      {pgoid::Date, BigEndian(-730120, 4), "0001-12-31 BC"},
      {pgoid::Date, BigEndian(0x7fffffff, 4), "infinity"},
      {pgoid::Timestamp, BigEndian(-1, 8), "1999-12-31 23:59:59.999999"},
      {pgoid::Timestamp, BigEndian(86400LL * 1000000 + 500000, 8), "2000-01-02 00:00:00.5"},
      {pgoid::Time, BigEndian(3600LL * 1000000 * 13 + 61 * 1000000LL, 8), "13:01:01"},
      {pgoid::Int2, BigEndian(-2, 2), "-2"},
      {pgoid::Int8, BigEndian(-9007199254740993LL, 8), "-9007199254740993"},
      {pgoid::Float8, BigEndian(0x3FB999999999999ALL, 8), "0.1"},
      {pgoid::Bool, std::string(1, '\1'), "t"},
      {pgoid::Bytea, std::string("\0\xff", 2), "\\x00ff"},
      {pgoid::Text, "ação", "ação"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Text(c.oid, c.raw), c.texto) << c.texto;
  EXPECT_TRUE(PgBinaryReadable(pgoid::Timestamp));
  EXPECT_FALSE(PgBinaryReadable(1184)); // timestamptz comes as text
  EXPECT_TRUE(PgBinaryIsText(pgoid::Varchar));
}
