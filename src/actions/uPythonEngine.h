#pragma once
// The program's embedded Python: the newest installed CPython 3 runtime, loaded on first use
// through its stable ABI (no Python headers or libraries at build time), with the output of
// scripts captured line by line.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/uException.h"

namespace vc {

class EPythonError : public Exception {
public:
  using Exception::Exception;
};

class TPythonEngine {
public:
  using TOutputEvent = std::function<void(const std::string& ALinha)>;

  // Loads the runtime and starts the interpreter on first use (once per program), then
  // attaches the output capture to sys.stdout and sys.stderr. Raises EPythonError when no
  // runtime is installed or it cannot be started.
  TPythonEngine();
  ~TPythonEngine();
  TPythonEngine(const TPythonEngine&) = delete;
  TPythonEngine& operator=(const TPythonEngine&) = delete;

  // Receives every line the scripts write, without its line terminator. Read and set
  // under the interpreter's lock: threads a script started may still be writing.
  TOutputEvent OnOutput() const;
  void SetOnOutput(TOutputEvent AValor);

  // Name -> value pairs a script gets as its global dict "variaveis".
  using TVariaveis = std::vector<std::pair<std::string, std::string>>;

  // Runs ASource (UTF-8) as a module-level script of __main__ under the file name
  // "<string>", with AVariaveis as a new dict "variaveis" of texts (bytes that are not
  // UTF-8 replaced). A Python exception raises EPythonError with the exception's text
  // ("ValueError: message"). Output still pending without a line end is delivered first.
  void ExecString(const std::string& ASource, const TVariaveis& AVariaveis = {});

  // The runtime's library file.
  static std::string RuntimeName();

  // Called by the capture with what a script wrote.
  void Receber(const char* ATexto, size_t ATamanho);

private:
  void Descarregar();

  TOutputEvent FOnOutput;
  std::string FPendente;
};

// libpython3.N.so.1.0 files found in AFolders, one per version, newest version first.
std::vector<std::string> PythonRuntimeCandidates(const std::vector<std::string>& AFolders);
// The folders searched for the runtime: LD_LIBRARY_PATH, then the system's library folders.
std::vector<std::string> PythonLibraryFolders();

} // namespace vc
