/*
 * Keeps the server's Prometheus figures in atomic counters: requests by HTTP status, runs started,
 * runs finished by outcome with a duration histogram, and the running and waiting gauges. The
 * writers only add or store with relaxed ordering. Texto reads each counter separately and then
 * appends the scheduler's block from the Agenda member, so one scrape shows both sets.
 */
#include "server/ubMetricasServidor.h"

#include <cstdio>

namespace vc {

namespace {
// Positions match FConcluidas: index 0 sucesso, 1 falha, 2 parada.
constexpr std::array<const char*, 3> KResultados = {"sucesso", "falha", "parada"};

// Same formatting as the scheduler's: six significant digits, so the 2.5 bound prints "2.5".
std::string Numero(double AValor) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%g", AValor);
  return texto;
}
} // namespace

// FStatus has 600 slots, so only statuses 0 to 599 are counted. A larger value is ignored rather
// than written out of range.
void TMetricasServidor::Requisicao(unsigned AStatus) noexcept {
  if (AStatus < FStatus.size()) FStatus[AStatus].fetch_add(1, std::memory_order_relaxed);
}

void TMetricasServidor::ExecucaoConcluida(const std::string& AResultado,
                                          double ASegundos) noexcept {
  // An outcome other than the three listed adds to no outcome counter, but its duration still goes
  // into the histogram below.
  for (size_t i = 0; i < KResultados.size(); ++i)
    if (AResultado == KResultados[i]) FConcluidas[i].fetch_add(1, std::memory_order_relaxed);
  size_t balde = 0;
  // The bounds here use 2.5 where the scheduler's use 2. For example, a 3 s run passes 0.05
  // through 2.5 and lands at index 6, "le=5". A run longer than 60 s lands at index 10, which is
  // +Inf.
  while (balde < KLimites.size() && ASegundos > KLimites[balde])
    ++balde;
  FBaldes[balde].fetch_add(1, std::memory_order_relaxed);
  FSomaMicros.fetch_add(static_cast<std::uint64_t>(ASegundos * 1e6), std::memory_order_relaxed);
}

std::string TMetricasServidor::Texto() const {
  std::string t;
  t += "# HELP varentim_execucoes_iniciadas_total Runs started through the API.\n"
       "# TYPE varentim_execucoes_iniciadas_total counter\n"
       "varentim_execucoes_iniciadas_total " +
       std::to_string(FIniciadas.load()) + "\n";
  t += "# HELP varentim_execucoes_concluidas_total Runs finished, by outcome.\n"
       "# TYPE varentim_execucoes_concluidas_total counter\n";
  for (size_t i = 0; i < KResultados.size(); ++i)
    t += "varentim_execucoes_concluidas_total{resultado=\"" + std::string(KResultados[i]) + "\"} " +
         std::to_string(FConcluidas[i].load()) + "\n";
  t += "# HELP varentim_execucoes_executando Runs running now.\n"
       "# TYPE varentim_execucoes_executando gauge\n"
       "varentim_execucoes_executando " +
       std::to_string(FExecutando.load()) + "\n";
  t += "# HELP varentim_execucoes_aguardando Runs waiting for a free place.\n"
       "# TYPE varentim_execucoes_aguardando gauge\n"
       "varentim_execucoes_aguardando " +
       std::to_string(FAguardando.load()) + "\n";
  t += "# HELP varentim_execucao_duracao_segundos Duration of the runs started through the API.\n"
       "# TYPE varentim_execucao_duracao_segundos histogram\n";
  std::uint64_t acumulado = 0;
  // Bucket values are printed as running totals, as Prometheus histograms need, and the last total
  // doubles as the _count line.
  for (size_t i = 0; i < FBaldes.size(); ++i) {
    acumulado += FBaldes[i].load();
    t += "varentim_execucao_duracao_segundos_bucket{le=\"" +
         (i < KLimites.size() ? Numero(KLimites[i]) : std::string("+Inf")) + "\"} " +
         std::to_string(acumulado) + "\n";
  }
  t += "varentim_execucao_duracao_segundos_sum " + Numero(FSomaMicros.load() / 1e6) + "\n";
  t += "varentim_execucao_duracao_segundos_count " + std::to_string(acumulado) + "\n";
  t += "# HELP varentim_requisicoes_total HTTP requests answered, by status.\n"
       "# TYPE varentim_requisicoes_total counter\n";
  for (size_t s = 0; s < FStatus.size(); ++s) {
    const std::uint64_t n = FStatus[s].load();
    // Only statuses that occurred are printed, which keeps the scrape from listing 600 zero lines.
    if (n)
      t += "varentim_requisicoes_total{status=\"" + std::to_string(s) + "\"} " + std::to_string(n) +
           "\n";
  }
  // The scheduler's block follows the server's, so the scheduler's metric names must not collide
  // with those above.
  return t + Agenda.Texto();
}

} // namespace vc
