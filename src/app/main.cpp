// Program entry: runs from the executable's folder, carries over the files of older
// versions, makes the day's backup, then takes the face the arguments ask for.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/ubBackupExecutor.h"
#include "app/ubCommandLineExecutor.h"
#include "app/ubSinais.h"
#include "app/ubUtils.h"
#include "actions/ubServicosRede.h"
#include "base/uException.h"
#include "base/uPaths.h"
#include "store/ubSession.h"

using namespace vc;

int main(int argc, char** argv) {
  try {
    const std::string pasta = ExecutableDir();
    if (pasta.empty() || ::chdir(pasta.c_str()) != 0) throw Exception("Cannot enter " + pasta);
    TUtils::RenameOldFile("KVRIntegradorBI.ini", "VarentimConnect.ini");
    TUtils::RenameOldFile("KVRIntegradorBI.db", "VarentimConnect.db");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ExceptionMessage(e).c_str());
    return 1;
  }
  // Run notifications by e-mail and the module catalogue go through the network clients.
  InstalarServicosRede();

  if (argc <= 1) {
    // The desktop face arrives with the windows; until then, the usage text.
    try {
      ExecutarBackup(false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Não foi possível fazer o backup.\r\n%s\n", ExceptionMessage(e).c_str());
    }
    std::printf("Uso: VarentimConnect -NOME_DO_PROCESSO\n");
    return 0;
  }

  try {
    ExecutarBackup(false);
  } catch (...) {
    // A failed backup never stops a scheduled run.
  }
  int resultado = 1;
  InstalarSinaisDeParada(); // SIGTERM / SIGINT stop the run; the exit code tells
  try {
    resultado = ExecutarLinhaDeComando(std::vector<std::string>(argv + 1, argv + argc));
    TSession::FreeInstance();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ExceptionMessage(e).c_str());
    resultado = 1;
  }
  return CodigoDeSaidaDosSinais(resultado);
}
