#pragma once
// Date arithmetic of date loops: start date, end date and the next date of an iteration.

#include <cstdint>
#include <string_view>

#include "base/uDateUtils.h"
#include "engine/ubProcessoEnums.h"

namespace vc {

class TProcessoAcaoInicioLoop;
class TProcessoManager;

// The start date. AHoje is today at 00:00; diVariavel reads AVariavelInicio as a date
// (YYYYMMDD or DTLOOP) from the run context; any other value gives the date zero.
TDateTime DataInicioLoop(TDataInicio ADataInicio, std::string_view AVariavelInicio,
                         const TProcessoManager& AProcessoManager, TDateTime AHoje);
// The end date. dfConstante is AInicio plus AConstanteFim units of AIncremento.
TDateTime DataFimLoop(TDataFim ADataFim, TDateTime AInicio, std::int32_t AConstanteFim,
                      TDataIncremento AIncremento, TDateTime AHoje);
// One unit later (a month step keeps the day or takes the month's last day); any other
// increment leaves the date unchanged.
TDateTime ProximaData(TDateTime AAtual, TDataIncremento AIncremento);

// The same for a loop action, with today read afresh.
TDateTime DataInicioLoop(const TProcessoAcaoInicioLoop& ALoop,
                         const TProcessoManager& AProcessoManager);
TDateTime DataFimLoop(const TProcessoAcaoInicioLoop& ALoop, TDateTime AInicio);

} // namespace vc
