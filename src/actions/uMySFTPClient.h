#pragma once
// SSH login and SFTP upload over libssh2. TSSH2Client owns the TCP socket and the SSH session
// and logs in; TSFTPClient opens the SFTP subsystem on top of it and writes streams to
// remote files.

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <set>
#include <string>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include "base/uException.h"
#include "base/uParada.h"

namespace vc {

class ESSH2Exception : public Exception {
public:
  using Exception::Exception;
};

enum class TAuthMode : std::uint8_t {
  amTryAll,
  amPassword,
  amPublicKey,
  amKeyboardInteractive,
  amPublicKeyViaAgent
};
using TAuthModes = std::set<TAuthMode>;

// Address family for name resolution and the socket.
enum class TIPVersion : std::uint8_t { IPvUNSPEC, IPv4, IPv6 };

class TSSH2Client {
public:
  using TNotifyEvent = std::function<void(TSSH2Client& ASender)>;
  using TAuthFailedEvent = std::function<void(TSSH2Client& ASender, bool& ARetry)>;
  using TKeybdInteractiveEvent = std::function<void(TSSH2Client& ASender, std::string& APassword)>;

  // Loads libssh2 on first use (ESSH2Exception "Error initializing libssh2." when it cannot
  // be started; ELazyLoad when it cannot be loaded).
  TSSH2Client();
  virtual ~TSSH2Client();
  TSSH2Client(const TSSH2Client&) = delete;
  TSSH2Client& operator=(const TSSH2Client&) = delete;

  const std::string& Host() const { return FHost; }
  void SetHost(std::string AValor) { FHost = std::move(AValor); }
  int Port() const { return FPort; }
  void SetPort(int AValor) { FPort = AValor; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(std::string AValor) { FUserName = std::move(AValor); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string AValor) { FPassword = std::move(AValor); }
  const std::string& PublicKeyPath() const { return FPublicKeyPath; }
  void SetPublicKeyPath(std::string AValor) { FPublicKeyPath = std::move(AValor); }
  const std::string& PrivateKeyPath() const { return FPrivateKeyPath; }
  void SetPrivateKeyPath(std::string AValor) { FPrivateKeyPath = std::move(AValor); }
  const std::string& PrivKeyPassPhrase() const { return FPrivKeyPassPhrase; }
  void SetPrivKeyPassPhrase(std::string AValor) { FPrivKeyPassPhrase = std::move(AValor); }
  TIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIPVersion AValor) { FIPVersion = AValor; }
  const TAuthModes& AuthModes() const { return FAuthModes; }
  void SetAuthModes(TAuthModes AValor) { FAuthModes = std::move(AValor); }
  const std::string& ClientBanner() const { return FClientBanner; }
  void SetClientBanner(std::string AValor) { FClientBanner = std::move(AValor); }
  bool KeepAlive() const { return FKeepAlive; }
  void SetKeepAlive(bool AValor) { FKeepAlive = AValor; }
  // Interval of the libssh2 keep-alive messages; 1 to 9 become 10.
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int AValor) { FTimeOut = (AValor > 0 && AValor < 10) ? 10 : AValor; }
  // Milliseconds the TCP connect and each blocking libssh2 step (handshake, login, a write)
  // may wait for the server before the connect or upload fails; 0 = no limit.
  int SessionTimeout() const { return FSessionTimeout; }
  void SetSessionTimeout(int AValor) { FSessionTimeout = AValor < 0 ? 0 : AValor; }
  int SockSndRcvBufLen() const { return FSockSndRcvBufLen; }
  void SetSockSndRcvBufLen(int AValor) { FSockSndRcvBufLen = AValor; }
  bool Compression() const { return FCompression; }
  void SetCompression(bool AValor) { FCompression = AValor; }
  // OpenSSH-style known-hosts file the server's key is checked against; "" checks nothing.
  // A host not in the file is accepted and appended; a different key is refused.
  const std::string& KnownHostsFile() const { return FKnownHostsFile; }
  void SetKnownHostsFile(std::string AValor) { FKnownHostsFile = std::move(AValor); }

  const TNotifyEvent& OnConnected() const { return FOnConnected; }
  void SetOnConnected(TNotifyEvent AValor) { FOnConnected = std::move(AValor); }
  const TAuthFailedEvent& OnAuthFailed() const { return FOnAuthFailed; }
  void SetOnAuthFailed(TAuthFailedEvent AValor) { FOnAuthFailed = std::move(AValor); }
  const TKeybdInteractiveEvent& OnKeybdInteractive() const { return FOnKeybdInteractive; }
  void SetOnKeybdInteractive(TKeybdInteractiveEvent AValor) {
    FOnKeybdInteractive = std::move(AValor);
  }

