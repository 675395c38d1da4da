#include "engine/ubProcessoAcao.h"

namespace vc {

void TProcessoAcaoRequisicaoHTTP::Executar(TProcessoManager&) {
  throw EProcessoAcao("A ação \"Requisição HTTP\" ainda não está disponível nesta versão do programa.");
}

} // namespace vc
