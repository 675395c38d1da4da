/*
 * Counts the nesting of brackets while skipping string contents; escapes are tracked so an escaped
 * quote does not end a string.
 */
#include "base/uJsonProfundidade.h"

namespace vc {

bool JsonExcedeProfundidade(std::string_view ATexto, std::size_t ALimite) noexcept {
  std::size_t nivel = 0;
  bool emTexto = false, escape = false;
  for (const char c : ATexto) {
    if (emTexto) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        emTexto = false;
      continue;
    }
    switch (c) {
    case '"': emTexto = true; break;
    case '[':
    case '{':
      if (++nivel > ALimite) return true;
      break;
    case ']':
    case '}':
      // A stray closing bracket never takes the level below zero.
      if (nivel > 0) --nivel;
      break;
    default: break;
    }
  }
  return false;
}

} // namespace vc
