#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoExecutarSQL::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Executar SQL\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
