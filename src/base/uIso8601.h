#pragma once
// ISO 8601 date-time text of stored dates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/uDateUtils.h"

namespace vc {

// "yyyy-mm-ddThh:nn:ss.zzzZ" (the value taken as UTC).
std::string DateToISO8601(TDateTime AValor);
// A time in milliseconds since 1970 (UTC) in the local time zone, with its offset:
// "yyyy-mm-ddThh:nn:ss.zzz+hh:mm".
std::string HoraIso8601(std::int64_t AMs);
// "yyyy-mm-dd", optionally "Thh:nn", ":ss", ".fraction", and "Z" or "+hh:mm"/"-hh:mm"
// (converted to UTC). False for anything else.
bool TryISO8601ToDate(std::string_view ATexto, TDateTime& AValor);

} // namespace vc
