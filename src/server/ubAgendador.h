#pragma once
// The scheduler of the resident program: runs each tick of each active schedule exactly once
// across every server on the store. Each server enumerates the ticks that came due and
// claims them by inserting their rows (TTicksAgenda); a claim is only made while the run
// queue has a free place, so the servers share a burst by what each can take. A heartbeat
// row per server tells the others it is alive; the claims and runs of a server unseen for
// the grace period are taken over (a claim) or ended as failed (a run), and failed ticks are
// tried again by whoever claims the retry first.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ubAgendaCron.h"
#include "engine/ubAgendamento.h"
#include "store/ubAgendaDAO.h"
#include "store/ubAgendaTicks.h"
#include "store/ubStore.h"

namespace vc {

class TCatalogoServidor;
class TFilaExecucoes;
class TMetricasAgenda;
class TNotificador;
class TDbConnection;
struct TDesfechoExecucao;

// The schedules' clock: ms UTC, or a faster one for tests (from AOrigemMs on, AFator times
// as fast), the same on every server given the same origin.
struct TRelogioAgenda {
  std::int64_t OrigemMs = 0;
  double Fator = 1;
  std::int64_t Agora() const;
  // A real instant as the clock's, and a real span as the clock's.
  std::int64_t DoReal(std::int64_t ARealMs) const;
  std::int64_t Escala(std::int64_t AMs) const { return static_cast<std::int64_t>(AMs * Fator); }
  // From VARENTIM_CONNECT_RELOGIO_AGENDA ("origin-ms:factor"), the real clock otherwise.
  static TRelogioAgenda DoAmbiente();
};

struct TOpcoesAgendador {
  std::int64_t ToleranciaMs = 60'000; // later than this when first seen: missed
  std::int64_t GracaMs = 30'000;      // a server unseen this long is gone
  std::int64_t BatimentoMs = 2'000;   // heartbeat and scan of the open ticks
  std::int64_t RecargaMs = 2'000;     // the schedules are read again
  std::int64_t RetencaoMs = 30LL * 24 * 3600 * 1000;
  std::int32_t FalhasAlerta = 1;
  TRelogioAgenda Relogio;
};

class TAgendador {
public:
  TAgendador(std::shared_ptr<const TStore> AStore, TCatalogoServidor& ACatalogo,
             TFilaExecucoes& AFila, TMetricasAgenda& AMetricas,
             std::shared_ptr<TNotificador> ANotificador, TOpcoesAgendador AOpcoes);
  ~TAgendador(); // Parar
  TAgendador(const TAgendador&) = delete;
  TAgendador& operator=(const TAgendador&) = delete;

  // Stops the loop; runs already handed to the queue end there.
  void Parar();
  const std::string& Servidor() const { return FServidor; }

private:
  // A tick enumerated and not yet decided here: to run, or to record as missed.
  struct TPendente {
    std::int64_t IdAgenda, IdProcesso, TickMs;
    bool Perdido;           // record as missed
    std::int32_t Ignorados; // for a missed row, how many ticks it stands for
    bool Atrasado = false;  // a missed tick to run: waits for the schedule's run before it
  };
  struct TEstadoAgenda {
    TAgendaDAO::TLinha Linha;
    std::shared_ptr<const TExpressaoCron> Expressao; // null: the row cannot be read
    std::shared_ptr<const TFusoHorario> Fuso;
    std::int64_t MarcaMs = 0;   // ticks up to here were enumerated
    std::int64_t ProximoMs = 0; // its next tick after MarcaMs; INT64_MAX: none
  };

  void Laco();
  void Passo(TDbConnection& AConexao);
  void Recarregar(TDbConnection& AConexao, std::int64_t AAgora);
  void Enumerar(std::int64_t AAgora);
  void Reivindicar(TDbConnection& AConexao, std::int64_t AAgora);
  void Varrer(TDbConnection& AConexao, std::int64_t AAgora, std::int64_t AReal);
  void Podar(TDbConnection& AConexao, std::int64_t AAgora, std::int64_t AReal);
  // Hands a claimed tick to the queue; false when the queue took none.
  bool Executar(const TTick& ATick);
  // The tick as its run's DTAGENDA: local time of its schedule's zone (UTC when unknown).
  double DataAgenda(const TTick& ATick);
  void AoConcluir(const TTick& ATick, const TDesfechoExecucao& ADesfecho, bool AJaEmExecucao);
  void Alertar(TDbConnection& AConexao, const TTick& ATick);
  // Runs AEscrita on a store connection, again for a while when the store is away.
  void Escrever(const std::function<void(TDbConnection&)>& AEscrita);
  std::size_t Livres();

  const std::shared_ptr<const TStore> FStore;
  TCatalogoServidor& FCatalogo;
  TFilaExecucoes& FFila;
  TMetricasAgenda& FMetricas;
  const std::shared_ptr<TNotificador> FNotificador;
  const TOpcoesAgendador FOpcoes;
  std::string FServidor, FHost;
  std::int64_t FInicioReal = 0;

  // The loop's own state (its thread only).
  std::map<std::int64_t, TEstadoAgenda> FAgendas;
  std::vector<TPendente> FPendentes;
  std::int64_t FUltimaRecarga = 0, FUltimoBatimento = 0, FUltimaPoda = 0;
  std::int64_t FConectadoDesde = 0;            // real ms since the loop's connection works
  std::map<std::string, std::int64_t> FVistos; // servers and when last seen (real ms)

  std::mutex FLock;
  std::condition_variable FSinal;
  bool FParando = false;
  bool FAcordar = false;
  std::set<std::int64_t> FExecutando; // schedules with a run of ours going on (under FLock)
  std::map<std::int64_t, std::shared_ptr<const TFusoHorario>> FFusos; // by schedule (FLock)
  std::atomic<int> FEmCurso{0}; // runs handed over and not ended
  std::thread FThread;
};

} // namespace vc
