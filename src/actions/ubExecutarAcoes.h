#pragma once
// The bodies of the six kinds that reach outside the engine, one per kind in its own
// ubProcessoAcao<Kind>.cpp, and the table that hands them to the engine.

#include "engine/ubAcoesExternas.h"
#include "engine/ubProcessoAcao.h"

namespace vc {

void ExecutarAcao(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoTransmitir& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoRequisicaoHTTP& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoEnviarEmail& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoAuthorizationBearer& AAcao, TProcessoManager& AProcessoManager);
void ExecutarAcao(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AProcessoManager);

// These six bodies by kind; the other kinds' entries are empty (the engine runs them). A run
// environment's services carry them.
TCorposAcoes CorposAcoes();

} // namespace vc
