#pragma once
// Amazon S3 object upload over libcurl, signed with AWS Signature V4 (CURLOPT_AWS_SIGV4),
// one object per call.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/uCurl.h"

namespace vc {

// Content type of an object by the extension of its name (text after the last ".",
// compared in lower case); "application/octet-stream" when there is none or it is unknown.
std::string S3ContentType(std::string_view ANomeObjeto);

// An upload the service refused. Message:
// "Não foi possível enviar o arquivo para o Amazon S3. Erro: <status> <status message>".
class ES3Upload : public Exception {
public:
  ES3Upload(int AStatusCode, std::string AStatusMessage, std::string ABody);
  int StatusCode() const noexcept { return FStatusCode; }
  const std::string& Body() const noexcept { return FBody; }

private:
  int FStatusCode;
  std::string FBody;
};

// What an S3 error answer says: <Error><Code>..</Code><Message>..</Message></Error>, the
// XML character references decoded. Empty fields when the body says nothing readable. The
// code is cut to 128 bytes and the message to 2 KB with secret-looking values masked
// (TextoSeguroResposta), for they come from the peer.
struct TErroS3 {
  std::string Codigo;   // e.g. "SignatureDoesNotMatch"
  std::string Mensagem; // e.g. "The request signature we calculated does not match..."
};
TErroS3 LerErroS3(std::string_view ABody);

struct TS3Resposta {
  bool Sucesso = false; // status 200-299
  int StatusCode = 0;
  std::string StatusMessage; // reason phrase of the status line, e.g. "Forbidden"
  std::string Body;
};

class TS3Client {
public:
  // AAccountName: access key id; AAccountKey: secret access key.
  TS3Client(std::string AAccountName, std::string AAccountKey)
      : FAccountName(std::move(AAccountName)), FAccountKey(std::move(AAccountKey)) {}

  // Base address of the service, e.g. "http://127.0.0.1:4569" (path-style addressing:
  // endpoint/bucket/object). Empty (the default): Amazon's public service over HTTPS,
  // addressed virtual-host style (bucket.s3[.region].amazonaws.com).
  const std::string& Endpoint() const noexcept { return FEndpoint; }
  void SetEndpoint(std::string AValor) { FEndpoint = std::move(AValor); }
  const std::string& Region() const noexcept { return FRegion; }
  void SetRegion(std::string AValor) { FRegion = std::move(AValor); }
  void SetCaBundle(std::string AValor) { FCaBundle = std::move(AValor); }
  void SetReadTimeout(int AValor) { FReadTimeout = AValor; }

  // The address an object is sent to.
  std::string ObjectUrl(const std::string& ABucket, const std::string& AObjectName) const;

  // PUT of the object, private access, with the given extra headers (e.g. Content-Type).
  // A refusal by the service is returned (Sucesso false); transport failures raise
  // ECurlError.
  TS3Resposta UploadObject(const std::string& ABucket, const std::string& AObjectName,
                           std::string_view AConteudo,
                           const std::vector<std::pair<std::string, std::string>>& AHeaders);

  // UploadObject, raising ES3Upload when the service refuses the object.
  void Enviar(const std::string& ABucket, const std::string& AObjectName,
              std::string_view AConteudo,
              const std::vector<std::pair<std::string, std::string>>& AHeaders);

private:
  std::string FAccountName;
  std::string FAccountKey;
  std::string FEndpoint;
  std::string FRegion = "us-east-1";
  std::string FCaBundle;
  int FReadTimeout = 300000;
};

} // namespace vc
