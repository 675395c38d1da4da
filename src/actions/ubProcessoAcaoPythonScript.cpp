#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoPythonScript::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Python Script\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
