// What an answer from the network goes through before the program uses it: the nesting
// check of JSON, the repair of text that is not UTF-8, and the server's name in errors.

#include <gtest/gtest.h>

#include <string>

#include "actions/uHttpClient.h"
#include "base/uJsonProfundidade.h"
#include "base/uUtf8.h"

using namespace vc;

TEST(JsonProfundidade, CountsNestingOutsideStringsOnly) {
  struct TCaso {
    std::string Texto;
    std::size_t Limite;
    bool Excede;
  };
  const TCaso casos[] = {
      {"{}", 1, false},
      {"[[]]", 1, true},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {R"(["[[[[", "{{{{"])", 1, false},   // brackets inside strings
      {R"(["\"[[[", "\\", []])", 1, true}, // an escaped quote does not end the string
      {"]]]][[", 2, false},                // closing first never goes below zero
      {std::string(100000, '[') + std::string(100000, ']'), KProfundidadeMaximaJson, true},
      {std::string(KProfundidadeMaximaJson, '['), KProfundidadeMaximaJson, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(JsonExcedeProfundidade(c.Texto, c.Limite), c.Excede) << c.Texto.substr(0, 40);
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  struct TCaso {
    std::string Entrada;
    std::string Saida;
    std::size_t Invalidos;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const TCaso casos[] = {
      {"Ação €", "Ação €", 0},
      {"a\xff\xfe"
       "b",
       "a" + fffd + fffd + "b", 2},
      {"\xC0\xAF", fffd + fffd, 2},                       // overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd, 3},            // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4}, // past U+10FFFF
      {"fim\xE2\x82", "fim" + fffd + fffd, 2},            // cut sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 0},
  };
  for (const auto& c : casos) {
    std::size_t n = 99;
    EXPECT_EQ(Utf8Substituido(c.Entrada, n), c.Saida) << c.Entrada;
    EXPECT_EQ(n, c.Invalidos) << c.Entrada;
    EXPECT_EQ(Utf8Valido(c.Entrada), c.Invalidos == 0) << c.Entrada;
  }
}

TEST(PeerDaUrl, NamesSchemeHostAndPortWithoutUserPathOrQuery) {
  EXPECT_EQ(PeerDaUrl("http://127.0.0.1:8080/a/b?token=x"), "http://127.0.0.1:8080");
  EXPECT_EQ(PeerDaUrl("https://usuario:senha@api.exemplo.test/v1"), "https://api.exemplo.test:443");
  EXPECT_EQ(PeerDaUrl("http://[::1]:9/x"), "http://[::1]:9");
  EXPECT_EQ(PeerDaUrl("/relativo"), "/relativo");
}
