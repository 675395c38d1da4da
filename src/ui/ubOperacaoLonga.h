#pragma once
// Long operations of the windows (connection tests, test e-mails, opening a database
// connection) run on a worker thread while the window is disabled under a busy cursor, so
// it keeps painting.

#include <QString>
#include <functional>

#include "base/uException.h"

class QWidget;

namespace vc::ui {

class ETempoEsgotado : public Exception {
public:
  using Exception::Exception;
};

// Runs AOperacao on a worker thread and waits for it with the window disabled and the busy
// cursor; its error is raised again here. With ATempoLimiteMs above 0, gives up after that
// time with ETempoEsgotado ("A operação não respondeu em %d segundos."); the worker then
// ends alone, so AOperacao must hold its own copies of everything it touches.
void ExecutarEmSegundoPlano(QWidget* AJanela, std::function<void()> AOperacao,
                            int ATempoLimiteMs = 0);

} // namespace vc::ui
