#pragma once
// Text files in the program's ANSI code page (Windows-1252).

#include <string>
#include <string_view>

namespace vc {

// Writes the UTF-8 text converted to Windows-1252 (characters it cannot hold become '?'),
// without a byte-order mark, replacing an existing file whole (through a temporary file
// renamed at the end). A missing folder is not created. Raises Exception naming the file
// when it cannot be created or written; the old file is then left as it was.
void SaveAnsiFile(const std::string& AFileName, std::string_view AUtf8);

} // namespace vc
