#include "actions/uS3Client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace vc {

namespace {

// Percent-encodes every byte but the unreserved ones; "/" is kept between segments.
std::string EscapeKey(const std::string& AChave) {
  std::string r;
  size_t ini = 0;
  for (bool primeiro = true; ini <= AChave.size(); primeiro = false) {
    size_t fim = AChave.find('/', ini);
    if (fim == std::string::npos) fim = AChave.size();
    if (!primeiro) r += "/";
    const std::string parte = AChave.substr(ini, fim - ini);
    std::unique_ptr<char, TCurlFreeDeleter> e(
        curl_easy_escape(nullptr, parte.c_str(), static_cast<int>(parte.size())));
    if (!e) throw Exception("Memória insuficiente.");
    r += e.get();
    ini = fim + 1;
  }
  return r;
}

bool BucketDns(const std::string& ABucket) {
  return !ABucket.empty() && ABucket.find("..") == std::string::npos &&
         std::all_of(ABucket.begin(), ABucket.end(), [](unsigned char c) {
           return std::islower(c) || std::isdigit(c) || c == '-';
         });
}

size_t OnWrite(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  static_cast<std::string*>(AUser)->append(ADados, ATam * ANum);
  return ATam * ANum;
}

size_t OnHeader(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  std::string linha(ADados, ATam * ANum);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n'))
    linha.pop_back();
  if (linha.rfind("HTTP/", 0) == 0) *static_cast<std::string*>(AUser) = linha;
  return ATam * ANum;
}

} // namespace

ES3Upload::ES3Upload(int AStatusCode, std::string AStatusMessage, std::string ABody)
    : Exception(Format("Não foi possível enviar o arquivo para o Amazon S3. Erro: %d %s",
                       AStatusCode, AStatusMessage.c_str())),
      FStatusCode(AStatusCode), FBody(std::move(ABody)) {}

std::string S3ContentType(std::string_view ANomeObjeto) {
  static const std::array<std::pair<const char*, const char*>, 20> tabela = {{
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"txt", "text/plain"},
      {"xml", "text/xml"},
      {"mp3", "audio/mp3"},
      {"wav", "audio/wav"},
      {"bmp", "image/bmp"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"tiff", "image/tiff"},
      {"avi", "video/avi"},
      {"mp4", "video/mp4"},
      {"mpeg", "video/mpeg"},
      {"pdf", "application/pdf"},
      {"tar", "application/x-compressed"},
      {"rar", "application/x-zip-compressed"},
      {"zip", "application/x-zip-compressed"},
      {"gzip", "application/x-gzip-compressed"},
  }};
  const auto ponto = ANomeObjeto.rfind('.');
  if (ponto != std::string_view::npos) {
    std::string ext(ANomeObjeto.substr(ponto + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, tipo] : tabela)
      if (ext == e) return tipo;
  }
  return "application/octet-stream";
}

std::string TS3Client::ObjectUrl(const std::string& ABucket, const std::string& AObjectName) const {
  const std::string chave = EscapeKey(AObjectName);
  if (FEndpoint.empty()) {
    const std::string servico = FRegion.empty() || FRegion == "us-east-1"
                                    ? "s3.amazonaws.com"
                                    : "s3." + FRegion + ".amazonaws.com";
    if (BucketDns(ABucket)) return "https://" + ABucket + "." + servico + "/" + chave;
    return "https://" + servico + "/" + EscapeKey(ABucket) + "/" + chave;
  }
  std::string base = FEndpoint;
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  return base + "/" + EscapeKey(ABucket) + "/" + chave;
}

TS3Resposta
TS3Client::UploadObject(const std::string& ABucket, const std::string& AObjectName,
                        std::string_view AConteudo,
                        const std::vector<std::pair<std::string, std::string>>& AHeaders) {
  if (ABucket.empty() || ABucket.find('/') != std::string::npos || HasLineBreak(ABucket))
    throw Exception(Format("Nome de bucket inválido: \"%s\".", ABucket.c_str()));
  if (AObjectName.empty() || HasLineBreak(AObjectName))
    throw Exception(Format("Nome de objeto inválido: \"%s\".", AObjectName.c_str()));
  const std::string url = ObjectUrl(ABucket, AObjectName);
  const std::string regiao = FRegion.empty() ? "us-east-1" : FRegion;
  const std::string assinatura = "aws:amz:" + regiao + ":s3";

  char erro[CURL_ERROR_SIZE];
  TCurlHandle h = NewCurlHandle(erro);
  CURL* c = h.get();
  TCurlSlist cabecalhos;
  bool temContentType = false;
  for (const auto& [nome, valor] : AHeaders) {
    if (HasLineBreak(nome) || HasLineBreak(valor))
      throw Exception(Format("Cabeçalho inválido: \"%s\".", nome.c_str()));
    SlistAppend(cabecalhos, nome + ": " + valor);
    std::string n = nome;
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    if (n == "content-type") temContentType = true;
  }
  if (!temContentType) SlistAppend(cabecalhos, "Content-Type: application/octet-stream");
  SlistAppend(cabecalhos, "x-amz-acl: private");
  // libcurl signs the body it is given but does not send its hash; S3 requires it.
  SlistAppend(cabecalhos, "x-amz-content-sha256: " + Sha256Hex(AConteudo));
  // No "Expect:" here to suppress 100-continue: libcurl would sign that empty header
  // without sending it.

  std::string corpo, statusLine;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(AConteudo.size()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, AConteudo.data());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  curl_easy_setopt(c, CURLOPT_AWS_SIGV4, assinatura.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, FAccountName.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, FAccountKey.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
  CurlSetTls(c, FCaBundle, CURL_SSLVERSION_TLSv1_2);

  const CURLcode r = CurlPerform(c, FReadTimeout);
  // The address sent to, so that a peer that went away is named in the log.
  CurlCheckPerform(r, erro, Format("Falha no envio para o Amazon S3 (%s)", url.c_str()),
                   FReadTimeout);

  TS3Resposta resposta;
  long codigo = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  resposta.StatusCode = static_cast<int>(codigo);
  resposta.Sucesso = codigo >= 200 && codigo <= 299;
  // "HTTP/1.1 403 Forbidden" -> "Forbidden"
  const auto p1 = statusLine.find(' ');
  const auto p2 = p1 == std::string::npos ? p1 : statusLine.find(' ', p1 + 1);
  if (p2 != std::string::npos) resposta.StatusMessage = statusLine.substr(p2 + 1);
  resposta.Body = std::move(corpo);
  return resposta;
}

void TS3Client::Enviar(const std::string& ABucket, const std::string& AObjectName,
                       std::string_view AConteudo,
                       const std::vector<std::pair<std::string, std::string>>& AHeaders) {
  TS3Resposta r = UploadObject(ABucket, AObjectName, AConteudo, AHeaders);
  if (!r.Sucesso) throw ES3Upload(r.StatusCode, r.StatusMessage, std::move(r.Body));
}

} // namespace vc
