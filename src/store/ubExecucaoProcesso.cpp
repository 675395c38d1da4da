/*
 * Runs one executable process to its end under a TProcessoManager that has the caller's observer
 * and variables, while a TGravadorHistorico follows the manager and records the run. Both a normal
 * end and an exception produce a TDesfechoExecucao that carries the history row's id.
 */
#include "store/ubExecucaoProcesso.h"

#include <optional>

#include "base/uParada.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "store/ubGravadorHistorico.h"

namespace vc {

TDesfechoExecucao ExecutarProcesso(TProcessoExecutavel& AExecutavel,
                                   const TOpcoesExecucao& AOpcoes) {
  TDesfechoExecucao desfecho;
  TProcessoManager manager(&AExecutavel);
  manager.SetObservador(AOpcoes.Observador);
  TGravadorHistorico historico(AExecutavel, AOpcoes.Origem);
  historico.SetUsuario(AOpcoes.Usuario);
  historico.Acompanhar(manager);
  // AoIniciar runs before any variable is set or the process starts, and receives the run as the
  // recorder holds it.
  if (AOpcoes.AoIniciar) AOpcoes.AoIniciar(historico.Execucao());
  try {
    for (const auto& [nome, valor] : AOpcoes.Variaveis)
      manager.SetVariavel(nome, valor);
    AExecutavel.Executar(manager);
  } catch (const std::exception& e) {
    desfecho.Excecao = std::current_exception();
    desfecho.Erro = ExceptionMessage(e);
    desfecho.Parada = AExecutavel.Parada().Solicitada();
    historico.Concluir(manager,
                       AOpcoes.RegistrarCodigoSaida ? std::optional<std::int32_t>(KSaidaFalha)
                                                    : std::nullopt,
                       desfecho.Erro);
    desfecho.IdHistorico = historico.Execucao().Id;
    return desfecho;
  }
  // The executor has logged a failed run already; its outcome stays in the run context.
  desfecho.Sucesso = manager.ErrorCode() == 0;
  desfecho.Parada = AExecutavel.Parada().Solicitada();
  desfecho.Erro = manager.ErrorMessage();
  desfecho.Json = manager.Json();
  historico.Concluir(
      manager, AOpcoes.RegistrarCodigoSaida
                   ? std::optional<std::int32_t>(desfecho.Sucesso ? KSaidaSucesso : KSaidaFalha)
                   : std::nullopt);
  desfecho.IdHistorico = historico.Execucao().Id;
  return desfecho;
}

} // namespace vc
