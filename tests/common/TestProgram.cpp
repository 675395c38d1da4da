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

extern char** environ;

namespace vc::test {

TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TProgramOptions& AOptions) {
  TTempDir saida;
  const std::string out = saida / "out", err = saida / "err";
  // Everything the child needs is made before the fork: between fork and exec it only
  // makes system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(AExecutable.c_str()));
  for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::map<std::string, std::string> ambiente;
  for (char** e = environ; *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    if (igual) ambiente[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
  }
  for (const auto& [nome, valor] : AOptions.Env) {
    if (valor.empty()) ambiente.erase(nome);
    else ambiente[nome] = valor;
  }
  std::vector<std::string> linhas;
  for (const auto& [nome, valor] : ambiente) linhas.push_back(nome + "=" + valor);
  std::vector<char*> envp;
  for (auto& l : linhas) envp.push_back(l.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::chdir(AWorkDir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (AOptions.FileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN); // stays ignored across exec
      struct rlimit limite{static_cast<rlim_t>(AOptions.FileSizeLimit),
                           static_cast<rlim_t>(AOptions.FileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(126);
    }
    ::execve(AExecutable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  TProgramResult r;
  int status = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(AOptions.TimeoutSeconds);
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= limite) {
      r.TimedOut = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.Stdout = ReadFileBytes(out);
  r.Stderr = ReadFileBytes(err);
  return r;
}

std::string InstallProgram(const std::string& AFolder) {
  const auto destino = std::filesystem::path(AFolder) / "VarentimConnect";
  std::filesystem::copy_file(VC_APP_PATH, destino,
                             std::filesystem::copy_options::overwrite_existing);
  return destino.string();
}

} // namespace vc::test
