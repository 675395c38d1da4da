/*
 * Integration test of TSessaoRede over TLS. A session built from ini text with a CA bundle and a
 * module URL loads the module catalogue from an HTTPS test server, and transmissions from the
 * process engine trust the same CA. The catalogue client exists only after InstalarCatalogo, so
 * that call must come before Load. Later steps change the server's answer and rewrite the ini
 * without the CA to show that a non-JSON answer and an untrusted server both fail.
 */
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uCurl.h"
#include "actions/ubServicosRede.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"

using namespace vc;
using namespace vc::test;

namespace {
const char* const KCatalogo =
    "/portal/data/administrativo/view/modules/webservices/listaclientes.php";
}

TEST(SessaoRede, LoadTrustsTheConfiguredCaAndFetchesTheCatalogue) {
  VC_REQUIRE_SERVICE("NET_TLS_CA");
  const std::string ca = ServiceValue("NET_TLS_CA");
  TTestHttpServer servidor(ServiceValue("NET_TLS_CERT"), ServiceValue("NET_TLS_KEY"));
  std::string resposta = R"([{"codigo":1,"nome":"Vendas"},{"codigo":7,"nome":"Estoque"}])";
  // The handler captures resposta by reference, so reassigning it later changes the next answer.
  servidor.On(KCatalogo, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(resposta, "application/json");
  });
  servidor.On("/bi", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  const std::string base = servidor.Start();

  // The ini text has a TLS section with CA_BUNDLE and a MODULOS section with URL, using CRLF line
  // ends.
  TSessaoRede sessao("[TLS]\r\nCA_BUNDLE=" + ca + "\r\n[MODULOS]\r\nURL=" + base + "\r\n");
  EXPECT_EQ(sessao.Sessao().CaBundle(), ca);
  EXPECT_TRUE(sessao.Sessao().Modulos().empty()); // no catalogue client installed yet
  sessao.InstalarCatalogo();
  sessao.Sessao().Load();
  ASSERT_EQ(sessao.Sessao().Modulos().size(), 2u);
  // Index 1 is the second catalogue entry, codigo 7.
  EXPECT_EQ(sessao.Sessao().Modulos()[1]->Id(), 7);
  EXPECT_EQ(sessao.Sessao().Modulos()[1]->Descricao(), "Estoque");
  const TRecordedRequest r = servidor.LastRequest();
  EXPECT_EQ(r.Method, "GET");
  // The catalogue is fetched by GET with an encoded dados query parameter and both headers set.
  EXPECT_EQ(r.Path, std::string(KCatalogo) + "?dados=%7B%22funcao%22%3A3%7D");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("Content-Encoding"), "utf-8");

  // Transmissions trust the same CA.
  TProcessoExecutavel p;
  TProcessoManager m(&p);
  m.SetServicos(sessao.Servicos());
  m.SetJson("{}");
  TProcessoAcaoTransmitir t;
  t.SetTransmitirProtocolo(TTransmitirProtocolo::tfHttp);
  t.SetUrl(base + "/bi");
  t.Executar(m);
  EXPECT_EQ(servidor.LastRequest().Path, "/bi");

  // An answer that is not JSON fails the load.
  resposta = "<html>manutenção</html>";
  try {
    sessao.Sessao().Load();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The input value is not a valid Object");
  }
  // Without the CA setting the server is no longer trusted.
  WriteFileBytes(sessao.Dir() / "VarentimConnect.ini", "[MODULOS]\r\nURL=" + base + "\r\n");
  try {
    sessao.Sessao().Load();
    FAIL();
  } catch (const ECurlError& e) {
    EXPECT_EQ(e.CurlCode(), CURLE_PEER_FAILED_VERIFICATION) << e.Message();
  }
  // The transmit action also fails now, so it follows the session's reloaded settings.
  EXPECT_THROW(t.Executar(m), ECurlError);
}
