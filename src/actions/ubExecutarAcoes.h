#pragma once
// The bodies of the six kinds that reach outside the engine, one per kind in its own
// ubProcessoAcao<Kind>.cpp, and the call that hands them to the engine.

#include <memory>

#include "engine/ubProcessoAcao.h"

namespace vc {

class TAcoesExternas;

void ExecutarAcao(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AProcessoManager);

// These bodies as the engine's TAcoesExternas, for a run environment's services.
std::shared_ptr<TAcoesExternas> AcoesDoPrograma();

} // namespace vc
