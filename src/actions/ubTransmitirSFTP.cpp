/*
 * Uploads a stream to an SFTP server through one client shared by the whole program, created on
 * first use and guarded by a mutex so transmissions run one at a time. Each call sets the client's
 * connection settings, binds handlers that log the connection and the progress and count failed
 * login passes, connects, then uploads. A scope guard disconnects and unbinds the handlers on
 * every exit. SSH errors from the connection or the upload are rethrown naming the host and port.
 * The in-memory overload wraps the bytes in a read-only seekable buffer and calls the stream
 * version.
 */
#include "actions/ubTransmitirSFTP.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <streambuf>

#include "actions/uMySFTPClient.h"
#include "actions/uSSH2Api.h"
#include "actions/ubConfiguracaoRede.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

// Held for the whole call, so the shared client's settings and handlers belong to one transmission
// at a time.
std::mutex GSFTPLock;
std::unique_ptr<TSFTPClient> GSFTPClient; // created on first use, kept until the end

// Read-only stream over bytes that stay where they are.
class TMemoriaBuf : public std::streambuf {
public:
  // The const_cast only fits setg's signature: no put area is set, so nothing is written through
  // the buffer, and the bytes must outlive it.
  explicit TMemoriaBuf(std::string_view ABytes) {
    char* p = const_cast<char*>(ABytes.data());
    setg(p, p, p + ABytes.size());
  }

protected:
  // Turns the offset into a position from the start and lets seekpos check it; with 10 bytes and
  // the read position at 4, a cur offset of -2 gives 2.
  pos_type seekoff(off_type AOff, std::ios_base::seekdir ADir, std::ios_base::openmode) override {
    off_type base = ADir == std::ios_base::beg   ? 0
                    : ADir == std::ios_base::cur ? gptr() - eback()
                                                 : egptr() - eback();
    return seekpos(pos_type(base + AOff), std::ios_base::in);
  }
  pos_type seekpos(pos_type APos, std::ios_base::openmode) override {
    const off_type p = APos;
    // Positions below 0 or past the end fail with -1 and leave the read position unchanged; the
    // end itself is allowed.
    if (p < 0 || p > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + p, egptr());
    return APos;
  }
};

} // namespace

void TransmitirSFTP(const std::string& AHost, int APorta, const std::string& AUsuario,
                    const std::string& ASenha, const std::string& AArquivoChave,
                    const std::string& AArquivoChaveSenha, const std::string& ARemoto,
                    std::istream& AOrigem, TProcessoManager& AProcessoManager) {
  int passes = 0; // failed login passes of this transmission
  VerificarSSH2Biblioteca(SSH2Api());

  std::lock_guard<std::mutex> trava(GSFTPLock);
  if (!GSFTPClient) GSFTPClient = std::make_unique<TSFTPClient>();
  TSFTPClient& cliente = *GSFTPClient;
  cliente.SetHost(AHost);
  if (APorta > 0) cliente.SetPort(APorta);
  cliente.SetUserName(AUsuario);
  cliente.SetPassword(ASenha);
  cliente.SetPublicKeyPath(AArquivoChave);
  cliente.SetPrivateKeyPath(AArquivoChave);
  cliente.SetPrivKeyPassPhrase(AArquivoChaveSenha);
  cliente.SetKeepAlive(false);
  cliente.SetIPVersion(TIPVersion::IPv4);
  cliente.SetAuthModes({TAuthMode::amTryAll});
  cliente.SetTimeOut(300000);
  cliente.SetSessionTimeout(LerConfiguracaoRede().TimeoutLeitura);
  cliente.SetKnownHostsFile(SFTPKnownHostsFile);

  cliente.SetOnConnected([&](TSSH2Client& c) {
    AProcessoManager.DoLog(Format("Connected on host: %s:%d", c.Host().c_str(), c.Port()),
                           TLogLevel::llInfo);
  });
  // The first two failed passes ask for a retry; on the third, passes reaches 3 and retrying
  // stops, which the check after Connect uses to report an authentication error.
  cliente.SetOnAuthFailed([&](TSSH2Client&, bool& ARetry) {
    ++passes;
    ARetry = passes < 3;
  });
  cliente.SetOnTransferProgress(
      [&](TSSH2Client&, const std::string&, std::uint64_t AEnviados, std::uint64_t ATotal) {
        std::string linha = "Sending " + ARemoto;
        if (ATotal > 0) {
          // A rounded percentage; 512 of 2048 bytes gives 25.
          const long pct =
              std::lround(static_cast<double>(AEnviados) * 100.0 / static_cast<double>(ATotal));
          linha += " (" + std::to_string(pct) + " %)";
          if (pct == 100) linha += " Completed!";
        }
        AProcessoManager.DoLog(linha, TLogLevel::llInfo);
      });

  // Disconnects and unbinds the handlers (they refer to this call) whatever happens.
  struct TFim {
    TSFTPClient& Cliente;
    // Runs during unwinding too, so the shared client keeps no handler capturing this call's
    // locals after it returns or throws.
    ~TFim() {
      Cliente.Disconnect();
      Cliente.SetOnConnected(nullptr);
      Cliente.SetOnAuthFailed(nullptr);
      Cliente.SetOnTransferProgress(nullptr);
    }
  } fim{cliente};

  // A failure to reach or greet the server is named with it (unless its text already
  // does), as one during the upload.
  const auto nomeado = [&](const ESSH2Exception& e) {
    // A message that already names the host is passed on unchanged.
    if (e.Message().find(cliente.Host()) != std::string::npos) return e;
    return ESSH2Exception(Format("%s (servidor SFTP %s:%d)", e.Message().c_str(),
                                 cliente.Host().c_str(), cliente.Port()));
  };
  try {
    cliente.Connect(".");
  } catch (const ESSH2Exception& e) {
    throw nomeado(e);
  }
  if (!cliente.Connected()) {
    if (passes == 3)
      throw EProcessoAcao("Não foi possível conectar ao servidor SFTP, erro na autenticação.");
    throw EProcessoAcao("Não foi possível conectar ao servidor SFTP.");
  }
  try {
    cliente.Put(AOrigem, ARemoto, true);
  } catch (const ESSH2Exception& e) {
    // A server that went away mid-transfer is named, so the log tells which one.
    throw nomeado(e);
  }
}

void TransmitirSFTP(const std::string& AHost, int APorta, const std::string& AUsuario,
                    const std::string& ASenha, const std::string& AArquivoChave,
                    const std::string& AArquivoChaveSenha, const std::string& ARemoto,
                    std::string_view ABytes, TProcessoManager& AProcessoManager) {
  TMemoriaBuf buf(ABytes);
  // The stream reads ABytes in place, so they must stay alive until the transmission returns.
  std::istream origem(&buf);
  TransmitirSFTP(AHost, APorta, AUsuario, ASenha, AArquivoChave, AArquivoChaveSenha, ARemoto,
                 origem, AProcessoManager);
}

} // namespace vc
