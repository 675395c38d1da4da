#pragma once
// The run environment a test builds, as a face's entry does: no process-wide hooks, so a
// test gets exactly what it hands in.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/ubAmbienteAcoes.h"
#include "execucao/ubAmbienteExecucao.h"
#include "store/ubSession.h"

namespace vc::test {

// The services of a run without a session: the actions layer's bodies of the outward kinds
// (as the program has them), no connections, no notifier, empty surroundings.
TServicosExecucao ServicosDeTeste();

// AServicos whose surroundings give ACaBundle as the CA bundle of the network clients (the
// rest as before, or empty without surroundings).
TServicosExecucao ComCaBundle(TServicosExecucao AServicos, std::string ACaBundle);

// A typical environment over an instance folder: the folder is entered while it lives (the
// previous working folder comes back at its end), a settings file with [LOG] LEVEL is
// written when ALogLevel >= 0, the definitions file when ADefinicoes is not empty, and the
// environment (a new session and the program's services over it) is built, its session
// loaded when ACarregar.
class TAmbienteTeste {
public:
  explicit TAmbienteTeste(const std::filesystem::path& APasta, int ALogLevel = -1,
                          const std::string& ADefinicoes = "", bool ACarregar = true);
  ~TAmbienteTeste();
  TAmbienteTeste(const TAmbienteTeste&) = delete;
  TAmbienteTeste& operator=(const TAmbienteTeste&) = delete;

  TAmbienteExecucao& Ambiente() { return *FAmbiente; }
  TSession& Sessao() { return FAmbiente->Sessao(); }
  const TServicosExecucao& Servicos() const { return FAmbiente->Servicos(); }
  // A fresh environment over the same folder (a program started again), loaded.
  void Reabrir();

private:
  std::filesystem::path FAnterior;
  std::unique_ptr<TAmbienteExecucao> FAmbiente;
};

} // namespace vc::test
