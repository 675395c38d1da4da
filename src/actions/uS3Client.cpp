/*
 * Builds and sends one signed PUT of an object to an S3-style service through libcurl and reads
 * what the service answers. ObjectUrl picks the address from the endpoint, region and bucket name.
 * UploadObject escapes the key, adds the headers and leaves SigV4 signing to libcurl; two
 * callbacks collect the body and the status line. Enviar calls UploadObject and, on a refusal,
 * logs the code and message that LerErroS3 takes from the error XML, then throws ES3Upload.
 * Nothing is shared between calls: each upload makes its own curl handle.
 */
#include "actions/uS3Client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "base/uMascara.h"
#include "base/ubIntegrador.h"

namespace vc {

namespace {

// Percent-encodes every byte but the unreserved ones; "/" is kept between segments.
std::string EscapeKey(const std::string& AChave) {
  std::string r;
  size_t ini = 0;
  // One pass per "/"-separated segment, empty ones included; "<=" lets a trailing "/" produce a
  // last empty segment, so "a//b/" comes back with all three slashes, and "" gives "".
  for (bool primeiro = true; ini <= AChave.size(); primeiro = false) {
    size_t fim = AChave.find('/', ini);
    if (fim == std::string::npos) fim = AChave.size();
    if (!primeiro) r += "/";
    const std::string parte = AChave.substr(ini, fim - ini);
    std::unique_ptr<char, TCurlFreeDeleter> e(
        curl_easy_escape(nullptr, parte.c_str(), static_cast<int>(parte.size())));
    // curl_easy_escape returns null when it fails; that is reported as lack of memory.
    if (!e) throw Exception("Memória insuficiente.");
    r += e.get();
    ini = fim + 1;
  }
  return r;
}

// Only names of lower-case letters, digits and "-" go in the host name: "dados-2024" gives
// virtual-host style, while "Dados_X" or "a.b" fall back to path style in ObjectUrl.
bool BucketDns(const std::string& ABucket) {
  return !ABucket.empty() && ABucket.find("..") == std::string::npos &&
         std::all_of(ABucket.begin(), ABucket.end(), [](unsigned char c) {
           return std::islower(c) || std::isdigit(c) || c == '-';
         });
}

size_t OnWrite(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  // Returning the full count tells libcurl every byte was taken; a shorter count would abort the
  // transfer.
  static_cast<std::string*>(AUser)->append(ADados, ATam * ANum);
  return ATam * ANum;
}

size_t OnHeader(char* ADados, size_t ATam, size_t ANum, void* AUser) {
  std::string linha(ADados, ATam * ANum);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n'))
    linha.pop_back();
  // Each new status line overwrites the last, so an interim "HTTP/1.1 100 Continue" is replaced by
  // the final status line.
  if (linha.rfind("HTTP/", 0) == 0) *static_cast<std::string*>(AUser) = linha;
  return ATam * ANum;
}

// Appends the code point as UTF-8; one that is no character gives "?".
void AcrescentarUtf8(std::string& ATexto, unsigned long ACodigo) {
  // Zero, values above U+10FFFF and UTF-16 surrogates are not characters.
  if (ACodigo == 0 || ACodigo > 0x10FFFF || (ACodigo >= 0xD800 && ACodigo <= 0xDFFF)) {
    ATexto += '?';
  } else if (ACodigo < 0x80) {
    ATexto += static_cast<char>(ACodigo);
  } else if (ACodigo < 0x800) {
    // E.g. 0xE9 gives 0xC3 0xA9.
    ATexto += static_cast<char>(0xC0 | (ACodigo >> 6));
    ATexto += static_cast<char>(0x80 | (ACodigo & 0x3F));
  } else if (ACodigo < 0x10000) {
    // E.g. 0x20AC gives 0xE2 0x82 0xAC.
    ATexto += static_cast<char>(0xE0 | (ACodigo >> 12));
    ATexto += static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F));
    ATexto += static_cast<char>(0x80 | (ACodigo & 0x3F));
  } else {
    ATexto += static_cast<char>(0xF0 | (ACodigo >> 18));
    ATexto += static_cast<char>(0x80 | ((ACodigo >> 12) & 0x3F));
    ATexto += static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F));
    ATexto += static_cast<char>(0x80 | (ACodigo & 0x3F));
  }
}