  // Connects, logs in (and, in TSFTPClient, opens SFTP). A refused login does not raise:
  // Connected() then tells. Inside a run whose stop is requested, a connect, handshake or
  // login that waits for the server ends at once with EExecucaoInterrompida.
  virtual void Connect(const std::string& ARemoteDir = ".");
  // Closes everything; safe when not connected.
  virtual void Disconnect();
  bool Connected() const { return FConnected; }
  // Stops a running connect or upload (from any thread).
  void Cancel() { FCanceled = true; }
  bool Canceled() const { return FCanceled; }
  virtual std::string GetLastSSHError() const;
  virtual const char* ClassName() const { return "TSSH2Client"; }

protected:
  LIBSSH2_SESSION* Session() const { return FSession; }
  // The system's text for the last socket error.
  std::string SocketErrorText() const;

private:
  void ConectarSocket();
  bool LoginPass(const std::string& ALista);
  bool LoginPassword();
  bool LoginKeyboardInteractive();
  bool LoginPublicKey();
  bool LoginAgent();
  void FecharSessao();
  static void KbdCallback(const char* AName, int ANameLen, const char* AInstruction,
                          int AInstructionLen, int ANumPrompts,
                          const LIBSSH2_USERAUTH_KBDINT_PROMPT* APrompts,
                          LIBSSH2_USERAUTH_KBDINT_RESPONSE* AResponses, void** AAbstract);

  std::string FHost;
  int FPort = 22;
  std::string FUserName, FPassword;
  std::string FPublicKeyPath, FPrivateKeyPath, FPrivKeyPassPhrase;
  TIPVersion FIPVersion = TIPVersion::IPvUNSPEC;
  TAuthModes FAuthModes{TAuthMode::amTryAll};
  std::string FClientBanner = "SSH-2.0-libssh2_1.2.6";
  bool FKeepAlive = false;
  int FTimeOut = 10;
  int FSessionTimeout = 0;
  int FSockSndRcvBufLen = 8192;
  bool FCompression = false;
  std::string FKnownHostsFile;
  TNotifyEvent FOnConnected;
  TAuthFailedEvent FOnAuthFailed;
  TKeybdInteractiveEvent FOnKeybdInteractive;

  int FSocket = -1;
  int FSocketErro = 0;
  // While connected inside a run: shuts the socket down once the run's stop is requested,
  // which ends whatever libssh2 call is waiting on it.
  std::unique_ptr<TVigiaParada> FVigia;
  LIBSSH2_SESSION* FSession = nullptr;
  bool FConnected = false;
  std::atomic<bool> FCanceled{false};
  std::string FKbdPassword;
};

class TSFTPClient : public TSSH2Client {
public:
  using TTransferProgressEvent =
      std::function<void(TSSH2Client& ASender, const std::string& AFileName,
                         std::uint64_t ATransferred, std::uint64_t ATotal)>;

  TSFTPClient() = default;
  ~TSFTPClient() override;

  const TTransferProgressEvent& OnTransferProgress() const { return FOnTransferProgress; }
  void SetOnTransferProgress(TTransferProgressEvent AValor) {
    FOnTransferProgress = std::move(AValor);
  }
  // Absolute path of the directory the session started in ("." before a connect).
  const std::string& CurrentDirectory() const { return FCurrentDir; }

  void Connect(const std::string& ARemoteDir = ".") override;
  void Disconnect() override;
  // Writes the rest of ASource, from its current position, to ADestFileName (UTF-8; a
  // relative name is resolved by the server against the login folder), mode 0644.
  // Without AOverwrite an existing file makes it fail. Inside a run whose stop is requested
  // the upload ends between two blocks with EExecucaoInterrompida (so does a connect).
  void Put(std::istream& ASource, const std::string& ADestFileName, bool AOverwrite);
  std::string GetLastSSHError() const override;
  const char* ClassName() const override { return "TSFTPClient"; }

  static constexpr std::size_t ReadBufferSize = 32768;
  static constexpr std::size_t WriteBufferSize = 32767;

private:
  LIBSSH2_SFTP* FSftp = nullptr;
  std::string FCurrentDir = ".";
  TTransferProgressEvent FOnTransferProgress;
};

// Text of an SFTP status code ("No error" ... "Link loop", otherwise "Unknown error").
const char* SFTPStatusText(unsigned long ACodigo);

} // namespace vc
