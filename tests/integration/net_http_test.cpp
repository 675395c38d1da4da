/*
 * Integration tests for THttpClient against an in-process server. They cover how headers and raw
 * body bytes are sent, and which statuses raise EHttpProtocolError versus returning. They also
 * cover how time-outs, refused connections, non-HTTP schemes and header line breaks fail, and how
 * the request log hook masks secrets. TLS certificate and host-name verification is checked too.
 * The fixture's routes echo the body, answer with the status given in the path, or stay silent for
 * up to 5 s; the plain TEST cases need no fixture server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "NetTestSupport.h"
#include "TestSupport.h"
#include "actions/uHttpClient.h"
#include "base/ubIntegrador.h"

using namespace vc;
using namespace vc::test;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    FServer.On("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("echo:" + req.body, "text/plain");
    });
    // The regex captures the digits, which become both the status and the body text, e.g.
    // /status/404 answers 404 with corpo 404.
    FServer.On(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("corpo " + std::string(req.matches[1]), "text/plain");
    });
    FServer.On("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Polls Stopping every 10 ms so teardown does not wait the full 5 s.
      for (int i = 0; i < 500 && !FServer.Stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    FBase = FServer.Start();
  }
  TTestHttpServer FServer;
  std::string FBase;
};

} // namespace

TEST_F(HttpClientTest, PostSendsNamedHeadersAndBodyBytes) {
  THttpClient c;
  c.AddHeader("X-Um", "valor 1");
  c.AddHeader("X-Dup", "a");
  // A repeated header name is sent as two separate values, in the order added.
  c.AddHeader("X-Dup", "b");
  c.AddHeader("Content-Encoding", "utf-8");
  // The explicit length of 10 is needed because of the embedded NUL. ação is 6 UTF-8 bytes, plus
  // NUL, 0xff and {} makes 10, so the echo proves the body is sent byte for byte.
  const std::string body("ação\0\xff{}", 10);
  THttpResponse r = c.Post(FBase + "/echo?k=v", body);

  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.Body, "echo:" + body);
  const TRecordedRequest req = FServer.LastRequest();
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Path, "/echo?k=v");
  EXPECT_EQ(req.Body, body);
  EXPECT_EQ(req.Header("X-Um"), "valor 1");
  EXPECT_EQ(req.HeaderValues("X-Dup"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(req.Header("Content-Encoding"), "utf-8");
  // No content type unless asked for, and no 100-continue handshake.
  EXPECT_TRUE(req.HeaderValues("Content-Type").empty());
  EXPECT_TRUE(req.HeaderValues("Expect").empty());
}

TEST_F(HttpClientTest, GetSendsNoBodyAndAGivenContentTypeIsKept) {
  THttpClient c;
  // A GET sends no body even with a Content-Type set, so the echo returns only the prefix.
  c.AddHeader("Content-Type", "application/json");
  THttpResponse r = c.Get(FBase + "/echo");
  EXPECT_EQ(r.Body, "echo:");
  EXPECT_EQ(FServer.LastRequest().Method, "GET");

  THttpClient p;
  p.AddHeader("Content-Type", "application/json");
  // On a POST the given Content-Type is sent once, not duplicated.
  p.Post(FBase + "/echo", "{}");
  EXPECT_EQ(FServer.LastRequest().HeaderValues("Content-Type"),
            (std::vector<std::string>{"application/json"}));
}

TEST_F(HttpClientTest, ErrorStatusesRaiseProtocolErrorOthersReturn) {
  struct Caso {
    int status;
    bool erro;
    const char* linha;
  };
  // Statuses below 400 are returned to the caller; 400 and above raise EHttpProtocolError. An
  // empty expected line skips the status-line check for 399.
  const Caso casos[] = {
      {201, false, "HTTP/1.1 201 Created"},
      {302, false, "HTTP/1.1 302 Found"},
      {399, false, ""},
      {400, true, "HTTP/1.1 400 Bad Request"},
      {404, true, "HTTP/1.1 404 Not Found"},
      {500, true, "HTTP/1.1 500 Internal Server Error"},
      {503, true, "HTTP/1.1 503 Service Unavailable"},
  };
  for (const auto& c : casos) {
    const std::string url = FBase + "/status/" + std::to_string(c.status);
    const std::string corpo = "corpo " + std::to_string(c.status);
    THttpClient cliente;
    if (!c.erro) {
      THttpResponse r = cliente.Post(url, "x");
      EXPECT_EQ(r.StatusCode, c.status);
      EXPECT_EQ(r.Body, corpo);
      if (*c.linha) {
        EXPECT_EQ(r.StatusLine, c.linha);
      }
      continue;
    }
    try {
      cliente.Get(url);
      ADD_FAILURE() << "no error for " << c.status;
    } catch (const EHttpProtocolError& e) {
      EXPECT_EQ(e.ErrorCode(), c.status);
      EXPECT_EQ(e.StatusLine(), c.linha);
      // The message names the server (scheme, host and port), never the path or query.
      EXPECT_EQ(e.Message(), std::string(c.linha) + " (" + url.substr(0, url.find('/', 8)) + ")");
      EXPECT_EQ(e.Body(), corpo);
    }
  }
}

TEST_F(HttpClientTest, ReadTimeoutEndsASilentServer) {
  THttpClient c;
  // The message must name the configured 300 ms.
  c.SetReadTimeout(300);
  try {
    c.Get(FBase + "/slow");
    FAIL() << "no time-out";
  } catch (const ECurlError& e) {
    EXPECT_TRUE(e.IsTimeout()) << e.Message();
    EXPECT_NE(e.Message().find("300 ms"), std::string::npos) << e.Message();
  }
}

TEST(HttpClient, RefusedConnectionRaisesCurlError) {
  THttpClient c;
  try {
    // Expected to fail to connect, raising CURLE_COULDNT_CONNECT.
    c.Post("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", "a");
    FAIL() << "no error";
  } catch (const ECurlError& e) {
    EXPECT_EQ(e.CurlCode(), CURLE_COULDNT_CONNECT) << e.Message();
  }
}

TEST(HttpClient, OnlyHttpAndHttpsAddressesAreUsed) {
  THttpClient c;
  // A file: address is rejected with ECurlError instead of being read.
  EXPECT_THROW(c.Get("file:///etc/hostname"), ECurlError);
}

TEST(HttpClient, HeaderWithLineBreakIsRefused) {
  THttpClient c;
  // CR or LF in a value or name, or an empty name, is refused when the header is added, before any
  // request exists.
  EXPECT_THROW(c.AddHeader("X-A", "a\r\nX-Injetado: 1"), Exception);
  EXPECT_THROW(c.AddHeader("X-A\n", "a"), Exception);
  EXPECT_THROW(c.AddHeader("", "a"), Exception);
}

TEST_F(HttpClientTest, LogHookGetsTheRequestWithSecretsMasked) {
  std::vector<std::string> entradas;
  THttpClient c;
  // The hook gets the whole request text once per request: request line, headers including Host, a
  // blank line, then the body.
  c.SetRequestLogHook([&](const std::string& e) { entradas.push_back(e); });
  c.AddHeader("Authorization", "Bearer tok123");
  // k9 is never passed to AddLogSecret, yet it must not appear in the entry.
  c.AddHeader("X-Api-Key", "k9");
  c.AddHeader("X-Plano", "visivel");
  c.AddHeader("X-Vazio", ""); // sent as an empty header line, not dropped
  // Registering tok123 masks it in the query and the body as well as in the Authorization header.
  c.AddLogSecret("tok123");
  c.Post(FBase + "/echo?a=tok123", "corpo tok123");
  ASSERT_EQ(entradas.size(), 1u);
  const std::string& e = entradas[0];
  // rfind with position 0 is a starts-with test on the first line.
  EXPECT_EQ(e.rfind("POST /echo?a=***\r\n", 0), 0u) << e;
  EXPECT_NE(e.find("\r\nAuthorization: Bearer ***\r\n"), std::string::npos) << e;
  EXPECT_NE(e.find("\r\nX-Api-Key: ***\r\n"), std::string::npos) << e;
  EXPECT_NE(e.find("\r\nX-Plano: visivel\r\n"), std::string::npos) << e;
  EXPECT_NE(e.find("\r\nHost: 127.0.0.1:"), std::string::npos) << e;
  EXPECT_NE(e.find("\r\nX-Vazio:\r\n"), std::string::npos) << e;
  EXPECT_TRUE(e.ends_with("\r\n\r\ncorpo ***")) << e;
  EXPECT_EQ(e.find("tok123"), std::string::npos);
  EXPECT_EQ(e.find("k9"), std::string::npos);
}

TEST_F(HttpClientTest, IntegradorHookWritesAtInfo) {
  TScopedLog log(TLogLevel::llInfo);
  THttpClient c;
  // The integrador hook writes the same masked request line to the log at Info.
  c.SetRequestLogHook(IntegradorRequestLogHook());
  c.Get(FBase + "/echo?marca=hook1");
  const std::string texto = log.Bytes();
  EXPECT_NE(texto.find("[INFO]: GET /echo?marca=***\r\n"), std::string::npos) << texto;
}

// Each case starts its own HTTPS server with a trusted or untrusted certificate. Only the test CA
// given with SetCaBundle and a host named in the certificate succeed; every other case fails with
// CURLE_PEER_FAILED_VERIFICATION.
TEST(HttpsClient, CertificatesAndHostNamesAreVerified) {
  VC_REQUIRE_SERVICE("NET_TLS_CA");
  const std::string ca = ServiceValue("NET_TLS_CA");
  struct Caso {
    const char* nome;
    bool confiavel;
    bool comCa;
    const char* host;
    bool ok;
  };
  const Caso casos[] = {
      {"test CA trusted", true, true, "127.0.0.1", true},
      {"system store only", true, false, "127.0.0.1", false},
      {"untrusted certificate", false, true, "127.0.0.1", false},
      {"name not in certificate", true, true, "localhost", false},
  };
  for (const auto& c : casos) {
    TTestHttpServer servidor(ServiceValue(c.confiavel ? "NET_TLS_CERT" : "NET_TLS_UNTRUSTED_CERT"),
                             ServiceValue(c.confiavel ? "NET_TLS_KEY" : "NET_TLS_UNTRUSTED_KEY"));
    servidor.On("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("seguro", "text/plain");
    });
    servidor.Start();
    THttpClient cliente;
    if (c.comCa) cliente.SetCaBundle(ca);
    const std::string url =
        std::string("https://") + c.host + ":" + std::to_string(servidor.Port()) + "/ok";
    if (c.ok) {
      EXPECT_EQ(cliente.Get(url).Body, "seguro") << c.nome;
    } else {
      try {
        cliente.Get(url);
        ADD_FAILURE() << c.nome << ": no TLS error";
      } catch (const ECurlError& e) {
        EXPECT_EQ(e.CurlCode(), CURLE_PEER_FAILED_VERIFICATION) << c.nome << ": " << e.Message();
      }
    }
  }
}
