#include <gtest/gtest.h>

#include "actions/uJsonTexto.h"

using namespace vc;
using nlohmann::ordered_json;

TEST(JsonPath, Lookup) {
  const ordered_json j = ordered_json::parse(
      R"({"access_token":"abc","data":{"token":"t2","itens":[{"id":1},{"id":2}]},"n":5})");
  struct Caso {
    const char* caminho;
    const char* esperado;
  };
  const Caso casos[] = {
      {"access_token", "\"abc\""},
      {"data.token", "\"t2\""},
      {"data.itens[1].id", "2"},
      {"data.itens[0]", "{\"id\":1}"},
      {"n", "5"},
      {"falta", nullptr},
      {"data.falta", nullptr},
      {"data.itens[2]", nullptr},
      {"data.itens[x]", nullptr},
      {"n.x", nullptr},
      {"", nullptr},
      {"data.", nullptr},
      {"data..token", nullptr},
      {"[0]", nullptr},
  };
  for (const auto& c : casos) {
    const ordered_json* v = JsonPathLookup(j, c.caminho);
    if (!c.esperado) {
      EXPECT_EQ(v, nullptr) << c.caminho;
    } else {
      ASSERT_NE(v, nullptr) << c.caminho;
      EXPECT_EQ(v->dump(), c.esperado) << c.caminho;
    }
  }
  EXPECT_EQ(JsonPathLookup(ordered_json::parse("[{\"a\":\"x\"}]"), "[0].a")->get<std::string>(),
            "x");
}

TEST(JsonPath, DequotedText) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {
      {"\"abc\"", "abc"},     {"7", "7"},           {"[1,2]", "[1,2]"},
      {"\"\"", ""},           {"\"", "\""},         {"\"a\"\"b\"", "a\"b"},
      {"\"a\\\"b\"", "a\\b"}, {"x\"y\"", "x\"y\""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(DequotedText(c.texto), c.esperado) << c.texto;
}
