// The server face's run queue through the built program and curl: a start that waits for a
// free place, and the memory the finished runs keep.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "TestProcessos.h"
#include "engine/ubProcessoAcao.h"
#include "server_support.h"
#include "sql_support.h"
#include "store/ubSession.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool Aguardando(const TServidorTeste& AServidor, int AQuantas) {
  return Curl({AServidor.Url("/metrics")})
             .Corpo.find("varentim_execucoes_aguardando " + std::to_string(AQuantas) + "\n") !=
         std::string::npos;
}

// The resident memory of a running program, in KiB.
long MemoriaKb(const TRunningProgram& APrograma) {
  std::ifstream status("/proc/" + std::to_string(APrograma.Pid()) + "/status");
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  return -1;
}

// Saves into the running server's instance the process "Grande": a select whose error
// repeats the whole of %DATA%.
void SalvarProcessoGrande(const fs::path& ACasa) {
  const fs::path anterior = fs::current_path();
  fs::current_path(ACasa);
  {
    TSession s;
    s.Load();
    TProcessoTeste("Grande")
        .VariaveisApi({"DATA"})
        .Conexao(1)
        .Sql(1, TExecutarSqlTipo::estUpdate, "SELECT '%DATA%'::integer")
        .Salvar(s);
  }
  fs::current_path(anterior);
}

} // namespace

TEST(ServidorFila, AStartThatWaitsForAPlaceIsAnsweredAtOnceAndKeepsItsId) {
  VC_REQUIRE_PG();
  Exec(IdPg, "DROP TABLE IF EXISTS servidor_parada");
  Exec(IdPg, "CREATE TABLE servidor_parada (id INTEGER)");
  TServidorTeste servidor("EXECUCOES=1\r\nFILA=4\r\n");
  TRespostaCurl r = servidor.Pedir("POST", "/api/v1/processos/Longo/execucoes");
  ASSERT_EQ(r.Status, 202) << r.Corpo;
  const std::string longo = r.Cabecalhos["location"];
  ASSERT_TRUE(Esperar(DormindoNoServidor)) << "the statement never started";

  // Two starts behind the long run: each is answered at once (curl gives up after 5 s).
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 2; ++i) {
    r = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes", {}, {"--max-time", "5"});
    ASSERT_EQ(r.Status, 202) << r.Erro << r.Corpo;
    const json j = json::parse(r.Corpo);
    EXPECT_EQ(j["processo"], "Registro");
    EXPECT_EQ(j["resultado"], "na_fila");
    ids.push_back(j["id"].get<std::int64_t>());
    EXPECT_EQ(r.Cabecalhos["location"], "/api/v1/execucoes/" + std::to_string(ids.back()));
  }
  EXPECT_NE(ids[0], ids[1]);
  // A caller that waits for the end still waits.
  TRespostaCurl aguardado;
  std::thread cliente([&] {
    aguardado = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes?aguardar=1", {},
                               {"--max-time", "60"});
  });
  ASSERT_TRUE(Esperar([&] { return Aguardando(servidor, 3); }));

  // While they wait: each read by its id, and listed newest first before the history's runs.
  for (const std::int64_t id : ids) {
    r = servidor.Pedir("GET", "/api/v1/execucoes/" + std::to_string(id));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    const json j = json::parse(r.Corpo);
    EXPECT_EQ(j["id"], id);
    EXPECT_EQ(j["resultado"], "na_fila");
    EXPECT_EQ(j["usuario"], "api");
    EXPECT_TRUE(j["inicio"].is_null()) << j;
  }
  json lista = json::parse(servidor.Pedir("GET", "/api/v1/execucoes").Corpo);
  ASSERT_EQ(lista.size(), 4u) << lista;
  const std::int64_t idAguardado = lista[0]["id"].get<std::int64_t>();
  EXPECT_EQ(lista[0]["resultado"], "na_fila");
  EXPECT_EQ(lista[1]["id"], ids[1]);
  EXPECT_EQ(lista[2]["id"], ids[0]);
  EXPECT_EQ(lista[3]["processo"], "Longo");
  EXPECT_EQ(lista[3]["resultado"], "executando");
  lista = json::parse(servidor.Pedir("GET", "/api/v1/execucoes?processo=Longo").Corpo);
  EXPECT_EQ(lista.size(), 1u) << lista;

  // Stopped while it waits: it ends "parada" without having started.
  const std::string parado = "/api/v1/execucoes/" + std::to_string(ids[1]);
  r = servidor.Pedir("DELETE", parado);
  EXPECT_EQ(r.Status, 202) << r.Corpo;
  r = servidor.Pedir("GET", parado);
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_EQ(json::parse(r.Corpo)["resultado"], "parada") << r.Corpo;
  EXPECT_EQ(servidor.Pedir("DELETE", parado).Status, 409);

  // The long run stops; the waiting ones run in turn under the ids they were given.
  EXPECT_EQ(servidor.Pedir("DELETE", longo).Status, 202);
  cliente.join();
  ASSERT_EQ(aguardado.Status, 200) << aguardado.Erro << aguardado.Corpo;
  EXPECT_EQ(json::parse(aguardado.Corpo)["resultado"], "sucesso");
  EXPECT_EQ(aguardado.Cabecalhos["x-varentim-execucao"], std::to_string(idAguardado));
  const std::string primeiro = "/api/v1/execucoes/" + std::to_string(ids[0]);
  json fim;
  ASSERT_TRUE(Esperar([&] {
    fim = json::parse(servidor.Pedir("GET", primeiro).Corpo);
    return fim["resultado"] == "sucesso";
  })) << fim;
  EXPECT_EQ(fim["id"], ids[0]);
  EXPECT_EQ(fim["acoes"].size(), 1u) << fim;
  EXPECT_EQ(servidor.Pedir("DELETE", primeiro).Status, 409);
  lista = json::parse(servidor.Pedir("GET", "/api/v1/execucoes?processo=Registro").Corpo);
  ASSERT_EQ(lista.size(), 2u) << lista;
  EXPECT_EQ(lista[0]["id"], idAguardado);
  EXPECT_EQ(lista[1]["id"], ids[0]);
  EXPECT_EQ(lista[1]["resultado"], "sucesso");
}

