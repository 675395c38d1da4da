#pragma once
// Runs the program's executable as a scheduler would.

#include <string>
#include <utility>
#include <vector>

namespace vc::test {

struct TProgramResult {
  int ExitCode = -1; // the shell's view: 0..255, 128 + signal when killed
  bool TimedOut = false;
  std::string Stdout;
  std::string Stderr;
};

struct TProgramOptions {
  // Variables set (or, with an empty value, removed) in the program's environment.
  std::vector<std::pair<std::string, std::string>> Env;
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored (writes past it fail with EFBIG); -1: none.
  long long FileSizeLimit = -1;
  // A program still running after this many seconds is killed and reported TimedOut.
  int TimeoutSeconds = 180;
};

// Runs AExecutable with AArgs in AWorkDir (stdin closed, output captured). Safe to call
// from several threads at once.
TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TProgramOptions& AOptions = {});

// Copies the built VarentimConnect into AFolder (a fresh folder holding only the program)
// and returns the copy's path.
std::string InstallProgram(const std::string& AFolder);

} // namespace vc::test
