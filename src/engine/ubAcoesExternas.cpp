#include "engine/ubAcoesExternas.h"

#include <mutex>

#include "engine/ubProcessoAcao.h"

namespace vc {

namespace {

std::mutex GTrava;
TCorposAcoes GCorpos;

} // namespace

void SetAcoesExternas(const TCorposAcoes& ACorpos) {
  std::lock_guard<std::mutex> LTrava(GTrava);
  GCorpos = ACorpos;
}

TCorposAcoes AcoesExternas() {
  std::lock_guard<std::mutex> LTrava(GTrava);
  return GCorpos;
}

// The body is looked up when the action runs, so the bodies may be installed at any time
// before the first run.
void ExecutarCorpoExterno(TProcessoAcao& AAcao, TProcessoManager& AProcessoManager) {
  const TExecutarAcao LCorpo = AcoesExternas()[AAcao.Tipo()];
  if (LCorpo == nullptr) throw EProcessoAcao("Ações externas não instaladas (InstalarAcoes).");
  LCorpo(AAcao, AProcessoManager);
}

} // namespace vc
