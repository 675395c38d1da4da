#pragma once
// Runs the program's executable as a scheduler would.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vc::test {

class TTempDir;

struct TProgramResult {
  int ExitCode = -1; // the shell's view: 0..255
  std::string Stdout;
  std::string Stderr;
};

// A program started in the background (stdin closed, output captured), to be signalled
// while it runs. Destruction kills and reaps it if it is still running.
class TRunningProgram {
public:
  TRunningProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                  const std::string& AWorkDir);
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;
  void Signal(int ASinal);
  // True while the program has not ended (does not reap it).
  bool Running();
  TProgramResult Wait();

private:
  std::unique_ptr<TTempDir> FSaida;
  pid_t FPid = -1;
  bool FFim = false;
  int FStatus = 0;
};

// Runs AExecutable with AArgs in AWorkDir (stdin closed, output captured).
TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir);

// Copies the built VarentimConnect into AFolder (a fresh folder holding only the program)
// and returns the copy's path.
std::string InstallProgram(const std::string& AFolder);

} // namespace vc::test
