/*
 * Integration tests for the HTTP request action and the bearer-token action of the process engine.
 * Each test runs them against an in-process test server and checks two things: what reaches the
 * wire, and what lands in the manager's variables. SetUp registers three routes, starts the server
 * and gives a TProcessoManager the server's base address as variable API. Request URLs refer to
 * %API% and %Q%, so every test also exercises placeholder substitution. The bearer action stores
 * its token in BEARER, and requests with taBearer authentication read it, so the token action has
 * to run first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "NetTestSupport.h"
#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uHttpClient.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"

using namespace vc;
using namespace vc::test;

namespace {

// A token endpoint and an API on one in-process server, with a run context.
class HttpAcoesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FServer.On("/token", [](const httplib::Request& req, httplib::Response& res) {
      // A body of exactly nao-json gets a plain-text answer. BearerAnswerCases uses this to check
      // a token reply that is not JSON.
      if (req.body == "nao-json") return res.set_content("token puro", "text/plain");
      res.set_content(R"({"data":{"access_token":"abc"},"expires":3600})", "application/json");
    });
    // The handler reads FStatus and FResposta when the request arrives, so a test picks the answer
    // by changing these members before executing an action.
    FServer.On("/api", [this](const httplib::Request&, httplib::Response& res) {
      res.status = FStatus;
      res.set_content(FResposta, "application/json");
    });
    FServer.On("/lento", [this](const httplib::Request&, httplib::Response& res) {
      // Waits at most 500 × 10 ms = 5 s but checks Stopping on each step, so stopping the server
      // at teardown is not held up. A 300 ms client timeout ends well before the answer.
      for (int i = 0; i < 500 && !FServer.Stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("{}", "application/json");
    });
    FBase = FServer.Start();
    FProcesso.SetNome("Teste");
    // The manager holds a pointer to FProcesso; FManager is declared later, so it is destroyed
    // first and never outlives the process it points to.
    FManager = std::make_unique<TProcessoManager>(&FProcesso);
    FManager->SetServicos(vc::test::ServicosDeTeste());
    FManager->SetVariavel("API", FBase);
  }
  // When the variable is unset this records a non-fatal failure naming it and returns an empty
  // string, so the test goes on.
  std::string Var(const std::string& ANome) {
    std::string v;
    EXPECT_TRUE(FManager->GetVariavel(ANome, v)) << ANome;
    return v;
  }
  // Builds a new action per call and also sets Q to 1 on FManager, so the URL resolves to
  // <base>/api?q=1. A manager other than FManager needs its own Q.
  std::unique_ptr<TProcessoAcaoRequisicaoHTTP> Requisicao(TTipoRequestMethod AMetodo,
                                                          const std::string& ABody = "") {
    auto a = std::make_unique<TProcessoAcaoRequisicaoHTTP>();
    a->SetUrl("%API%/api?q=%Q%");
    a->SetTipoRequestMethod(AMetodo);
    a->SetBody(ABody);
    FManager->SetVariavel("Q", "1");
    return a;
  }

  TTestHttpServer FServer;
  std::string FBase;
  int FStatus = 200;
  std::string FResposta = "{}";
  TProcessoExecutavel FProcesso;
  std::unique_ptr<TProcessoManager> FManager;
};

} // namespace

TEST_F(HttpAcoesTest, BearerTokenThenAuthorizedRequestWithCustomHeaders) {
  TProcessoAcaoAuthorizationBearer b;
  b.SetUrl("%API%/token");
  // The placeholder in this body is sent verbatim, as the expectation below shows; the bearer body
  // is not substituted.
  b.SetBody(R"({"user":"%NAO_SUBSTITUI%","password":"p"})");
  // The dotted path walks into the nested object, so the token taken is data.access_token, i.e.
  // abc.
  b.SetVariavelRetorno("data.access_token");
  b.Executar(*FManager);
  EXPECT_EQ(Var("BEARER"), "abc");
  EXPECT_EQ(FServer.LastRequest().Method, "POST");
  EXPECT_EQ(FServer.LastRequest().Body, R"({"user":"%NAO_SUBSTITUI%","password":"p"})");

  auto r = Requisicao(TTipoRequestMethod::trmGET, "ignorado");
  r->SetTipoAutenticacao(TTipoAutenticacao::taBearer);
  FManager->SetVariavel("CLI", "42");
  // Header values are substituted (c-%CLI% becomes c-42). The extra Authorization entry is sent
  // after the bearer one rather than replacing it, giving the two-value list checked below.
  r->CustomHeader() = {{"X-Cliente", "c-%CLI%"}, {"Authorization", "extra"}};
  r->Executar(*FManager);
  const TRecordedRequest req = FServer.LastRequest();
  EXPECT_EQ(req.Method, "GET");
  EXPECT_EQ(req.Path, "/api?q=1");
  // The GET sends no body even though one was given to the action.
  EXPECT_EQ(req.Body, "");
  EXPECT_EQ(req.HeaderValues("Authorization"), (std::vector<std::string>{"Bearer abc", "extra"}));
  EXPECT_EQ(req.Header("X-Cliente"), "c-42");
}

TEST_F(HttpAcoesTest, PatchIsSentAsPostWithTheSubstitutedBody) {
  FManager->SetVariavel("V", "9");
  // PATCH goes out as a POST with {"v":%V%} resolved to {"v":9} and no Content-Type added.
  auto r = Requisicao(TTipoRequestMethod::trmPATCH, R"({"v":%V%})");
  r->Executar(*FManager);
  EXPECT_EQ(FServer.LastRequest().Method, "POST");
  EXPECT_EQ(FServer.LastRequest().Body, R"({"v":9})");
  EXPECT_TRUE(FServer.LastRequest().HeaderValues("Content-Type").empty());
}

// For an object answer, each top-level key becomes a variable. Non-string values keep their JSON
// text: tags gives [1,2], ok gives true, nada gives null. An array or plain-text answer adds no
// variables. response holds the raw body unless the answer has its own response key, whose value
// wins.
TEST_F(HttpAcoesTest, AnswerBecomesVariables) {
  struct Caso {
    const char* corpo;
    std::vector<std::pair<const char*, const char*>> variaveis;
  };
  const Caso casos[] = {
      {R"({"id":7,"name":"x","tags":[1,2],"obj":{"a":"b"},"ok":true,"nada":null})",
       {{"id", "7"},
        {"name", "x"},
        {"tags", "[1,2]"},
        {"obj", R"({"a":"b"})"},
        {"ok", "true"},
        {"nada", "null"}}},
      {R"({"response":"substitui"})", {{"response", "substitui"}}},
      {"[1,2]", {}},
      {"texto puro", {}},
  };
  for (const auto& c : casos) {
    FResposta = c.corpo;
    // A fresh manager per case, so variables left by an earlier case cannot satisfy a later case's
    // checks.
    TProcessoManager m(&FProcesso);
    m.SetServicos(vc::test::ServicosDeTeste());
    m.SetVariavel("API", FBase);
    // Requisicao sets Q only on FManager, so this manager needs its own.
    m.SetVariavel("Q", "1");
    auto r = Requisicao(TTipoRequestMethod::trmPOST, "{}");
    r->Executar(m);
    std::string v;
    ASSERT_TRUE(m.GetVariavel("response", v));
    if (std::string(c.corpo).find("\"response\"") == std::string::npos) {
      EXPECT_EQ(v, c.corpo);
    }
    for (const auto& [nome, valor] : c.variaveis) {
      ASSERT_TRUE(m.GetVariavel(nome, v)) << nome;
      EXPECT_EQ(v, valor) << nome;
    }
    // The array body [1,2] must not create variables named by index.
    EXPECT_FALSE(m.HasVariavel("1"));
  }
}

TEST_F(HttpAcoesTest, StatusOutsideSuccessAndErrorStatuses) {
  // A 302 is neither success nor a protocol error; it raises IntegradorException with code 6, and
  // the message carries the status line and body.
  FStatus = 302;
  FResposta = "movido";
  try {
    Requisicao(TTipoRequestMethod::trmGET)->Executar(*FManager);
    FAIL();
  } catch (const IntegradorException& e) {
    EXPECT_EQ(e.Codigo(), 6);
    EXPECT_EQ(e.Message(), "Resposta HTTP do servidor: [HTTP/1.1 302 Found] movido.");
  }
  // A 404 instead raises EHttpProtocolError carrying the code, status line and body.
  FStatus = 404;
  FResposta = "sem item";
  try {
    Requisicao(TTipoRequestMethod::trmPOST)->Executar(*FManager);
    FAIL();
  } catch (const EHttpProtocolError& e) {
    EXPECT_EQ(e.ErrorCode(), 404);
    EXPECT_EQ(e.StatusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(e.Body(), "sem item");
  }
  // The bearer action raises the same protocol error on a 500 answer.
  TProcessoAcaoAuthorizationBearer b;
  b.SetUrl("%API%/api");
  FStatus = 500;
  EXPECT_THROW(b.Executar(*FManager), EHttpProtocolError);
}

TEST_F(HttpAcoesTest, BearerWithoutTokenVariableFails) {
  auto r = Requisicao(TTipoRequestMethod::trmGET);
  r->SetTipoAutenticacao(TTipoAutenticacao::taBearer);
  try {
    r->Executar(*FManager);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Variável 'BEARER' desconhecida.");
  }
  // The missing variable is detected before any request is sent.
  EXPECT_TRUE(FServer.Requests().empty());
}

TEST_F(HttpAcoesTest, BearerAnswerCases) {
  TProcessoAcaoAuthorizationBearer b;
  b.SetUrl("%API%/token");
  // access_token is not a top-level key of the token answer, which has only data and expires.
  b.SetVariavelRetorno("access_token");
  try {
    b.Executar(*FManager);
    FAIL();
  } catch (const Exception& e) {
    // The path and the answer's top-level keys, never its values (the tokens).
    EXPECT_EQ(e.Message(), "Variavel não encontrada access_token no json de retorno com as "
                           "chaves [data, expires].");
  }
  b.SetVariavelRetorno("data"); // an object is no token
  EXPECT_THROW(b.Executar(*FManager), Exception);
  // A number is accepted and stored as its text, 3600.
  b.SetVariavelRetorno("expires");
  b.Executar(*FManager);
  EXPECT_EQ(Var("BEARER"), "3600");
  // This body makes the server answer in plain text, and BEARER is then set to empty rather than
  // left at its old value.
  b.SetBody("nao-json"); // not JSON: the token is empty
  b.Executar(*FManager);
  EXPECT_EQ(Var("BEARER"), "");
}

TEST_F(HttpAcoesTest, TimeoutAndUnknownEnumerations) {
  TProcessoAcaoRequisicaoHTTP r;
  r.SetUrl(FBase + "/lento");
  r.SetTipoRequestMethod(TTipoRequestMethod::trmGET);
  // 300 ms against the slow route ends the call with a curl timeout, not a late answer.
  r.SetTimeout(300);
  try {
    r.Executar(*FManager);
    FAIL();
  } catch (const ECurlError& e) {
    EXPECT_TRUE(e.IsTimeout()) << e.Message();
  }
  r.SetTimeout(0);
  // Out-of-range enumeration values (7 and 9) are rejected with EProcessoAcao. For the method, the
  // message names the class, the method and the raw value 9.
  r.SetTipoAutenticacao(static_cast<TTipoAutenticacao>(7));
  EXPECT_THROW(r.Executar(*FManager), EProcessoAcao);
  r.SetTipoAutenticacao(TTipoAutenticacao::taSemAutenticacao);
  r.SetTipoRequestMethod(static_cast<TTipoRequestMethod>(9));
  try {
    r.Executar(*FManager);
    FAIL();
  } catch (const EProcessoAcao& e) {
    EXPECT_EQ(e.Message(), "TProcessoAcaoRequisicaoHTTP.Executar.TipoRequestMethod[9]");
  }
}

// The request log at Info shows each request line and masks query values, the bearer token and the
// token substituted into the body. Even the harmless q=1 becomes q=***.
TEST_F(HttpAcoesTest, RequestLogMasksTokenAndCredentials) {
  TScopedLog arquivo(TLogLevel::llInfo);
  TProcessoAcaoAuthorizationBearer b;
  b.SetUrl("%API%/token");
  b.SetBody("senha=segredo1");
  b.SetVariavelRetorno("data.access_token");
  b.Executar(*FManager);
  auto r = Requisicao(TTipoRequestMethod::trmPOST, "token=%BEARER%");
  r->SetTipoAutenticacao(TTipoAutenticacao::taBearer);
  r->Executar(*FManager);
  const std::string log = arquivo.Bytes();
  EXPECT_NE(log.find("[INFO]: POST /token\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO]: POST /api?q=***\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Authorization: Bearer ***\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\ntoken=***"), std::string::npos) << log;
  // Neither the token request's body secret nor the token itself may appear anywhere in the log.
  EXPECT_EQ(log.find("segredo1"), std::string::npos) << log;
  EXPECT_EQ(log.find("abc"), std::string::npos) << log;
}
