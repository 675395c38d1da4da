/*
 * Checks the key a server offers against an OpenSSH known-hosts file through libssh2's knownhost
 * functions, reached via SSH2Api, and records a host seen for the first time. The session's key
 * type picks the key mask, and the file, when present, is read into a libssh2 list that
 * TLiberaKnownHosts frees. The "[host]:port" name is then checked. A new name is appended by
 * rewriting the whole file under a lock file.
 */
#include "actions/uSSH2KnownHosts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "actions/uMySFTPClient.h"
#include "actions/uSSH2Api.h"
#include "base/uAtomicFile.h"
#include "base/uFileLock.h"

namespace vc {

namespace {

// Any type not listed maps to 0, which VerificarKnownHost refuses.
int KeyTypeMask(int ATipoHostKey) {
  switch (ATipoHostKey) {
  case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
  case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
  case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
  case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
  case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
  case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
  default: return 0;
  }
}

struct TLiberaKnownHosts {
  void operator()(LIBSSH2_KNOWNHOSTS* AHosts) const { SSH2Api().libssh2_knownhost_free(AHosts); }
};

// True when the file holds any plain entry for ANome, whatever its key type.
bool HostRegistrado(LIBSSH2_KNOWNHOSTS* AHosts, const std::string& ANome) {
  libssh2_knownhost* anterior = nullptr;
  libssh2_knownhost* atual = nullptr;
  // A nonzero return (end of list or failure) ends the scan; anterior null starts at the first
  // entry.
  while (SSH2Api().libssh2_knownhost_get(AHosts, &atual, anterior) == 0) {
    // Hashed entries have no plain name and so never match here.
    if (atual->name && ANome == atual->name) return true;
    anterior = atual;
  }
  return false;
}

} // namespace

void VerificarKnownHost(LIBSSH2_SESSION* ASession, const std::string& AArquivo,
                        const std::string& AHost, int APort) {
  TSSH2Api& api = SSH2Api();
  size_t tamanho = 0;
  int tipo = 0;
  const char* chave = api.libssh2_session_hostkey(ASession, &tamanho, &tipo);
  if (!chave) throw ESSH2Exception("Could not get the host key of the server.");
  const int tipoChave = KeyTypeMask(tipo);
  if (tipoChave == 0) throw ESSH2Exception("The server's host key is of an unknown type.");

  std::unique_ptr<LIBSSH2_KNOWNHOSTS, TLiberaKnownHosts> hosts(
      api.libssh2_knownhost_init(ASession));
  if (!hosts) throw ESSH2Exception("Could not check the server's host key.");
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, is an empty list rather than an
  // error.
  if (std::filesystem::exists(AArquivo, ec) &&
      api.libssh2_knownhost_readfile(hosts.get(), AArquivo.c_str(),
                                     LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
    throw ESSH2Exception(Format("Could not read the known hosts file %s.", AArquivo.c_str()));

  // E.g. host "srv", port 2222 gives "[srv]:2222"; port 22 gives "srv".
  const std::string nome = APort == 22 ? AHost : "[" + AHost + "]:" + std::to_string(APort);
  const int mascara = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | tipoChave;
  // Port -1: the name already carries the port, and only that exact entry counts.
  int r =
      api.libssh2_knownhost_checkp(hosts.get(), nome.c_str(), -1, chave, tamanho, mascara, nullptr);
  if (r == LIBSSH2_KNOWNHOST_CHECK_MATCH) return;
  // NOTFOUND for a name already on file means its recorded key has another type; this is refused
  // like a mismatch instead of adding a second key.
  if (r == LIBSSH2_KNOWNHOST_CHECK_MISMATCH ||
      (r == LIBSSH2_KNOWNHOST_CHECK_NOTFOUND && HostRegistrado(hosts.get(), nome)))
    throw ESSH2Exception(
        Format("Host key verification failed: the key offered by %s is not the one "
               "recorded in %s. Connection refused.",
               nome.c_str(), AArquivo.c_str()));
  if (r != LIBSSH2_KNOWNHOST_CHECK_NOTFOUND)
    throw ESSH2Exception("Could not check the server's host key.");

  // First time seen: record it.
  libssh2_knownhost* novo = nullptr;
  // If the formatted line does not fit this buffer, writeline fails and the key is not recorded.
  char linha[16384];
  size_t comprimento = 0;
  if (api.libssh2_knownhost_addc(hosts.get(), nome.c_str(), nullptr, chave, tamanho, nullptr, 0,
                                 mascara, &novo) != 0 ||
      api.libssh2_knownhost_writeline(hosts.get(), novo, linha, sizeof linha, &comprimento,
                                      LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
    throw ESSH2Exception("Could not record the server's host key.");
  // The file is replaced whole (the old lines, then the new one), under a lock so that two
  // runs recording keys at once do not drop each other's line.
  try {
    TFileLock bloqueio(AArquivo + ".lock", 30);
    std::string conteudo;
    {
      std::ifstream atual(AArquivo, std::ios::binary);
      if (atual)
        conteudo.assign(std::istreambuf_iterator<char>(atual), std::istreambuf_iterator<char>());
    }
    // This ends the last old line before the new one is appended.
    if (!conteudo.empty() && conteudo.back() != '\n') conteudo += '\n';
    conteudo.append(linha, comprimento);
    WriteFileAtomic(AArquivo, conteudo, 0644);
  } catch (const std::exception& e) {
    throw ESSH2Exception(Format("Could not write the known hosts file %s: %s", AArquivo.c_str(),
                                ExceptionMessage(e).c_str()));
  }
}

} // namespace vc
