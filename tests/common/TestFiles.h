#pragma once
// Temporary folders and whole-file reads and writes, for the tests and the benchmarks
// (no test framework needed).

#include <filesystem>
#include <string>

namespace vc::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& ANome) const { return (FPath / ANome).string(); }

private:
  std::filesystem::path FPath;
};

std::string ReadFileBytes(const std::string& ACaminho);
void WriteFileBytes(const std::string& ACaminho, const std::string& ABytes);

} // namespace vc::test
