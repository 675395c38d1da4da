/*
 * Starts and stops helper server processes for fault tests. Iniciar forks and execs a program with
 * its output redirected to files, Encerrar kills and reaps it, and Descendentes walks /proc to
 * find every process below a root. TFaultPeer runs fault_peer.py in a mode and polls its stdout
 * file for a "ready PORT" line. TPrivateSshd rewrites the shared test sshd's configuration for its
 * own port and pid file, runs sshd in the foreground and waits until the port accepts connections.
 */
#include "FaultPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vc::test {

namespace {

sockaddr_in Loopback(int APort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(APort));
  return a;
}

// Forks and execs AArgs with stdout to AOut and stderr to AErr; answers the pid.
pid_t Iniciar(const std::vector<std::string>& AArgs, const std::string& AOut,
              const std::string& AErr) {
  // The pointers point into AArgs, which outlives the call; the array ends with the null that
  // execv requires.
  std::vector<char*> argv;
  for (const auto& a : AArgs)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In the child, a failed redirection or exec ends with status 127 through _exit, which skips
    // the atexit handlers and stream flushes the child inherited through fork.
    if (!std::freopen(AOut.c_str(), "w", stdout) || !std::freopen(AErr.c_str(), "w", stderr))
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// SIGKILL followed by waitpid leaves no zombie; setting APid to -1 makes a second call do nothing.
void Encerrar(pid_t& APid) {
  if (APid <= 0) return;
  ::kill(APid, SIGKILL);
  ::waitpid(APid, nullptr, 0);
  APid = -1;
}

// Every process whose parent chain leads to ARaiz.
std::set<pid_t> Descendentes(pid_t ARaiz) {
  // Full scans of /proc repeat until one adds nothing, since a child may be read before its parent
  // joins the set. For example, with root 100, process 200 (parent 100) and process 300 (parent
  // 200), a scan that meets 300 first adds only 200, and the next scan adds 300.
  std::set<pid_t> r{ARaiz};
  for (bool mudou = true; mudou;) {
    mudou = false;
    DIR* d = ::opendir("/proc");
    if (!d) break;
    while (dirent* e = ::readdir(d)) {
      // Non-numeric entries such as "self" make atoi return 0 and are skipped.
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0 || r.count(pid)) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string linha;
      std::getline(stat, linha);
      // The command name in parentheses may itself hold spaces or ')', so the state and parent pid
      // are read after the last ')', where they follow as "S 1234".
      const auto fim = linha.rfind(')');
      if (fim == std::string::npos) continue;
      std::istringstream resto(linha.substr(fim + 2));
      char estado;
      pid_t pai = 0;
      resto >> estado >> pai;
      if (r.count(pai)) {
        r.insert(pid);
        mudou = true;
      }
    }
    ::closedir(d);
  }
  return r;
}

} // namespace

// Binding port 0 lets the kernel choose; the port is read back and the socket closed, so another
// process can still take it before the caller binds.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  socklen_t n = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    throw std::runtime_error("no free port");
  ::close(s);
  return ntohs(a.sin_port);
}

// Each attempt uses a fresh socket, since a failed connect leaves the socket unusable; attempts
// repeat every 20 ms until the deadline.
bool WaitForPort(int APort, int ASegundos) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ASegundos);
  while (std::chrono::steady_clock::now() < limite) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(APort);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TFaultPeer::TFaultPeer(const std::string& AMode) {
  const std::string script = std::string(VC_SERVICES_SOURCE_DIR) + "/fault_peer.py";
  const std::string out = FDir / "out", err = FDir / "err";
  FPid = Iniciar({"/usr/bin/python3", script, AMode, FDir.Path().string()}, out, err);
  // Polls up to 500 times at 20 ms, about 10 seconds. Requiring the newline keeps a half-written
  // number from being read, such as "ready 40" out of "ready 40123\n".
  for (int i = 0; i < 500 && FPort == 0; ++i) {
    std::error_code ec;
    const std::string texto = std::filesystem::exists(out, ec) ? ReadFileBytes(out) : std::string();
    const size_t p = texto.find("ready ");
    if (p != std::string::npos && texto.find('\n', p) != std::string::npos)
      FPort = std::atoi(texto.c_str() + p + 6);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On timeout the process is killed and the stderr file's text goes into the exception.
  if (FPort == 0) {
    Encerrar(FPid);
    throw std::runtime_error("fault_peer.py " + AMode + " did not start: " + ReadFileBytes(err));
  }
}

TFaultPeer::~TFaultPeer() { Encerrar(FPid); }

TPrivateSshd::TPrivateSshd(const std::string& AExtra) {
  // The shared sshd's folder is the path in SSH_LOG up to its last '/'.
  const std::string base = ServiceValue("SSH_LOG");
  const std::string pasta = base.substr(0, base.rfind('/'));
  std::ifstream in(pasta + "/sshd_config");
  if (!in) throw std::runtime_error("the test sshd is not running");
  FPort = FreePort();
  // The shared configuration without its addresses and pid file; the Match blocks that
  // follow refer to the shared ports only.
  std::ostringstream cfg;
  // Own lines come first because sshd uses the first value it reads for a keyword and global
  // settings must precede any Match block; the shared ListenAddress and PidFile lines are dropped.
  cfg << "ListenAddress 127.0.0.1:" << FPort << "\nPidFile " << (FDir / "sshd.pid") << "\n"
      << AExtra << "\n";
  for (std::string l; std::getline(in, l);)
    if (l.rfind("ListenAddress", 0) != 0 && l.rfind("PidFile", 0) != 0) cfg << l << "\n";
  WriteFileBytes(FDir / "sshd_config", cfg.str());
  // -D keeps sshd in the foreground so FPid is the daemon itself; -E sends its log to the test's
  // own file.
  FPid = Iniciar({"/usr/sbin/sshd", "-D", "-f", FDir / "sshd_config", "-E", FDir / "sshd.log"},
                 "/dev/null", FDir / "err");
  if (!WaitForPort(FPort, 20)) {
    Encerrar(FPid);
    throw std::runtime_error("private sshd did not start: " + ReadFileBytes(FDir / "sshd.log") +
                             ReadFileBytes(FDir / "err"));
  }
}

std::string TPrivateSshd::LogWith(const std::string& ATexto) const {
  std::string texto = Log();
  // Rereads up to 100 times at 50 ms, about 5 seconds, and returns the last text even if ATexto
  // never appears.
  for (int i = 0; i < 100 && texto.find(ATexto) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    texto = Log();
  }
  return texto;
}

// The whole tree is collected before any kill, so children reparented by the first kill are still
// in the set; only FPid is reaped.
void TPrivateSshd::Kill() {
  if (FPid <= 0) return;
  for (pid_t p : Descendentes(FPid))
    ::kill(p, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

TPrivateSshd::~TPrivateSshd() { Kill(); }

} // namespace vc::test
