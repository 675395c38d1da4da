#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoTransmitir::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Transmitir\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
