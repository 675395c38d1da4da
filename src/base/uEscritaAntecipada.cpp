#include "base/uEscritaAntecipada.h"

#include <fcntl.h>

namespace vc {

void TEscritaAntecipada::Escrito(size_t ABytes) noexcept {
  FEscrito += static_cast<off_t>(ABytes);
  while (FEscrito - FEnviado >= FPasso) {
    // The step just written starts on its way to the disk without waiting for it; the
    // step two before it has had a whole step's time to get there and is waited for, so
    // the dirty pages of the file stay within a few steps.
    ::sync_file_range(FDescritor, FEnviado, FPasso, SYNC_FILE_RANGE_WRITE);
    if (FEnviado >= 2 * FPasso)
      ::sync_file_range(FDescritor, FEnviado - 2 * FPasso, FPasso,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
    FEnviado += FPasso;
  }
}

} // namespace vc
