#pragma once
// SIGTERM and SIGINT in the headless face. The first one asks the running process to stop:
// the run ends as a failed run (rolled back, logged, notified) and the program then exits
// with 128 + the signal number, as schedulers and shells expect. Another one while it
// stops ends the program at once.

#include <memory>

#include "base/uParada.h"

namespace vc {

// Installs the handlers. Call once, before the run; a signal that comes before the run
// starts stops it before its first action.
void InstalarSinaisDeParada();
// The stop request the handlers trigger, for the runnable process (SetParada); nullptr
// while the handlers are not installed.
std::shared_ptr<TSolicitacaoParada> ParadaDosSinais();
// 128 + the signal that asked for the stop, or AResultado when none came.
int CodigoDeSaidaDosSinais(int AResultado);

} // namespace vc
