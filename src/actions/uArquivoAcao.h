#pragma once
#include <string>

namespace vc {

// The whole file an action sends or attaches; EProcessoAcao with the file system's error
// when it cannot be opened or read.
std::string LerArquivoAcao(const std::string& ACaminho);

} // namespace vc
