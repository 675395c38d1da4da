/*
 * Exercises the INI reader and writer and the connection-file wrapper built on them.
 * TIniFile::Parse turns text into sections whose lookups ignore letter case, the Write and Delete
 * calls edit those sections, and Text writes them back with CRLF lines, so parsing Text gives the
 * same text again. TVIniFile reads either plain INI text or the encrypted form it writes, and
 * GetVersion reads a version from the first three characters.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "base/uIniFileReader.h"
#include "base/uSecretKeys.h"

using namespace vc;
using vc::test::TStoreDir;

TEST(TIniFile, ParsesByTheLineRules) {
  const TIniFile LIni = TIniFile::Parse("ignored=before any section\r\n"
                                        "  [Primeira]  \r\n"
                                        "; comment=no\n"
                                        "  Chave  =  valor com = dentro  \r\n"
                                        "sem igual\n"
                                        "\n"
                                        "[segunda]\n"
                                        "Vazia=\n"
                                        "Numero= 42\n"
                                        "Ruim=4x\n");
  // The line before any section is dropped, so there are two sections; the comment and the line
  // without '=' add no key, so Primeira has one value.
  ASSERT_EQ(LIni.Sections().size(), 2u);
  EXPECT_EQ(LIni.Sections()[0].Name, "Primeira");
  ASSERT_EQ(LIni.Sections()[0].Values.size(), 1u);
  // Section and key match in any case; the value is split at the first '=' and both sides are
  // trimmed.
  EXPECT_EQ(LIni.ReadString("PRIMEIRA", "chave"), "valor com = dentro");
  EXPECT_TRUE(LIni.ValueExists("Segunda", "VAZIA"));
  EXPECT_EQ(LIni.ReadString("Segunda", "Vazia", "d"), "");
  EXPECT_EQ(LIni.ReadString("Segunda", "Falta", "d"), "d");
  EXPECT_EQ(LIni.ReadInteger("segunda", "numero", 7), 42);
  // Text that is not wholly a number, or is empty, gives the default.
  EXPECT_EQ(LIni.ReadInteger("segunda", "ruim", 7), 7);
  EXPECT_EQ(LIni.ReadInteger("segunda", "vazia", 7), 7);
  EXPECT_TRUE(LIni.ReadBool("segunda", "numero", false));
  EXPECT_TRUE(LIni.ReadBool("segunda", "falta", true));
}

TEST(TIniFile, WritesSectionsWithBlankLinesAndCrLf) {
  TIniFile LIni;
  LIni.WriteInteger("LOG", "LEVEL", 5);
  LIni.WriteString("BI", "USER", "u");
  LIni.WriteString("bi", "pass", "p");
  LIni.WriteBool("EMAIL", "USA_SSL", true);
  // Keys match in any case, so this overwrites LEVEL and keeps its first spelling; sections stay
  // in the order they were first written.
  LIni.WriteString("log", "level", "4");
  // Each section ends with a blank line and a bool is written as 1.
  EXPECT_EQ(LIni.Text(),
            "[LOG]\r\nLEVEL=4\r\n\r\n[BI]\r\nUSER=u\r\npass=p\r\n\r\n[EMAIL]\r\nUSA_SSL=1\r\n\r\n");
  LIni.DeleteKey("BI", "user");
  LIni.EraseSection("email");
  EXPECT_EQ(LIni.Text(), "[LOG]\r\nLEVEL=4\r\n\r\n[BI]\r\npass=p\r\n\r\n");
  EXPECT_EQ(TIniFile::Parse(LIni.Text()).Text(), LIni.Text());
}

TEST(TVIniFile, VersionFromTheFirstThreeCharacters) {
  struct Caso {
    const char* texto;
    int versao;
  };
  const Caso LCasos[] = {{"[PG]", 0}, {"aba", 1}, {"zya", 1}, {"abb", 2},    {"ab", 0},
                         {"Aba", 0},  {"a1a", 0}, {"", 0},    {"ab\x7f", 31}};
  for (const auto& c : LCasos)
    EXPECT_EQ(TVIniFileReaderFactory::GetVersion(c.texto), c.versao) << c.texto;
  // A readable prefix is not enough: each of these must throw the format error.
  for (const char* LRecusado : {"abbxx", "abc", "xy{"}) {
    try {
      TVIniFile::ReadContent(LRecusado);
      FAIL() << LRecusado;
    } catch (const EIniFileFormat& e) {
      EXPECT_EQ(e.Message(), "O formato do arquivo é desconhecido.");
    }
  }
}

TEST(TVIniFile, WritesEncryptedWithBomAndPrefixAndReadsBothForms) {
  TStoreDir LDir;
  TIniFile LIni;
  LIni.WriteString("Produção", "DriverID", "PG");
  LIni.WriteString("Produção", "Password", "sênha");
  LIni.WriteString("Outra", "DriverID", "SQLite");
  for (int i = 0; i < 20; ++i) {
    const std::string LConteudo = TVIniFile::WriteContent(LIni);
    // Every write starts with a UTF-8 byte-order mark, then two letters from a to y, then an 'a';
    // the loop checks these bounds on twenty separate writes.
    ASSERT_EQ(LConteudo.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_GE(LConteudo[3], 'a');
    EXPECT_LE(LConteudo[3], 'y');
    EXPECT_GE(LConteudo[4], 'a');
    EXPECT_LE(LConteudo[4], 'y');
    EXPECT_EQ(LConteudo[5], 'a');
    EXPECT_EQ(LConteudo.find("sênha"), std::string::npos);
  }
  TVIniFile::WriteFile(LIni, LDir / "DBConexoes.dat");
  EXPECT_EQ(TVIniFile::ReadFile(LDir / "DBConexoes.dat").Text(), LIni.Text());

  // A plain file, with or without a byte-order mark.
  vc::test::WriteFileBytes(LDir / "DBConexoes.ini", "\xEF\xBB\xBF[A]\r\nServer = host\r\n");
  EXPECT_EQ(TVIniFile::ReadFile(LDir / "DBConexoes.ini").ReadString("A", "Server"), "host");
  EXPECT_EQ(TVIniFile::ReadContent("[A]\nServer=h\n").ReadString("a", "server"), "h");

  // An encrypted file made with another passphrase cannot be read (a wrong key passes the
  // padding check about once in 256 tries, and then gives other text).
  const std::string LOutra =
      TVIniFile::WriteContent(LIni, TSecretKeys::NewConnectionFilePassphrase());
  // A throw or a different text both pass.
  try {
    EXPECT_NE(TVIniFile::ReadContent(LOutra).Text(), LIni.Text());
  } catch (const std::exception&) {
  }
}
