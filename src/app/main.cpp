// Program entry: runs from the executable's folder, carries over the files of older
// versions, makes the day's backup, then takes the face the arguments ask for.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/ubBackupExecutor.h"
#include "app/ubUtils.h"
#include "base/uException.h"
#include "base/uPaths.h"

using namespace vc;

int main(int argc, char** argv) {
  (void)argv;
  try {
    const std::string pasta = ExecutableDir();
    if (pasta.empty() || ::chdir(pasta.c_str()) != 0) throw Exception("Cannot enter " + pasta);
    TUtils::RenameOldFile("KVRIntegradorBI.ini", "VarentimConnect.ini");
    TUtils::RenameOldFile("KVRIntegradorBI.db", "VarentimConnect.db");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ExceptionMessage(e).c_str());
    return 1;
  }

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
  // The command-line runner arrives with the configuration store; until then every
  // argument is refused.
  std::fprintf(stderr, "Uso: VarentimConnect -NOME_DO_PROCESSO\n");
  return 1;
}
