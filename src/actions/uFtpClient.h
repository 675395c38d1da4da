#pragma once
// FTP/FTPS upload over libcurl, one object per call: passive mode, binary transfers,
// STOR (replaces an existing file), optional explicit TLS (AUTH TLS) that must succeed,
// with a protected data channel.

#include <string>
#include <string_view>

#include "actions/uCurl.h"

namespace vc {

// Splits "host[:port]" at its first ":". Without ":" the port is 0 (the client's default).
// A port that is not a decimal number raises "'%s' não é um valor inteiro válido.".
void SplitHostPort(const std::string& AEndereco, std::string& AHost, int& APort);

class TFtpClient {
public:
  TFtpClient() = default;

  const std::string& Host() const noexcept { return FHost; }
  void SetHost(std::string AValor) { FHost = std::move(AValor); }
  int Port() const noexcept { return FPort; }
  void SetPort(int AValor) { FPort = AValor; } // 0 or less: 21
  const std::string& Username() const noexcept { return FUsername; }
  void SetUsername(std::string AValor) { FUsername = std::move(AValor); }
  void SetPassword(std::string AValor) { FPassword = std::move(AValor); }
  // Explicit TLS on the control connection (required) and a private data connection.
  bool UseTLS() const noexcept { return FUseTLS; }
  void SetUseTLS(bool AValor) { FUseTLS = AValor; }
  int ConnectTimeout() const noexcept { return FConnectTimeout; }
  void SetConnectTimeout(int AValor) { FConnectTimeout = AValor; }
  int ReadTimeout() const noexcept { return FReadTimeout; }
  void SetReadTimeout(int AValor) { FReadTimeout = AValor; }
  const std::string& CaBundle() const noexcept { return FCaBundle; }
  void SetCaBundle(std::string AValor) { FCaBundle = std::move(AValor); }

  // Logs in, stores ABytes under ARemotePath (relative to the login folder, or absolute
  // when it begins with "/"; the folder must exist) and disconnects. Raises ECurlError.
  void Put(std::string_view ABytes, const std::string& ARemotePath);

private:
  std::string FHost;
  int FPort = 0;
  std::string FUsername;
  std::string FPassword;
  bool FUseTLS = false;
  int FConnectTimeout = 30000;
  int FReadTimeout = 300000;
  std::string FCaBundle;
};

// "ftp://host:port/" + the path, each folder and the name percent-encoded; an absolute
// path keeps its leading "/" as "%2F".
std::string FtpUrl(const std::string& AHost, int APort, const std::string& ARemotePath);

} // namespace vc
