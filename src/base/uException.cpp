/*
 * Printf-style message building and message lookup for exceptions: Format forwards its variadic
 * arguments to FormatV.
 */
#include "base/uException.h"

#include <cstdio>
#include <vector>

namespace vc {

// A copy of the list is used up by the first attempt into 256 bytes; if the text is longer, the
// untouched original fills a string of exactly n characters.
std::string FormatV(const char* AFormato, va_list AArgs) {
  va_list copia;
  va_copy(copia, AArgs);
  char pequeno[256];
  int n = std::vsnprintf(pequeno, sizeof pequeno, AFormato, copia);
  va_end(copia);
  if (n < 0) throw Exception(std::string("Format error in \"") + AFormato + "\"");
  if (static_cast<size_t>(n) < sizeof pequeno) return std::string(pequeno, static_cast<size_t>(n));
  std::string resultado(static_cast<size_t>(n), '\0');
  std::vsnprintf(resultado.data(), resultado.size() + 1, AFormato, AArgs);
  return resultado;
}

std::string Format(const char* AFormato, ...) {
  va_list args;
  va_start(args, AFormato);
  try {
    std::string s = FormatV(AFormato, args);
    va_end(args);
    return s;
  } catch (...) {
    va_end(args);
    throw;
  }
}

std::string ExceptionMessage(const std::exception& AErro) {
  if (auto* e = dynamic_cast<const Exception*>(&AErro)) return e->Message();
  return AErro.what();
}

} // namespace vc
