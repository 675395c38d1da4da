#pragma once
// The one road of a run, whatever face asked for it (the command line, the run window, the
// server): the run context, the live view, the run history, the run variables handed in,
// Executar, and the recording of how it ended. Each face keeps only what is its own (an
// exit code, window updates, an HTTP answer).
//
//   TProcessoExecutavel executavel;
//   executavel.Assign(*processo);
//   TOpcoesExecucao opcoes;
//   opcoes.Origem = TOrigemExecucao::oeJanela;
//   opcoes.Servicos = ambiente.Servicos(); // the face's run environment
//   const TDesfechoExecucao desfecho = ExecutarProcesso(executavel, opcoes);

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uDateUtils.h"
#include "base/ubIntegrador.h"
#include "engine/ubAmbienteAcoes.h"
#include "store/ubHistorico.h"

namespace vc {

class TObservadorExecucao;
struct TConfiguracaoHistorico;
class TProcessoExecutavel;

struct TOpcoesExecucao {
  TOrigemExecucao Origem = TOrigemExecucao::oeLinhaComando;
  // What the run takes from outside the engine: the services of the face's run environment
  // (TAmbienteExecucao::Servicos).
  TServicosExecucao Servicos;
  // Who asked for the run (the server face's user); empty for the other faces.
  std::string Usuario;
  // The live view of the run, when a face shows one.
  TObservadorExecucao* Observador = nullptr;
  // Run variables set before the first action, in order, as a "Setar valor de variável"
  // would set them. The caller checks the names.
  std::vector<std::pair<std::string, std::string>> Variaveis;
  // The tick a scheduled run (or a backfill) handles, local time of its schedule's zone: the
  // run's DTAGENDA.
  std::optional<TDateTime> DataAgenda;
  // Whether the history keeps the exit code a command-line run ends with (0 or 9).
  bool RegistrarCodigoSaida = false;
  // Told the run's history row once it is written ("Executando", Id set; Id 0 when the
  // history is off or could not be written), before the first action.
  std::function<void(const THistoricoExecucao&)> AoIniciar;
  // The history's settings when the face keeps them read (the server); null: read now.
  std::shared_ptr<const TConfiguracaoHistorico> ConfiguracaoHistorico;
};

struct TDesfechoExecucao {
  bool Sucesso = false;         // ran to its end without a failed action
  bool Parada = false;          // a stop request ended it
  bool JaEmExecucao = false;    // an exclusive process already running: nothing ran
  std::string Erro;             // the first error message; empty on success
  std::string Json;             // the run context's JSON at the end (the last "Select JSON")
  std::int64_t IdHistorico = 0; // the run's history row, 0 when not recorded
  THistoricoExecucao Registro;  // the run as recorded, with its actions (Id 0: not recorded)
  std::exception_ptr Excecao;   // set when Executar itself raised (the run never started)
};

// Runs AExecutavel (already assigned from the stored process, its stop request in place)
// and records it. Never raises for the run's own failure: an exception out of Executar is
// handed back in Excecao after the history recorded it.
TDesfechoExecucao ExecutarProcesso(TProcessoExecutavel& AExecutavel,
                                   const TOpcoesExecucao& AOpcoes);

} // namespace vc
