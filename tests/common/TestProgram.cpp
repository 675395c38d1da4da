/*
 * Starts the program with fork and execve, with output going to files in a private temporary
 * folder, and reaps it with wait4 to get its status, elapsed time and peak memory. Colher is the
 * only place that reaps; once it sets FFim, Wait, Running, Signal and the destructor no longer
 * wait on or signal that pid. Wait polls a pidfd until the end or the time-out. The free functions
 * pick a port, wait for it to accept connections, install the executable and prepare the folder a
 * run starts from.
 */
#include "TestProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"
#include "store/ubSession.h"

extern char** environ;

namespace vc::test {

namespace {

// Uses the steady clock, so changes to the wall clock do not distort the measured seconds.
double Agora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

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
  // The inherited environment goes into a map keyed by name; entries without '=' are dropped.
  // Names end up sorted, and the options can override or remove them.
  for (char** e = environ; *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    if (igual) ambiente[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
  }
  // An empty value removes the variable, e.g. {"HOME", ""} leaves HOME out of the child's
  // environment.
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
  // envp points into the strings in linhas, which stay alive in this frame, and so in the child's
  // copy of it, until execve.
  for (auto& l : linhas)
    envp.push_back(l.data());
  envp.push_back(nullptr);

  // The output files exist even when the program is killed before it opens them.
  for (const std::string& arquivo : {out, err}) {
    const int d = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (d < 0) throw std::runtime_error("cannot create " + arquivo);
    ::close(d);
  }
  // The start time is taken just before the fork, so Seconds includes process creation and
  // startup.
  FInicio = Agora();
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    // Child side: stdin comes from /dev/null and stdout/stderr go to the files. Any failed open or
    // chdir exits with 127, the same code as a failed execve.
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
      // A failed limit exits with 126, which tells it apart from a failure to start.
      if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(126);
    }
    ::execve(AExecutable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

TRunningProgram::~TRunningProgram() {
  if (FPid > 0 && !FFim) {
    ::kill(FPid, SIGKILL);
    // The program is reaped after the kill so no zombie is left behind.
    Colher(true);
  }
}

bool TRunningProgram::Colher(bool AEsperar) {
  if (FFim) return true;
  rusage uso{};
  // With WNOHANG, wait4 returns 0 while the child still runs. rusage covers only this child, and
  // on Linux ru_maxrss is in kilobytes.
  const pid_t w = ::wait4(FPid, &FStatus, AEsperar ? 0 : WNOHANG, &uso);
  if (w < 0) throw std::runtime_error("wait4 failed");
  if (w != FPid) return false;
  FSegundos = Agora() - FInicio;
  FPicoKb = uso.ru_maxrss;
  FFim = true;
  return true;
}

void TRunningProgram::Signal(int ASinal) {
  if (!FFim) ::kill(FPid, ASinal);
}

bool TRunningProgram::Running() { return !Colher(false); }

TProgramResult TRunningProgram::Wait() {
  TProgramResult r;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(FTimeoutSeconds);
  // Woken by the program's end itself (a pidfd), so the time measured is the program's.
  const int fim = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
  while (!Colher(false)) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                           limite - std::chrono::steady_clock::now())
                           .count();
    // Past the deadline the program is killed and reaped with a blocking wait, so the status then
    // reflects SIGKILL.
    if (resta <= 0) {
      r.TimedOut = true;
      ::kill(FPid, SIGKILL);
      Colher(true);
      break;
    }
    // The pidfd becomes readable when the process ends. Each poll is capped at one second, and a
    // 10 ms sleep loop is used when pidfd_open fails.
    if (fim >= 0) {
      pollfd p{fim, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (fim >= 0) ::close(fim);
  // For example, exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
  r.ExitCode = WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
  r.Stdout = ReadFileBytes(*FSaida / "out");
  r.Stderr = ReadFileBytes(*FSaida / "err");
  r.Seconds = FSegundos;
  r.PeakKb = FPicoKb;
  return r;
}

TProgramResult RunProgram(const std::string& AExecutable, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TProgramOptions& AOptions) {
  // Wait has already reaped the program, so the temporary's destructor neither kills nor waits.
  return TRunningProgram(AExecutable, AArgs, AWorkDir, AOptions).Wait();
}

// sin_port is left at 0 by value-initialisation, so bind lets the kernel choose a port.
// getsockname reads that port back, and closing the socket leaves it free.
int PortaLivre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

bool AguardarPorta(TRunningProgram& AProgram, int APorta, int AMs) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(APorta));
  while (AProgram.Running() && std::chrono::steady_clock::now() < limite) {
    // Each attempt uses a new socket. SOCK_CLOEXEC keeps it out of programs forked at the same
    // moment by other threads.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool aceita = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (aceita) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string InstallProgram(const std::string& AFolder) {
  const auto destino = std::filesystem::path(AFolder) / "VarentimConnect";
  // Copies the executable from the build path VC_APP_PATH, replacing any earlier copy.
  std::filesystem::copy_file(VC_APP_PATH, destino,
                             std::filesystem::copy_options::overwrite_existing);
  return destino.string();
}

void ConfigureProgramFolder(const std::filesystem::path& AFolder, int ALogLevel,
                            const std::string& ADefinitions,
                            const std::function<void(TSession&)>& AStore) {
  const std::filesystem::path anterior = std::filesystem::current_path();
  // The settings files and the session use relative names, so they land in AFolder.
  std::filesystem::current_path(AFolder);
  try {
    WriteFileBytes("VarentimConnect.ini", "[LOG]\r\nLEVEL=" + std::to_string(ALogLevel) + "\r\n");
    if (!ADefinitions.empty()) WriteFileBytes("DBConexoes.ini", ADefinitions);
    // The session lives only inside the try block, so it is destroyed before the previous folder
    // is restored on either path.
    TSession s;
    s.Load();
    AStore(s);
  } catch (...) {
    std::filesystem::current_path(anterior);
    throw;
  }
  std::filesystem::current_path(anterior);
}

} // namespace vc::test
