#include "TestProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"

namespace vc::test {

TRunningProgram::TRunningProgram(const std::string& AExecutable,
                                 const std::vector<std::string>& AArgs, const std::string& AWorkDir)
    : FSaida(std::make_unique<TTempDir>()) {
  const std::string out = *FSaida / "out", err = *FSaida / "err";
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::chdir(AWorkDir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(AExecutable.c_str()));
    for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(AExecutable.c_str(), argv.data());
    ::_exit(127);
  }
}

TRunningProgram::~TRunningProgram() {
  if (FPid > 0 && !FFim) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
  }
}

void TRunningProgram::Signal(int ASinal) {
  if (!FFim) ::kill(FPid, ASinal);
}

bool TRunningProgram::Running() {
  if (FFim) return false;
  FFim = ::waitpid(FPid, &FStatus, WNOHANG) == FPid;
  return !FFim;
}

TProgramResult TRunningProgram::Wait() {
  if (!FFim) ::waitpid(FPid, &FStatus, 0);
  FFim = true;
  TProgramResult r;
  r.ExitCode = WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
  r.Stdout = ReadFileBytes(*FSaida / "out");
  r.Stderr = ReadFileBytes(*FSaida / "err");
  return r;
}

TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir) {
  return TRunningProgram(AExecutable, AArgs, AWorkDir).Wait();
}

std::string InstallProgram(const std::string& AFolder) {
  const auto destino = std::filesystem::path(AFolder) / "VarentimConnect";
  std::filesystem::copy_file(VC_APP_PATH, destino,
                             std::filesystem::copy_options::overwrite_existing);
  return destino.string();
}

} // namespace vc::test
