#pragma once
// Cron expressions of schedules: parsing and the fire instants in an IANA time zone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cctz/civil_time.h>

#include "engine/ubFusoHorario.h"

namespace vc {

// Five fields (minute, hour, day of month, month, day of week) with "*", lists "1,5,10",
// ranges "1-5", steps "*/15" and "10-50/10", month names JAN-DEC and day names SUN-SAT in
// either case and 7 as Sunday; or a shorthand: @hourly, @daily (@midnight), @weekly,
// @monthly, @yearly (@annually). As in classic cron, when both day fields are restricted (a
// field is unrestricted when it starts with "*") a day matching either fires; otherwise a
// day must match both.
//
// The matching civil times are computed in the zone: a civil time inside a skipped hour
// fires once at the instant of the change, however many of them fall there; one inside a
// repeated hour fires once, at its first occurrence.
class TExpressaoCron {
public:
  // Raises EAgenda naming the field and the fault, or "nunca dispara" for a day of the month
  // that none of the months has (February 29 counts).
  explicit TExpressaoCron(std::string_view ATexto);
  // The text as given.
  const std::string& Texto() const { return FTexto; }
  // The first fire instant strictly after ADepois (Unix seconds, UTC) in AFuso; nullopt when
  // nothing fires in the following 400 years (a whole cycle of the calendar, in which each
  // day of each month falls on each day of the week).
  std::optional<std::int64_t> Proximo(std::int64_t ADepois, const TFusoHorario& AFuso) const;
  // Every fire instant in (ADe, AAte], oldest first, at most AMaximo.
  std::vector<std::int64_t> Entre(std::int64_t ADe, std::int64_t AAte, const TFusoHorario& AFuso,
                                  size_t AMaximo) const;

private:
  std::string FTexto;
  // One bit per value: minutes 0-59, hours 0-23, days 1-31, months 1-12, days of the week
  // 0-6 (Sunday 0).
  std::uint64_t FMinutos = 0, FHoras = 0, FDias = 0, FMeses = 0, FDiasSemana = 0;
  bool FDiaRestrito = false, FSemanaRestrita = false;

  bool DiaCasa(const cctz::civil_day& ADia) const;
  // The first matching civil minute from ADesde on, up to the end of year AAnoLimite.
  std::optional<cctz::civil_minute> ProximoCivil(cctz::civil_minute ADesde,
                                                 cctz::year_t AAnoLimite) const;
};

} // namespace vc
