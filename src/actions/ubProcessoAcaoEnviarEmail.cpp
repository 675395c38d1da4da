#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoEnviarEmail::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Enviar email\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
