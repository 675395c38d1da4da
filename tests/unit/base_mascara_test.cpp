#include <gtest/gtest.h>

#include "base/uMascara.h"

using namespace vc;

TEST(Mascara, HeaderLines) {
  struct Caso {
    const char* linha;
    const char* esperado;
  };
  const Caso casos[] = {
      {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
      {"Proxy-Authorization: Basic dTpw", "Proxy-Authorization: Basic ***"},
      {"Senha: s1", "Senha: ***"},
      {"X-Chave-Cliente: c1", "X-Chave-Cliente: ***"},
      {"Token: t1", "Token: ***"},
      {"Cookie: sid=1; lang=pt", "Cookie: ***"},
      {"Set-Cookie: sid=1; HttpOnly", "Set-Cookie: ***"},
      {"X-Api-Key: k123", "X-Api-Key: ***"},
      {"Content-Type: application/json", "Content-Type: application/json"},
      {"sem dois pontos", "sem dois pontos"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(MascararCabecalho(c.linha), c.esperado) << c.linha;
}

TEST(Mascara, AddressesAloneAndInsideText) {
  struct Caso {
    const char* url;
    const char* esperado;
  };
  const Caso casos[] = {
      {"https://u:p4ss@h.test:8443/a/b?x=1&token=t&vazio=&sozinho#frag",
       "https://u:***@h.test:8443/a/b?x=***&token=***&vazio=&sozinho#frag"},
      {"ftp://usuario@h/pasta", "ftp://usuario@h/pasta"},
      {"sftp://u:p@h", "sftp://u:***@h"},
      {"/api/items?id=7", "/api/items?id=***"},
      {"http://h/caminho@com/arroba?", "http://h/caminho@com/arroba?"},
      {"sem endereço", "sem endereço"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(MascararUrl(c.url), c.esperado) << c.url;

  EXPECT_EQ(MascararUrlsNoTexto("Iniciando envio [https://a:b@h/x?k=v]. Depois http://h2/y?z=1 e "
                                "\"s3://k:s@b/o\"; fim ?q=1"),
            "Iniciando envio [https://a:***@h/x?k=***]. Depois http://h2/y?z=*** e "
            "\"s3://k:***@b/o\"; fim ?q=1");
  EXPECT_EQ(MascararUrlsNoTexto("://solto e a://"), "://solto e a://");
}

TEST(Mascara, AnswerBodiesLoseSecretValuesAndAreCut) {
  struct Caso {
    const char* corpo;
    const char* esperado;
  };
  const Caso casos[] = {
      {R"({"access_token":"abc","refresh_token" : "d\"ef","expires_in":3600,"senha":12})",
       R"({"access_token":"***","refresh_token" : "***","expires_in":3600,"senha":***})"},
      {R"({"erro":{"client_secret":"s","detalhe":"x"},"chave":[1,2]})",
       R"({"erro":{"client_secret":"***","detalhe":"x"},"chave":[1,2]})"},
      {"grant_type=client_credentials&client_secret=s3&scope=a",
       "grant_type=client_credentials&client_secret=***&scope=a"},
      {"<Error><Code>Denied</Code><AWSAccessKeyId>AK</AWSAccessKeyId><Signature/></Error>",
       "<Error><Code>Denied</Code><AWSAccessKeyId>***</AWSAccessKeyId><Signature/></Error>"},
      {"erro simples: sem segredos", "erro simples: sem segredos"},
      {R"({"token":)", R"({"token":)"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TextoSeguroResposta(c.corpo), c.esperado) << c.corpo;

  // 2 KB and "...", never in the middle of a character.
  const std::string longo = "a" + std::string(3000, 'b');
  EXPECT_EQ(TextoSeguroResposta(longo), longo.substr(0, KTamanhoTextoResposta) + "...");
  std::string acentos;
  for (int i = 0; i < 1500; ++i)
    acentos += "ç";
  const std::string cortado = TextoSeguroResposta(acentos);
  EXPECT_EQ(cortado, acentos.substr(0, KTamanhoTextoResposta) + "...");
  const std::string impar = "x" + acentos;
  EXPECT_EQ(TextoSeguroResposta(impar), impar.substr(0, KTamanhoTextoResposta - 1) + "...");
  EXPECT_EQ(TextoSeguroResposta(std::string(KTamanhoTextoResposta, 'z')),
            std::string(KTamanhoTextoResposta, 'z'));
}
