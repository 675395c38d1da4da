#pragma once
// Stopping a run: the stop request a user or a signal triggers, the thread binding through
// which the long waits of a run (transfers, retry pauses) see it, and the watcher that turns
// a request into calls that break blocking work (a database statement's cancel).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/uException.h"

namespace vc {

// Raised where a run gives way to a stop request. Its message says who asked.
class EExecucaoInterrompida : public Exception {
public:
  using Exception::Exception;
};

// A one-way stop request for a run. Solicitar may be called from any thread and from a
// signal handler; everything else is for ordinary threads. Once requested it stays so.
class TSolicitacaoParada {
public:
  TSolicitacaoParada();
  ~TSolicitacaoParada();
  TSolicitacaoParada(const TSolicitacaoParada&) = delete;
  TSolicitacaoParada& operator=(const TSolicitacaoParada&) = delete;

  // Requests the stop; ASinal is the signal that asked (0: the user). The first request's
  // origin is kept. Async-signal-safe: atomic stores and one write(2).
  void Solicitar(int ASinal = 0) noexcept;
  bool Solicitada() const noexcept { return FSolicitada.load(std::memory_order_acquire); }
  // The signal of the first request, 0 when the user asked or nobody did.
  int Sinal() const noexcept { return FSinal.load(std::memory_order_acquire); }
  // "Execução interrompida pelo usuário." or "Execução interrompida pelo sinal SIGTERM.".
  std::string Mensagem() const;
  // Raises EExecucaoInterrompida when the stop was requested.
  void Verificar() const;
  // Waits up to ATempo; true as soon as the stop is requested (also when it already was).
  bool Aguardar(std::chrono::milliseconds ATempo) const;
  // A descriptor that becomes (and stays) readable when the stop is requested, for poll(2)
  // and the like. Never read from it.
  int Descritor() const noexcept { return FEvento; }

private:
  std::atomic<bool> FSolicitada{false};
  std::atomic<int> FSinal{-1};
  int FEvento = -1; // eventfd, written once on the first request
};

// Binds a stop request to the calling thread for its lifetime (nests; restores the
// previous binding). Code deep in a run (transfers, retry pauses) asks the functions below
// instead of carrying the request through every call.
class TEscopoParada {
public:
  explicit TEscopoParada(const TSolicitacaoParada* AParada) noexcept;
  ~TEscopoParada();
  TEscopoParada(const TEscopoParada&) = delete;
  TEscopoParada& operator=(const TEscopoParada&) = delete;

private:
  const TSolicitacaoParada* FAnterior;
};

// The stop request bound to this thread, nullptr when none.
const TSolicitacaoParada* ParadaDaThread() noexcept;
// True when the request bound to this thread was made.
bool ParadaSolicitada() noexcept;
// Raises EExecucaoInterrompida when the request bound to this thread was made.
void VerificarParada();
// Sleeps ATempo, or raises EExecucaoInterrompida as soon as the request bound to this
// thread is made (a plain sleep without a binding).
void EsperarOuParar(std::chrono::milliseconds ATempo);

// Watches a stop request on a thread of its own while a run goes on. Once the stop is
// requested it calls every registered action, and again every AIntervalo until it is
// destroyed (a statement that began just after one call is still reached by the next).
// The actions run on the watcher's thread and must be thread-safe and must not throw.
// The thread starts with the first registration; destruction stops and joins it, after
// which no action runs any more.
class TVigiaParada {
public:
  explicit TVigiaParada(const TSolicitacaoParada& AParada,
                        std::chrono::milliseconds AIntervalo = std::chrono::milliseconds(200));
  ~TVigiaParada();
  TVigiaParada(const TVigiaParada&) = delete;
  TVigiaParada& operator=(const TVigiaParada&) = delete;

  void Registrar(std::function<void()> AAcao);

private:
  void Vigiar();

  const TSolicitacaoParada& FParada;
  std::chrono::milliseconds FIntervalo;
  std::mutex FLock;
  std::vector<std::function<void()>> FAcoes;
  int FFim = -1; // eventfd written by the destructor
  std::thread FThread;
};

} // namespace vc
