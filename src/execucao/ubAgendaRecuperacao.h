#pragma once
// Backfill: a process run once for each tick of its schedules in a range of time, oldest
// first, one at a time, each with its DTAGENDA, recorded with origin "recuperacao" among the
// schedules' ticks. Ticks that already ran successfully are left alone unless redone.
// Also the schedules' listing with their next ticks, for the command line and the API.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/uException.h"
#include "execucao/ubExecucaoProcesso.h"

namespace vc {

class TProcesso;
class TSolicitacaoParada;
class TStore;
class TDbConnection;
struct TAgendamento;

class ERecuperacao : public Exception {
public:
  using Exception::Exception;
};

inline constexpr std::size_t KMaximoRecuperacao = 1000;

struct TTickRecuperacao {
  std::int64_t IdAgenda = 0;
  std::int64_t TickMs = 0;
  std::string Horario;      // ISO 8601 with the schedule zone's offset
  TDateTime DataAgenda = 0; // the run's DTAGENDA (local time of the schedule's zone)
  bool JaFeito = false;     // ran successfully before
};

// A time as the command line and the API take it: ISO 8601 ("2026-12-01",
// "2026-12-01T02:00", with "Z" or an offset or without: the machine's zone). AFimDoDia: a
// bare date means the end of that day. Raises ERecuperacao naming AQual.
std::int64_t LerHorarioRecuperacao(std::string_view ATexto, const char* AQual, bool AFimDoDia);

// The ticks of AProcesso's active and paused schedules in [ADeMs, AAteMs], oldest first (two
// schedules firing at one instant: once), marked JaFeito from the store's record. Raises
// ERecuperacao for an empty or reversed range, a process without schedules, or more than
// KMaximoRecuperacao ticks.
std::vector<TTickRecuperacao> PlanejarRecuperacao(TDbConnection& AConexao,
                                                  const TProcesso& AProcesso, std::int64_t ADeMs,
                                                  std::int64_t AAteMs);

struct TResultadoRecuperacao {
  std::size_t Executados = 0, Falhas = 0, Pulados = 0;
};

// Runs the ticks to run (all with ARefazer, else those not JaFeito) one at a time through
// ExecutarProcesso with AOpcoes (origin and DTAGENDA set here). AServidor names the runner in
// the ticks' rows; AContinuar is asked before each run; AAviso told after each; AParada (when
// given) stops the run going on.
TResultadoRecuperacao ExecutarRecuperacao(
    const TStore& AStore, const TProcesso& AProcesso, const std::vector<TTickRecuperacao>& ATicks,
    bool ARefazer, const TOpcoesExecucao& AOpcoes, const std::string& AServidor,
    const std::function<bool()>& AContinuar,
    const std::function<void(const TTickRecuperacao&, const TDesfechoExecucao&)>& AAviso,
    std::shared_ptr<TSolicitacaoParada> AParada = nullptr);

// The next fire instant (ms UTC) of a schedule after AAposMs; 0 when it never fires again.
std::int64_t ProximoDisparo(const TAgendamento& AAgendamento, std::int64_t AAposMs);

} // namespace vc
