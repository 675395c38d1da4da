#pragma once
// Files replaced whole: the new content goes to a temporary file in the same folder, is
// flushed to disk and then renamed over the old file, so that a process killed mid-write
// or a full disk leaves the old file as it was, never a truncated one.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vc {

class TAtomicFile {
public:
  // Creates the temporary file beside AFileName. A new file gets AMode (less the umask);
  // a replaced one keeps the old file's permissions. Raises Exception naming AFileName.
  explicit TAtomicFile(std::string AFileName, mode_t AMode = 0666);
  // Removes the temporary file unless Commit has put it in place.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  void Write(const char* ADados, size_t ATamanho);
  void Write(std::string_view ADados) { Write(ADados.data(), ADados.size()); }
  // Flushes and closes the temporary file, then renames it over AFileName. With AReplace
  // false an existing AFileName is kept and the call answers false (someone else made it
  // first). Raises Exception naming AFileName; the temporary file is gone either way.
  bool Commit(bool AReplace = true);

  const std::string& FileName() const { return FFileName; }
  const std::string& TempName() const { return FTempName; }
  // The temporary file's descriptor until Commit (-1 afterwards), for hints to the disk.
  int Descritor() const { return FDescritor; }

private:
  [[noreturn]] void Falha(const char* AOperacao, int AErro);
  void Descartar() noexcept;

  std::string FFileName;
  std::string FTempName;
  int FDescritor = -1;
};

// The whole file in one go, through TAtomicFile.
void WriteFileAtomic(const std::string& AFileName, std::string_view ABytes, mode_t AMode = 0666);

} // namespace vc
