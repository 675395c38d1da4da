/*
 * Runs the transmit action's HTTP roads (tfVarentim to the BI server and plain tfHttp) and the
 * SFTP road, checking requests, headers, logs, retries and error types. The fixture's TSessaoRede
 * writes settings whose [BI] section holds custom headers, and the manager gets that session's run
 * services. The in-process server answers /bi with FStatus and FResposta, /lento slowly and /corta
 * with a cut body. Tests change FStatus and FResposta between runs to choose the answer, and count
 * attempts from the server's recorded requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "StoreTestSupport.h"
#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uHttpClient.h"
#include "actions/uS3Client.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// Two custom headers for the BI road: a fixed Authorization value, and an X-Token whose value
// holds a %TOKEN% reference. The reference shows that stored headers are sent without variable
// expansion.
const char* const KBiHeaders =
    "[BI]\r\nAUTH_CUSTOMS=[{\"Key\":\"Authorization\",\"Value\":\"Basic c2VjcmV0\"},"
    "{\"Key\":\"X-Token\",\"Value\":\"%TOKEN%\"}]\r\n";

// A BI server and an HTTP service on one in-process server, the loaded session and a run
// context.
class TransmitirHttpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler reads FStatus and FResposta at request time, so a test can change the answer
    // between runs without registering it again.
    FServer.On("/bi", [this](const httplib::Request&, httplib::Response& res) {
      res.status = FStatus;
      res.set_content(FResposta, "text/plain");
    });
    FServer.On("/lento", [this](const httplib::Request&, httplib::Response& res) {
      // Sleeps up to 1000 times 10 ms, about ten seconds, but stops early once the server is
      // stopping, so teardown does not wait out the full delay.
      for (int i = 0; i < 1000 && !FServer.Stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("ok", "text/plain");
    });
    FServer.On("/corta", [](const httplib::Request&, httplib::Response& res) {
      // Announces 1000 bytes, sends 7 and closes the connection.
      res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("parcial", 7);
        // The client sees this short body as a partial transfer, which
        // TransportFaultsFailAtOnceWithoutRetry expects as CURLE_PARTIAL_FILE.
        return false;
      });
    });
    FManager = std::make_unique<TProcessoManager>(&FProcesso);
    FManager->SetServicos(FSessao.Servicos());
    // Start returns the server's base URL, which becomes %API%. TOKEN gets a value so that a
    // header sent unexpanded can be told apart from an expanded one.
    FManager->SetVariavel("API", FServer.Start());
    FManager->SetVariavel("TOKEN", "substituido");
    FManager->SetJson(R"({"cliente":"Ação"})");
  }
  std::unique_ptr<TProcessoAcaoTransmitir> Acao(TTransmitirProtocolo AProtocolo,
                                                TTransmitirConteudo AConteudo,
                                                const std::string& ACaminho = "/bi") {
    // The URL is %API% plus ACaminho. The SFTP test passes an empty path and then sets its own
    // URL.
    auto a = std::make_unique<TProcessoAcaoTransmitir>();
    a->SetUrl("%API%" + ACaminho);
    a->SetTransmitirProtocolo(AProtocolo);
    a->SetTransmitirConteudo(AConteudo);
    return a;
  }

  // Built with the fixture, before SetUp copies its services into the manager. The ini text adds
  // the [BI] headers after the connection name.
  TSessaoRede FSessao{KBiHeaders};
  TTestHttpServer FServer;
  int FStatus = 200;
  std::string FResposta = "ok";
  TProcessoExecutavel FProcesso;
  std::unique_ptr<TProcessoManager> FManager;
};

} // namespace

// A BI send at trace level: one POST with the JSON body and the stored headers, which the log must
// show masked.
TEST_F(TransmitirHttpTest, BiPostsJsonWithTheStoredHeadersAndLogsThemMasked) {
  TScopedLog log(TLogLevel::llTrace);
  Acao(TTransmitirProtocolo::tfVarentim, TTransmitirConteudo::ttJson)->Executar(*FManager);
  ASSERT_EQ(FServer.Requests().size(), 1u);
  const TRecordedRequest r = FServer.LastRequest();
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/bi");
  EXPECT_EQ(r.Body, R"({"cliente":"Ação"})");
  EXPECT_EQ(r.HeaderValues("Content-Type"),
            std::vector<std::string>{"application/json; charset=utf-8"});
  EXPECT_EQ(r.Header("Content-Encoding"), "utf-8");
  EXPECT_EQ(r.Header("Authorization"), "Basic c2VjcmV0");
  EXPECT_EQ(r.Header("X-Token"), "%TOKEN%"); // sent as stored

  const std::string texto = log.Bytes();
  EXPECT_NE(
      texto.find("[TRACE]: Iniciando processo de envio para o servidor do BI [http://127.0.0.1:" +
                 std::to_string(FServer.Port()) + "/bi]."),
      std::string::npos)
      << texto;
  EXPECT_NE(texto.find("[INFO]: POST /bi\r\n"), std::string::npos) << texto;
  // The log keeps the scheme word of Authorization but masks its credential, and masks X-Token
  // fully. The raw credential must appear nowhere in the log text.
  EXPECT_NE(texto.find("Authorization: Basic ***\r\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("X-Token: ***\r\n"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("c2VjcmV0"), std::string::npos) << texto;
}

TEST_F(TransmitirHttpTest, ContentKindsOnTheHttpRoad) {
  TTempDir dir;
  WriteFileBytes(dir / "dados.bin", std::string("A\0\xff", 3));
  FManager->SetVariavel("DIR", dir.Path().string());
  FManager->SetRequestContent("a;b\r\n1;2\r\n");
  struct Caso {
    TTransmitirConteudo conteudo;
    const char* corpo;
    std::vector<std::string> tipo;
  };
  // CSV content comes from SetRequestContent and gets a CSV content type. File content is the raw
  // bytes, sent with no Content-Type header, yet Content-Encoding utf-8 is still sent for both.
  const Caso casos[] = {
      {TTransmitirConteudo::ttCsv, "a;b\r\n1;2\r\n", {"text/csv; charset=utf-8"}},
      {TTransmitirConteudo::ttFile, "A\0\xff", {}},
  };
  for (const auto& c : casos) {
    auto a = Acao(TTransmitirProtocolo::tfHttp, c.conteudo);
    a->SetFtpArquivoOrigem("%DIR%/dados.bin");
    a->Executar(*FManager);
    const TRecordedRequest r = FServer.LastRequest();
    // std::string(c.corpo, 3) is needed because the file body holds a NUL, which the const char*
    // conversion would stop at.
    EXPECT_EQ(r.Body,
              c.conteudo == TTransmitirConteudo::ttFile ? std::string(c.corpo, 3) : c.corpo);
    EXPECT_EQ(r.HeaderValues("Content-Type"), c.tipo);
    EXPECT_EQ(r.Header("Content-Encoding"), "utf-8");
    EXPECT_TRUE(r.HeaderValues("Authorization").empty()); // BI headers only for the BI server
  }
  // Empty JSON: nothing is sent and the action succeeds.
  const size_t antes = FServer.Requests().size();
  FManager->SetJson("");
  Acao(TTransmitirProtocolo::tfVarentim, TTransmitirConteudo::ttJson)->Executar(*FManager);
  EXPECT_EQ(FServer.Requests().size(), antes);
}

// Only answers the client returns are retried; answers it throws are not. 302 and 304 are retried
// up to TentarNovamente extra times (0 gives 1 request, 2 gives 3) and end in IntegradorException
// code 6. 500 and 404 throw EHttpProtocolError after one request. A 200 with body 102 is BI error
// code 7, and 201 succeeds.
TEST_F(TransmitirHttpTest, RetriesOnlyForStatusesTheClientReturns) {
  // 500 characters in all. The message keeps the first 128 and appends "...", so only x's show and
  // no y appears.
  const std::string longa = std::string(130, 'x') + std::string(370, 'y');
  struct Caso {
    int tentar;
    int status;
    std::string resposta;
    size_t pedidos;
    int codigo;
    std::string mensagem;
  };
  const Caso casos[] = {
      {0, 302, "movido", 1, 6, "Resposta HTTP do servidor: [HTTP/1.1 302 Found] movido."},
      {2, 302, longa, 3, 6,
       "Resposta HTTP do servidor: [HTTP/1.1 302 Found] " + std::string(128, 'x') + "...."},
      {2, 304, "", 3, 6, "Resposta HTTP do servidor: [HTTP/1.1 304 Not Modified] ."},
      {1, 302, "A\xe7\xe3o", 2, 6,
       "Resposta HTTP do servidor: [HTTP/1.1 302 Found] Ação."}, // ANSI answer
      {2, 500, "falhou", 1, -1, "HTTP/1.1 500 Internal Server Error"},
      {2, 404, "", 1, -1, "HTTP/1.1 404 Not Found"},
      {3, 200, "102", 1, 7, "Resposta do servidor: 102."},
      {3, 201, "criado", 1, 0, ""},
  };
  for (const auto& c : casos) {
    FStatus = c.status;
    FResposta = c.resposta;
    const size_t antes = FServer.Requests().size();
    auto a = Acao(TTransmitirProtocolo::tfVarentim, TTransmitirConteudo::ttJson);
    a->SetTentarNovamente(c.tentar);
    try {
      a->Executar(*FManager);
      EXPECT_EQ(c.codigo, 0) << c.status << ": no error";
    } catch (const IntegradorException& e) {
      EXPECT_EQ(e.Codigo(), c.codigo) << c.status;
      EXPECT_EQ(e.Message(), c.mensagem);
    } catch (const EHttpProtocolError& e) {
      EXPECT_EQ(c.codigo, -1) << c.status;
      // The status line, then the server it came from (never its path).
      EXPECT_EQ(e.Message(), c.mensagem + " (" + FManager->GetValorVariavel("API") + ")");
    }
    EXPECT_EQ(FServer.Requests().size() - antes, c.pedidos) << c.status << " " << c.tentar;
  }
  // "102" is an answer of the BI server only.
  FStatus = 200;
  FResposta = "102";
  // The plain HTTP road accepts the same 102 answer, so this call must not throw.
  Acao(TTransmitirProtocolo::tfHttp, TTransmitirConteudo::ttJson)->Executar(*FManager);
}

// Each definition error is an EProcessoAcao thrown before any request: an empty host after
// expansion, a protocol value the enum does not name, a missing source file, and no configured
// connection.
TEST_F(TransmitirHttpTest, DefinitionErrors) {
  auto a = Acao(TTransmitirProtocolo::tfHttp, TTransmitirConteudo::ttJson);
  a->SetUrl("%VAZIO%");
  FManager->SetVariavel("VAZIO", "");
  try {
    a->Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "Host não pode ser vazio.");
  }
  a = Acao(static_cast<TTransmitirProtocolo>(9), TTransmitirConteudo::ttJson);
  try {
    a->Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "Transmissão para este protocolo não implementada.");
  }
  a = Acao(TTransmitirProtocolo::tfHttp, TTransmitirConteudo::ttFile);
  a->SetFtpArquivoOrigem("/nao/existe.csv");
  try {
    a->Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(),
              "Não foi possível abrir o arquivo \"/nao/existe.csv\": No such file or directory");
  }
  // Without any connection configuration neither HTTP road sends.
  // (the settings' legacy [DB] name was imported as a connection of its own too)
  while (!FSessao.Sessao().Connections().empty())
    FSessao.Sessao().DeletarConnection(*FSessao.Sessao().Connections().front());
  // The reload applies the deletions to the configuration the roads check.
  FSessao.Sessao().ReloadConexaoDBConfig();
  for (auto p : {TTransmitirProtocolo::tfVarentim, TTransmitirProtocolo::tfHttp}) {
    try {
      Acao(p, TTransmitirConteudo::ttJson)->Executar(*FManager);
      FAIL();
    } catch (const EProcessoAcao& e) {
      EXPECT_EQ(e.Message(), "Nenhuma conexão configurada! > Configuração de BD <");
    }
  }
  // No case reached the server, so every error came from the action's definition.
  EXPECT_TRUE(FServer.Requests().empty());
}

TEST_F(TransmitirHttpTest, TransportFaultsFailAtOnceWithoutRetry) {
  // Appends a 500 ms TIMEOUT to the session's settings, so /lento times out long before its delay
  // ends.
  WriteFileBytes(FSessao.Dir() / "VarentimConnect.ini",
                 ReadFileBytes(FSessao.Dir() / "VarentimConnect.ini") +
                     "[TRANSMITIR]\r\nTIMEOUT=500\r\n");
  struct Caso {
    std::string url;
    CURLcode codigo;
  };
  const Caso casos[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/bi", CURLE_COULDNT_CONNECT},
      {"%API%/corta", CURLE_PARTIAL_FILE},
      {"%API%/lento", CURLE_OPERATION_TIMEDOUT},
  };
  for (const auto& c : casos) {
    auto a = Acao(TTransmitirProtocolo::tfVarentim, TTransmitirConteudo::ttJson);
    a->SetUrl(c.url);
    // Three retries are allowed, yet each transport fault must throw at once. At most one request
    // may reach the server (none for the closed port), and each case must finish within 8 seconds.
    a->SetTentarNovamente(3);
    const size_t antes = FServer.Requests().size();
    const auto inicio = std::chrono::steady_clock::now();
    try {
      a->Executar(*FManager);
      ADD_FAILURE() << c.url << ": no error";
    } catch (const ECurlError& e) {
      EXPECT_EQ(e.CurlCode(), c.codigo) << c.url << ": " << e.Message();
      EXPECT_NE(e.Message().find("Falha na requisição HTTP POST"), std::string::npos)
          << e.Message();
    }
    EXPECT_LE(FServer.Requests().size() - antes, 1u) << c.url;
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(8)) << c.url;
  }
}

TEST_F(TransmitirHttpTest, SftpRoadDeliversTheJson) {
  VC_REQUIRE_SERVICE("SSH_PORT");
  TStoreDir pasta; // the road records the server's key in known_hosts here
  auto a = Acao(TTransmitirProtocolo::tfSFtp, TTransmitirConteudo::ttJson, "");
  a->SetUrl(ServiceValue("SSH_HOST") + ":" + ServiceValue("SSH_PORT"));
  a->SetUsuario(ServiceValue("SSH_USER"));
  a->SetSenha(ServiceValue("SSH_PASSWORD"));
  // %PNOME% expands to the process name set below, so the file lands as transmitido_proc.json in
  // the SSH user's home.
  a->SetFtpArquivo("transmitido_%PNOME%.json");
  FProcesso.SetNome("proc");
  a->Executar(*FManager);
  EXPECT_EQ(ReadFileBytes(ServiceValue("SSH_HOME") + "/transmitido_proc.json"),
            R"({"cliente":"Ação"})");
}
