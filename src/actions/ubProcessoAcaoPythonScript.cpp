// The Python script action: one interpreter for the whole program, one script at a time.

#include <memory>
#include <mutex>

#include "actions/uPythonEngine.h"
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

void TProcessoAcaoPythonScript::Executar(TProcessoManager& AProcessoManager) {
  std::lock_guard<std::mutex> trava(GPythonLock);
  TPythonEngine& python = Python();

  // This action collects the output while it runs; the previous handler comes back after.
  struct TRestaura {
    TPythonEngine& Engine;
    TPythonEngine::TOutputEvent Anterior;
    ~TRestaura() { Engine.SetOnOutput(std::move(Anterior)); }
  } restaura{python, python.OnOutput()};
  python.SetOnOutput([this](const std::string& ALinha) {
    if (!FSendData.empty()) FSendData += "\r\n";
    FSendData += ALinha;
  });

  const std::string script = SubstituirVariaveis(FScript, AProcessoManager);
  FSendData.clear();
  // Python reads its source as UTF-8, the program's own text encoding.
  try {
    python.ExecString(script);
  } catch (...) {
    if (!FSendData.empty()) LogTrace("\r\n" + FSendData);
    throw;
  }
  if (!FSendData.empty()) LogTrace("\r\n" + FSendData);
}

} // namespace vc
