#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoAuthorizationBearer::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Authorization Bearer\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
