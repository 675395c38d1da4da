// TSFTPClient: the SFTP subsystem over a logged-in TSSH2Client, and uploads.

#include <array>
#include <memory>
#include <vector>

#include "actions/uMySFTPClient.h"
#include "actions/uSSH2Api.h"
#include "base/uParada.h"

namespace vc {

namespace {

constexpr std::array<const char*, 22> SFTPStatusTexts = {"No error",
                                                         "End of file",
                                                         "No such file",
                                                         "Permission denied",
                                                         "Failure",
                                                         "Bad messagge",
                                                         "No connection",
                                                         "Connection lost",
                                                         "Operation unsupported",
                                                         "Invalid handle",
                                                         "No such path",
                                                         "File exists",
                                                         "Write protect",
                                                         "No media",
                                                         "No space on filesystem",
                                                         "Quota exceeded",
                                                         "Unknown principal",
                                                         "Lock conflict",
                                                         "Directory not empty",
                                                         "Not a directory",
                                                         "Invalid filename",
                                                         "Link loop"};

struct TFechaHandle {
  void operator()(LIBSSH2_SFTP_HANDLE* AHandle) const {
    SSH2Api().libssh2_sftp_close_handle(AHandle);
  }
};

} // namespace

const char* SFTPStatusText(unsigned long ACodigo) {
  return ACodigo < SFTPStatusTexts.size() ? SFTPStatusTexts[ACodigo] : "Unknown error";
}

TSFTPClient::~TSFTPClient() { TSFTPClient::Disconnect(); }

// Logs in through the base class, then opens the SFTP subsystem and resolves ARemoteDir into
// FCurrentDir; any failure after login disconnects before throwing, so no half-open session is
// left behind.
void TSFTPClient::Connect(const std::string& ARemoteDir) {
  TSSH2Client::Connect(ARemoteDir);
  // The base Connect can return without a connection; in that case nothing here is set up.
  if (!Connected()) return;
  TSSH2Api& api = SSH2Api();
  FSftp = api.libssh2_sftp_init(Session());
  if (!FSftp) {
    // The error text is read before Disconnect tears the session down.
    std::string erro = TSSH2Client::GetLastSSHError();
    Disconnect();
    throw ESSH2Exception(erro);
  }
  // The start folder as an absolute path; nothing changes on the server.
  const std::string pasta = ARemoteDir.empty() ? "." : ARemoteDir;
  // n below is the length the server wrote, so the path is taken by length, not by a terminating
  // nul.
  std::vector<char> caminho(4096);
  // REALPATH mode makes the server resolve the folder (an empty ARemoteDir becomes ".") to an
  // absolute path.
  int n = api.libssh2_sftp_symlink_ex(FSftp, pasta.c_str(), static_cast<unsigned>(pasta.size()),
                                      caminho.data(), static_cast<unsigned>(caminho.size()),
                                      LIBSSH2_SFTP_REALPATH);
  if (n < 0) {
    std::string erro = GetLastSSHError();
    Disconnect();
    throw ESSH2Exception(erro);
  }
  FCurrentDir.assign(caminho.data(), static_cast<size_t>(n));
}

// Can run twice (an explicit call, then the destructor): FSftp is null the second time, so the
// shutdown is skipped.
void TSFTPClient::Disconnect() {
  if (FSftp) {
    SSH2Api().libssh2_sftp_shutdown(FSftp);
    FSftp = nullptr;
  }
  FCurrentDir.assign(1, '.'); // the start folder again
  TSSH2Client::Disconnect();
}

// Picks the most specific text it can find: the server's SFTP status, then the session's error,
// then the socket error.
std::string TSFTPClient::GetLastSSHError() const {
  if (!FSftp) return TSSH2Client::GetLastSSHError();
  TSSH2Api& api = SSH2Api();
  // A status answer of the server has its own text; any other failure (the channel, the
  // connection) is told by the session.
  if (api.libssh2_session_last_errno(Session()) == LIBSSH2_ERROR_SFTP_PROTOCOL)
    return std::string("SFTP: ") + SFTPStatusText(api.libssh2_sftp_last_error(FSftp));
  if (api.libssh2_session_last_errno(Session()) != 0)
    return "SFTP: " + TSSH2Client::GetLastSSHError();
  return "SFTP: " + SocketErrorText();
}

// Opens the remote file, sends ASource in blocks of WriteBufferSize bytes, reports progress after
// each accepted write, and closes the file.
void TSFTPClient::Put(std::istream& ASource, const std::string& ADestFileName, bool AOverwrite) {
  if (!FSftp)
    throw ESSH2Exception("SFTP: " + std::string(SFTPStatusText(LIBSSH2_FX_NO_CONNECTION)));
  TSSH2Api& api = SSH2Api();
  // With AOverwrite an existing file is truncated; without it, EXCL makes the open fail when the
  // file already exists.
  const unsigned long flags =
      LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | (AOverwrite ? LIBSSH2_FXF_TRUNC : LIBSSH2_FXF_EXCL);
  // The deleter closes the handle on every exception path; the file is created with mode 0644.
  std::unique_ptr<LIBSSH2_SFTP_HANDLE, TFechaHandle> handle(api.libssh2_sftp_open_ex(
      FSftp, ADestFileName.c_str(), static_cast<unsigned>(ADestFileName.size()), flags,
      LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR | LIBSSH2_SFTP_S_IRGRP | LIBSSH2_SFTP_S_IROTH,
      LIBSSH2_SFTP_OPENFILE));
  if (!handle) throw ESSH2Exception(GetLastSSHError());

  // Total: what is left of the stream from its current position.
  std::uint64_t total = 0;
  // A stream that cannot seek gives -1 here, and total stays 0 for the progress callback. Example:
  // a stream at 100 of 1000 bytes gives a total of 900.
  const auto inicio = ASource.tellg();
  if (inicio != std::streampos(-1)) {
    ASource.seekg(0, std::ios::end);
    const auto fim = ASource.tellg();
    ASource.seekg(inicio);
    if (fim != std::streampos(-1) && fim > inicio) total = static_cast<std::uint64_t>(fim - inicio);
  }

  std::vector<char> bloco(WriteBufferSize);
  std::uint64_t enviados = 0;
  // A final short read sets failbit but still reports gcount > 0, so the last partial block is
  // still sent before the loop ends.
  while (!Canceled() && ASource) {
    ASource.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
    const size_t lidos = static_cast<size_t>(ASource.gcount());
    if (lidos == 0) break;
    size_t feito = 0;
    // A write may accept fewer bytes than offered. Example: 32768 bytes are read and 30000
    // accepted; the next call sends the remaining 2768 from offset 30000.
    while (feito < lidos && !Canceled()) {
      ssize_t n = api.libssh2_sftp_write(handle.get(), bloco.data() + feito, lidos - feito);
      if (n < 0) {
        VerificarParada(); // the stop shut the socket down under a waiting write
        throw ESSH2Exception(GetLastSSHError());
      }
      feito += static_cast<size_t>(n);
      enviados += static_cast<std::uint64_t>(n);
      // enviados counts the bytes accepted across all blocks, not within this block alone.
      if (FOnTransferProgress) FOnTransferProgress(*this, ADestFileName, enviados, total);
      VerificarParada(); // a stopped run abandons the upload between blocks
    }
  }
  // Closing flushes the last writes; a refusal there is a failed upload.
  if (api.libssh2_sftp_close_handle(handle.release()) != 0) throw ESSH2Exception(GetLastSSHError());
}

} // namespace vc
