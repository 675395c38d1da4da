#pragma once
// IANA time zones of schedules, read through libcctz and the system's tzdata: the civil time
// of an instant, the instant a schedule fires for a civil time, and display text.

#include <cctz/time_zone.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/uException.h"

namespace vc {

// A fault of a schedule's expression or zone; the message names the field and the fault.
class EAgenda : public Exception {
public:
  using Exception::Exception;
};

// A civil (wall-clock) time of some zone.
struct TDataCivil {
  int Ano, Mes, Dia, Hora, Minuto, Segundo;
  bool operator==(const TDataCivil&) const = default;
};

// The machine's own zone: TZ when set, else the zone /etc/localtime links to, else
// /etc/timezone, else "UTC".
std::string NomeFusoHorarioMaquina();

// An IANA time zone; "" is the machine's own zone.
class TFusoHorario {
public:
  // Raises EAgenda for a name the system's tzdata does not know.
  explicit TFusoHorario(std::string_view ANome = "");
  // The IANA name as given, or the machine's zone name.
  const std::string& Nome() const { return FNome; }
  // The civil time of a UTC instant (Unix seconds).
  TDataCivil Civil(std::int64_t AInstante) const;
  // The instant a schedule fires for a civil time: a civil time inside a skipped hour gives
  // the instant of the change, one inside a repeated hour its first occurrence. Fields out
  // of range carry over (minute 60 is the next hour's 0).
  std::int64_t Instante(const TDataCivil& ACivil) const;
  const cctz::time_zone& Zona() const { return FZona; }

private:
  std::string FNome;
  cctz::time_zone FZona;
};

// ISO 8601 with the zone's offset at that instant: "2026-03-08T03:00:00-04:00".
std::string FormatarInstante(std::int64_t AInstante, const TFusoHorario& AFuso);

} // namespace vc
