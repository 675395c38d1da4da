#pragma once
// libssh2 bound at run time: the library is loaded on first use through TLazyLibrary and its
// functions are called through pointers, so the program starts (and everything but SFTP
// works) on a machine without it. The headers give the types and constants only.

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <memory>
#include <string>
#include <vector>

#include "base/uLazyLibrary.h"

namespace vc {

// A library or file the program needs is missing.
class EFileNotFoundException : public Exception {
public:
  using Exception::Exception;
};

// Every libssh2 function the SSH and SFTP clients call.
#define VC_SSH2_FUNCOES(X)                                                                         \
  X(libssh2_init)                                                                                  \
  X(libssh2_exit)                                                                                  \
  X(libssh2_session_init_ex)                                                                       \
  X(libssh2_session_free)                                                                          \
  X(libssh2_session_banner_set)                                                                    \
  X(libssh2_session_flag)                                                                          \
  X(libssh2_session_method_pref)                                                                   \
  X(libssh2_session_handshake)                                                                     \
  X(libssh2_session_hostkey)                                                                       \
  X(libssh2_session_set_blocking)                                                                  \
  X(libssh2_session_set_timeout)                                                                   \
  X(libssh2_session_last_error)                                                                    \
  X(libssh2_session_last_errno)                                                                    \
  X(libssh2_session_disconnect_ex)                                                                 \
  X(libssh2_keepalive_config)                                                                      \
  X(libssh2_userauth_list)                                                                         \
  X(libssh2_userauth_authenticated)                                                                \
  X(libssh2_userauth_password_ex)                                                                  \
  X(libssh2_userauth_keyboard_interactive_ex)                                                      \
  X(libssh2_userauth_publickey_fromfile_ex)                                                        \
  X(libssh2_agent_init)                                                                            \
  X(libssh2_agent_connect)                                                                         \
  X(libssh2_agent_list_identities)                                                                 \
  X(libssh2_agent_get_identity)                                                                    \
  X(libssh2_agent_userauth)                                                                        \
  X(libssh2_agent_disconnect)                                                                      \
  X(libssh2_agent_free)                                                                            \
  X(libssh2_knownhost_init)                                                                        \
  X(libssh2_knownhost_readfile)                                                                    \
  X(libssh2_knownhost_checkp)                                                                      \
  X(libssh2_knownhost_addc)                                                                        \
  X(libssh2_knownhost_get)                                                                         \
  X(libssh2_knownhost_writeline)                                                                   \
  X(libssh2_knownhost_free)                                                                        \
  X(libssh2_sftp_init)                                                                             \
  X(libssh2_sftp_shutdown)                                                                         \
  X(libssh2_sftp_last_error)                                                                       \
  X(libssh2_sftp_open_ex)                                                                          \
  X(libssh2_sftp_write)                                                                            \
  X(libssh2_sftp_close_handle)                                                                     \
  X(libssh2_sftp_symlink_ex)

class TSSH2Api {
public:
  // AArquivos: the library files to try, the first being its name in messages.
  explicit TSSH2Api(std::vector<std::string> AArquivos);

  // Loads the library and resolves every function once; false when the library file cannot
  // be loaded. A missing function raises ELazyLoad.
  bool Carregar();
  // The library's file name (the one that loaded, or the first candidate).
  std::string Nome() const { return FBiblioteca.Nome(); }

#define VC_SSH2_CAMPO(f) decltype(&::f) f = nullptr;
  VC_SSH2_FUNCOES(VC_SSH2_CAMPO)
#undef VC_SSH2_CAMPO

private:
  TLazyLibrary FBiblioteca;
  bool FResolvida = false;
};

// The program's libssh2 ("libssh2.so.1").
TSSH2Api& SSH2Api();

// Loads AApi; when its library file cannot be loaded raises EFileNotFoundException
// "<file> not found!".
void VerificarSSH2Biblioteca(TSSH2Api& AApi);

} // namespace vc
