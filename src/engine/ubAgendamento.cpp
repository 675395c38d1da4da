/*
 * Checks that a schedule can be kept. The zone and the cron expression are built only to see
 * whether they raise EAgenda, then the number of tries, the pause and the two option ordinals are
 * checked against their limits. Every fault is raised again with "Agendamento N: " in front, where
 * N is the schedule's 1-based place.
 */
#include "engine/ubAgendamento.h"

#include "engine/ubAgendaCron.h"

namespace vc {

void ValidarAgendamento(const TAgendamento& AAgendamento, std::size_t APosicao) {
  const std::string lugar = "Agendamento " + std::to_string(APosicao) + ": ";
  try {
    const TFusoHorario fuso(AAgendamento.FusoHorario);
    const TExpressaoCron expressao(AAgendamento.Expressao);
    (void)fuso;
  } catch (const EAgenda& e) {
    throw EAgenda(lugar + e.Message());
  }
  if (AAgendamento.Tentativas < 0 || AAgendamento.Tentativas > KMaximoTentativas)
    throw EAgenda(lugar + "tentativas " + std::to_string(AAgendamento.Tentativas) + " fora de 0-" +
                  std::to_string(KMaximoTentativas) + ".");
  if (AAgendamento.PausaSegundos < 0 || AAgendamento.PausaSegundos > KMaximoPausaSegundos)
    throw EAgenda(lugar + "pausa de " + std::to_string(AAgendamento.PausaSegundos) +
                  " segundos fora de 0-" + std::to_string(KMaximoPausaSegundos) + ".");
  // Options are checked by ordinal against the sizes of the name tables, so an ordinal read in
  // past the last enumerator (3 for Perdidas, 2 for Sobreposicao) is refused.
  if (static_cast<std::size_t>(AAgendamento.Perdidas) >= PerdidasAgendaNomes.size() ||
      static_cast<std::size_t>(AAgendamento.Sobreposicao) >= SobreposicaoAgendaNomes.size())
    throw EAgenda(lugar + "opção desconhecida.");
}

void ValidarAgendamentos(const TAgendamentos& AAgendamentos) {
  for (std::size_t i = 0; i < AAgendamentos.size(); ++i)
    ValidarAgendamento(AAgendamentos[i], i + 1);
}

} // namespace vc
