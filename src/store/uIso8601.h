#pragma once
// ISO 8601 date-time text of stored dates.

#include <string>
#include <string_view>

#include "base/uDateUtils.h"

namespace vc {

// "yyyy-mm-ddThh:nn:ss.zzzZ" (the value taken as UTC).
std::string DateToISO8601(TDateTime AValor);
// "yyyy-mm-dd", optionally "Thh:nn", ":ss", ".fraction", and "Z" or "+hh:mm"/"-hh:mm"
// (converted to UTC). False for anything else.
bool TryISO8601ToDate(std::string_view ATexto, TDateTime& AValor);

} // namespace vc
