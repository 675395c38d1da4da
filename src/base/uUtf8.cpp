/*
 * Checks and repairs UTF-8. SequenciaUtf8 measures one well-formed sequence at the front of a
 * view, and the two walkers use it. Utf8Valido stops at the first bad sequence. Utf8Substituido
 * copies each good sequence and replaces each bad lead byte with U+FFFD, then moves on by a single
 * byte.
 */
#include "base/uUtf8.h"

namespace vc {

std::size_t SequenciaUtf8(std::string_view ATexto) noexcept {
  if (ATexto.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ATexto[i]); };
  auto cont = [&](std::size_t i, unsigned char ALo, unsigned char AHi) {
    return i < ATexto.size() && byte(i) >= ALo && byte(i) <= AHi;
  };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 fall through to the final else, so two-byte overlong forms return 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  // The second byte's range rules out overlong forms and surrogates.
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t tamanho = 0;
  if (c >= 0xE0 && c <= 0xEF) {
    tamanho = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    tamanho = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (!cont(1, lo, hi)) return 0;
  for (std::size_t i = 2; i < tamanho; ++i)
    if (!cont(i, 0x80, 0xBF)) return 0;
  return tamanho;
}

bool Utf8Valido(std::string_view ATexto) noexcept {
  std::size_t i = 0;
  while (i < ATexto.size()) {
    // ASCII runs, the common case, a byte at a time without the sequence check.
    if (static_cast<unsigned char>(ATexto[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = SequenciaUtf8(ATexto.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8Substituido(std::string_view ATexto, std::size_t& AInvalidos) {
  AInvalidos = 0;
  std::string r;
  r.reserve(ATexto.size());
  std::size_t i = 0;
  while (i < ATexto.size()) {
    const std::size_t n = SequenciaUtf8(ATexto.substr(i));
    if (n == 0) {
      r += "\xEF\xBF\xBD";
      ++AInvalidos;
      // Only one byte is skipped, so E2 82 followed by 'A' gives two replacements and then 'A'.
      ++i;
    } else {
      r.append(ATexto.substr(i, n));
      i += n;
    }
  }
  return r;
}

} // namespace vc
