/*
 * Counts scheduler ticks by outcome and the lag from tick to run start in lock-free atomics, then
 * renders them as Prometheus text. Tick and Atraso only add with relaxed atomics. Texto loads each
 * counter on its own, so the figures in one scrape can come from slightly different moments.
 */
#include "server/ubMetricasAgenda.h"

#include <cstdio>

namespace vc {

namespace {
// The order must follow the TTicks enum, because Texto labels FTicks[i] with KTicks[i].
constexpr std::array<const char*, 6> KTicks = {"sucesso",  "falha",   "parada",
                                               "ignorado", "perdido", "tomado"};
// "%g" keeps six significant digits: 2.5 prints "2.5", 60 prints "60", and a sum of 1234.5678 s
// prints "1234.57".
std::string Numero(double AValor) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%g", AValor);
  return texto;
}
} // namespace

void TMetricasAgenda::Atraso(double ASegundos) noexcept {
  // A negative lag is counted as zero so that it falls in the first bucket and its cast to
  // uint64_t for the sum cannot wrap.
  if (ASegundos < 0) ASegundos = 0;
  std::size_t balde = 0;
  // Finds the first bound that is not below the lag. For example, 0.3 s passes 0.05, 0.1 and 0.25
  // and stops at 0.5 (index 3). Anything above 60 reaches index 10, the extra +Inf bucket.
  while (balde < KLimites.size() && ASegundos > KLimites[balde])
    ++balde;
  FBaldes[balde].fetch_add(1, std::memory_order_relaxed);
  FSomaMicros.fetch_add(static_cast<std::uint64_t>(ASegundos * 1e6), std::memory_order_relaxed);
}

std::string TMetricasAgenda::Texto() const {
  std::string t = "# HELP varentim_agenda_ticks_total Schedule ticks handled by this server, by "
                  "what became of them.\n"
                  "# TYPE varentim_agenda_ticks_total counter\n";
  for (std::size_t i = 0; i < KTicks.size(); ++i)
    t += "varentim_agenda_ticks_total{resultado=\"" + std::string(KTicks[i]) + "\"} " +
         std::to_string(FTicks[i].load()) + "\n";
  t += "# HELP varentim_agenda_atraso_segundos Lag from a tick to its run's start.\n"
       "# TYPE varentim_agenda_atraso_segundos histogram\n";
  std::uint64_t acumulado = 0;
  // Prometheus buckets are cumulative ("le" means at or below), so each line adds all smaller
  // buckets. The final +Inf total is also the count.
  for (std::size_t i = 0; i < FBaldes.size(); ++i) {
    acumulado += FBaldes[i].load();
    t += "varentim_agenda_atraso_segundos_bucket{le=\"" +
         (i < KLimites.size() ? Numero(KLimites[i]) : std::string("+Inf")) + "\"} " +
         std::to_string(acumulado) + "\n";
  }
  t += "varentim_agenda_atraso_segundos_sum " + Numero(FSomaMicros.load() / 1e6) + "\n";
  t += "varentim_agenda_atraso_segundos_count " + std::to_string(acumulado) + "\n";
  return t;
}

} // namespace vc
