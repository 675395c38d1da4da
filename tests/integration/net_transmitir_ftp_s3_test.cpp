/*
 * Runs the transmit action's FTP, FTPS and S3 roads against test servers, then checks what landed
 * and how failures are reported. The fixture gives each test a temporary folder, an executable
 * process, a manager using the test services, and a random MARCA variable. The action builders set
 * fields with %NAME% references, which the manager's variables fill at run time. Configurar writes
 * VarentimConnect.ini, where the S3 cases put their [S3] endpoint and region. Results are checked
 * by reading the FTP server's folder, downloading the S3 object, and scanning the S3 verifying
 * server's log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "NetTestSupport.h"
#include "SharedLog.h"
#include "StoreTestSupport.h"
#include "TestAmbiente.h"
#include "TestSupport.h"
#include "actions/uCurl.h"
#include "actions/uS3Client.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "net_sessao_support.h"

using namespace vc;
using namespace vc::test;

namespace {

// The FTP and S3 roads need no connection configuration: a current folder with the
// settings file, a run context and the run's JSON.
class TransmitirArquivoTest : public ::testing::Test {
protected:
  // MARCA goes into remote file names so that tests sharing a server do not touch each other's
  // files.
  void SetUp() override {
    FManager = std::make_unique<TProcessoManager>(&FProcesso);
    FManager->SetServicos(vc::test::ServicosDeTeste());
    FMarca = Marca();
    FManager->SetVariavel("MARCA", FMarca);
  }
  // Replaces the whole file rather than adding to it, so each call must give every key the next
  // run needs.
  void Configurar(const std::string& AIni) { WriteFileBytes(FDir / "VarentimConnect.ini", AIni); }

  TStoreDir FDir;
  TProcessoExecutavel FProcesso;
  std::unique_ptr<TProcessoManager> FManager;
  std::string FMarca;
};

// Builds an action that sends the run's JSON to envio-<mark>.json. HOST and USUARIO stay as
// references that each test sets as variables, while the password is literal. ASSL turns on FTPS.
std::unique_ptr<TProcessoAcaoTransmitir> AcaoFtp(const std::string& APortaChave, bool ASSL) {
  auto a = std::make_unique<TProcessoAcaoTransmitir>();
  a->SetTransmitirProtocolo(TTransmitirProtocolo::tfFtp);
  a->SetTransmitirConteudo(TTransmitirConteudo::ttJson);
  a->SetUrl("%HOST%:" + ServiceValue(APortaChave));
  a->SetUsuario("%USUARIO%");
  a->SetSenha(ServiceValue("FTP_PASSWORD"));
  a->SetFtpArquivo("envio-%MARCA%.json");
  a->SetFtpSSL(ASSL);
  return a;
}

// Reads an object back with a plain GET (the S3 test server does not check reads).
httplib::Result Baixar(const std::string& AChave) {
  httplib::Client cli(ServiceValue("S3_ENDPOINT"));
  return cli.Get(("/" + ServiceValue("S3_BUCKET") + "/" + AChave).c_str());
}

// Builds an action that reads the file content from %ORIGEM%. The user field is the access key,
// the password is the secret key, the group field is the bucket, and ANome is the object key,
// which may itself hold references.
std::unique_ptr<TProcessoAcaoTransmitir> AcaoS3(const std::string& ANome) {
  auto a = std::make_unique<TProcessoAcaoTransmitir>();
  a->SetTransmitirProtocolo(TTransmitirProtocolo::tfAWSS3);
  a->SetTransmitirConteudo(TTransmitirConteudo::ttFile);
  a->SetFtpArquivoOrigem("%ORIGEM%");
  a->SetUsuario("%CHAVE%");
  a->SetSenha(ServiceValue("S3_SECRET_KEY"));
  a->SetArquivoGrupo("%BALDE%");
  a->SetFtpArquivo(ANome);
  return a;
}

} // namespace

// The services get the CA bundle here, which FtpFailures leaves out to reach its
// untrusted-certificate case.
TEST_F(TransmitirArquivoTest, FtpAndFtpsReplaceTheRemoteFile) {
  VC_REQUIRE_SERVICE("FTPS_PORT");
  // The CA bundle a session's load gives the run environment.
  FManager->SetServicos(ComCaBundle(ServicosDeTeste(), ServiceValue("NET_TLS_CA")));
  FManager->SetVariavel("HOST", ServiceValue("FTP_HOST"));
  FManager->SetVariavel("USUARIO", ServiceValue("FTP_USER"));
  const std::string remoto = ServiceValue("FTP_ROOT") + "/envio-" + FMarca + ".json";
  // Each road sends a 2000-character JSON first and a short one after. A remote file equal to the
  // short text alone proves the second upload replaced the file and did not write over its start.
  // The file is removed so the next road starts without it.
  for (const auto& [chave, ssl] : {std::pair{"FTP_PORT", false}, std::pair{"FTPS_PORT", true}}) {
    FManager->SetJson(std::string(R"({"longo":")") + std::string(2000, 'a') + "\"}");
    AcaoFtp(chave, ssl)->Executar(*FManager);
    FManager->SetJson(R"({"curto":"é"})");
    AcaoFtp(chave, ssl)->Executar(*FManager);
    EXPECT_EQ(ReadFileBytes(remoto), R"({"curto":"é"})") << chave;
    std::filesystem::remove(remoto);
  }
}

TEST_F(TransmitirArquivoTest, FtpFailures) {
  VC_REQUIRE_SERVICE("FTPS_PORT");
  FManager->SetJson("{}");
  FManager->SetVariavel("HOST", ServiceValue("FTP_HOST"));
  FManager->SetVariavel("USUARIO", ServiceValue("FTP_USER"));
  struct Caso {
    const char* nome;
    std::string url;
    bool ssl;
    const char* senha;
    CURLcode codigo;
  };
  // ClosedPort gives a port with no listener for the refused case. The certificate case fails
  // because this fixture's services are set without ComCaBundle.
  const Caso casos[] = {
      {"TLS asked of a server without it", "%HOST%:" + ServiceValue("FTP_PORT"), true, nullptr,
       CURLE_USE_SSL_FAILED},
      {"wrong password", "%HOST%:" + ServiceValue("FTP_PORT"), false, "errada", CURLE_LOGIN_DENIED},
      {"refused connection", "%HOST%:" + std::to_string(ClosedPort()), false, nullptr,
       CURLE_COULDNT_CONNECT},
      {"certificate not trusted", "%HOST%:" + ServiceValue("FTPS_PORT"), true, nullptr,
       CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : casos) {
    // Each case's URL replaces the builder's, so the port key passed here has no effect.
    auto a = AcaoFtp("FTP_PORT", c.ssl);
    a->SetUrl(c.url);
    if (c.senha) a->SetSenha(c.senha);
    try {
      a->Executar(*FManager);
      ADD_FAILURE() << c.nome << ": no error";
    } catch (const ECurlError& e) {
      EXPECT_EQ(e.CurlCode(), c.codigo) << c.nome << ": " << e.Message();
    }
  }
  // A port that is not a number fails before any connection. It raises the program's integer
  // conversion message, not a curl error.
  auto a = AcaoFtp("FTP_PORT", false);
  a->SetUrl("%HOST%:vinte");
  try {
    a->Executar(*FManager);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "'vinte' não é um valor inteiro válido.");
  }
}

TEST_F(TransmitirArquivoTest, S3ObjectIsSignedWithTheContentTypeOfTheConfiguredName) {
  VC_REQUIRE_SERVICE("S3_VERIFY_ENDPOINT");
  Configurar("[S3]\r\nENDPOINT=" + ServiceValue("S3_VERIFY_ENDPOINT") + "\r\nREGIAO=us-east-1\r\n");
  const std::string arquivoLog = ServiceValue("S3_VERIFY_LOG");
  // Only log bytes written after this size belong to this test, because the verifier's log grows
  // across runs.
  const size_t logAntes =
      std::filesystem::exists(arquivoLog) ? std::filesystem::file_size(arquivoLog) : 0;
  // CRLF, a non-ASCII byte and a NUL byte check that the upload is byte-exact.
  const std::string conteudo = std::string("id;nome\r\n1;Jo\xe3o\r\n") + std::string("\0\x01", 2);
  WriteFileBytes(FDir / "origem.bin", conteudo);
  FManager->SetVariavel("ORIGEM", FDir / "origem.bin");
  FManager->SetVariavel("CHAVE", ServiceValue("S3_ACCESS_KEY"));
  FManager->SetVariavel("BALDE", ServiceValue("S3_BUCKET"));
  FManager->SetVariavel("NOME", "envio-" + FMarca + ".pdf");
  struct Caso {
    const char* configurado;
    std::string chave;
    const char* tipo;
  };
  // The content type follows the configured key before expansion. "%NOME%.csv" ends in .csv and
  // gives text/csv. "%NOME%" has no extension, so it gives application/octet-stream even though
  // its expanded key ends in .pdf.
  const Caso casos[] = {
      {"%NOME%.csv", "envio-" + FMarca + ".pdf.csv", "text/csv"},
      {"%NOME%", "envio-" + FMarca + ".pdf", "application/octet-stream"},
  };
  for (const auto& c : casos) {
    AcaoS3(c.configurado)->Executar(*FManager);
    auto lido = Baixar(c.chave);
    ASSERT_TRUE(lido) << c.chave;
    EXPECT_EQ(lido->status, 200) << c.chave;
    EXPECT_EQ(lido->body, conteudo) << c.chave;
    EXPECT_EQ(lido->get_header_value("Content-Type"), c.tipo) << c.chave;
  }
  // LinhasCom keeps only the log lines that hold the mark. None of them may report a refused
  // request, and the .csv upload must appear as a successful PUT.
  const std::string log = LinhasCom(ReadFileBytes(arquivoLog).substr(logAntes), {FMarca});
  EXPECT_EQ(log.find("REFUSED"), std::string::npos) << log;
  EXPECT_NE(log.find("PUT /bucket/envio-" + FMarca + ".pdf.csv OK"), std::string::npos) << log;
}

// S3 HTTP errors become ES3Upload, with the status line in the message, while a transport failure
// stays an ECurlError.
TEST_F(TransmitirArquivoTest, S3FailuresNameTheAnswer) {
  VC_REQUIRE_SERVICE("S3_VERIFY_ENDPOINT");
  Configurar("[S3]\r\nENDPOINT=" + ServiceValue("S3_VERIFY_ENDPOINT") + "\r\n");
  WriteFileBytes(FDir / "origem.bin", "x");
  FManager->SetVariavel("ORIGEM", FDir / "origem.bin");
  FManager->SetVariavel("CHAVE", ServiceValue("S3_ACCESS_KEY"));
  FManager->SetVariavel("BALDE", ServiceValue("S3_BUCKET"));
  auto a = AcaoS3("negado.txt");
  a->SetSenha("segredo-errado");
  try {
    a->Executar(*FManager);
    FAIL();
  } catch (const ES3Upload& e) {
    EXPECT_EQ(e.Message(),
              "Não foi possível enviar o arquivo para o Amazon S3. Erro: 403 Forbidden");
  }
  // A fresh action brings back the right secret, so the only fault left is the missing bucket,
  // which gives 404.
  FManager->SetVariavel("BALDE", "balde-inexistente");
  try {
    AcaoS3("x.txt")->Executar(*FManager);
    FAIL();
  } catch (const ES3Upload& e) {
    EXPECT_EQ(e.Message(),
              "Não foi possível enviar o arquivo para o Amazon S3. Erro: 404 Not Found");
  }
  // An endpoint where nothing listens: the transport error, at once.
  Configurar("[S3]\r\nENDPOINT=http://127.0.0.1:" + std::to_string(ClosedPort()) + "\r\n");
  // The bucket is set back to a real one, so the only fault left is the closed endpoint, which
  // fails before any HTTP status.
  FManager->SetVariavel("BALDE", ServiceValue("S3_BUCKET"));
  try {
    AcaoS3("x.txt")->Executar(*FManager);
    FAIL();
  } catch (const ECurlError& e) {
    EXPECT_EQ(e.CurlCode(), CURLE_COULDNT_CONNECT) << e.Message();
  }
}
