#include <gtest/gtest.h>

#include "actions/uJsonTexto.h"
#include "actions/uS3Client.h"
#include "base/uException.h"

using namespace vc;

namespace {
std::string Aninhado(int AProfundidade) {
  return "{\"a\":" + std::string(static_cast<size_t>(AProfundidade), '[') + "1" +
         std::string(static_cast<size_t>(AProfundidade), ']') + "}";
}

std::string Erro(std::string_view ACorpo, const std::string& ACaminho) {
  try {
    TokenDaResposta(ACorpo, ACaminho);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "sem erro";
}
} // namespace

// A hostile peer's thousands of brackets make an answer "not JSON", never a crash.
TEST(Respostas, DeepAnswersAreNotJson) {
  EXPECT_EQ(VariaveisDaResposta(Aninhado(10)).size(), 1u);
  EXPECT_TRUE(VariaveisDaResposta(Aninhado(KProfundidadeJsonResposta + 1)).empty());
  EXPECT_TRUE(VariaveisDaResposta(Aninhado(200000)).empty());
  EXPECT_EQ(TokenDaResposta(Aninhado(200000), "a"), "");
}

TEST(Respostas, BearerRefusalNamesPathAndKeysOnly) {
  EXPECT_EQ(Erro(R"({"access_token":"abc123","refresh_token":"def456"})", "data.token"),
            "Variavel não encontrada data.token no json de retorno com as chaves "
            "[access_token, refresh_token].");
  EXPECT_EQ(Erro(R"([{"token":"abc123"}])", "token"),
            "Variavel não encontrada token no json de retorno (uma lista).");
  EXPECT_EQ(Erro(R"("abc123")", "token"),
            "Variavel não encontrada token no json de retorno (um valor simples).");
  const std::string muitas = [] {
    std::string r = "{";
    for (int i = 0; i < 400; ++i)
      r += (i ? ",\"" : "\"") + std::string(20, 'k') + std::to_string(i) + "\":1";
    return r + "}";
  }();
  EXPECT_LT(Erro(muitas, "x").size(), 2200u);
}

TEST(Respostas, S3ErrorBody) {
  struct Caso {
    const char* corpo;
    const char* codigo;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"<?xml version=\"1.0\"?><Error><Code>NoSuchBucket</Code><Message>Bucket &quot;x&quot; "
       "&amp; &#233;&#x1F600; &#0; &bogus; &#xD800;</Message></Error>",
       "NoSuchBucket", "Bucket \"x\" & é😀 ? &bogus; ?"},
      {"<Error><Code>AccessDenied</Code><Message>password=abc denied</Message></Error>",
       "AccessDenied", "password=*** denied"},
      {"<Error><Message>sem código</Message>", "", "sem código"},
      {"<html>Bad gateway</html>", "", ""},
      {"<Error><Code>Aberto", "Aberto", ""},
  };
  for (const auto& c : casos) {
    const TErroS3 e = LerErroS3(c.corpo);
    EXPECT_EQ(e.Codigo, c.codigo) << c.corpo;
    EXPECT_EQ(e.Mensagem, c.mensagem) << c.corpo;
  }
  EXPECT_EQ(LerErroS3("<Error><Code>" + std::string(500, 'C') + "</Code></Error>").Codigo.size(),
            128u);
}
