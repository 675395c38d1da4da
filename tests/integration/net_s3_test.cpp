/*
 * Integration tests for TS3Client uploads against two S3-compatible endpoints named by test
 * settings: one verifies signatures and writes a log, the other is plain. Each upload is read back
 * with Baixar to compare its bytes and stored Content-Type. The verifying endpoint's log is read
 * only from the size it had before the test, so only this run's lines count. Refusals show both
 * forms: UploadObject reports a failed response, while Enviar throws.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "NetTestSupport.h"
#include "SharedLog.h"
#include "TestSupport.h"
#include "actions/uS3Client.h"

using namespace vc;
using namespace vc::test;

namespace {

// Reads an object back with a plain GET (s3rver does not check signatures on reads).
httplib::Result Baixar(const std::string& AChave) {
  httplib::Client cli(ServiceValue("S3_ENDPOINT"));
  // The key goes into the path as given, so callers pass it already percent-encoded.
  return cli.Get(("/" + ServiceValue("S3_BUCKET") + "/" + AChave).c_str());
}

} // namespace

TEST(S3Client, UploadIsSignedAndStoredWithItsContentType) {
  VC_REQUIRE_SERVICE("S3_VERIFY_ENDPOINT");
  struct Caso {
    const char* chave;
    const char* url;
    const char* tipo;
  };
  // The cases cover a nested key, a key with non-ASCII and a space whose URL is its
  // percent-encoded form, and a key without an extension that gets application/octet-stream.
  const Caso casos[] = {
      {"dados/vendas.csv", "dados/vendas.csv", "text/csv"},
      {"relatório final.pdf", "relat%C3%B3rio%20final.pdf", "application/pdf"},
      {"sem-extensao", "sem-extensao", "application/octet-stream"},
  };
  const std::string arquivoLog = ServiceValue("S3_VERIFY_LOG");
  // The log size before the test is the offset where this run's lines begin; 0 when no log exists
  // yet.
  const size_t logAntes =
      std::filesystem::exists(arquivoLog) ? std::filesystem::file_size(arquivoLog) : 0;
  for (const auto& c : casos) {
    // Two trailing bytes, NUL and 0x01, need the explicit length 2 so the stored body is checked
    // byte for byte.
    std::string conteudo = std::string("conteúdo de ") + c.chave + std::string("\0\x01", 2);
    // One object above libcurl's 1 MiB threshold, sent after a 100-continue exchange.
    if (c.tipo == std::string("application/pdf")) conteudo += std::string(1500000, 'p');
    TS3Client s3(ServiceValue("S3_ACCESS_KEY"), ServiceValue("S3_SECRET_KEY"));
    s3.SetEndpoint(ServiceValue("S3_VERIFY_ENDPOINT"));
    TS3Resposta r = s3.UploadObject(ServiceValue("S3_BUCKET"), c.chave, conteudo,
                                    {{"Content-Type", S3ContentType(c.chave)}});
    EXPECT_TRUE(r.Sucesso) << c.chave << ": " << r.StatusCode << " " << r.StatusMessage << " "
                           << r.Body;
    EXPECT_EQ(r.StatusCode, 200);
    auto lido = Baixar(c.url);
    ASSERT_TRUE(lido) << c.chave;
    EXPECT_EQ(lido->status, 200) << c.chave;
    EXPECT_EQ(lido->body, conteudo) << c.chave;
    EXPECT_EQ(lido->get_header_value("Content-Type"), c.tipo) << c.chave;
  }
  std::vector<std::string> marcas;
  // The trailing space ends the key, so each mark selects only the lines for exactly that object.
  for (const auto& c : casos)
    marcas.push_back("/bucket/" + std::string(c.url) + " ");
  const std::string log = LinhasCom(ReadFileBytes(arquivoLog).substr(logAntes), marcas);
  // No upload may be logged as refused.
  EXPECT_EQ(log.find("REFUSED"), std::string::npos) << log;
  EXPECT_NE(log.find("PUT /bucket/dados/vendas.csv OK"), std::string::npos) << log;
}

TEST(S3Client, WrongSecretIsRefusedWithStatusAndMessage) {
  VC_REQUIRE_SERVICE("S3_VERIFY_ENDPOINT");
  TS3Client s3(ServiceValue("S3_ACCESS_KEY"), "segredo-errado");
  s3.SetEndpoint(ServiceValue("S3_VERIFY_ENDPOINT"));
  // A wrong secret is not thrown here: the response reports 403 Forbidden with the service's error
  // code in the body.
  TS3Resposta r = s3.UploadObject(ServiceValue("S3_BUCKET"), "negado.txt", "x", {});
  EXPECT_FALSE(r.Sucesso);
  EXPECT_EQ(r.StatusCode, 403);
  EXPECT_EQ(r.StatusMessage, "Forbidden");
  EXPECT_NE(r.Body.find("SignatureDoesNotMatch"), std::string::npos) << r.Body;
  // The refused object was not stored.
  EXPECT_EQ(Baixar("negado.txt")->status, 404);
  TScopedLog log(TLogLevel::llError);
  try {
    // Enviar turns the same refusal into ES3Upload and logs the service's error at Error level.
    s3.Enviar(ServiceValue("S3_BUCKET"), "negado.txt", "x", {});
    FAIL() << "no error";
  } catch (const ES3Upload& e) {
    EXPECT_EQ(e.Message(),
              "Não foi possível enviar o arquivo para o Amazon S3. Erro: 403 Forbidden");
    EXPECT_EQ(e.StatusCode(), 403);
  }
  // What the service said is in the log.
  EXPECT_NE(log.Bytes().find("[ERROR]: Amazon S3 recusou o envio: SignatureDoesNotMatch - "),
            std::string::npos)
      << log.Bytes();
}

TEST(S3Client, UnknownBucketIsAFailedUploadNotAnError) {
  VC_REQUIRE_SERVICE("S3_ENDPOINT");
  TS3Client s3(ServiceValue("S3_ACCESS_KEY"), ServiceValue("S3_SECRET_KEY"));
  s3.SetEndpoint(ServiceValue("S3_ENDPOINT"));
  // An unknown bucket likewise gives a failed 404 response rather than an exception.
  TS3Resposta r = s3.UploadObject("nao-existe", "a.txt", "x", {});
  EXPECT_FALSE(r.Sucesso);
  EXPECT_EQ(r.StatusCode, 404);
  EXPECT_EQ(r.StatusMessage, "Not Found");
}
