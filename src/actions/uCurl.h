#pragma once
// What the HTTP, FTP, S3 and SMTP clients share over libcurl: owned handles, one global
// initialisation, the transfer loop with a read time-out, TLS settings and the error
// that carries libcurl's code.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/uException.h"

namespace vc {

// A failure reported by libcurl (connection refused, name not resolved, TLS handshake or
// certificate, login refused, read time-out...). Message: what failed and libcurl's text.
class ECurlError : public Exception {
public:
  ECurlError(CURLcode ACodigo, std::string AMensagem)
      : Exception(std::move(AMensagem)), FCodigo(ACodigo) {}
  CURLcode CurlCode() const noexcept { return FCodigo; }
  bool IsTimeout() const noexcept { return FCodigo == CURLE_OPERATION_TIMEDOUT; }

private:
  CURLcode FCodigo;
};

struct TCurlEasyDeleter {
  void operator()(CURL* AHandle) const noexcept { curl_easy_cleanup(AHandle); }
};
struct TCurlSlistDeleter {
  void operator()(curl_slist* ALista) const noexcept { curl_slist_free_all(ALista); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlEasyDeleter>;
// Text that libcurl allocated (curl_easy_escape, curl_url_get).
struct TCurlFreeDeleter {
  void operator()(char* ATexto) const noexcept { curl_free(ATexto); }
};
using TCurlSlist = std::unique_ptr<curl_slist, TCurlSlistDeleter>;

// A fresh easy handle (libcurl's global state is set up once, on the first call), with
// signals off and an error buffer bound to AErro (CURL_ERROR_SIZE bytes, caller-owned).
TCurlHandle NewCurlHandle(char* AErro);

// Appends one line to a header/recipient list; raises on allocation failure.
void SlistAppend(TCurlSlist& ALista, const std::string& ALinha);

// Raises ECurlError for anything but CURLE_OK, prefixed with AContexto.
void CurlCheck(CURLcode ACodigo, const char* AErro, const std::string& AContexto);
// The result of CurlPerform: a read time-out of its own (no libcurl message) is raised as
// "<AContexto>: tempo de leitura esgotado (<AReadTimeoutMs> ms).", anything else as CurlCheck.
void CurlCheckPerform(CURLcode ACodigo, const char* AErro, const std::string& AContexto,
                      int AReadTimeoutMs);

// TLS settings of every client: certificates and host names are always verified
// against the system's CA store, or against ACaBundle (a PEM file) when it is not empty
// (the client's own bundle, else the run environment's CA bundle the caller handed it).
// AMinVersion is a CURL_SSLVERSION_* value (0 leaves libcurl's default).
void CurlSetTls(CURL* AHandle, const std::string& ACaBundle, long AMinVersion = 0);

// Runs the transfer. AReadTimeoutMs > 0 ends it with a time-out ECurlError when no byte
// moves in either direction for that long (counted from the start, so it also bounds
// connecting); 0 means no limit. Returns libcurl's result (not raised). Inside a run whose
// stop is requested (the request bound to the thread) the transfer is abandoned at once
// with EExecucaoInterrompida.
CURLcode CurlPerform(CURL* AHandle, int AReadTimeoutMs);

// True when AText contains CR, LF or NUL (text that would break a protocol line).
bool HasLineBreak(std::string_view AText);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string Sha256Hex(std::string_view ABytes);

// Bytes in memory handed to an upload: CURLOPT_READDATA = &TCurlLeitura,
// CURLOPT_READFUNCTION = CurlLerMemoria.
struct TCurlLeitura {
  std::string_view Dados;
  size_t Posicao = 0;
};
size_t CurlLerMemoria(char* ABuffer, size_t ATam, size_t ANum, void* AUser);

} // namespace vc
