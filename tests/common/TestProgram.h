#pragma once
// Runs the program's executable as a scheduler would.

#include <string>
#include <vector>

namespace vc::test {

struct TProgramResult {
  int ExitCode = -1; // the shell's view: 0..255
  std::string Stdout;
  std::string Stderr;
};

// Runs AExecutable with AArgs in AWorkDir (stdin closed, output captured).
TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir);

// Copies the built VarentimConnect into AFolder (a fresh folder holding only the program)
// and returns the copy's path.
std::string InstallProgram(const std::string& AFolder);

} // namespace vc::test
