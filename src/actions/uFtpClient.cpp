/*
 * Uploads an in-memory buffer to an FTP or FTPS server through libcurl. SplitHostPort turns
 * "host[:port]" into its parts, FtpUrl builds a percent-encoded ftp URL with libcurl's URL API,
 * and TFtpClient::Put checks its inputs, builds the URL, configures one easy handle for a single
 * binary STOR, runs it and turns any failure into an exception with context. A port of 0 or less
 * becomes 21 both in the URL and in the error text.
 */
#include "actions/uFtpClient.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace vc {

namespace {

struct TCurlUrlDeleter {
  // Lets unique_ptr release a CURLU handle with curl_url_cleanup.
  void operator()(CURLU* AUrl) const noexcept { curl_url_cleanup(AUrl); }
};

// Percent-encodes one path segment with curl_easy_escape; the result is copied into the returned
// string before the deleter frees it, and a null result is reported as lack of memory.
std::string Escape(const std::string& ATexto) {
  std::unique_ptr<char, TCurlFreeDeleter> e(
      curl_easy_escape(nullptr, ATexto.c_str(), static_cast<int>(ATexto.size())));
  if (!e) throw Exception("Memória insuficiente.");
  return e.get();
}

} // namespace

void SplitHostPort(const std::string& AEndereco, std::string& AHost, int& APort) {
  const auto p = AEndereco.find(':');
  APort = 0;
  if (p == std::string::npos) {
    AHost = AEndereco;
    return;
  }
  AHost = AEndereco.substr(0, p);
  const std::string porta = AEndereco.substr(p + 1);
  const char* ini = porta.data();
  const char* fim = ini + porta.size();
  // std::from_chars rejects a leading "+", so a sign is skipped here and reapplied below.
  if (ini != fim && (*ini == '+' || *ini == '-')) ++ini;
  int valor = 0;
  auto [resto, erro] = std::from_chars(ini, fim, valor);
  // An empty port ("host:"), a lone sign or trailing characters ("21x") raise the error.
  if (porta.empty() || ini == fim || erro != std::errc() || resto != fim)
    throw Exception(Format("'%s' não é um valor inteiro válido.", porta.c_str()));
  // "host:-5" yields port -5, which FtpUrl and Put then treat like 0, that is as 21.
  APort = (!porta.empty() && porta[0] == '-') ? -valor : valor;
}

std::string FtpUrl(const std::string& AHost, int APort, const std::string& ARemotePath) {
  std::unique_ptr<CURLU, TCurlUrlDeleter> u(curl_url());
  if (!u) throw Exception("Memória insuficiente.");
  std::string caminho = "/";
  size_t ini = 0;
  // An absolute path keeps its root as "%2F": "/pub/a.txt" becomes "/%2Fpub/a.txt", while "dir/a
  // b.txt" becomes "/dir/a%20b.txt".
  if (!ARemotePath.empty() && ARemotePath[0] == '/') {
    caminho += "%2F";
    ini = 1;
  }
  // "<=" makes a trailing "/" produce a final empty segment, so the slash is kept in the URL.
  for (bool primeiro = true; ini <= ARemotePath.size(); primeiro = false) {
    size_t fim = ARemotePath.find('/', ini);
    if (fim == std::string::npos) fim = ARemotePath.size();
    if (!primeiro) caminho += "/";
    caminho += Escape(ARemotePath.substr(ini, fim - ini));
    ini = fim + 1;
  }
  const std::string porta = std::to_string(APort > 0 ? APort : 21);
  // A failure in any of the four parts is reported with the host in the message.
  if (curl_url_set(u.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_HOST, AHost.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PORT, porta.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_PATH, caminho.c_str(), 0) != CURLUE_OK)
    throw Exception(Format("Endereço FTP inválido: \"%s\".", AHost.c_str()));
  char* texto = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &texto, 0) != CURLUE_OK)
    throw Exception(Format("Endereço FTP inválido: \"%s\".", AHost.c_str()));
  // The std::string returned is built from texto before dono frees it.
  std::unique_ptr<char, TCurlFreeDeleter> dono(texto);
  return texto;
}

void TFtpClient::Put(std::string_view ABytes, const std::string& ARemotePath) {
  // A host with a line break is refused along with an empty one.
  if (FHost.empty() || HasLineBreak(FHost)) throw Exception("Host não pode ser vazio.");
  if (ARemotePath.empty() || HasLineBreak(ARemotePath))
    throw Exception(Format("Caminho FTP inválido: \"%s\".", ARemotePath.c_str()));
  const std::string url = FtpUrl(FHost, FPort, ARemotePath);

  char erro[CURL_ERROR_SIZE];
  TCurlHandle h = NewCurlHandle(erro);
  CURL* c = h.get();
  // Tracks the read position in ABytes for CurlLerMemoria; ABytes must stay alive until the
  // perform returns.
  TCurlLeitura leitura{ABytes, 0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, FUsername.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, FPassword.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Without append the upload is a plain STOR, which replaces an existing file.
  curl_easy_setopt(c, CURLOPT_APPEND, 0L);
  // Disables ASCII mode, so the bytes go through unchanged.
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L); // passive: EPSV, falling back to PASV
  // The data connection goes to the control connection's host instead of the address the server
  // puts in its PASV reply.
  curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // The whole path goes with STOR, as given, with no CWD steps.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ABytes.size()));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, CurlLerMemoria);
  curl_easy_setopt(c, CURLOPT_READDATA, &leitura);
  if (FConnectTimeout > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeout));
  if (FReadTimeout > 0)
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((FReadTimeout + 999) / 1000));
  if (FUseTLS) {
    // CURLUSESSL_ALL makes the transfer fail unless TLS is set up on both the control and the data
    // connection.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    CurlSetTls(c, FCaBundle, CURL_SSLVERSION_TLSv1_2);
  }
  const CURLcode r = CurlPerform(c, FReadTimeout);
  const std::string contexto =
      Format("Falha no envio FTP para %s:%d", FHost.c_str(), FPort > 0 ? FPort : 21);
  CurlCheckPerform(r, erro, contexto, FReadTimeout);
}

} // namespace vc
