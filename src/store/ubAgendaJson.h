#pragma once
// A process's schedules as JSON: the "agendamentos" list of the process file and the body of
// the API's schedule routes. One object per schedule:
//   {"Expressao": "0 2 * * *", "FusoHorario": "America/Sao_Paulo", "Ativo": true,
//    "Perdidas": "nenhuma", "Sobreposicao": "ignorar", "Tentativas": 0, "PausaSegundos": 60}
// Only "Expressao" is required; the others default as a new schedule does.

#include <nlohmann/json.hpp>

#include "base/uException.h"
#include "engine/ubAgendamento.h"

namespace vc {

class EAgendaJson : public Exception {
public:
  using Exception::Exception;
};

nlohmann::ordered_json AgendamentosParaJson(const TAgendamentos& AAgendamentos);
// Reads and checks the list (expression, zone, options); raises EAgendaJson naming the
// schedule's place, the field and the fault. Ids are 0.
TAgendamentos AgendamentosDeJson(const nlohmann::ordered_json& ALista);

} // namespace vc
