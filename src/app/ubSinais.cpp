#include "app/ubSinais.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vc {

namespace {

// Made once and never freed: a handler may still run while the program ends.
std::atomic<TSolicitacaoParada*> GParada{nullptr};

void AoSinal(int ASinal) {
  // The interrupted code may be about to read errno: the write(2) below must not change it.
  const int errnoAnterior = errno;
  TSolicitacaoParada* parada = GParada.load();
  if (!parada) ::_exit(128 + ASinal);
  // The second signal: whoever sends it does not want to wait for the stop.
  if (parada->Solicitada()) ::_exit(128 + ASinal);
  parada->Solicitar(ASinal);
  errno = errnoAnterior;
}

} // namespace

void InstalarSinaisDeParada() {
  if (GParada.load()) return;
  GParada.store(new TSolicitacaoParada());
  struct sigaction acao {};
  acao.sa_handler = AoSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  for (int sinal : {SIGTERM, SIGINT})
    ::sigaction(sinal, &acao, nullptr);
}

std::shared_ptr<TSolicitacaoParada> ParadaDosSinais() {
  TSolicitacaoParada* parada = GParada.load();
  if (!parada) return nullptr;
  return std::shared_ptr<TSolicitacaoParada>(parada, [](TSolicitacaoParada*) {});
}

int CodigoDeSaidaDosSinais(int AResultado) {
  TSolicitacaoParada* parada = GParada.load();
  const int sinal = parada ? parada->Sinal() : 0;
  return sinal > 0 ? 128 + sinal : AResultado;
}

} // namespace vc
