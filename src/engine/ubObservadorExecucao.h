#pragma once
// What a live view of a run (the desktop's run window) is told while the run goes on.

#include <cstdint>
#include <string>

#include "base/uDateUtils.h"
#include "base/ubIntegrador.h"

namespace vc {

// Set on the run context (TProcessoManager::SetObservador) before Executar. Every call
// comes on the thread running the process, in the order things happen; a window must
// hand them over to its own thread and return at once. Calls must not throw.
class TObservadorExecucao {
public:
  virtual ~TObservadorExecucao() = default;
  // An action is about to run: AIndice is its 0-based place in the process, ATotal the
  // number of actions, ATexto the line to show: "3/12 Executar SQL - [Select] SELECT ...".
  // Inside a loop the same actions come again, once per pass.
  virtual void AcaoIniciada(std::int32_t AIndice, std::int32_t ATotal,
                            const std::string& ATexto) noexcept = 0;
  // A log line of this run at INFO or a more severe level, whatever the log file's
  // threshold, with the moment it was written.
  virtual void LinhaLog(TDateTime AMomento, TLogLevel ALevel,
                        const std::string& AMensagem) noexcept = 0;
};

} // namespace vc
