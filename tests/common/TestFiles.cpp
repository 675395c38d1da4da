/*
 * Implements temporary folders and whole-file reads and writes. TTempDir creates a uniquely named
 * folder and removes it recursively when destroyed.
 */
#include "TestFiles.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vc::test {

TTempDir::TTempDir() {
  std::random_device rd;
  // create_directory returns false when the name already exists, so a clash on pid and random
  // number just tries again, up to 100 times.
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    auto p = std::filesystem::temp_directory_path() /
             ("vc-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      FPath = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Owner permissions are added back first so remove_all can enter folders a test made read-only.
  // Errors are swallowed so the destructor never throws.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

std::string ReadFileBytes(const std::string& ACaminho) {
  std::ifstream in(ACaminho, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + ACaminho);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& ACaminho, const std::string& ABytes) {
  std::ofstream out(ACaminho, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + ACaminho);
  out << ABytes;
}

} // namespace vc::test
