#pragma once
// Runs the program's executable as a scheduler would, and waits for the server face's port;
// shared by the tests and the benchmarks (no test framework needed).

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vc {
class TSession;
}

namespace vc::test {

class TTempDir;

struct TProgramResult {
  int ExitCode = -1; // the shell's view: 0..255, 128 + signal when killed
  bool TimedOut = false;
  std::string Stdout;
  std::string Stderr;
  double Seconds = 0; // from the start to the end
  long PeakKb = 0;    // the program's own peak resident memory
};

struct TProgramOptions {
  // Variables set (or, with an empty value, removed) in the program's environment.
  std::vector<std::pair<std::string, std::string>> Env;
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored (writes past it fail with EFBIG); -1: none.
  long long FileSizeLimit = -1;
  // A program still running after this many seconds is killed and reported TimedOut.
  int TimeoutSeconds = 180;
};

// A program started in the background (stdin closed, output captured), to be signalled
// while it runs. Destruction kills and reaps it if it is still running. Safe to start from
// several threads at once.
class TRunningProgram {
public:
  TRunningProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                  const std::string& AWorkDir, const TProgramOptions& AOptions = {});
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;
  void Signal(int ASinal);
  // True while the program has not ended (does not reap it).
  bool Running();
  // The program's process id (its /proc entry while it runs).
  pid_t Pid() const { return FPid; }
  // Waits for the end; a program still running after the options' time-out is killed and
  // reported TimedOut.
  TProgramResult Wait();

private:
  // Reaps the program if it ended (AEsperar: waits for that); true once it has.
  bool Colher(bool AEsperar);
  std::unique_ptr<TTempDir> FSaida;
  int FTimeoutSeconds = 180;
  pid_t FPid = -1;
  bool FFim = false;
  int FStatus = 0;
  double FInicio = 0, FSegundos = 0;
  long FPicoKb = 0;
};

// Runs AExecutable with AArgs in AWorkDir (stdin closed, output captured) to its end.
TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TProgramOptions& AOptions = {});

// A loopback port nobody listens on now.
int PortaLivre();
// Waits until 127.0.0.1:APorta accepts a connection while AProgram runs; false when the
// program ended first or AMs milliseconds went by.
bool AguardarPorta(TRunningProgram& AProgram, int APorta, int AMs);

// Copies the built VarentimConnect into AFolder (a fresh folder holding only the program)
// and returns the copy's path.
std::string InstallProgram(const std::string& AFolder);

// Prepares the folder a program run starts from: "VarentimConnect.ini" with the log level
// ALogLevel, "DBConexoes.ini" with ADefinitions when there are any, then AStore with the
// folder's session (loaded before, freed after; the current folder is restored) to save
// the connections and processes the run needs.
void ConfigureProgramFolder(const std::filesystem::path& AFolder, int ALogLevel,
                            const std::string& ADefinitions,
                            const std::function<void(TSession&)>& AStore);

} // namespace vc::test
