// The server face's routes and log-in rules through the built program and curl.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "TestProgram.h"
#include "server_support.h"
#include "sql_support.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;

namespace {

// The API user's name and password joined as "name:password", the form curl's -u takes; the
// spraying test sends it as the one correct credential.
const std::string KCredencial = std::string(KUsuarioApi) + ":" + KSenhaApi;

// Polls the run until it is no longer running (at most 20 s).
json AguardarFim(const TServidorTeste& AServidor, const std::string& ALocal) {
  json j;
  // 400 polls 50 ms apart give the 20 s limit; if the run is still running after the last poll,
  // its record is returned as it is, so callers must check "resultado" themselves.
  for (int i = 0; i < 400; ++i) {
    j = json::parse(AServidor.Pedir("GET", ALocal).Corpo);
    if (j["resultado"] != "executando") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return j;
}

} // namespace

// One server carries the whole test, so the order of steps matters: the history list and the
// metrics below count the four starts made before them.
TEST(ServidorApi, AnswersEveryRouteAndKeepsSecretsOutOfTheLog) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;

  // Health and metrics need nobody.
  TRespostaCurl r = Curl({servidor.Url("/saude")});
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Corpo, R"({"estado":"ok"})");
  EXPECT_EQ(r.Cabecalhos["content-type"], "application/json; charset=utf-8");

  // The processes by id.
  r = servidor.Pedir("GET", "/api/v1/processos");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  const json processos = json::parse(r.Corpo);
  // The fixture's process list has five entries; the first is compared field by field and the
  // second shows "retornarJson" true.
  ASSERT_EQ(processos.size(), 5u);
  EXPECT_EQ(
      processos[0],
      json::parse(
          R"({"id":1,"nome":"Registro","descricao":"Processo Registro","retornarJson":false})"));
  EXPECT_EQ(processos[1]["nome"], "Relatório Json");
  EXPECT_EQ(processos[1]["retornarJson"], true);

  // A start: 202, Location, and the run in its record and the history.
  r = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes");
  ASSERT_EQ(r.Status, 202) << r.Corpo;
  const json iniciada = json::parse(r.Corpo);
  EXPECT_EQ(iniciada["processo"], "Registro");
  EXPECT_EQ(iniciada["resultado"], "executando");
  // The run's own route is built from the id in the body and must equal the Location header, so
  // later polls use it.
  const std::string local = "/api/v1/execucoes/" + std::to_string(iniciada["id"].get<int>());
  EXPECT_EQ(r.Cabecalhos["location"], local);
  const json registro = AguardarFim(servidor, local);
  EXPECT_EQ(registro["resultado"], "sucesso") << registro;
  EXPECT_EQ(registro["usuario"], "api");
  EXPECT_EQ(registro["origem"], "api");
  ASSERT_EQ(registro["acoes"].size(), 1u) << registro;
  EXPECT_EQ(registro["acoes"][0]["posicao"], 1);
  EXPECT_EQ(registro["acoes"][0]["resultado"], "sucesso");
  // Start times are written with a "+00:00" offset.
  EXPECT_NE(registro["inicio"].get<std::string>().find("+00:00"), std::string::npos);

  // Start and wait for a process that returns its JSON; the body's variables reach %DATA%.
  r = servidor.Pedir("POST", "/api/v1/processos/Relat%C3%B3rio%20Json/execucoes?aguardar=1",
                     R"({"variaveis":{"DATA":"2024-01-31"}})");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_EQ(r.Cabecalhos["content-type"], "application/json; charset=utf-8");
  // The body is compared byte for byte, spacing included, so the process's own JSON is returned as
  // its text rather than rebuilt.
  EXPECT_EQ(r.Corpo, R"([{"data" : "2024-01-31", "n" : 2}, "ç"])");
  EXPECT_FALSE(r.Cabecalhos["x-varentim-execucao"].empty());

  // Start and wait for a run that fails: its first error and its id.
  r = servidor.Pedir("POST", "/api/v1/processos/Falha/execucoes?aguardar=1");
  // A waited run that fails answers 500 with the first error's text and the run's id.
  ASSERT_EQ(r.Status, 500) << r.Corpo;
  const json falha = json::parse(r.Corpo);
  EXPECT_NE(falha["erro"].get<std::string>().find("tabela_que_nao_existe"), std::string::npos);
  EXPECT_GT(falha["execucao"].get<int>(), 0);

  // Start and wait without "Retornar JSON": the run record.
  r = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes?aguardar=1");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  EXPECT_EQ(json::parse(r.Corpo)["resultado"], "sucesso");

  // The latest runs, newest first, of one process or of all.
  r = servidor.Pedir("GET", "/api/v1/execucoes?processo=Registro&limite=1");
  ASSERT_EQ(r.Status, 200) << r.Corpo;
  json lista = json::parse(r.Corpo);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]["processo"], "Registro");
  r = servidor.Pedir("GET", "/api/v1/execucoes");
  lista = json::parse(r.Corpo);
  // The four runs started above, newest first: the last entry is the first "Registro" start.
  ASSERT_EQ(lista.size(), 4u) << r.Corpo;
  EXPECT_EQ(lista[3]["processo"], "Registro");

  r = servidor.Pedir("GET", "/api/v1/openapi.json");
  ASSERT_EQ(r.Status, 200);
  EXPECT_EQ(json::parse(r.Corpo)["openapi"], "3.0.3");

  r = Curl({servidor.Url("/metrics")});
  EXPECT_EQ(r.Status, 200);
  // Four runs started and finished, one of them "Falha"; only the first start answered 202,
  // because the waited ones answered 200 or 500.
  EXPECT_NE(r.Corpo.find("varentim_execucoes_iniciadas_total 4\n"), std::string::npos) << r.Corpo;
  EXPECT_NE(r.Corpo.find("varentim_execucoes_concluidas_total{resultado=\"falha\"} 1\n"),
            std::string::npos);
  EXPECT_NE(r.Corpo.find("varentim_execucao_duracao_segundos_count 4\n"), std::string::npos);
  EXPECT_NE(r.Corpo.find("varentim_requisicoes_total{status=\"202\"} 1\n"), std::string::npos);

  // Errors: each names what is wrong.
  struct TCaso {
    const char* Metodo;
    const char* Caminho;
    const char* Corpo;
    int Status;
    const char* Trecho;
  };
  for (const TCaso& c : {
           // Each error body is JSON whose "erro" names the bad part; an unknown process is named
           // decoded, "Não há", not as sent.
           TCaso{"POST", "/api/v1/processos/N%C3%A3o%20h%C3%A1/execucoes", "", 404, "Não há"},
           TCaso{"GET", "/api/v1/execucoes/999999", "", 404, "999999"},
           TCaso{"DELETE", "/api/v1/execucoes/999999", "", 404, "999999"},
           TCaso{"GET", "/api/v1/execucoes/abc", "", 400, "abc"},
           TCaso{"GET", "/api/v1/execucoes?limite=1001", "", 400, "limite"},
           TCaso{"GET", "/api/v1/execucoes?limite=x", "", 400, "limite"},
           TCaso{"GET", "/api/v1/execucoes?outro=1", "", 400, "outro"},
           TCaso{"GET", "/api/v1/execucoes?processo=Nenhum", "", 404, "Nenhum"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes?aguardar=2", "", 400, "aguardar"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes", "{", 400, "JSON"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes", "[]", 400, "objeto"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes", R"({"variaveis":{"A B":"1"}})",
                 400, "A B"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes", R"({"variaveis":{"A":1}})", 400,
                 "A"},
           TCaso{"POST", "/api/v1/processos/Registro/execucoes", R"({"outro":{}})", 400, "outro"},
           TCaso{"GET", "/api/v1/nada", "", 404, "/api/v1/nada"},
           TCaso{"PUT", "/api/v1/processos", "", 405, "GET"},
       }) {
    // The Corpo field is passed even when empty, so the same call covers GET, DELETE and POST
    // cases.
    r = servidor.Pedir(c.Metodo, c.Caminho, c.Corpo);
    EXPECT_EQ(r.Status, c.Status) << c.Metodo << " " << c.Caminho << " " << c.Corpo;
    EXPECT_NE(json::parse(r.Corpo)["erro"].get<std::string>().find(c.Trecho), std::string::npos)
        << r.Corpo;
  }
  // A body over 1 MiB.
  r = servidor.Pedir("POST", "/api/v1/processos/Registro/execucoes",
                     "{\"variaveis\":{\"A\":\"" + std::string(1 << 20, 'x') + "\"}}");
  EXPECT_EQ(r.Status, 413);

  // The four refusals look the same, and none of them counted past the brake.
  for (const std::vector<std::string>& credencial :
       {std::vector<std::string>{},
        std::vector<std::string>{"-u", std::string("ninguem:") + KSenhaApi},
        std::vector<std::string>{"-u", "api:errada"},
        std::vector<std::string>{"-u", std::string("vencido:") + KSenhaApi}}) {
    std::vector<std::string> args = credencial;
    args.push_back(servidor.Url("/api/v1/processos"));
    r = Curl(args);
    EXPECT_EQ(r.Status, 401);
    EXPECT_EQ(r.Cabecalhos["www-authenticate"], "Basic realm=\"Varentim Connect\"");
    EXPECT_EQ(r.Corpo, R"({"erro":"Autenticação necessária."})");
  }

  // The log notes the API run but must not hold the password, the wrong guess, or the
  // Authorization header's name or scheme.
  const std::string log = servidor.Log();
  EXPECT_NE(log.find("registro pela API"), std::string::npos);
  for (const std::string& segredo : {std::string(KSenhaApi), std::string("errada"),
                                     std::string("Authorization"), std::string("Basic ")})
    EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
}

