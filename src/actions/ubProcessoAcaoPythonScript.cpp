// The Python script action: one interpreter for the whole program, one script at a time.

#include <memory>
#include <mutex>

#include "actions/uPythonEngine.h"
#include "actions/ubExecutarAcoes.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

std::mutex GPythonLock;                 // around every script run
std::unique_ptr<TPythonEngine> GPython; // created on first use, kept until the program ends

TPythonEngine& Python() {
  if (!GPython) GPython = std::make_unique<TPythonEngine>();
  return *GPython;
}

} // namespace

void ExecutarAcao(TProcessoAcaoPythonScript& AAcao, TProcessoManager& AProcessoManager) {
  std::lock_guard<std::mutex> trava(GPythonLock);
  TPythonEngine& python = Python();

  // This action collects the output while it runs; the previous handler comes back after.
  std::string LSaida;
  struct TRestaura {
    TPythonEngine& Engine;
    TPythonEngine::TOutputEvent Anterior;
    ~TRestaura() { Engine.SetOnOutput(std::move(Anterior)); }
  } restaura{python, python.OnOutput()};
  python.SetOnOutput([&LSaida](const std::string& ALinha) {
    if (!LSaida.empty()) LSaida += "\r\n";
    LSaida += ALinha;
  });

  const std::string script = AAcao.SubstituirVariaveis(AAcao.Script(), AProcessoManager);
  // Python reads its source as UTF-8, the program's own text encoding. The run's variables
  // also come as the dict "variaveis": a script uses a value there without pasting it into
  // its code.
  try {
    python.ExecString(script, AProcessoManager.Variaveis());
  } catch (...) {
    if (!LSaida.empty()) LogTrace("\r\n" + LSaida);
    throw;
  }
  if (!LSaida.empty()) LogTrace("\r\n" + LSaida);
}

} // namespace vc
