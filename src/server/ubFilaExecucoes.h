#pragma once
// The runs the API asked for: a fixed number run at once on worker threads, a bounded
// number wait their turn, anything more is refused. Every run goes through the one run
// sequence (ExecutarProcesso); the queue keeps what the API shows of a run while it goes
// on and tells the caller when it starts and when it ends.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/uParada.h"
#include "engine/ubProcessoExecutavel.h"
#include "execucao/ubExecucaoProcesso.h"
#include "store/ubHistorico.h"

namespace vc {

class TMetricasServidor;

enum class TEventoExecucao : std::uint8_t {
  evIniciada,   // the run's history row exists (Id set)
  evConcluida,  // the run ended (Desfecho set)
  evDescartada, // the run never started: the server is stopping
  evRecusada    // the run never started: its exclusive lock is held elsewhere or out of reach
                // (Desfecho set)
};

// One run asked for through the API. The fields below the lock are written by the worker
// under the queue's lock; read them through TFilaExecucoes::Copia.
struct TExecucaoApi {
  std::unique_ptr<TProcessoExecutavel> Executavel; // the copy that runs
  std::string Usuario;
  std::vector<std::pair<std::string, std::string>> Variaveis;
  std::shared_ptr<const TConfiguracaoHistorico> ConfiguracaoHistorico; // null: read at the run
  std::shared_ptr<TSolicitacaoParada> Parada = std::make_shared<TSolicitacaoParada>();
  // Told on the worker's thread (or the stopping one, for evDescartada), outside the lock.
  std::function<void(TEventoExecucao)> Aviso;

  // --- under the queue's lock
  std::int64_t Id = 0;        // what the API calls the run
  THistoricoExecucao Inicio;  // the start row
  TDesfechoExecucao Desfecho; // set at the end
  bool Concluida = false;
  std::int32_t AcaoAtual = -1, TotalAcoes = 0;
  std::string TextoAcaoAtual;
};

class TFilaExecucoes {
public:
  enum class TAdmissao : std::uint8_t { adAceita, adCheia, adEncerrando };

  // Every run gets AServicos (the server's run environment's).
  TFilaExecucoes(std::int32_t AExecucoes, std::int32_t AFila, TMetricasServidor& AMetricas,
                 TServicosExecucao AServicos);
  ~TFilaExecucoes();
  TFilaExecucoes(const TFilaExecucoes&) = delete;
  TFilaExecucoes& operator=(const TFilaExecucoes&) = delete;

  TAdmissao Enfileirar(std::shared_ptr<TExecucaoApi> AExecucao);
  // The run of that id while it runs or shortly after, nullptr otherwise.
  std::shared_ptr<TExecucaoApi> Buscar(std::int64_t AId);
  // A consistent copy of the fields the worker writes.
  struct TCopia {
    std::int64_t Id = 0;
    THistoricoExecucao Inicio;
    TDesfechoExecucao Desfecho;
    bool Concluida = false;
    std::int32_t AcaoAtual = -1, TotalAcoes = 0;
    std::string TextoAcaoAtual;
  };
  TCopia Copia(const TExecucaoApi& AExecucao);
  // Asks the run of that id to stop; false when no such run is running.
  bool Parar(std::int64_t AId);
  // Refuses new runs, drops the waiting ones (evDescartada), stops the running ones and
  // waits for them to end. ASinal: the signal that asked (0: none).
  void Encerrar(int ASinal = 0);

private:
  void Trabalhar();
  void Executar(const std::shared_ptr<TExecucaoApi>& AExecucao);
  void AtualizarMetricas();

  const std::size_t FCapacidade;
  TMetricasServidor& FMetricas;
  const TServicosExecucao FServicos;
  std::mutex FLock;
  std::condition_variable FSinal;
  std::deque<std::shared_ptr<TExecucaoApi>> FFila;
  std::map<std::int64_t, std::shared_ptr<TExecucaoApi>> FExecucoes; // running and recent
  std::deque<std::int64_t> FRecentes; // finished, oldest first, for trimming FExecucoes
  std::size_t FOcupados = 0;
  std::int64_t FProximoId = 0; // ids of our own while the history gives none
  bool FEncerrando = false;
  int FSinalEncerramento = 0;
  std::vector<std::thread> FTrabalhadores;
};

} // namespace vc
