#pragma once
// Files replaced whole: the new content goes to a temporary file in the same folder, is
// flushed to disk and then renamed over the old file, so that a process killed mid-write
// or a full disk leaves the old file as it was, never a truncated one. The temporary file
// a killed program leaves is removed by the next write of the same file, or by the sweep
// of RemoveStaleTemporaryFiles at start.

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

// Puts the finished file ATemp in place as AFileName unless AFileName already exists
// (answers false then): a hard link where the file system has them; where it has none
// (some network and foreign file systems refuse link()), AFileName is created with O_EXCL
// and filled with a copy of ATemp, and removed again when the copy fails. ATemp stays.
// Raises Exception naming AFileName.
bool PlaceWithoutReplacing(const std::string& ATemp, const std::string& AFileName);

// Whether ANome (a bare file name) is one of our temporary files: "<name>.tmp<pid>.<n>"
// (TAtomicFile) or "<name>.tmp<pid>" with an optional "-journal" (the backup's copy).
bool IsTemporaryName(std::string_view ANome);

// Removes from APasta our temporary files (only those of the file named APrefixo, when
// given) that nobody is writing any more: not changed for AIdadeSegundos and not locked by
// a living writer (TAtomicFile holds a lock on its temporary file until it is put in
// place). A file a program left when it was killed goes; one being written stays. Answers
// how many went; errors are ignored.
int RemoveStaleTemporaryFiles(const std::string& APasta, int AIdadeSegundos = 60,
                              std::string_view APrefixo = {});

} // namespace vc
