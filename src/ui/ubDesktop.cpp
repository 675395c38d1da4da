// The windows module's entry: the desktop face of the program, loaded by the executable
// when it starts without arguments.

#include <QString>
#include <exception>

#include "base/uException.h"
#include "base/uPaths.h"
#include "base/ubIntegrador.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubSession.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubStyle.h"

extern "C" __attribute__((visibility("default"))) int vc_desktop_main(int argc, char** argv,
                                                                      const char* AErroBackup) {
  using namespace vc;
  using namespace vc::ui;
  // The instance folder was chosen by the executable; this copy learns it for its log file.
  try {
    OpenInstanceDir();
  } catch (const std::exception&) {
    // Checked by the executable already; the log stays beside the executable otherwise.
  }
  int LArgc = argc;
  TVApplication LApp(LArgc, argv);
  if (AErroBackup != nullptr && *AErroBackup != '\0')
    TMessageBox::Plain(nullptr,
                       "Não foi possível fazer o backup.\r\n" + QString::fromUtf8(AErroBackup));
  AplicarEstiloSlateGray(LApp);
  int LResultado = 0;
  try {
    // The desktop's run environment: the session the windows work on and what their runs
    // are given (connections, notifier, the kinds' bodies). The main window loads it.
    TAmbienteExecucao LAmbiente;
    TBussinessIntelligenceView LJanela(LAmbiente);
    LJanela.show();
    LResultado = LApp.exec();
  } catch (const std::exception& e) {
    // The last resort of the start-up: the error in a box, exit code 1.
    LogError(ExceptionMessage(e));
    TMessageBox::Error(nullptr, QString::fromStdString(ExceptionMessage(e)));
    LResultado = 1;
  }
  return LResultado;
}
