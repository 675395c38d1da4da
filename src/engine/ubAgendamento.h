#pragma once
// A schedule of a process: when its runs start without anyone asking (a cron expression in a
// time zone), what to do with the ticks missed while no server was up, with a tick that
// comes while the previous run goes on, and how often a failed tick is tried again.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vc {

// Ticks missed while no server was up: none run, the latest one, or each (at most
// KMaximoPerdidas, oldest first).
enum class TPerdidasAgenda : std::uint8_t { paNenhuma, paUltima, paTodas };
inline constexpr std::array<const char*, 3> PerdidasAgendaNomes = {"nenhuma", "ultima", "todas"};
inline constexpr std::array<const char*, 3> PerdidasAgendaDescricao = {"Nenhuma", "Só a última",
                                                                       "Todas (até 100)"};

// A tick that comes while this schedule's previous run goes on: skipped, or kept to run
// after it (at most one waiting).
enum class TSobreposicaoAgenda : std::uint8_t { saIgnorar, saEnfileirar };
inline constexpr std::array<const char*, 2> SobreposicaoAgendaNomes = {"ignorar", "enfileirar"};
inline constexpr std::array<const char*, 2> SobreposicaoAgendaDescricao = {"Ignorar", "Enfileirar"};

struct TAgendamento {
  std::int64_t Id = 0;     // its row; 0 until stored
  std::string Expressao;   // five cron fields or a shorthand (@daily, ...)
  std::string FusoHorario; // IANA name; "" for the machine's zone
  bool Ativo = true;
  TPerdidasAgenda Perdidas = TPerdidasAgenda::paNenhuma;
  TSobreposicaoAgenda Sobreposicao = TSobreposicaoAgenda::saIgnorar;
  std::int32_t Tentativas = 0;     // further tries of a tick whose run failed
  std::int32_t PausaSegundos = 60; // between a failed try and the next

  bool operator==(const TAgendamento&) const = default;
};

using TAgendamentos = std::vector<TAgendamento>;

inline constexpr std::size_t KMaximoPerdidas = 100;
inline constexpr std::int32_t KMaximoTentativas = 100;
inline constexpr std::int32_t KMaximoPausaSegundos = 7 * 24 * 3600;

// Raises EAgenda (engine/ubAgendaCron.h) when the schedule cannot be kept: the message names
// the schedule's place (1-based), the field and the fault.
void ValidarAgendamento(const TAgendamento& AAgendamento, std::size_t APosicao);
void ValidarAgendamentos(const TAgendamentos& AAgendamentos);

} // namespace vc
