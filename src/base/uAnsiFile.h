#pragma once
// Text files in the program's ANSI code page (Windows-1252).

#include <memory>
#include <string>
#include <string_view>

namespace vc {

class TAtomicFile;
class TEscritaAntecipada;

// Writes the UTF-8 text converted to Windows-1252 (characters it cannot hold become '?'),
// without a byte-order mark, replacing an existing file whole (through a temporary file
// renamed at the end). A missing folder is not created. Raises Exception naming the file
// when it cannot be created or written; the old file is then left as it was.
void SaveAnsiFile(const std::string& AFileName, std::string_view AUtf8);

// The same file written piece by piece: each Write takes whole UTF-8 sequences; the file
// replaces AFileName only at Commit, and is dropped when the object goes without one.
// What is written goes on its way to the disk as the file grows (write-behind), so the
// flush at Commit is short.
class TAnsiFileWriter {
public:
  explicit TAnsiFileWriter(std::string AFileName);
  ~TAnsiFileWriter();
  TAnsiFileWriter(const TAnsiFileWriter&) = delete;
  TAnsiFileWriter& operator=(const TAnsiFileWriter&) = delete;
  void Write(std::string_view AUtf8);
  void Commit();

private:
  void Gravar(const char* ADados, size_t ATamanho);
  std::unique_ptr<TAtomicFile> FArquivo;
  std::unique_ptr<TEscritaAntecipada> FAntecipada;
  std::string FBuffer;
};

} // namespace vc
