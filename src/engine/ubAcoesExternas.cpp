#include "engine/ubAcoesExternas.h"

#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

// Each kind's body is looked up when it runs, in the run context's services.
template <typename TAcao> void ExecutarFora(TAcao& AAcao, TProcessoManager& AProcessoManager) {
  AcoesExternas(AProcessoManager)->Executar(AAcao, AProcessoManager);
}

} // namespace

std::shared_ptr<TAcoesExternas> AcoesExternas(const TProcessoManager& AProcessoManager) {
  std::shared_ptr<TAcoesExternas> LAcoes = AProcessoManager.Servicos().Acoes;
  if (!LAcoes) throw EProcessoAcao("Ações externas não instaladas (InstalarAcoes).");
  return LAcoes;
}

void TProcessoAcaoExecutarSQL::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}
void TProcessoAcaoTransmitir::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}
void TProcessoAcaoRequisicaoHTTP::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}
void TProcessoAcaoEnviarEmail::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}
void TProcessoAcaoAuthorizationBearer::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}
void TProcessoAcaoPythonScript::Executar(TProcessoManager& AProcessoManager) {
  ExecutarFora(*this, AProcessoManager);
}

} // namespace vc
