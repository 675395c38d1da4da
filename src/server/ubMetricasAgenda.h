#pragma once
// The scheduler's figures in Prometheus text format: ticks by what became of them (run to
// each outcome, skipped, missed, taken over) and the lag between a tick and its run's start.
// Lock-free counters.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace vc {

class TMetricasAgenda {
public:
  enum class TTicks : std::uint8_t {
    tkSucesso,
    tkFalha,
    tkParada,
    tkIgnorado,
    tkPerdido,
    tkTomado
  };
  void Tick(TTicks AQue, std::uint64_t AQuantos = 1) noexcept {
    FTicks[static_cast<std::size_t>(AQue)].fetch_add(AQuantos, std::memory_order_relaxed);
  }
  void Atraso(double ASegundos) noexcept;
  std::string Texto() const;

private:
  static constexpr std::array<double, 10> KLimites = {0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60};
  std::array<std::atomic<std::uint64_t>, 6> FTicks{};
  std::array<std::atomic<std::uint64_t>, KLimites.size() + 1> FBaldes{};
  std::atomic<std::uint64_t> FSomaMicros{0};
};

} // namespace vc
