/*
 * Holds the session's registry of connection definitions, the name of the file it is loaded from
 * and saved to, and the names marked persistent. FLock guards the file name and the marks; the
 * registry is reached through Registry() without it. Loading fills the registry and the marks from
 * the file's sections, and configurations mark their own definitions through SetPersistent. Saving
 * writes back only marked, named definitions.
 */
#include "store/uVManager.h"

#include <algorithm>
#include <filesystem>

#include "base/uIniFileReader.h"

namespace vc {

// Copied into the definition a connection configuration creates for a name not found in the
// registry.
const std::vector<std::pair<std::string, std::string>> KDefinicaoParametrosIniciais = {
    {"FormatOptions.AssignedValues", "[fvDefaultParamDataType, fvSE2Null]"},
    {"FormatOptions.DefaultParamDataType", "ftLargeInt"},
    {"FormatOptions.StrsEmpty2Null", "True"},
    {"LockingMode", "Normal"},
    {"Pooled", "True"},
    {"FetchOptions.AssignedValues", "[evMode]"},
    {"FetchOptions.Mode", "fmAll"},
};

void TVManager::SetConnectionFile(const std::string& AIniFile, const std::string& ADatFile) {
  std::error_code LErro;
  // An error while checking existence counts as absent, so the ini name is used.
  const std::string LArquivo = std::filesystem::exists(ADatFile, LErro) ? ADatFile : AIniFile;
  std::lock_guard<std::mutex> LGuard(FLock);
  FFileName = LArquivo;
}

std::string TVManager::ConnectionDefFileName() const {
  std::lock_guard<std::mutex> LGuard(FLock);
  return FFileName;
}

void TVManager::LoadConnectionDefFile() {
  const std::string LArquivo = ConnectionDefFileName();
  std::error_code LErro;
  if (LArquivo.empty() || !std::filesystem::exists(LArquivo, LErro)) return;
  const TIniFile LIni = TVIniFile::ReadFile(LArquivo);
  const auto& LSecoes = LIni.Sections();
  for (auto it = LSecoes.rbegin(); it != LSecoes.rend(); ++it) {
    TDbDefinition LDef;
    LDef.Name = it->Name;
    LDef.Params = it->Values;
    // A section without a Pooled key (matched in any case) gets Pooled=True, in line with
    // SetConnectionParams reading a missing value as pooled.
    if (std::none_of(LDef.Params.begin(), LDef.Params.end(),
                     [](const auto& p) { return SameText(p.first, "Pooled"); }))
      LDef.SetParam("Pooled", "True");
    // Only sections with both DriverID and Server are marked persistent. Incomplete ones are
    // loaded but left out by SaveConnectionDefFile.
    const bool LPersistente =
        LIni.ValueExists(it->Name, "DriverID") && LIni.ValueExists(it->Name, "Server");
    Registry().Add(std::move(LDef));
    SetPersistent(it->Name, LPersistente);
  }
}

void TVManager::ReloadConnectionDefFile() {
  Registry().Clear();
  {
    std::lock_guard<std::mutex> LGuard(FLock);
    FPersistentes.clear();
  }
  try {
    LoadConnectionDefFile();
  } catch (...) {
    // A file that cannot be read must not be taken for an empty one: forget it, so that the
    // next load tries it again and a save cannot write the empty registry over it.
    Reset();
    throw;
  }
}

void TVManager::SaveConnectionDefFile() {
  const std::string LArquivo = ConnectionDefFileName();
  // Without a file name there is nowhere to write, so the call raises rather than return as if
  // saved.
  if (LArquivo.empty())
    throw Exception(
        "As definições de conexão não foram carregadas de um arquivo; nada foi gravado.");
  TIniFile LIni;
  for (const std::string& LNome : Registry().Names()) {
    // Nameless or unmarked definitions are not written, nor is a listed name that Find no longer
    // returns.
    if (LNome.empty() || !IsPersistent(LNome)) continue;
    const auto LDef = Registry().Find(LNome);
    if (!LDef) continue;
    auto& LSecao = LIni.AddSection(LNome);
    for (const auto& p : LDef->Params)
      if (!SameText(p.first, "name")) LSecao.Values.push_back(p);
  }
  TVIniFile::WriteFile(LIni, LArquivo);
}

bool TVManager::IsPersistent(std::string_view ANome) const {
  std::lock_guard<std::mutex> LGuard(FLock);
  return std::any_of(FPersistentes.begin(), FPersistentes.end(),
                     [&](const std::string& n) { return SameText(n, ANome); });
}

void TVManager::SetPersistent(std::string_view ANome, bool APersistent) {
  std::lock_guard<std::mutex> LGuard(FLock);
  // Every spelling of the name that differs only in case is removed first. The list then holds at
  // most one entry per name, with the last spelling kept.
  std::erase_if(FPersistentes, [&](const std::string& n) { return SameText(n, ANome); });
  if (APersistent) FPersistentes.emplace_back(ANome);
}

void TVManager::Reset() {
  Registry().Clear();
  std::lock_guard<std::mutex> LGuard(FLock);
  FPersistentes.clear();
  FFileName.clear();
}

} // namespace vc
