#pragma once
// The ANSI code page of the program: Windows-1252.

#include <string>
#include <string_view>

namespace vc {
// UTF-8 to Windows-1252 bytes; what the code page cannot hold (and invalid UTF-8) becomes '?'.
std::string Utf8ToAnsi(std::string_view AUtf8);
// Windows-1252 bytes to UTF-8; the five unassigned bytes become '?'.
std::string AnsiToUtf8(std::string_view AAnsi);
} // namespace vc
