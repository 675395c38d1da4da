// The server face under load and while it stops: a full queue, slow clients, a run stopped
// by DELETE and by SIGTERM.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "base/uEncryptUtils.h"
#include "server_support.h"
#include "sql_support.h"
#include "store/ubHistorico.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A client connected to the server that has sent ATexto and nothing more.
int ClienteLento(int APorta, const std::string& ATexto) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(APorta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  if (!ATexto.empty()) (void)::send(s, ATexto.data(), ATexto.size(), MSG_NOSIGNAL);
  return s;
}

} // namespace

TEST(ServidorCarga, DeleteStopsARunInsideALongStatementAndRollsBack) {
  VC_REQUIRE_PG();
  Exec(IdPg, "DROP TABLE IF EXISTS servidor_parada");
  Exec(IdPg, "CREATE TABLE servidor_parada (id INTEGER)");
  TServidorTeste servidor;
  TRespostaCurl r = servidor.Pedir("POST", "/api/v1/processos/Longo/execucoes");
  ASSERT_EQ(r.Status, 202) << r.Corpo;
  const std::string local = r.Cabecalhos["location"];
  ASSERT_TRUE(Esperar(DormindoNoServidor)) << "the statement never started";
  const json correndo = json::parse(servidor.Pedir("GET", local).Corpo);
  EXPECT_EQ(correndo["resultado"], "executando");
  EXPECT_EQ(correndo["progresso"]["acao"], 3) << correndo;

  const auto inicio = Clock::now();
  r = servidor.Pedir("DELETE", local);
  EXPECT_EQ(r.Status, 202) << r.Corpo;
  json fim;
  ASSERT_TRUE(Esperar([&] {
    fim = json::parse(servidor.Pedir("GET", local).Corpo);
    return fim["resultado"] != "executando";
  }));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - inicio).count(), 2.0);
  EXPECT_EQ(fim["resultado"], "parada") << fim;
  EXPECT_EQ(Valor(IdPg, "SELECT COUNT(*) FROM servidor_parada"), "0");
  EXPECT_EQ(servidor.Pedir("DELETE", local).Status, 409);
}

TEST(ServidorCarga, SixtyFourClientsAtOnceFillFourPlacesAndThirtyTwoWaiting) {
  VC_REQUIRE_PG();
  TServidorTeste servidor("EXECUCOES=4\r\nFILA=32\r\n");
  // Python's http.client, 64 connections opened first, then every request sent at once.
  const TProgramResult clientes =
      RunProgram("/usr/bin/python3",
                 {std::string(VC_FIXTURES_DIR) + "/../integration/server_clientes.py",
                  std::to_string(servidor.Porta), "64", "POST", "/api/v1/processos/Cinco/execucoes",
                  std::string(KUsuarioApi) + ":" + KSenhaApi},
                 servidor.Casa.Path().string());
  ASSERT_EQ(clientes.ExitCode, 0) << clientes.Stderr;
  std::vector<json> respostas;
  std::istringstream linhas(clientes.Stdout);
  for (std::string linha; std::getline(linhas, linha);)
    respostas.push_back(json::parse(linha));
  ASSERT_EQ(respostas.size(), 64u); // none lost
  int aceitas = 0, recusadas = 0;
  std::set<int> ids;
  for (const json& r : respostas) {
    if (r["status"] == 202) {
      ++aceitas;
      ids.insert(json::parse(r["corpo"].get<std::string>())["id"].get<int>());
    } else if (r["status"] == 503) {
      ++recusadas;
      EXPECT_TRUE(r["retry_after"].is_string()) << r;
    } else {
      ADD_FAILURE() << r;
    }
  }
  EXPECT_EQ(aceitas, 36);
  EXPECT_EQ(recusadas, 28);
  EXPECT_EQ(ids.size(), 36u); // every accepted run is a run of its own
  // Every accepted run ends and is in the history (the callers of the waiting ones were
  // answered at once: nine rounds of five seconds are still to come).
  ASSERT_TRUE(Esperar(
      [&] {
        const json lista =
            json::parse(servidor.Pedir("GET", "/api/v1/execucoes?processo=Cinco&limite=100").Corpo);
        return lista.size() == 36u && lista[0]["resultado"] == "sucesso";
      },
      90));
  const std::string metricas = Curl({servidor.Url("/metrics")}).Corpo;
  EXPECT_NE(metricas.find("varentim_requisicoes_total{status=\"503\"} 28\n"), std::string::npos)
      << metricas;
  EXPECT_NE(metricas.find("varentim_execucoes_concluidas_total{resultado=\"sucesso\"} 36\n"),
            std::string::npos);
}

