#include "engine/ubAcoesExternas.h"

#include <mutex>

#include "engine/ubProcessoAcao.h"

namespace vc {

namespace {

std::mutex GTrava;
std::shared_ptr<TAcoesExternas> GAcoes;

// Each kind's body is looked up when it runs, so the actions may be installed at any time
// before the first run.
template <typename TAcao> void ExecutarFora(TAcao& AAcao, TProcessoManager& AProcessoManager) {
  AcoesExternas()->Executar(AAcao, AProcessoManager);
}

} // namespace

void SetAcoesExternas(std::shared_ptr<TAcoesExternas> AAcoes) {
  std::lock_guard<std::mutex> LTrava(GTrava);
  GAcoes = std::move(AAcoes);
}

std::shared_ptr<TAcoesExternas> AcoesExternas() {
  std::shared_ptr<TAcoesExternas> LAcoes;
  {
    std::lock_guard<std::mutex> LTrava(GTrava);
    LAcoes = GAcoes;
  }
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
