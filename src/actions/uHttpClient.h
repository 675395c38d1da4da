#pragma once
// HTTP(S) client over libcurl, one object per call: read time-out, named request headers,
// GET and POST with a byte body, status code, status line and body of the answer.
// Error statuses (400-599) are raised as EHttpProtocolError; statuses below 400 are
// returned. An optional request log hook receives each outgoing request as text with its
// secrets masked.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/uCurl.h"

namespace vc {

// An error status answered by the server. Message: the status line.
class EHttpProtocolError : public Exception {
public:
  EHttpProtocolError(int ACodigo, std::string AStatusLine, std::string ABody);
  int ErrorCode() const noexcept { return FErrorCode; }
  const std::string& StatusLine() const noexcept { return FStatusLine; }
  const std::string& Body() const noexcept { return FBody; }

private:
  int FErrorCode;
  std::string FStatusLine;
  std::string FBody;
};

struct THttpResponse {
  int StatusCode = 0;
  std::string StatusLine; // e.g. "HTTP/1.1 200 OK", without the line end
  std::string Body;       // the bytes as received
  std::vector<std::pair<std::string, std::string>> Headers; // of the final answer
};

// True for a status in 200-299.
bool RespostaOk(const THttpResponse& AResposta);
// Raises IntegradorException 6 with the status line and ATexto (the answer as shown), its
// secret-looking values masked and cut to 2 KB (TextoSeguroResposta).
[[noreturn]] void FalhaResposta(const THttpResponse& AResposta, const std::string& ATexto);
// Raises IntegradorException 6 with the answer (as FalhaResposta shows it) unless the status is in
// 200-299.
void ExigirRespostaOk(const THttpResponse& AResposta);

// Receives one finished log entry (already masked).
using TRequestLogHook = std::function<void(const std::string& AEntrada)>;

// The hook the actions install: writes the entry to the integrator log at Info.
TRequestLogHook IntegradorRequestLogHook();

// The log entry of one request: "METHOD TARGET\r\n", each non-empty header line followed
// by "\r\n", one more "\r\n", then the body when there is one. AHeaderBlock is the
// request head as sent ("POST /a?b HTTP/1.1\r\nHost: ...\r\n\r\n"). Masked with "***":
// the values of the target's query (MascararUrl), the value of every header with a
// secret-looking name (MascararCabecalho: an Authorization value keeps its scheme word),
// the whole body when AMascararBody, and every text of ASegredos wherever it appears.
std::string FormatRequestLog(std::string_view AHeaderBlock, std::string_view ABody,
                             const std::vector<std::string>& ASegredos, bool AMascararBody);

class THttpClient {
public:
  THttpClient() = default;

  // Milliseconds without any byte moving before the request fails; 0 = no limit.
  int ReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(int AValor) { FReadTimeout = AValor < 0 ? 0 : AValor; }
  // Milliseconds to establish the connection; 0 = libcurl's default.
  int ConnectTimeout() const noexcept { return FConnectTimeout; }
  void SetConnectTimeout(int AValor) { FConnectTimeout = AValor < 0 ? 0 : AValor; }
  // PEM file of extra trusted CAs (for private servers); empty = system store only.
  const std::string& CaBundle() const noexcept { return FCaBundle; }
  void SetCaBundle(std::string AValor) { FCaBundle = std::move(AValor); }

  // Adds a request header; a name may repeat. An empty value is sent as an empty header.
  // Raises when the name or value holds a line break.
  void AddHeader(const std::string& ANome, const std::string& AValor);
  const std::vector<std::pair<std::string, std::string>>& Headers() const noexcept {
    return FHeaders;
  }

  void SetRequestLogHook(TRequestLogHook AHook) { FLogHook = std::move(AHook); }
  // A value masked wherever the log entry would show it (e.g. a bearer token).
  void AddLogSecret(std::string AValor);
  // Writes "***" instead of the body in the log entry (bodies that carry credentials).
  void SetMaskLogBody(bool AValor) { FMaskLogBody = AValor; }

  THttpResponse Get(const std::string& AUrl);
  THttpResponse Post(const std::string& AUrl, std::string_view ABody);

private:
  THttpResponse Executar(const char* AMetodo, const std::string& AUrl,
                         const std::string_view* ABody);

  int FReadTimeout = 0;
  int FConnectTimeout = 0;
  std::string FCaBundle;
  std::vector<std::pair<std::string, std::string>> FHeaders;
  TRequestLogHook FLogHook;
  std::vector<std::string> FLogSecrets;
  bool FMaskLogBody = false;
};

} // namespace vc