TEST(ServidorCarga, ThreeHundredIdleClientsDoNotHoldUpARequestAndASilentBodyIsCut) {
  VC_REQUIRE_PG();
  // All from one address: its limit is lifted for this test.
  TServidorTeste servidor("INATIVIDADE=3\r\nCONEXOES_POR_ENDERECO=1000\r\n");
  std::vector<int> lentos;
  for (int i = 0; i < 300; ++i) {
    const int s = ClienteLento(servidor.Porta, i % 2 ? "GET /saude HTTP/1.1\r\nHost: x\r\n" : "");
    ASSERT_GE(s, 0);
    lentos.push_back(s);
  }
  // A normal request is answered at once (curl gives up after 1 s).
  const TRespostaCurl r = Curl({"--max-time", "1", servidor.Url("/saude")});
  EXPECT_EQ(r.Status, 200) << r.Erro;
  const TRespostaCurl p = servidor.Pedir("GET", "/api/v1/processos", {}, {"--max-time", "1"});
  EXPECT_EQ(p.Status, 200) << p.Erro;

  // A body announced by a logged-in caller and never finished: the server closes the
  // connection when the time of silence has passed.
  const int corpo = ClienteLento(
      servidor.Porta, "POST /api/v1/processos/Registro/execucoes HTTP/1.1\r\nHost: x\r\n"
                      "Authorization: Basic " +
                          Base64Encode(std::string(KUsuarioApi) + ":" + KSenhaApi) +
                          "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                          "{\"variaveis\"");
  ASSERT_GE(corpo, 0);
  const auto inicio = Clock::now();
  pollfd espera{corpo, POLLIN, 0};
  ASSERT_EQ(::poll(&espera, 1, 15000), 1) << "the connection was never closed";
  char resto[256];
  EXPECT_LE(::recv(corpo, resto, sizeof resto, 0), 0);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - inicio).count(), 1.5);
  ::close(corpo);
  for (int s : lentos)
    ::close(s);
}

TEST(ServidorCarga, SigtermStopsTheRunsInFlightAnswersTheirCallersAndExitsZero) {
  VC_REQUIRE_PG();
  Exec(IdPg, "DROP TABLE IF EXISTS servidor_parada");
  Exec(IdPg, "CREATE TABLE servidor_parada (id INTEGER)");
  TServidorTeste servidor("EXECUCOES=1\r\nFILA=4\r\n");
  TRespostaCurl esperando, naFila;
  std::thread cliente([&] {
    esperando = servidor.Pedir("POST", "/api/v1/processos/Longo/execucoes?aguardar=1", {},
                               {"--max-time", "60"});
  });
  ASSERT_TRUE(Esperar(DormindoNoServidor));
  std::thread outro([&] {
    naFila = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes?aguardar=1", {},
                            {"--max-time", "60"});
  });
  // The second start waits for the only place, and its caller for the run's end.
  ASSERT_TRUE(Esperar([&] {
    return Curl({servidor.Url("/metrics")}).Corpo.find("varentim_execucoes_aguardando 1\n") !=
           std::string::npos;
  }));
  servidor.Programa->Signal(SIGTERM);
  cliente.join();
  outro.join();
  const TProgramResult fim = servidor.Programa->Wait();
  EXPECT_EQ(fim.ExitCode, 0) << fim.Stderr;
  EXPECT_EQ(esperando.Status, 500) << esperando.Corpo;
  EXPECT_NE(esperando.Corpo.find("SIGTERM"), std::string::npos) << esperando.Corpo;
  EXPECT_EQ(naFila.Status, 503) << naFila.Corpo;
  EXPECT_EQ(Valor(IdPg, "SELECT COUNT(*) FROM servidor_parada"), "0");
  EXPECT_FALSE(DormindoNoServidor());
  EXPECT_NE(servidor.Log().find("Servidor encerrado."), std::string::npos);
  THistoricoBanco historico((servidor.Casa.Path() / THistoricoBanco::ArquivoHistorico).string());
  const auto execucoes = historico.Execucoes(3, 10); // "Longo"
  ASSERT_EQ(execucoes.size(), 1u);
  EXPECT_EQ(execucoes[0].Resultado, TResultadoExecucao::reParada);
}