TEST(ServidorFila, ManyRunsWithLargeBodiesLeaveTheServersMemoryBounded) {
  VC_REQUIRE_PG();
  // The sanitizer's quarantine would hold what the server frees as if it were in use.
  TServidorTeste servidor({}, false, {{{"ASAN_OPTIONS", "quarantine_size_mb=1"}}});
  SalvarProcessoGrande(servidor.Casa.Path());
  // A body just under the server's 1 MiB bound.
  const std::string valor((1 << 20) - 64, 'x');
  const std::string corpo = R"({"variaveis":{"DATA":")" + valor + "\"}}";
  struct TCaso {
    const char* Processo;
    int Status; // its JSON answer, or its error, repeats the variable
  };
  // Before the finished runs gave their memory back, each kept about 2 MiB ("Relatório
  // Json") and 4 MiB ("Grande").
  constexpr int KExecucoes = 16, KAquecimento = 4;
  for (const TCaso& c : {TCaso{"Relat%C3%B3rio%20Json", 200}, TCaso{"Grande", 500}}) {
    SCOPED_TRACE(c.Processo);
    long antes = 0;
    std::string primeiro;
    for (int i = 0; i < KExecucoes; ++i) {
      TRespostaCurl r = servidor.Pedir(
          "POST", std::string("/api/v1/processos/") + c.Processo + "/execucoes?aguardar=1", corpo);
      ASSERT_EQ(r.Status, c.Status) << r.Corpo.substr(0, 300);
      // Each waiting caller gets its whole answer.
      ASSERT_NE(r.Corpo.find(valor), std::string::npos);
      if (i == 0)
        primeiro = c.Status == 200 ? r.Cabecalhos["x-varentim-execucao"]
                                   : std::to_string(json::parse(r.Corpo)["execucao"].get<long>());
      if (i == KAquecimento - 1) antes = MemoriaKb(*servidor.Programa);
    }
    const long depois = MemoriaKb(*servidor.Programa);
    std::cout << c.Processo << ": VmRSS " << antes << " KiB after " << KAquecimento << " runs, "
              << depois << " KiB after " << KExecucoes << "\n";
    EXPECT_LT(depois - antes, 12 * 1024) << antes << " -> " << depois;
    // The first run, read by its id (from the history when it has left the memory).
    const TRespostaCurl r = servidor.Pedir("GET", "/api/v1/execucoes/" + primeiro);
    ASSERT_EQ(r.Status, 200) << r.Corpo.substr(0, 300);
    const json j = json::parse(r.Corpo);
    EXPECT_EQ(j["resultado"], c.Status == 200 ? "sucesso" : "falha");
    EXPECT_EQ(j["acoes"].size(), 1u);
    if (c.Status == 500) {
      EXPECT_NE(j["erro"].get<std::string>().find(valor), std::string::npos);
    }
  }
}