// The text of the first <ANome> element inside AXml, references decoded; "" when absent.
std::string TextoElemento(std::string_view AXml, std::string_view ANome, size_t ALimite) {
  const std::string abre = "<" + std::string(ANome) + ">";
  const size_t inicio = AXml.find(abre);
  if (inicio == std::string_view::npos) return {};
  const size_t p0 = inicio + abre.size();
  // Only the text before the next "<" is read, so the content of a nested element is not taken.
  const size_t fim = std::min(AXml.find('<', p0), AXml.size());
  // ALimite cuts the raw text before decoding, so a reference split by the cut stays as a literal
  // "&" followed by its remaining characters.
  const std::string_view bruto = AXml.substr(p0, std::min(fim - p0, ALimite));
  std::string r;
  for (size_t i = 0; i < bruto.size(); ++i) {
    if (bruto[i] != '&') {
      r += bruto[i];
      continue;
    }
    const size_t pv = bruto.find(';', i);
    // An "&" with no ";" within 10 bytes is kept as is, e.g. "a & b".
    if (pv == std::string_view::npos || pv - i > 10) {
      r += '&';
      continue;
    }
    const std::string_view ref = bruto.substr(i + 1, pv - i - 1);
    static constexpr std::pair<std::string_view, char> KNomes[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    bool feito = false;
    for (const auto& [nome, c] : KNomes)
      if (ref == nome) {
        r += c;
        feito = true;
      }
    // "&#233;" and "&#xE9;" both decode to "é"; a reference with no digits or a wrong digit (e.g.
    // "&#x;" or "&#12a;") is not decoded.
    if (!feito && ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string_view digitos = ref.substr(hex ? 2 : 1);
      unsigned long codigo = 0;
      feito = !digitos.empty();
      for (char c : digitos) {
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
        if (v < 0) feito = false;
        // The clamp keeps a long digit run from overflowing; the clamped value is above U+10FFFF,
        // so "&#99999999;" becomes "?".
        codigo = std::min<unsigned long>(codigo * (hex ? 16 : 10) + static_cast<unsigned>(v & 0xF),
                                         0x110000);
      }
      if (feito) AcrescentarUtf8(r, codigo);
    }
    // Only the "&" is emitted here; the loop then copies the rest of the reference as plain text.
    if (!feito) {
      r += '&';
      continue;
    }
    // Jump to the ";" so that the loop's ++i moves past the reference.
    i = pv;
  }
  return r;
}

} // namespace

TErroS3 LerErroS3(std::string_view ABody) {
  TErroS3 r;
  const size_t erro = ABody.find("<Error>");
  // A body with no "<Error>" gives empty fields; elements before "<Error>" are never read.
  if (erro == std::string_view::npos) return r;
  const std::string_view xml = ABody.substr(erro);
  r.Codigo = TextoElemento(xml, "Code", 128);
  // The message is capped at twice KTamanhoTextoResposta raw bytes, then passed through
  // TextoSeguroResposta.
  r.Mensagem = TextoSeguroResposta(TextoElemento(xml, "Message", 2 * KTamanhoTextoResposta));
  return r;
}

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
  // Only the text after the last "." counts: "Foto.JPG" gives "image/jpeg"; "a.tar.gz" ("gz"),
  // "a." ("") and a name with no dot give "application/octet-stream".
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
  // These checks run before any URL or header is built. A "/" in the bucket would survive
  // EscapeKey and change the path.
  if (ABucket.empty() || ABucket.find('/') != std::string::npos || HasLineBreak(ABucket))
    throw Exception(Format("Nome de bucket inválido: \"%s\".", ABucket.c_str()));
  if (AObjectName.empty() || HasLineBreak(AObjectName))
    throw Exception(Format("Nome de objeto inválido: \"%s\".", AObjectName.c_str()));
  const std::string url = ObjectUrl(ABucket, AObjectName);
  // The signing region follows the same default as the host chosen in ObjectUrl.
  const std::string regiao = FRegion.empty() ? "us-east-1" : FRegion;
  // libcurl's SigV4 option takes the provider, the region and the service in this colon-separated
  // form.
  const std::string assinatura = "aws:amz:" + regiao + ":s3";

  // The same buffer is handed to CurlCheckPerform after the transfer, so it must live in this
  // scope until then.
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
    // The name is compared in lower case, so "CONTENT-TYPE" counts; without one, octet-stream is
    // added below.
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
  // CUSTOMREQUEST turns the request that carries POSTFIELDS into a PUT with the body sent from
  // memory.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
  // The size is set explicitly, so the content may hold zero bytes. libcurl reads the data in
  // place, so AConteudo must stay alive until CurlPerform returns.
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(AConteudo.size()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, AConteudo.data());
  // The header list belongs to cabecalhos and must outlive the transfer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
  curl_easy_setopt(c, CURLOPT_AWS_SIGV4, assinatura.c_str());
  // The SigV4 signer takes the access key id as user name and the secret key as password.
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
  // This stays 0 when no response was received.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  resposta.StatusCode = static_cast<int>(codigo);
  // Only 2xx counts as success; a 3xx reply is not followed and is returned as a refusal.
  resposta.Sucesso = codigo >= 200 && codigo <= 299;
  // "HTTP/1.1 403 Forbidden" -> "Forbidden"
  const auto p1 = statusLine.find(' ');
  // A status line without a reason phrase leaves StatusMessage empty.
  const auto p2 = p1 == std::string::npos ? p1 : statusLine.find(' ', p1 + 1);
  if (p2 != std::string::npos) resposta.StatusMessage = statusLine.substr(p2 + 1);
  resposta.Body = std::move(corpo);
  return resposta;
}

void TS3Client::Enviar(const std::string& ABucket, const std::string& AObjectName,
                       std::string_view AConteudo,
                       const std::vector<std::pair<std::string, std::string>>& AHeaders) {
  TS3Resposta r = UploadObject(ABucket, AObjectName, AConteudo, AHeaders);
  if (r.Sucesso) return;
  // The error's text is the fixed one; what the service said goes to the log.
  const TErroS3 erro = LerErroS3(r.Body);
  // Bodies without a readable Code are not logged; the exception is thrown either way.
  if (!erro.Codigo.empty())
    LogError(
        Format("Amazon S3 recusou o envio: %s - %s", erro.Codigo.c_str(), erro.Mensagem.c_str()));
  throw ES3Upload(r.StatusCode, r.StatusMessage, std::move(r.Body));
}

} // namespace vc
