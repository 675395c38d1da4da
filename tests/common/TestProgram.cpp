#include "TestProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "store/ubSession.h"

extern char** environ;

namespace vc::test {

TRunningProgram::TRunningProgram(const std::string& AExecutable,
                                 const std::vector<std::string>& AArgs, const std::string& AWorkDir,
                                 const TProgramOptions& AOptions)
    : FSaida(std::make_unique<TTempDir>()), FTimeoutSeconds(AOptions.TimeoutSeconds) {
  const std::string out = *FSaida / "out", err = *FSaida / "err";
  // Everything the child needs is made before the fork: between fork and exec it only
  // makes system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(AExecutable.c_str()));
  for (const auto& a : AArgs)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::map<std::string, std::string> ambiente;
  for (char** e = environ; *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    if (igual) ambiente[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
  }
  for (const auto& [nome, valor] : AOptions.Env) {
    if (valor.empty())
      ambiente.erase(nome);
    else
      ambiente[nome] = valor;
  }
  std::vector<std::string> linhas;
  for (const auto& [nome, valor] : ambiente)
    linhas.push_back(nome + "=" + valor);
  std::vector<char*> envp;
  for (auto& l : linhas)
    envp.push_back(l.data());
  envp.push_back(nullptr);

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
    if (AOptions.FileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN); // stays ignored across exec
      struct rlimit limite {
        static_cast<rlim_t>(AOptions.FileSizeLimit), static_cast<rlim_t>(AOptions.FileSizeLimit)
      };
      if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(126);
    }
    ::execve(AExecutable.c_str(), argv.data(), envp.data());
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
  TProgramResult r;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(FTimeoutSeconds);
  while (!FFim) {
    const pid_t w = ::waitpid(FPid, &FStatus, WNOHANG);
    if (w == FPid) break;
    if (w < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= limite) {
      r.TimedOut = true;
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, &FStatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FFim = true;
  r.ExitCode = WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
  r.Stdout = ReadFileBytes(*FSaida / "out");
  r.Stderr = ReadFileBytes(*FSaida / "err");
  return r;
}

TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TProgramOptions& AOptions) {
  return TRunningProgram(AExecutable, AArgs, AWorkDir, AOptions).Wait();
}

std::string InstallProgram(const std::string& AFolder) {
  const auto destino = std::filesystem::path(AFolder) / "VarentimConnect";
  std::filesystem::copy_file(VC_APP_PATH, destino,
                             std::filesystem::copy_options::overwrite_existing);
  return destino.string();
}

void ConfigureProgramFolder(const std::filesystem::path& AFolder, int ALogLevel,
                            const std::string& ADefinitions,
                            const std::function<void(TSession&)>& AStore) {
  const std::filesystem::path anterior = std::filesystem::current_path();
  std::filesystem::current_path(AFolder);
  try {
    WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=" + std::to_string(ALogLevel) + "\r\n");
    if (!ADefinitions.empty()) WriteFileBytes("DBConexoes.ini", ADefinitions);
    TSession::FreeInstance();
    TSession& s = TSession::Instance();
    s.Load();
    AStore(s);
  } catch (...) {
    TSession::FreeInstance();
    std::filesystem::current_path(anterior);
    throw;
  }
  TSession::FreeInstance();
  std::filesystem::current_path(anterior);
}

} // namespace vc::test
