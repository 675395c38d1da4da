#pragma once
// PROCESSSCHEDULE rows: a process's schedules, written with the process (inside its
// transaction) and read with every process.

#include <cstdint>
#include <map>

#include "engine/ubAgendamento.h"
#include "store/ubDAO.h"

namespace vc {

class TAgendaDAO : public TDAO {
public:
  using TDAO::TDAO;
  // Makes the process's rows match AAgendamentos (in the caller's transaction): rows missing
  // from the list are removed with their ticks, the others updated, new ones inserted; ids
  // written back. A schedule made, switched on, or given another expression or zone counts
  // its ticks from now (ANowMs): nothing before it is missed.
  void Gravar(std::int64_t AIdProcesso, TAgendamentos& AAgendamentos, std::int64_t AAgoraMs);
  // Removes the process's schedules and their ticks (in the caller's transaction).
  void Excluir(std::int64_t AIdProcesso);
  // Every schedule by process, in the user's order.
  std::map<std::int64_t, TAgendamentos> Ler();

  // A stored schedule as the scheduler needs it: the schedule, its process and the instant
  // (ms UTC) from which its ticks count.
  struct TLinha {
    std::int64_t IdProcesso = 0;
    std::int64_t DesdeMs = 0;
    TAgendamento Agendamento;
  };
  std::map<std::int64_t, TLinha> LerLinhas(); // by schedule id
};

} // namespace vc
