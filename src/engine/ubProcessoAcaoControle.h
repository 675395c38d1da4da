#pragma once
// The actions that touch only the run context: log, set variable, the explicit
// transaction pair and the loop markers.

#include "base/ubIntegrador.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

// Level a log action writes at; any value outside the enumeration writes at TRACE.
TLogLevel NivelDoLog(TAcaoLogLevel ALogLevel);

} // namespace vc
