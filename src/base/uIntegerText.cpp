/*
 * Parses 32-bit decimal integers by hand: leading spaces only, an optional sign, then digits up to
 * the end of the text.
 */
#include "base/uIntegerText.h"

#include <string>

#include "base/uException.h"

namespace vc {

bool TryStrToInt(std::string_view ATexto, std::int32_t& AValor) {
  size_t i = 0;
  while (i < ATexto.size() && ATexto[i] == ' ')
    ++i;
  bool negativo = false;
  if (i < ATexto.size() && (ATexto[i] == '+' || ATexto[i] == '-')) negativo = ATexto[i++] == '-';
  if (i >= ATexto.size()) return false;
  std::int64_t v = 0;
  for (; i < ATexto.size(); ++i) {
    const char c = ATexto[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // The magnitude stops at 2147483648, the size of INT32_MIN, so the int64 never overflows.
    // "-2147483648" is accepted, while "2147483648" passes here and is refused after the sign is
    // applied.
    if (v > 2147483648LL) return false;
  }
  if (negativo) v = -v;
  if (v > 2147483647LL) return false;
  AValor = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToInt(std::string_view ATexto) {
  std::int32_t v = 0;
  if (!TryStrToInt(ATexto, v))
    throw Exception("'" + std::string(ATexto) + "' is not a valid integer value");
  return v;
}

} // namespace vc
