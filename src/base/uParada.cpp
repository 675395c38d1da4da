/*
 * Builds the stop request on an eventfd that is written once and never read, so every poll on it
 * returns at once after the first request. Solicitar sets the signal and the flag atomically.
 * Aguardar and the thread-bound helpers read the request through a thread-local pointer that
 * TEscopoParada sets and restores. TVigiaParada's thread polls the request's descriptor and its
 * own end eventfd, then repeats the registered actions under the lock until its destructor writes
 * the end descriptor.
 */
#include "base/uParada.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vc {

namespace {

// Each TEscopoParada saves this value and its destructor restores it, so nested scopes must end in
// reverse order.
thread_local const TSolicitacaoParada* GParadaDaThread = nullptr;

void Escrever(int AFd) noexcept {
  const std::uint64_t um = 1;
  // Only the readability matters; a full counter (never in practice) still reads ready.
  while (::write(AFd, &um, sizeof um) < 0 && errno == EINTR) {
  }
}

// Waits until AFd is readable or ATempoMs passes (-1: no limit); true when readable.
bool EsperarDescritor(int AFd, int ATempoMs) {
  pollfd p{AFd, POLLIN, 0};
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATempoMs);
  for (;;) {
    const int r = ::poll(&p, 1, ATempoMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
    if (ATempoMs >= 0) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
          limite - std::chrono::steady_clock::now());
      // After a signal interrupts poll, only the remaining time is waited; an overrun becomes 0, a
      // single poll that does not block.
      ATempoMs = falta.count() > 0 ? static_cast<int>(falta.count()) : 0;
    }
  }
}

int NovoEventfd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw Exception(std::string("eventfd: ") + std::strerror(errno));
  return fd;
}

} // namespace

// ---- TSolicitacaoParada --------------------------------------------------------------

TSolicitacaoParada::TSolicitacaoParada() : FEvento(NovoEventfd()) {}

TSolicitacaoParada::~TSolicitacaoParada() { ::close(FEvento); }

void TSolicitacaoParada::Solicitar(int ASinal) noexcept {
  int nenhum = -1;
  // Only the first caller replaces -1, so later requests cannot overwrite the origin.
  FSinal.compare_exchange_strong(nenhum, ASinal, std::memory_order_acq_rel);
  // exchange returns the old flag, so exactly one caller writes the eventfd.
  if (!FSolicitada.exchange(true, std::memory_order_acq_rel)) Escrever(FEvento);
}

std::string TSolicitacaoParada::Mensagem() const {
  const int sinal = Sinal();
  // -1 (no request) and 0 (the user) both give the user message.
  if (sinal <= 0) return "Execução interrompida pelo usuário.";
  const char* nome = ::sigabbrev_np(sinal);
  return Format("Execução interrompida pelo sinal %s.",
                nome ? ("SIG" + std::string(nome)).c_str() : std::to_string(sinal).c_str());
}

void TSolicitacaoParada::Verificar() const {
  if (Solicitada()) throw EExecucaoInterrompida(Mensagem());
}

bool TSolicitacaoParada::Aguardar(std::chrono::milliseconds ATempo) const {
  if (Solicitada()) return true;
  // Negative times become 0, and longer ones are capped at INT32_MAX ms for poll.
  const auto ms = ATempo.count() < 0 ? 0 : ATempo.count();
  EsperarDescritor(FEvento, static_cast<int>(std::min<long long>(ms, INT32_MAX)));
  return Solicitada();
}

// ---- thread binding ------------------------------------------------------------------

TEscopoParada::TEscopoParada(const TSolicitacaoParada* AParada) noexcept
    : FAnterior(GParadaDaThread) {
  GParadaDaThread = AParada;
}

TEscopoParada::~TEscopoParada() { GParadaDaThread = FAnterior; }

const TSolicitacaoParada* ParadaDaThread() noexcept { return GParadaDaThread; }

bool ParadaSolicitada() noexcept { return GParadaDaThread && GParadaDaThread->Solicitada(); }

void VerificarParada() {
  if (GParadaDaThread) GParadaDaThread->Verificar();
}

void EsperarOuParar(std::chrono::milliseconds ATempo) {
  if (!GParadaDaThread) {
    if (ATempo.count() > 0) std::this_thread::sleep_for(ATempo);
    return;
  }
  // Aguardar returns false on timeout, so only a made request raises.
  if (GParadaDaThread->Aguardar(ATempo)) GParadaDaThread->Verificar();
}

// ---- TVigiaParada --------------------------------------------------------------------

TVigiaParada::TVigiaParada(const TSolicitacaoParada& AParada, std::chrono::milliseconds AIntervalo)
    : FParada(AParada), FIntervalo(AIntervalo), FFim(NovoEventfd()) {}

TVigiaParada::~TVigiaParada() {
  // Written before join so the watcher's poll or interval wait returns; join is skipped when
  // nothing was ever registered.
  Escrever(FFim);
  if (FThread.joinable()) FThread.join();
  ::close(FFim);
}

void TVigiaParada::Registrar(std::function<void()> AAcao) {
  std::lock_guard<std::mutex> trava(FLock);
  FAcoes.push_back(std::move(AAcao));
  // Checked under the lock, so only the first registration starts the thread.
  if (!FThread.joinable()) FThread = std::thread([this] { Vigiar(); });
}

void TVigiaParada::Vigiar() {
  pollfd fds[2] = {{FParada.Descritor(), POLLIN, 0}, {FFim, POLLIN, 0}};
  // Until the stop is requested or the run is over.
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // An end requested before the stop returns without running any action.
    if (r < 0 || (fds[1].revents & POLLIN)) return;
    if (fds[0].revents & POLLIN) break;
  }
  // Then the actions, again and again, until the run is over.
  const int intervalo = static_cast<int>(FIntervalo.count());
  // The lock is held while actions run, so Registrar waits for a round to finish; the loop ends
  // once FFim is readable.
  do {
    std::lock_guard<std::mutex> trava(FLock);
    for (auto& acao : FAcoes)
      acao();
  } while (!EsperarDescritor(FFim, intervalo));
}

} // namespace vc
