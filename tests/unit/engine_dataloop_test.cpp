/*
 * Tests the date helpers behind date loops. DataInicioLoop and DataFimLoop turn a start or end
 * choice into a date, given the day taken as today. DataFimLoop also counts a constant number of
 * steps from a start date, and ProximaData moves a date by one day, month or year. NivelDoLog maps
 * an action's log level to a logger level.
 */
#include <gtest/gtest.h>

#include "engine/ubProcessoAcaoControle.h"
#include "engine/ubProcessoDataLoop.h"
#include "engine_support.h"

using namespace vc;
using vc::test::TRun;

namespace {

// Builds a date-only TDateTime, so the cases compare whole days.
TDateTime D(int a, int m, int d) { return EncodeDate(a, m, d); }

} // namespace

TEST(ProcessoDataLoop, NamedStartAndEndDates) {
  struct Caso {
    TDateTime hoje;
    int ordinal;
    TDateTime data;
  };
  // One ordinal names the same date in both enums, so one table checks both functions. 0 is
  // yesterday and 1 is today; 2 and 3 are the first and last day of the month, 4 and 5 those of
  // the next month, 6 and 7 those of the year, 8 and 9 those of the next year. Ordinals 11 and 200
  // give 0.
  const Caso casos[] = {
      {D(2024, 1, 31), 0, D(2024, 1, 30)},
      {D(2024, 3, 1), 0, D(2024, 2, 29)},
      {D(2024, 1, 31), 1, D(2024, 1, 31)},
      {D(2024, 1, 31), 2, D(2024, 1, 1)},
      {D(2024, 1, 31), 3, D(2024, 1, 31)},
      {D(2024, 2, 10), 3, D(2024, 2, 29)},
      {D(2024, 1, 31), 4, D(2024, 2, 1)},
      {D(2024, 12, 15), 4, D(2025, 1, 1)},
      {D(2024, 1, 31), 5, D(2024, 2, 29)},
      {D(2023, 1, 31), 5, D(2023, 2, 28)},
      {D(2024, 12, 31), 5, D(2025, 1, 31)},
      {D(2024, 11, 30), 5, D(2024, 12, 31)},
      {D(2024, 5, 5), 6, D(2024, 1, 1)},
      {D(2024, 5, 5), 7, D(2024, 12, 31)},
      {D(2024, 5, 5), 8, D(2025, 1, 1)},
      {D(2024, 5, 5), 9, D(2025, 12, 31)},
      {D(2024, 5, 5), 11, 0},
      {D(2024, 5, 5), 200, 0},
  };
  TRun run;
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << FormatDateTime("yyyy-mm-dd", c.hoje) << " #" << c.ordinal);
    EXPECT_EQ(DataInicioLoop(static_cast<TDataInicio>(c.ordinal), "", run.M(), c.hoje), c.data);
    // For these choices the start date, constant and step are ignored, so they are given fixed
    // values.
    EXPECT_EQ(DataFimLoop(static_cast<TDataFim>(c.ordinal), D(2000, 1, 1), 5,
                          TDataIncremento::diDia, c.hoje),
              c.data);
  }
}

TEST(ProcessoDataLoop, StartFromAVariableAndConstantEnd) {
  TRun run;
  run.M().SetVariavel("D", "20240131");
  run.M().SetDataLoop(D(2022, 7, 7));
  EXPECT_EQ(DataInicioLoop(TDataInicio::diVariavel, "D", run.M(), 0), D(2024, 1, 31));
  EXPECT_EQ(DataInicioLoop(TDataInicio::diVariavel, "DTLOOP", run.M(), 0), D(2022, 7, 7));
  struct Caso {
    TDateTime inicio;
    int constante;
    int incremento;
    TDateTime fim;
  };
  // incremento 0, 1 and 2 are day, month and year. Jan 31 plus 3 months clamps to Apr 30, Feb 29
  // plus 1 year to Feb 28, 2025, -2 days goes back to Jan 29, and 7, an unknown step, returns the
  // start unchanged.
  const Caso casos[] = {
      {D(2024, 1, 31), 3, 1, D(2024, 4, 30)}, {D(2024, 1, 15), 3, 1, D(2024, 4, 15)},
      {D(2024, 1, 31), 3, 0, D(2024, 2, 3)},  {D(2024, 2, 29), 1, 2, D(2025, 2, 28)},
      {D(2024, 2, 29), 4, 2, D(2028, 2, 29)}, {D(2024, 1, 31), -2, 0, D(2024, 1, 29)},
      {D(2024, 1, 31), 3, 7, D(2024, 1, 31)},
  };
  for (const auto& c : casos)
    EXPECT_EQ(DataFimLoop(TDataFim::dfConstante, c.inicio, c.constante,
                          static_cast<TDataIncremento>(c.incremento), 0),
              c.fim)
        << c.constante << " " << c.incremento;
}

TEST(ProcessoDataLoop, NextDateKeepsShortenedMonthEndsAndTheTime) {
  TDateTime d = D(2024, 1, 31);
  // Each step starts from the date it is given, so after Feb 29 the next month is Mar 29, not Mar
  // 31.
  d = ProximaData(d, TDataIncremento::diMes);
  EXPECT_EQ(d, D(2024, 2, 29));
  d = ProximaData(d, TDataIncremento::diMes);
  EXPECT_EQ(d, D(2024, 3, 29));
  EXPECT_EQ(ProximaData(D(2024, 2, 28), TDataIncremento::diDia), D(2024, 2, 29));
  EXPECT_EQ(ProximaData(D(2024, 12, 31), TDataIncremento::diDia), D(2025, 1, 1));
  EXPECT_EQ(ProximaData(D(2024, 2, 29), TDataIncremento::diAno), D(2025, 2, 28));
  // An unknown step leaves the date as it is.
  EXPECT_EQ(ProximaData(D(2024, 5, 5), static_cast<TDataIncremento>(3)), D(2024, 5, 5));
  // The time of day goes through month and day steps unchanged.
  const TDateTime meioDia = EncodeDateTime(2024, 1, 31, 12, 0, 0, 0);
  EXPECT_EQ(ProximaData(meioDia, TDataIncremento::diMes), EncodeDateTime(2024, 2, 29, 12, 0, 0, 0));
  EXPECT_EQ(ProximaData(meioDia, TDataIncremento::diDia), EncodeDateTime(2024, 2, 1, 12, 0, 0, 0));
}

TEST(ProcessoDataLoop, LogLevelMapping) {
  EXPECT_EQ(NivelDoLog(TAcaoLogLevel::allTrace), TLogLevel::llTrace);
  EXPECT_EQ(NivelDoLog(TAcaoLogLevel::allDebug), TLogLevel::llDebug);
  EXPECT_EQ(NivelDoLog(TAcaoLogLevel::allInfo), TLogLevel::llInfo);
  EXPECT_EQ(NivelDoLog(TAcaoLogLevel::allWarn), TLogLevel::llWarn);
  // A level past the table falls back to trace.
  EXPECT_EQ(NivelDoLog(static_cast<TAcaoLogLevel>(4)), TLogLevel::llTrace);
}
