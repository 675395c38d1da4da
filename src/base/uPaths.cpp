#include "base/uPaths.h"

#include <filesystem>

namespace vc {

std::string ExecutablePath() {
  static const std::string caminho = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return caminho;
}

std::string ExecutableDir() {
  return std::filesystem::path(ExecutablePath()).parent_path().string();
}

} // namespace vc
