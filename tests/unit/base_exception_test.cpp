#include <gtest/gtest.h>

#include "base/ubIntegrador.h"

using namespace vc;

TEST(IntegradorException, TableTextAndCode) {
  struct Caso {
    int codigo;
    const char* texto;
  };
  const Caso casos[] = {
      {0, "Execução sem erros."},
      {1, "Parâmetro de execução sem hífen."},
      {2, "Parâmetro de execução inválido."},
      {3, "Parâmetro data não informado."},
      {4, "Parâmetro data inválido."},
      {5, "Dados para transmissão inválidos."},
      {6, "Resposta HTTP do servidor: [%s] %s."},
      {7, "Resposta do servidor: %s."},
      {8, ""},
      {9, "Exceção durante a execução, ver arquivo de logs."},
  };
  for (const auto& c : casos) {
    IntegradorException e(c.codigo);
    EXPECT_EQ(e.Codigo(), c.codigo);
    EXPECT_EQ(e.Message(), c.texto);
    EXPECT_STREQ(IntegradorMensagens[static_cast<size_t>(c.codigo)], c.texto);
  }
  EXPECT_THROW(IntegradorException(10), Exception);
  EXPECT_THROW(IntegradorException(-1), Exception);
}

TEST(IntegradorException, OwnMessageKeepsCode) {
  IntegradorException e(9, "x");
  EXPECT_EQ(e.Message(), "x");
  EXPECT_EQ(e.Codigo(), 9);
  const std::exception& base = e;
  EXPECT_STREQ(base.what(), "x");
}

TEST(IntegradorException, CodeSixAndSevenAreFormats) {
  EXPECT_EQ(Format(IntegradorMensagens[6], "404 Not Found", "nada"),
            "Resposta HTTP do servidor: [404 Not Found] nada.");
  EXPECT_EQ(Format(IntegradorMensagens[7], "102"), "Resposta do servidor: 102.");
}
