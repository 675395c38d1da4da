#include "engine/ubAcoesExternas.h"

#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

// The body is looked up when the action runs, in the run context's services.
void ExecutarCorpoExterno(TProcessoAcao& AAcao, TProcessoManager& AProcessoManager) {
  const TExecutarAcao LCorpo = AProcessoManager.Servicos().Acoes[AAcao.Tipo()];
  if (LCorpo == nullptr) throw EProcessoAcao("Ações externas não instaladas (InstalarAcoes).");
  LCorpo(AAcao, AProcessoManager);
}

} // namespace vc
