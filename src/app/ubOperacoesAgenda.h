#pragma once
// The commands on schedules: the list with the next ticks, and a backfill.

#include "app/ubOperacoesLinhaComando.h"

namespace vc {

// "--agenda": every schedule with its next fire time, one JSON object a line.
int OperacaoAgenda(const TContextoOperacao& AContexto);
// "--recuperar NOME --de DATA --ate DATA [--refazer]": NOME once per tick of its schedules in
// the range, oldest first, one at a time; a line per tick. Ends 0 when every run succeeded,
// 9 when one failed, 2 for an unknown process, 1 for a refused range.
int OperacaoRecuperar(const TContextoOperacao& AContexto);

} // namespace vc
