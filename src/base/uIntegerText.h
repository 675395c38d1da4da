#pragma once
// Decimal integer text: optional blanks before, an optional sign, digits, nothing after.

#include <cstdint>
#include <string_view>

namespace vc {

bool TryStrToInt(std::string_view ATexto, std::int32_t& AValor);
// Raises Exception("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view ATexto);

} // namespace vc
