/*
 * Loads a shared library on first use and resolves its symbols, with FLock guarding FHandle and
 * FNome. LoadLocked runs the dlopen attempts and expects the lock to be held already; TryLoad,
 * GetProc and Resolver each take the lock first. GetProc logs a session around every lookup.
 * Resolver looks up directly once the library is loaded and falls back to GetProc only for the
 * load or a missing symbol.
 */
#include "base/uLazyLibrary.h"

#include <dlfcn.h>

#include "base/ubIntegrador.h"

namespace vc {

namespace {
std::string Aspas(const std::string& s) { return "\"" + s + "\""; }
} // namespace

TLazyLibrary::TLazyLibrary(std::vector<std::string> AArquivos, bool AGlobal)
    : FArquivos(std::move(AArquivos)), FGlobal(AGlobal) {
  // FNome starts as the first candidate so that log lines have a name before any load succeeds.
  if (!FArquivos.empty()) FNome = FArquivos.front();
}

TLazyLibrary::~TLazyLibrary() {
  // The library stays mapped: code it started (threads, atexit handlers) may still run.
}

bool TLazyLibrary::LoadLocked() {
  if (FHandle) return true;
  LogInfo("Starting to load " + Aspas(FNome));
  for (const auto& arquivo : FArquivos) {
    // RTLD_NOW resolves every undefined symbol at load time, so a file with unmet dependencies
    // fails here and the next candidate is tried.
    FHandle = ::dlopen(arquivo.c_str(), RTLD_NOW | (FGlobal ? RTLD_GLOBAL : RTLD_LOCAL));
    if (FHandle) {
      FNome = arquivo;
      return true;
    }
  }
  LogError("Failed to load " + Aspas(FNome));
  // A failed load leaves FHandle null, so every later call retries all candidates.
  return false;
}

bool TLazyLibrary::TryLoad() {
  std::lock_guard<std::mutex> g(FLock);
  if (FHandle) return true;
  LogInfo("Started the delayed load session for " + Aspas(FNome));
  bool ok = LoadLocked();
  LogInfo("Ended the delaay load session for " + Aspas(FNome));
  return ok;
}

bool TLazyLibrary::IsLoaded() const {
  std::lock_guard<std::mutex> g(FLock);
  return FHandle != nullptr;
}

std::string TLazyLibrary::Nome() const {
  std::lock_guard<std::mutex> g(FLock);
  return FNome;
}

void* TLazyLibrary::GetProc(const char* AFuncao) {
  std::lock_guard<std::mutex> g(FLock);
  // The name is copied before LoadLocked, which may replace FNome with the file that actually
  // loaded.
  const std::string nome = FNome;
  LogInfo("Started the delayed load session for " + Aspas(nome));
  if (!LoadLocked()) {
    LogInfo("Ended the delaay load session for " + Aspas(nome));
    throw ELazyLoad("Failed to load " + Aspas(nome));
  }
  LogInfo("Want to get address of " + Aspas(AFuncao) + " in " + Aspas(FNome));
  void* p = ::dlsym(FHandle, AFuncao);
  if (!p) {
    LogError("Failed to get proc address for " + Aspas(AFuncao) + " in " + Aspas(FNome));
    LogInfo("Ended the delaay load session for " + Aspas(FNome));
    throw ELazyLoad("Failed to get proc address for " + Aspas(AFuncao) + " in " + Aspas(FNome));
  }
  LogInfo("Ended the delaay load session for " + Aspas(FNome));
  return p;
}

void* TLazyLibrary::Resolver(const char* AFuncao) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FHandle) {
      // A null dlsym result falls through to GetProc, which logs the missing symbol and raises.
      if (void* p = ::dlsym(FHandle, AFuncao)) return p;
    }
  }
  // The lock is released before this call because std::mutex is not recursive and GetProc locks it
  // again.
  return GetProc(AFuncao); // the load, or the failure, logged and raised
}

} // namespace vc
