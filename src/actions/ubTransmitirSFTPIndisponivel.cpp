// Builds without the SFTP client: the SFTP road of the transmit action fails with a clear
// message. Compiles to nothing where the SFTP client (uMySFTPClient) is part of the build.

#if !__has_include("actions/uMySFTPClient.h")

#include "actions/ubTransmitirSFTP.h"
#include "engine/ubProcessoAcao.h"

namespace vc {

namespace {
[[noreturn]] void Indisponivel() {
  throw EProcessoAcao("Transmissão SFTP não disponível nesta versão do programa.");
}
} // namespace

void TransmitirSFTP(const std::string&, int, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&, std::istream&,
                    TProcessoManager&) {
  Indisponivel();
}

void TransmitirSFTP(const std::string&, int, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&, std::string_view,
                    TProcessoManager&) {
  Indisponivel();
}

} // namespace vc

#endif
