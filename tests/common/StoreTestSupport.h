#pragma once
// Configuration-store tests work in a fresh current directory, as the program works in its
// own folder: TStoreDir makes a temporary folder current and restores the old one after.

#include <filesystem>

#include "TestSupport.h"

namespace vc::test {

class TStoreDir {
public:
  TStoreDir() : FAnterior(std::filesystem::current_path()) {
    std::filesystem::current_path(FDir.Path());
  }
  ~TStoreDir() { std::filesystem::current_path(FAnterior); }
  TStoreDir(const TStoreDir&) = delete;
  TStoreDir& operator=(const TStoreDir&) = delete;
  const std::filesystem::path& Path() const { return FDir.Path(); }
  std::string operator/(const std::string& ANome) const { return FDir / ANome; }

private:
  std::filesystem::path FAnterior;
  TTempDir FDir;
};

} // namespace vc::test
