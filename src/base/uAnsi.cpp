/*
 * Converts between UTF-8 and Windows-1252 without a locale. Utf8ToAnsi decodes each sequence to a
 * code point and ParaAnsi maps it to a byte; AnsiToUtf8 maps each byte to a code point and
 * AppendUtf8 encodes it. Only the bytes 0x80..0x9F need Cp1252Alto; the rest equal their code
 * points.
 */
#include "base/uAnsi.h"

#include <cstdint>

namespace vc {

namespace {
// Code points of the bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t Cp1252Alto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ParaAnsi(char32_t c) {
  // ASCII and 0xA0..0xFF are the same byte in both encodings; anything else is searched for among
  // the 32 table entries.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (Cp1252Alto[i] != 0 && Cp1252Alto[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

void AppendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry up to 11 bits: U+00E9 gives 0xC3 0xA9.
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}
} // namespace

std::string Utf8ToAnsi(std::string_view AUtf8) {
  std::string out;
  out.reserve(AUtf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(AUtf8.data());
  const size_t n = AUtf8.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx
    // three. A stray continuation byte, or a lead of 0xF8 and above, gives -1.
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // An invalid lead byte or a sequence cut short by the end of the text.
    if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
      out += '?';
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x3F >> 1 = 0x1F for two-byte sequences, 0x0F for
    // three, 0x07 for four.
    char32_t c = b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cb = p[i + static_cast<size_t>(k)];
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    // Only the lead byte is consumed, so the byte that broke the sequence is examined again as a
    // lead of its own.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += ParaAnsi(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view AAnsi) {
  std::string out;
  // Reserves one extra byte for every eight, a guess at how much multi-byte output will be needed.
  out.reserve(AAnsi.size() + AAnsi.size() / 8);
  for (char ch : AAnsi) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      char16_t c = Cp1252Alto[b - 0x80];
      if (c == 0)
        out += '?';
      else
        AppendUtf8(out, c);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

} // namespace vc
