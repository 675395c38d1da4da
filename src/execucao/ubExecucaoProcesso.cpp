/*
 * Runs one process through a TProcessoManager while a TGravadorHistorico records it, and packs the
 * outcome into a TDesfechoExecucao. For a process marked exclusive it first takes a
 * TExecucaoExclusiva, and when that cannot be taken it returns before anything is recorded. The
 * recorder is attached to the manager before the variables are set and Executar runs. The raised
 * path and the normal path each conclude the history once and hand back its row.
 */
#include "execucao/ubExecucaoProcesso.h"

#include <optional>

#include "base/uParada.h"
#include "base/ubIntegrador.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "execucao/ubExecucaoExclusiva.h"
#include "execucao/ubGravadorHistorico.h"

namespace vc {

TDesfechoExecucao ExecutarProcesso(TProcessoExecutavel& AExecutavel,
                                   const TOpcoesExecucao& AOpcoes) {
  TDesfechoExecucao desfecho;
  std::unique_ptr<TExecucaoExclusiva> exclusiva;
  if (AExecutavel.ExecucaoExclusiva()) {
    try {
      exclusiva = TExecucaoExclusiva::Tentar(AExecutavel.Id());
    } catch (const std::exception& e) {
      desfecho.Excecao = std::current_exception();
      desfecho.Erro = ExceptionMessage(e);
      LogError(desfecho.Erro);
      return desfecho;
    }
    if (!exclusiva) {
      desfecho.JaEmExecucao = true;
      desfecho.Erro = Format("Processo '%s' já em execução.", AExecutavel.Nome().c_str());
      LogInfo(desfecho.Erro);
      return desfecho;
    }
  }
  TProcessoManager manager(&AExecutavel);
  manager.SetServicos(AOpcoes.Servicos);
  manager.SetObservador(AOpcoes.Observador);
  if (AOpcoes.DataAgenda) manager.SetDataAgenda(*AOpcoes.DataAgenda);
  TGravadorHistorico historico(AExecutavel, AOpcoes.Origem, THistoricoBanco::ArquivoHistorico,
                               10000, AOpcoes.ConfiguracaoHistorico.get());
  // Only the holder of the exclusive run marks the process's still-running rows as interrupted;
  // without exclusivity, other runs of the process may really be live.
  if (exclusiva) historico.MarcarInterrompidas();
  historico.SetUsuario(AOpcoes.Usuario);
  historico.Acompanhar(manager);
  // Called after Acompanhar, so the row it sees already has its Id, or 0 when nothing was written.
  if (AOpcoes.AoIniciar) AOpcoes.AoIniciar(historico.Execucao());
  try {
    for (const auto& [nome, valor] : AOpcoes.Variaveis)
      manager.SetVariavel(nome, valor);
    AExecutavel.Executar(manager);
  } catch (const std::exception& e) {
    desfecho.Excecao = std::current_exception();
    desfecho.Erro = ExceptionMessage(e);
    desfecho.Parada = AExecutavel.Parada().Solicitada();
    // The exception's message goes in as AErro, which is used only when the manager holds no error
    // message of its own.
    historico.Concluir(manager,
                       AOpcoes.RegistrarCodigoSaida ? std::optional<std::int32_t>(KSaidaFalha)
                                                    : std::nullopt,
                       desfecho.Erro);
    desfecho.IdHistorico = historico.Execucao().Id;
    if (historico.Gravando()) desfecho.Registro = historico.Entregar();
    return desfecho;
  }
  // The executor has logged a failed run already; its outcome stays in the run context.
  desfecho.Sucesso = manager.ErrorCode() == 0;
  desfecho.Parada = AExecutavel.Parada().Solicitada();
  desfecho.Erro = manager.ErrorMessage();
  desfecho.Json = manager.Json();
  // Sucesso picks the exit code recorded for command-line runs; with RegistrarCodigoSaida false,
  // no code is recorded.
  historico.Concluir(
      manager, AOpcoes.RegistrarCodigoSaida
                   ? std::optional<std::int32_t>(desfecho.Sucesso ? KSaidaSucesso : KSaidaFalha)
                   : std::nullopt);
  desfecho.IdHistorico = historico.Execucao().Id;
  if (historico.Gravando()) desfecho.Registro = historico.Entregar();
  return desfecho;
}

} // namespace vc