// Only the source address is shared: twenty different user names with the password "x" are enough
// to block it.
TEST(ServidorApi, SprayingNamesFromOneAddressBlocksThatAddressACorrectPasswordIncluded) {
  VC_REQUIRE_PG();
  TServidorTeste servidor;
  const auto pedir = [&](const std::string& AEndereco, const std::string& ACredencial) {
    return Curl({"--interface", AEndereco, "-u", ACredencial, servidor.Url("/api/v1/processos")});
  };
  // Twenty names from one address: the address is blocked for every name.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(pedir("127.0.0.8", "outro" + std::to_string(i) + ":x").Status, 401);
  // Once blocked, even the correct credential gets 429 with a 60-second Retry-After instead of
  // 200.
  TRespostaCurl r = pedir("127.0.0.8", KCredencial);
  EXPECT_EQ(r.Status, 429);
  EXPECT_EQ(r.Cabecalhos["retry-after"], "60");
  // Another address still gets in.
  EXPECT_EQ(pedir("127.0.0.9", KCredencial).Status, 200);
}

TEST(ServidorApi, ServesHttpsWithTheCertificateOfTheSettings) {
  VC_REQUIRE_PG();
  VC_REQUIRE_SERVICE("NET_TLS_CERT");
  // The second argument turns on HTTPS; the certificate comes from the NET_TLS_CERT service, which
  // this test requires.
  TServidorTeste servidor({}, true);
  const TRespostaCurl r = servidor.Pedir("GET", "/api/v1/processos");
  EXPECT_EQ(r.Status, 200) << r.Erro;
  // Plain HTTP to the TLS port gets no answer.
  EXPECT_NE(
      Curl({"--max-time", "5", "http://127.0.0.1:" + std::to_string(servidor.Porta) + "/saude"})
          .Status,
      200);
}

// No database is needed: the program must refuse during start-up, before it serves anything.
TEST(ServidorApi, RefusesToListenBeyondLoopbackWithoutACertificate) {
  TTempDir casa;
  // The settings file uses CRLF line ends; it asks for all interfaces and gives no certificate.
  WriteFileBytes(casa / "VarentimConnect.ini", "[SERVIDOR]\r\nENDERECO=0.0.0.0\r\n");
  const std::string exe = InstallProgram(casa.Path().string());
  const TProgramResult r = RunProgram(exe, {"--servidor"}, casa.Path().string());
  // Exit code 1, with a message on stderr naming HTTPS.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("HTTPS"), std::string::npos) << r.Stderr;
}
