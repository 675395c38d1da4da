#pragma once
// The actions that touch only the run context: log, set variable, the explicit
// transaction pair and the loop markers.

#include "base/ubIntegrador.h"
#include "engine/ubAcoesExternas.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

// Level a log action writes at; any value outside the enumeration writes at TRACE.
TLogLevel NivelDoLog(TAcaoLogLevel ALogLevel);

// The bodies of these kinds by kind; the other kinds' entries are empty (their bodies are
// the actions layer's).
TCorposAcoes CorposControle();

} // namespace vc
