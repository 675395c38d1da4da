#pragma once
// The server's figures in Prometheus text format: runs started and finished by outcome,
// runs running and waiting, a run-duration histogram and requests by status. Lock-free
// counters: every request counts one.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/ubMetricasAgenda.h"

namespace vc {

class TMetricasServidor {
public:
  void Requisicao(unsigned AStatus) noexcept;
  void ExecucaoIniciada() noexcept { FIniciadas.fetch_add(1, std::memory_order_relaxed); }
  // AResultado: "sucesso", "falha" or "parada".
  void ExecucaoConcluida(const std::string& AResultado, double ASegundos) noexcept;
  // The gauges, set by the run queue.
  void SetOcupacao(std::int64_t AExecutando, std::int64_t AAguardando) noexcept {
    FExecutando.store(AExecutando, std::memory_order_relaxed);
    FAguardando.store(AAguardando, std::memory_order_relaxed);
  }
  std::string Texto() const; // the scheduler's figures included
  TMetricasAgenda Agenda;

private:
  static constexpr std::array<double, 10> KLimites = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
  std::array<std::atomic<std::uint64_t>, 600> FStatus{};
  std::atomic<std::uint64_t> FIniciadas{0};
  std::array<std::atomic<std::uint64_t>, 3> FConcluidas{}; // sucesso, falha, parada
  std::atomic<std::int64_t> FExecutando{0}, FAguardando{0};
  std::array<std::atomic<std::uint64_t>, KLimites.size() + 1> FBaldes{}; // last: +Inf
  std::atomic<std::uint64_t> FSomaMicros{0};
};

} // namespace vc
