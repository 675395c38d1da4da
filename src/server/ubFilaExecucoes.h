#pragma once
// The runs the API asked for: a fixed number run at once on worker threads, a bounded
// number wait their turn, anything more is refused. Every run goes through the one run
// sequence (ExecutarProcesso); the queue keeps what the API shows of a run while it waits,
// while it goes on and for a while after (within a memory budget; the history keeps it for
// good), and tells the caller when it starts and when it ends.
//
// A run that starts at once is known by its history row's id. A run that has to wait gets
// an id of the queue's own when it is admitted, and keeps it: the queue remembers which
// history row it became, so either id finds it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
  evConcluida,  // the run ended (Desfecho set), or was stopped while it waited
  evDescartada, // the run never started: the server is stopping
  evRecusada    // the run never started: its exclusive lock is held elsewhere or out of reach
                // (Desfecho set)
};

// One run asked for through the API. The fields below the lock are written by the queue
// under its lock; read them through TFilaExecucoes::Copia.
struct TExecucaoApi {
  std::unique_ptr<TProcessoExecutavel> Executavel; // the copy that runs
  std::string Usuario;
  TOrigemExecucao Origem = TOrigemExecucao::oeApi;
  std::optional<TDateTime> DataAgenda; // a scheduled run's tick (DTAGENDA)
  // Handed to the run when it starts (empty from then on).
  std::vector<std::pair<std::string, std::string>> Variaveis;
  std::shared_ptr<const TConfiguracaoHistorico> ConfiguracaoHistorico; // null: read at the run
  std::shared_ptr<TSolicitacaoParada> Parada = std::make_shared<TSolicitacaoParada>();
  // The caller waits for the end (aguardar=1): the run's JSON text is kept until it is taken
  // (TFilaExecucoes::TomarJson).
  bool Aguardar = false;
  // Told on the worker's thread (or the stopping one, for evDescartada, or the one that
  // stopped a waiting run), outside the lock. Dropped once nobody waits for it any more.
  std::function<void(TEventoExecucao)> Aviso;

  // --- under the queue's lock
  std::int64_t Id = 0;          // what the API calls the run
  std::int64_t IdHistorico = 0; // its history row, once written
  bool NaFila = false;          // admitted, waiting for a free place
  THistoricoExecucao Inicio;    // the start row; before it, the process and the user
  TDesfechoExecucao Desfecho;   // set at the end, without its JSON text
  std::string Json;             // the run's JSON text, until the waiting caller takes it
  bool Concluida = false;
  std::int32_t AcaoAtual = -1, TotalAcoes = 0;
  std::string TextoAcaoAtual;
  std::size_t Bytes = 0; // what the finished run holds, counted against the queue's budget
};
class TFilaExecucoes {
public:
  enum class TAdmissao : std::uint8_t {
    adAceita, // a place is free: the run starts now (its caller hears evIniciada)
    adNaFila, // the run waits for a place; Id set (a caller that does not wait hears nothing)
    adCheia,
    adEncerrando
  };
  enum class TParada : std::uint8_t {
    paSolicitada, // the running run was asked to stop, or the waiting one ended "parada"
    paConcluida,  // the run has ended already
    paDesconhecida
  };

  // Every run gets AServicos (the server's run environment's).
  TFilaExecucoes(std::int32_t AExecucoes, std::int32_t AFila, TMetricasServidor& AMetricas,
                 TServicosExecucao AServicos);
  ~TFilaExecucoes();
  TFilaExecucoes(const TFilaExecucoes&) = delete;
  TFilaExecucoes& operator=(const TFilaExecucoes&) = delete;

  TAdmissao Enfileirar(std::shared_ptr<TExecucaoApi> AExecucao);
  const TServicosExecucao& Servicos() const { return FServicos; }
  // Runs that would start at once if asked for now (no run waits and a place is free).
  std::size_t Livres();
  // The run of that id (the API's or its history row's) while it waits, runs, or shortly
  // after; nullptr otherwise.
  std::shared_ptr<TExecucaoApi> Buscar(std::int64_t AId);
  // A consistent copy of the fields the queue writes (without the JSON text).
  struct TCopia {
    std::int64_t Id = 0;
    std::int64_t IdHistorico = 0;
    bool NaFila = false;
    std::string Usuario;
    THistoricoExecucao Inicio;
    TDesfechoExecucao Desfecho;
    bool Concluida = false;
    std::int32_t AcaoAtual = -1, TotalAcoes = 0;
    std::string TextoAcaoAtual;
  };
  TCopia Copia(const TExecucaoApi& AExecucao);
  // The runs waiting for a place (of one process when AIdProcesso is set), newest first.
  std::vector<TCopia> Aguardando(std::optional<std::int64_t> AIdProcesso);
  // The run's JSON text, handed over once (to the caller that waited for it).
  std::string TomarJson(TExecucaoApi& AExecucao);
  // The history row of the run the API calls AId, and the other way round (the id itself
  // when the queue knows no other).
  std::int64_t IdNoHistorico(std::int64_t AId);
  std::int64_t IdDaApi(std::int64_t AIdHistorico);
  // Stops the run of that id: a running one is asked to stop, a waiting one leaves the
  // queue and ends "parada" at once.
  TParada Parar(std::int64_t AId);
  // Refuses new runs, drops the waiting ones (evDescartada), stops the running ones and
  // waits for them to end. ASinal: the signal that asked (0: none).
  void Encerrar(int ASinal = 0);

private:
  void Trabalhar();
  void Executar(const std::shared_ptr<TExecucaoApi>& AExecucao);
  // Keeps the finished run among the recent ones and lets the oldest go past the budget.
  void Guardar(const std::shared_ptr<TExecucaoApi>& AExecucao);
  std::shared_ptr<TExecucaoApi> BuscarTravado(std::int64_t AId);
  static TCopia CopiaTravada(const TExecucaoApi& AExecucao);
  std::int64_t NovoIdLocal() { return KPrimeiroIdLocal + ++FProximoId; }
  void AtualizarMetricas();

  // Ids of the queue's own (a waiting run, or one the history could not record): far above
  // the history's, so the two never meet.
  static constexpr std::int64_t KPrimeiroIdLocal = 1'000'000'000'000;

  const std::size_t FSimultaneas, FCapacidade;
  TMetricasServidor& FMetricas;
  const TServicosExecucao FServicos;
  std::mutex FLock;
  std::condition_variable FSinal;
  std::deque<std::shared_ptr<TExecucaoApi>> FFila;
  std::map<std::int64_t, std::shared_ptr<TExecucaoApi>> FExecucoes; // waiting, running, recent
  std::deque<std::int64_t> FRecentes; // finished, oldest first, for trimming FExecucoes
  std::size_t FBytesRecentes = 0;     // what the recent ones hold
  // The history rows of the runs that waited: queue id to row, row to queue id; the pairs
  // in the order they were made, for trimming.
  std::map<std::int64_t, std::int64_t> FNoHistorico, FDaApi;
  std::deque<std::int64_t> FPares;
  std::size_t FOcupados = 0;
  std::int64_t FProximoId = 0;
  bool FEncerrando = false;
  int FSinalEncerramento = 0;
  std::vector<std::thread> FTrabalhadores;
};

} // namespace vc
