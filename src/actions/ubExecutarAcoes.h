#pragma once
// The bodies of the six kinds that reach outside the engine, one per kind in its own
// ubProcessoAcao<Kind>.cpp, and the call that hands them to the engine.

#include "engine/ubProcessoAcao.h"

namespace vc {

void ExecutarAcao(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AProcessoManager);

// Installs these bodies as the engine's TAcoesExternas. Call once at program start (the app
// and every test program do), before the first run.
void InstalarAcoes();

} // namespace vc
