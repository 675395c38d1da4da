#pragma once
// The registry of named database connection definitions and its file
// ("DBConexoes.dat" or "DBConexoes.ini").

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/uDatabase.h"

namespace vc {

// Parameters of a definition that the program creates itself.
extern const std::vector<std::pair<std::string, std::string>> KDefinicaoParametrosIniciais;

// The session owns one; its connection configurations bind to it.
class TVManager {
public:
  TVManager() = default;
  TVManager(const TVManager&) = delete;
  TVManager& operator=(const TVManager&) = delete;

  // The definitions that the session's named connections open (its own registry).
  TDbDefinitionRegistry& Registry() { return FRegistry; }
  const TDbDefinitionRegistry& Registry() const { return FRegistry; }
  bool ReconnectOnError() const { return false; }

  // The registry's file becomes ADatFile when that file exists, else AIniFile.
  void SetConnectionFile(const std::string& AIniFile, const std::string& ADatFile);
  std::string ConnectionDefFileName() const;

  // Nothing when the file does not exist; sections are added from the last to the first.
  void LoadConnectionDefFile();
  void ReloadConnectionDefFile();
  // Writes the persistent, named definitions, encrypted.
  void SaveConnectionDefFile();

  bool IsPersistent(std::string_view ANome) const;
  void SetPersistent(std::string_view ANome, bool APersistent);

  // Forgets the file name, every definition and every mark (a fresh start, for tests).
  void Reset();

private:
  TDbDefinitionRegistry FRegistry;
  mutable std::mutex FLock;
  std::string FFileName;
  std::vector<std::string> FPersistentes;
};

} // namespace vc
