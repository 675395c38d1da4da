/*
 * Computes the dates a date loop walks. DataInicioLoop picks the first date, DataFimLoop the last,
 * and ProximaData steps from one to the next. TDataInicio and TDataFim share the same ten named
 * choices at ordinals 0..9, so both go through one DataNomeada switch; only diVariavel and
 * dfConstante, each at ordinal 10, take their own path. The overloads that take a loop action pass
 * Date() as today on every call.
 */
#include "engine/ubProcessoDataLoop.h"

#include <algorithm>
#include <climits>

#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"

namespace vc {

namespace {

// The ten named choices shared by start and end (ordinals 0..9); the date zero otherwise.
TDateTime DataNomeada(std::uint8_t AOrdinal, TDateTime AHoje) {
  // Example for a day in March: mes is 1 March and ano is 1 January. Case 3 is 1 April minus a day
  // (31 March), case 5 is 30 April, case 7 is 31 December, and case 9 is 31 December of next year.
  const TDateTime mes = StartOfTheMonth(AHoje);
  const TDateTime ano = StartOfTheYear(AHoje);
  switch (AOrdinal) {
  case 0: return IncDay(AHoje, -1);
  case 1: return AHoje;
  case 2: return mes;
  case 3: return IncDay(IncMonth(mes, 1), -1);
  case 4: return IncMonth(mes, 1);
  case 5: return IncDay(IncMonth(mes, 2), -1);
  case 6: return ano;
  case 7: return IncDay(IncMonth(ano, 12), -1);
  case 8: return IncMonth(ano, 12);
  case 9: return IncDay(IncMonth(ano, 24), -1);
  default: return 0;
  }
}

// Clamps a 64-bit month count into int so IncMonth never gets a wrapped value. For example,
// 200000000 years is 2400000000 months, which is clamped to INT_MAX.
int Meses(std::int64_t AValor) {
  return static_cast<int>(std::clamp<std::int64_t>(AValor, INT_MIN, INT_MAX));
}

} // namespace

TDateTime DataInicioLoop(TDataInicio ADataInicio, std::string_view AVariavelInicio,
                         const TProcessoManager& AProcessoManager, TDateTime AHoje) {
  // Every other start value, including an out-of-range ordinal, goes to DataNomeada.
  if (ADataInicio == TDataInicio::diVariavel)
    return AProcessoManager.GetValorVariavelAsDateTime(AVariavelInicio);
  return DataNomeada(static_cast<std::uint8_t>(ADataInicio), AHoje);
}

TDateTime DataFimLoop(TDataFim ADataFim, TDateTime AInicio, std::int32_t AConstanteFim,
                      TDataIncremento AIncremento, TDateTime AHoje) {
  if (ADataFim != TDataFim::dfConstante)
    return DataNomeada(static_cast<std::uint8_t>(ADataFim), AHoje);
  // dfConstante counts from the start date, not from today. Years become 12 × AConstanteFim
  // months, multiplied in long long so the product cannot overflow int before Meses clamps it.
  switch (AIncremento) {
  case TDataIncremento::diDia: return IncDay(AInicio, AConstanteFim);
  case TDataIncremento::diMes: return IncMonth(AInicio, AConstanteFim);
  case TDataIncremento::diAno: return IncMonth(AInicio, Meses(12LL * AConstanteFim));
  default: return AInicio;
  }
}

TDateTime ProximaData(TDateTime AAtual, TDataIncremento AIncremento) {
  switch (AIncremento) {
  case TDataIncremento::diDia: return IncDay(AAtual, 1);
  case TDataIncremento::diMes: return IncMonth(AAtual, 1);
  case TDataIncremento::diAno: return IncMonth(AAtual, 12);
  default: return AAtual;
  }
}

TDateTime DataInicioLoop(const TProcessoAcaoInicioLoop& ALoop,
                         const TProcessoManager& AProcessoManager) {
  return DataInicioLoop(ALoop.DataInicio(), ALoop.VariavelInicio(), AProcessoManager, Date());
}

TDateTime DataFimLoop(const TProcessoAcaoInicioLoop& ALoop, TDateTime AInicio) {
  return DataFimLoop(ALoop.DataFim(), AInicio, ALoop.ConstanteFim(), ALoop.DataIncremento(),
                     Date());
}

} // namespace vc
