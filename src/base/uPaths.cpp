#include "base/uPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/uException.h"

namespace vc {

namespace fs = std::filesystem;

std::string ExecutablePath() {
  static const std::string caminho = [] {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return caminho;
}

std::string ExecutableDir() { return fs::path(ExecutablePath()).parent_path().string(); }

static std::string& InstanceHomeEscolhida() {
  static std::string pasta;
  return pasta;
}

std::string InstanceHome() { return InstanceHomeEscolhida(); }

[[noreturn]] static void Recusar(const fs::path& APasta, const std::string& AMotivo) {
  throw Exception(std::string(InstanceHomeVariable) + ": a pasta \"" + APasta.string() +
                  "\" não pode ser usada: " + AMotivo);
}

// Creates each missing folder of the path with mode 0700, whatever the umask says.
static void CriarPastas(const fs::path& APasta) {
  fs::path atual;
  for (const auto& parte : APasta) {
    atual /= parte;
    struct stat st {};
    if (::stat(atual.c_str(), &st) == 0) continue;
    if (errno != ENOENT) Recusar(APasta, std::strerror(errno));
    if (::mkdir(atual.c_str(), 0700) != 0 && errno != EEXIST) Recusar(APasta, std::strerror(errno));
    ::chmod(atual.c_str(), 0700);
  }
}

std::string OpenInstanceDir() {
  const char* valor = std::getenv(InstanceHomeVariable);
  if (valor == nullptr || *valor == '\0') {
    InstanceHomeEscolhida().clear();
    return ExecutableDir();
  }
  std::error_code ec;
  fs::path pasta = fs::absolute(valor, ec).lexically_normal();
  if (ec) Recusar(valor, ec.message());
  if (pasta.has_relative_path() && pasta.filename().empty()) pasta = pasta.parent_path();
  CriarPastas(pasta);
  struct stat st {};
  if (::stat(pasta.c_str(), &st) != 0) Recusar(pasta, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) Recusar(pasta, "não é uma pasta");
  if (::access(pasta.c_str(), R_OK | W_OK | X_OK) != 0) Recusar(pasta, std::strerror(errno));
  InstanceHomeEscolhida() = pasta.string();
  // The variable then names the folder absolutely, so that what runs later from another
  // folder (the windows module's copy of the core, child processes) finds the same one.
  ::setenv(InstanceHomeVariable, pasta.c_str(), 1);
  return pasta.string();
}

} // namespace vc
