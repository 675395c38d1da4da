#pragma once
// Shared libraries loaded on first use (dlopen/dlsym), every step written to the
// integrator log: the library's binding session, its load, and each function resolved.

#include <mutex>
#include <string>
#include <vector>

#include "base/uException.h"

namespace vc {

class ELazyLoad : public Exception {
public:
  using Exception::Exception;
};

class TLazyLibrary {
public:
  // AArquivos: the file names to try, in order (e.g. "libssh2.so.1"); the first is the
  // library's name in the log. AGlobal makes its symbols visible to libraries it loads.
  explicit TLazyLibrary(std::vector<std::string> AArquivos, bool AGlobal = false);
  ~TLazyLibrary();
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  // Loads the library if needed and resolves AFuncao. Raises ELazyLoad when the library or
  // the function cannot be had.
  void* GetProc(const char* AFuncao);
  template <class F> F Get(const char* AFuncao) { return reinterpret_cast<F>(GetProc(AFuncao)); }
  // As GetProc, for a library called through bridges (uPonteBiblioteca.h): the load is
  // logged as GetProc logs it, each function resolved without a line of its own (a
  // transfer's first calls would otherwise fill the log with one session per function).
  void* Resolver(const char* AFuncao);

  // Loads without raising; false when no file could be loaded.
  bool TryLoad();
  bool IsLoaded() const;
  // The file name that loaded, or the first candidate before that.
  std::string Nome() const;

private:
  bool LoadLocked();

  std::vector<std::string> FArquivos;
  bool FGlobal;
  mutable std::mutex FLock;
  void* FHandle = nullptr;
  std::string FNome;
};

} // namespace vc
