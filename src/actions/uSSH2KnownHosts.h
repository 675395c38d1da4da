#pragma once
// The server-key check of the SSH client: an OpenSSH-style known-hosts file.

#include <libssh2.h>

#include <string>

namespace vc {

// Checks the key the server offered in ASession (after the handshake) against AArquivo.
// A host not yet in the file is accepted and its key appended ("host" for port 22,
// "[host]:port" otherwise); a host recorded with another key, or with a key of another
// type, raises ESSH2Exception.
void VerificarKnownHost(LIBSSH2_SESSION* ASession, const std::string& AArquivo,
                        const std::string& AHost, int APort);

} // namespace vc
