/*
 * Tests the FTP client against a real server whose root folder is readable on local disk, so each
 * upload is checked by reading the stored file's bytes. Cliente builds a client for either the
 * plain or the TLS port, with credentials and CA bundle from the service values. Each test case
 * then adjusts that client to provoke one specific failure. Failures are checked by the CURLcode
 * carried in the raised ECurlError.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "actions/uFtpClient.h"

using namespace vc;
using namespace vc::test;

namespace {

TFtpClient Cliente(bool ATls) {
  TFtpClient c;
  c.SetHost(ServiceValue("FTP_HOST"));
  c.SetPort(std::stoi(ServiceValue(ATls ? "FTPS_PORT" : "FTP_PORT")));
  c.SetUsername(ServiceValue("FTP_USER"));
  c.SetPassword(ServiceValue("FTP_PASSWORD"));
  c.SetUseTLS(ATls);
  c.SetCaBundle(ServiceValue("NET_TLS_CA"));
  c.SetConnectTimeout(5000);
  c.SetReadTimeout(10000);
  return c;
}

} // namespace

TEST(FtpClient, UploadsBinaryBytesAndReplaces) {
  VC_REQUIRE_SERVICE("FTP_PORT");
  const std::filesystem::path raiz = ServiceValue("FTP_ROOT");
  std::filesystem::create_directories(raiz / "entrada");
  // Every step runs once without and once with TLS, using different file names so the two passes
  // do not overwrite each other.
  for (bool tls : {false, true}) {
    const std::string nome = tls ? "seguro" : "simples";
    std::string grande(200000, '\0');
    for (size_t i = 0; i < grande.size(); ++i)
      grande[i] = static_cast<char>(i * 7 + (i >> 9));
    // The length 17 is given explicitly because the data contains a NUL byte; it also has CR, LF
    // and 0xff.
    const std::string pequeno("linha1\r\nlinha2\n\0\xff", 17);

    TFtpClient c = Cliente(tls);
    c.Put(grande, "entrada/" + nome + " 1.bin");
    EXPECT_EQ(ReadFileBytes((raiz / "entrada" / (nome + " 1.bin")).string()), grande) << nome;
    // Storing again replaces the file, also with shorter content.
    Cliente(tls).Put(pequeno, "entrada/" + nome + " 1.bin");
    EXPECT_EQ(ReadFileBytes((raiz / "entrada" / (nome + " 1.bin")).string()), pequeno) << nome;
    // An absolute path starts at the server's root folder.
    Cliente(tls).Put("", "/entrada/" + nome + "-vazio.csv");
    EXPECT_EQ(ReadFileBytes((raiz / "entrada" / (nome + "-vazio.csv")).string()), "") << nome;
  }
}

TEST(FtpClient, FailuresRaiseCurlErrors) {
  VC_REQUIRE_SERVICE("FTP_PORT");
  struct Caso {
    const char* nome;
    bool tls;
    bool servidorTls;
    const char* senha;
    bool comCa;
    const char* caminho;
    CURLcode codigo;
  };
  const Caso casos[] = {
      {"wrong password", false, false, "errada", true, "x.bin", CURLE_LOGIN_DENIED},
      {"missing folder", false, false, nullptr, true, "nao/existe/x.bin", CURLE_UPLOAD_FAILED},
      {"TLS asked, server without TLS", true, false, nullptr, true, "x.bin", CURLE_USE_SSL_FAILED},
      {"server requires TLS", false, true, nullptr, true, "x.bin", CURLE_LOGIN_DENIED},
      {"certificate not trusted", true, true, nullptr, false, "x.bin",
       CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : casos) {
    // The port follows servidorTls while TLS use is set separately by tls, which allows the two
    // mismatched cases.
    TFtpClient cliente = Cliente(c.servidorTls);
    cliente.SetUseTLS(c.tls);
    if (c.senha) cliente.SetPassword(c.senha);
    // With an empty CA bundle the server's certificate cannot be verified.
    if (!c.comCa) cliente.SetCaBundle("");
    try {
      cliente.Put("abc", c.caminho);
      ADD_FAILURE() << c.nome << ": no error";
    } catch (const ECurlError& e) {
      EXPECT_EQ(e.CurlCode(), c.codigo) << c.nome << ": " << e.Message();
    }
  }
}

TEST(FtpClient, RefusedConnection) {
  TFtpClient c;
  c.SetHost("127.0.0.1");
  // Nothing is expected to listen on port 1, so the connection is refused; this case needs no
  // service values.
  c.SetPort(1);
  EXPECT_THROW(c.Put("a", "x"), ECurlError);
}
