// The run record's JSON, shared by the server face's answers and "--execucoes": local time
// with its offset, the outcome and origin texts, a run without an end, the actions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "execucao/ubExecucaoJson.h"

using namespace vc;

namespace {

// Sets the time zone for the life of the object (POSIX TZ strings need no zone files).
class TFuso {
public:
  explicit TFuso(const char* ATz) {
    const char* atual = std::getenv("TZ");
    if (atual) FAnterior = atual;
    FHavia = atual != nullptr;
    ::setenv("TZ", ATz, 1);
    ::tzset();
  }
  ~TFuso() {
    if (FHavia)
      ::setenv("TZ", FAnterior.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  std::string FAnterior;
  bool FHavia = false;
};

} // namespace

TEST(ExecucaoJson, LocalTimeWithItsOffset) {
  struct TCaso {
    const char* Tz;
    std::int64_t Ms;
    const char* Esperado;
  };
  for (const TCaso& c : {TCaso{"<-03>3", 1706720700123, "2024-01-31T14:05:00.123-03:00"},
                         TCaso{"<+0530>-5:30", 1719791999999, "2024-07-01T05:29:59.999+05:30"},
                         TCaso{"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
                         TCaso{"UTC0", -1, "1969-12-31T23:59:59.999+00:00"}}) {
    TFuso fuso(c.Tz);
    EXPECT_EQ(HoraIso8601(c.Ms), c.Esperado) << c.Tz << " " << c.Ms;
  }
}

TEST(ExecucaoJson, RecordFields) {
  TFuso fuso("<-03>3");
  THistoricoExecucao e;
  e.Id = 41;
  e.IdProcesso = 3;
  e.NomeProcesso = "Vendas";
  e.InicioMs = 1706720700123;
  e.FimMs = 1706720702456;
  e.DuracaoUs = 2333999;
  e.Resultado = TResultadoExecucao::reFalha;
  e.Erro = "sem tabela";
  e.Origem = TOrigemExecucao::oeApi;
  e.Usuario = "api";
  THistoricoAcao feita;
  feita.Posicao = 0;
  feita.Tipo = 0; // Executar SQL
  feita.Descricao = "Vendas do dia";
  feita.DuracaoUs = 2300500;
  feita.Execucoes = 1;
  feita.Resultado = TResultadoExecucao::reFalha;
  feita.Erro = "sem tabela";
  feita.Figuras = {1200, 7, 3, 2, 0};
  THistoricoAcao naoFeita;
  naoFeita.Posicao = 1;
  naoFeita.Tipo = 99; // a kind this program does not know
  e.Acoes = {feita, naoFeita};

  EXPECT_EQ(ExecucaoJson(e, false).dump(),
            R"({"id":41,"processo":"Vendas","origem":"api","usuario":"api",)"
            R"("inicio":"2024-01-31T14:05:00.123-03:00","fim":"2024-01-31T14:05:02.456-03:00",)"
            R"("duracao_ms":2333,"resultado":"falha","erro":"sem tabela"})");
  const auto acoes = ExecucaoJson(e, true).at("acoes");
  EXPECT_EQ(acoes.dump(),
            R"([{"posicao":1,"tipo":"Executar SQL","descricao":"Vendas do dia","duracao_ms":2300,)"
            R"("resultado":"falha","erro":"sem tabela","execucoes":1,"linhas_lidas":1200,)"
            R"("linhas_gravadas":7,"bytes_enviados":3,"emails_enviados":2,"iteracoes":0},)"
            R"({"posicao":2,"tipo":"","descricao":"","duracao_ms":0,"resultado":"nao_executada",)"
            R"("erro":"","execucoes":0,"linhas_lidas":0,"linhas_gravadas":0,"bytes_enviados":0,)"
            R"("emails_enviados":0,"iteracoes":0}])");
}

// Only a run that ended has an end time; a stored ordinal of a newer program reads as a
// failure from an API user.
TEST(ExecucaoJson, OutcomeOriginAndEnd) {
  struct TCaso {
    int Resultado;
    int Origem;
    const char* TextoResultado;
    const char* TextoOrigem;
    bool ComFim;
  };
  TFuso fuso("UTC0");
  for (const TCaso& c :
       {TCaso{0, 0, "sucesso", "linha_de_comando", true}, TCaso{1, 1, "falha", "janela", true},
        TCaso{2, 2, "parada", "api", true}, TCaso{3, 2, "executando", "api", false},
        TCaso{4, 0, "interrompida", "linha_de_comando", false},
        TCaso{9, 7, "falha", "api", true}}) {
    THistoricoExecucao e;
    e.FimMs = 1000;
    e.Resultado = static_cast<TResultadoExecucao>(c.Resultado);
    e.Origem = static_cast<TOrigemExecucao>(c.Origem);
    const auto j = ExecucaoJson(e, false);
    EXPECT_EQ(j.at("resultado"), c.TextoResultado) << c.Resultado;
    EXPECT_EQ(j.at("origem"), c.TextoOrigem) << c.Origem;
    if (c.ComFim)
      EXPECT_EQ(j.at("fim"), "1970-01-01T00:00:01.000+00:00") << c.Resultado;
    else
      EXPECT_TRUE(j.at("fim").is_null()) << c.Resultado;
  }
}
