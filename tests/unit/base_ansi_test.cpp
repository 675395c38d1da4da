/*
 * Checks conversion between UTF-8 and code page 1252 in both directions. Anything the code page
 * cannot hold becomes one '?' per character, and each byte of a cut-short or invalid sequence
 * becomes its own '?'. Every byte from 1 to 255 survives the round trip except the unassigned
 * ones.
 */
#include <gtest/gtest.h>

#include "base/uAnsi.h"

using namespace vc;

TEST(Ansi, Utf8ToWindows1252) {
  struct Caso {
    const char* utf8;
    const char* ansi;
  };
  const Caso casos[] = {
      {"abc", "abc"},
      {"ação", "a\xE7\xE3o"},
      {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ", "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"},
      {"‘’“”•–—˜™š›œžŸ", "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
      {"ÿ", "\xFF"},
      {"✓ 日本", "? ??"}, // outside the code page
      {"😀", "?"},         // four-byte sequence
      {"a\xC3", "a?"},    // cut short
      {"\xFF"
       "b",
       "?b"}, // invalid lead byte
      {"\xE2\x82"
       "x",
       "??x"}, // each stray byte
  };
  for (const auto& c : casos)
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(Ansi, Windows1252ToUtf8RoundTrips) {
  std::string todos;
  for (int b = 1; b < 256; ++b)
    todos += static_cast<char>(b);
  const std::string utf8 = AnsiToUtf8(todos);
  std::string volta = Utf8ToAnsi(utf8);
  // The five unassigned bytes come back as '?'.
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    todos[b - 1] = '?';
  EXPECT_EQ(volta, todos);
  EXPECT_EQ(AnsiToUtf8("\x80"), "€");
}
