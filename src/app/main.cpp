// Program entry: runs from the instance folder (the executable's folder unless
// VARENTIM_CONNECT_HOME names another), carries over the files of older versions, makes
// the day's backup, then takes the face the arguments ask for.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ubCommandLineExecutor.h"
#include "app/ubDesktopLoader.h"
#include "app/ubLimpezaPartida.h"
#include "app/ubOperacoesLinhaComando.h"
#include "app/ubSinais.h"
#include "app/ubUtils.h"
#include "base/uException.h"
#include "base/uPaths.h"
#include "server/ubServidor.h"
#include "store/ubBackupExecutor.h"
#include "store/ubSession.h"
#include "store/ubStore.h"

using namespace vc;

namespace {

// The day's backup, where the store makes one (a store shared on a server is backed up by
// the database's own means, which the session's load recalls in the log).
void ExecutarBackupDoStore() { AbrirStoreConfigurado()->Backup(); }

} // namespace

int main(int argc, char** argv) {
  // Everything the program makes (log, backups, lock files, history, key file) is for the
  // user that runs it only.
  ::umask(077);
  // Files named on the command line are taken from where the program was started.
  std::error_code erroPasta;
  const std::string pastaInicial = std::filesystem::current_path(erroPasta).string();
  try {
    // The instance folder: VARENTIM_CONNECT_HOME when set, else the executable's folder.
    const std::string pasta = OpenInstanceDir();
    if (pasta.empty() || ::chdir(pasta.c_str()) != 0) throw Exception("Cannot enter " + pasta);
    TUtils::RenameOldFile("KVRIntegradorBI.ini", "VarentimConnect.ini");
    TUtils::RenameOldFile("KVRIntegradorBI.db", "VarentimConnect.db");
    TUtils::AvisarPastaAberta(pasta);
    LimparPastaNaPartida(); // stale temporary files, old backups
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VarentimConnect: %s\n", ExceptionMessage(e).c_str());
    return 1;
  }
  if (argc <= 1) {
    // Desktop face: the day's backup, then the windows module takes over; a failed backup
    // is reported by the windows, which still open.
    std::string LErroBackup;
    try {
      ExecutarBackupDoStore();
    } catch (const std::exception& e) {
      LErroBackup = ExceptionMessage(e);
    }
    return ExecutarDesktop(argc, argv, LErroBackup);
  }

  try {
    ExecutarBackupDoStore();
  } catch (const std::exception& e) {
    // A failed backup never stops a scheduled run, but the scheduler hears of it.
    std::fprintf(stderr, "VarentimConnect: Não foi possível fazer o backup. %s\n",
                 ExceptionMessage(e).c_str());
  }
  // Two hyphens: a command of the one table (the server face among them). Each face builds
  // its run environment (the session, the connections, the notifier, the kinds' bodies) at
  // its own entry: ExecutarOperacao, ExecutarServidor, ExecutarLinhaDeComando, the windows
  // module's entry.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (EhOperacao(args.front())) return ExecutarOperacao(args, pastaInicial, ExecutarServidor);
  int resultado = 1;
  InstalarSinaisDeParada(); // SIGTERM / SIGINT stop the run; the exit code tells
  try {
    resultado = ExecutarLinhaDeComando(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VarentimConnect: %s\n", ExceptionMessage(e).c_str());
    resultado = 1;
  }
  return CodigoDeSaidaDosSinais(resultado);
}
