// The windows module's entry: the desktop face of the program, loaded by the executable
// when it starts without arguments.

#include <QString>
#include <exception>

#include "base/uException.h"
#include "base/ubIntegrador.h"
#include "execucao/ubAmbienteExecucao.h"
#include "execucao/ubEntradaJanelas.h"
#include "store/ubSession.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubStyle.h"

extern "C" __attribute__((visibility("default"))) int
vc_desktop_main(const vc::TEntradaJanelas& AEntrada) {
  using namespace vc;
  using namespace vc::ui;
  // The instance folder, the log and the code are the executable's: the module carries no
  // core of its own.
  int LArgc = AEntrada.Argc;
  TVApplication LApp(LArgc, AEntrada.Argv);
  if (AEntrada.ErroBackup != nullptr && *AEntrada.ErroBackup != '\0')
    TMessageBox::Plain(nullptr, "Não foi possível fazer o backup.\r\n" +
                                    QString::fromUtf8(AEntrada.ErroBackup));
  AplicarEstiloSlateGray(LApp);
  int LResultado = 0;
  try {
    // The desktop's run environment: the session the windows work on and what their runs
    // are given (connections, notifier, the kinds' bodies). The main window loads it.
    TAmbienteExecucao LAmbiente;
    TBussinessIntelligenceView LJanela(LAmbiente, AEntrada.Comandos);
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
