/*
 * Rounds the block's bounds inward to 2 MB boundaries and asks madvise for huge pages only over
 * whole pages between them.
 */
#include "base/uMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace vc {

void AdviseHugePages(void* AInicio, std::size_t ATamanho) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t KPagina = std::uintptr_t(2) << 20;
  const auto inicio = reinterpret_cast<std::uintptr_t>(AInicio);
  // The start rounds up and the end rounds down, so a 5 MB block at 1 MB covers 2 MB to 6 MB.
  const std::uintptr_t de = (inicio + KPagina - 1) & ~(KPagina - 1);
  const std::uintptr_t ate = (inicio + ATamanho) & ~(KPagina - 1);
  if (ate > de) ::madvise(reinterpret_cast<void*>(de), ate - de, MADV_HUGEPAGE);
#else
  (void)AInicio;
  (void)ATamanho;
#endif
}

} // namespace vc
