#pragma once
// HTTP(S) client over libcurl, one object per call: read time-out, named request headers,
// GET and POST with a byte body, status code, status line and body of the answer.
// Error statuses (400-599) and redirects (3xx with a Location, not followed) are raised as
// EHttpProtocolError; other statuses are returned. An optional request log hook receives each
// outgoing request as text with its secrets masked. Against a slow or hostile server: connecting is
// limited (30 s unless set), the whole request and the answer may be limited in time, the answer's
// size is limited (a Content-Length over the limit is refused before the body is read, a body that
// grows past it is cut), and an answer header with a CR or NUL inside is refused. Every failure
// names the server ("http://host:port").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/uCurl.h"

namespace vc {

// An error status answered by the server, or a redirect (3xx with a Location), which is
// not followed. Message: the status line, the server and, for a redirect, where it points.
class EHttpProtocolError : public Exception {
public:
  EHttpProtocolError(int ACodigo, std::string AStatusLine, std::string ABody,
                     const std::string& APeer = {}, const std::string& ADetalhe = {});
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

// The peer of an address as errors name it: "scheme://host:port" (the default port filled
// in; no user, path or query, which may carry secrets). AUrl itself when it cannot be parsed
// (without its query, cut to 64 bytes).
std::string PeerDaUrl(const std::string& AUrl);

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

// Bytes of an answer kept at most unless the caller sets another limit: 256 MiB.
constexpr std::int64_t KLimiteRespostaPadrao = std::int64_t{256} << 20;
// Milliseconds allowed to establish a connection unless the caller sets another limit.
constexpr int KConnectTimeoutPadrao = 30000;

class THttpClient {
public:
  THttpClient() = default;

  // Milliseconds without any byte moving before the request fails; 0 = no limit.
  int ReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(int AValor) { FReadTimeout = AValor < 0 ? 0 : AValor; }
  // Milliseconds to establish the connection; 0 = libcurl's default (300 s).
  int ConnectTimeout() const noexcept { return FConnectTimeout; }
  void SetConnectTimeout(int AValor) { FConnectTimeout = AValor < 0 ? 0 : AValor; }
  // Milliseconds the whole request (connect, send, answer) may take; 0 = no limit.
  int TotalTimeout() const noexcept { return FTotalTimeout; }
  void SetTotalTimeout(int AValor) { FTotalTimeout = AValor < 0 ? 0 : AValor; }
  // Milliseconds the answer may take once the request's last byte is sent; 0 = no limit.
  // (A large upload on a slow line may take long; a server dripping its answer may not.)
  int AnswerTimeout() const noexcept { return FAnswerTimeout; }
  void SetAnswerTimeout(int AValor) { FAnswerTimeout = AValor < 0 ? 0 : AValor; }
  // Bytes of the answer's body kept at most; a larger answer fails the request.
  std::int64_t ResponseLimit() const noexcept { return FResponseLimit; }
  void SetResponseLimit(std::int64_t AValor) {
    FResponseLimit = AValor > 0 ? AValor : KLimiteRespostaPadrao;
  }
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
  int FConnectTimeout = KConnectTimeoutPadrao;
  int FTotalTimeout = 0;
  int FAnswerTimeout = 0;
  std::int64_t FResponseLimit = KLimiteRespostaPadrao;
  std::string FCaBundle;
  std::vector<std::pair<std::string, std::string>> FHeaders;
  TRequestLogHook FLogHook;
  std::vector<std::string> FLogSecrets;
  bool FMaskLogBody = false;
};

} // namespace vc
