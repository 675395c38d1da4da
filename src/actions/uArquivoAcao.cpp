/*
 * Reads a whole file as raw bytes by copying its stream buffer into a string; failing to open
 * (with the system's errno text) or failing to read raises EProcessoAcao.
 */
#include "actions/uArquivoAcao.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/ubProcessoAcao.h"

namespace vc {

std::string LerArquivoAcao(const std::string& ACaminho) {
  std::ifstream LArquivo(ACaminho, std::ios::binary);
  if (!LArquivo)
    throw EProcessoAcao(Format("Não foi possível abrir o arquivo \"%s\": %s", ACaminho.c_str(),
                               std::strerror(errno)));
  std::ostringstream LBytes;
  LBytes << LArquivo.rdbuf();
  if (LArquivo.bad())
    throw EProcessoAcao(Format("Não foi possível ler o arquivo \"%s\".", ACaminho.c_str()));
  return std::move(LBytes).str();
}

} // namespace vc
