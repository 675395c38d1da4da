#pragma once
// What a recorder of a run (the run history) is told while the run goes on: every action's
// start and end and the figures the actions count. Apart from the live view
// (TObservadorExecucao), so that a run can have both.

#include <cstdint>
#include <string>

namespace vc {

class TProcessoAcao;

// The figures an action counts while it runs.
enum class TFiguraAcao : std::uint8_t {
  faLinhasLidas,    // rows read by a select
  faLinhasGravadas, // rows written by an insert or an update
  faBytesEnviados,  // bytes sent by a transmission
  faEmailsEnviados, // messages sent by an e-mail action
  faIteracoes       // passes of a loop or a for-each
};
inline constexpr std::size_t KFigurasAcao = 5;

// Set on the run context (TProcessoManager::SetRegistro) before Executar. Every call comes
// on the thread running the process, in order; calls must be cheap and must not throw.
// An action inside a loop comes once per pass; a loop's start marker is open while its
// body runs, so the body's actions nest inside it.
class TRegistroExecucao {
public:
  virtual ~TRegistroExecucao() = default;
  // AIndice: the action's 0-based place in the process.
  virtual void AcaoIniciada(std::int32_t /*AIndice*/, const TProcessoAcao& /*AAcao*/) noexcept {}
  // AErro: nullptr when the action succeeded, its failure's message otherwise.
  virtual void AcaoTerminada(std::int32_t /*AIndice*/, const std::string* /*AErro*/) noexcept {}
  // AQuantidade more of AFigura for the innermost action running.
  virtual void Figura(TFiguraAcao /*AFigura*/, std::int64_t /*AQuantidade*/) noexcept {}
};

} // namespace vc
