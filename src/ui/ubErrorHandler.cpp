/*
 * Turns a captured error into an ERROR log entry followed by an error box, except for the silent
 * abort. The overridden notify sends errors that escape Qt's event delivery down the same path.
 */
#include "ui/ubErrorHandler.h"

#include <QWidget>

#include "base/uException.h"
#include "base/ubIntegrador.h"
#include "ui/ubMessageBox.h"

namespace vc::ui {

void TratarErro(QWidget* AJanela, std::exception_ptr AErro) {
  std::string LMensagem;
  try {
    std::rethrow_exception(AErro);
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    LMensagem = ExceptionMessage(e);
  } catch (...) {
    LMensagem = "Erro desconhecido.";
  }
  LogError(LMensagem);
  TMessageBox::Error(AJanela, QString::fromStdString(LMensagem));
}

bool TVApplication::notify(QObject* AReceptor, QEvent* AEvento) {
  try {
    return QApplication::notify(AReceptor, AEvento);
  } catch (...) {
    TratarErro(activeWindow(), std::current_exception());
    // Once the error is handled, the event counts as handled.
    return true;
  }
}

} // namespace vc::ui
