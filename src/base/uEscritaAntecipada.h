#pragma once
// Write-behind of a file written from start to end: every few megabytes the pages just
// written are handed to the disk while the writer goes on producing, so that the flush that
// makes the file durable at the end (fsync) finds little left to write. Only a hint: the
// final flush still reports every error.

#include <sys/types.h>

#include <cstddef>

namespace vc {

class TEscritaAntecipada {
public:
  // ADescritor: the open file, written sequentially from offset 0 (not owned).
  explicit TEscritaAntecipada(int ADescritor, size_t APasso = size_t(8) << 20) noexcept
      : FDescritor(ADescritor), FPasso(static_cast<off_t>(APasso)) {}
  // ABytes more were written at the end of the file.
  void Escrito(size_t ABytes) noexcept;

private:
  int FDescritor;
  off_t FPasso;
  off_t FEscrito = 0; // bytes written so far
  off_t FEnviado = 0; // bytes handed to the disk so far
};

} // namespace vc
