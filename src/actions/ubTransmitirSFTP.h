#pragma once
// The SFTP road of the transmit action: one SFTP client for the whole program, one lock
// around every transmission.

#include <istream>
#include <string>
#include <string_view>

namespace vc {

class TProcessoManager;

// Uploads the rest of AOrigem to ARemoto (overwriting) on AHost. APorta > 0 sets the port;
// otherwise the client keeps the port it had (22 at first, or the last one set).
// AHost, AUsuario, ASenha and ARemoto come already substituted; AArquivoChave (private key
// file) and AArquivoChaveSenha are used as configured. Log lines go through AProcessoManager.
// Raises EFileNotFoundException when libssh2 is missing, EProcessoAcao when the login fails,
// ESSH2Exception for SSH and SFTP errors.
void TransmitirSFTP(const std::string& AHost, int APorta, const std::string& AUsuario,
                    const std::string& ASenha, const std::string& AArquivoChave,
                    const std::string& AArquivoChaveSenha, const std::string& ARemoto,
                    std::istream& AOrigem, TProcessoManager& AProcessoManager);
// The same for bytes held in memory (not copied).
void TransmitirSFTP(const std::string& AHost, int APorta, const std::string& AUsuario,
                    const std::string& ASenha, const std::string& AArquivoChave,
                    const std::string& AArquivoChaveSenha, const std::string& ARemoto,
                    std::string_view ABytes, TProcessoManager& AProcessoManager);

// The known-hosts file the road checks server keys against (in the current folder).
inline constexpr const char* SFTPKnownHostsFile = "known_hosts";

} // namespace vc
