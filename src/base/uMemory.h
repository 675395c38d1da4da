#pragma once
// Hints to the operating system about large memory blocks.

#include <cstddef>

namespace vc {

// Asks for transparent huge pages over the whole 2 MB pages inside [AInicio, AInicio +
// ATamanho): a large buffer about to be filled then costs a few page faults instead of
// one per 4 KB. Only a hint: ignored where the system does not offer it.
void AdviseHugePages(void* AInicio, std::size_t ATamanho) noexcept;

} // namespace vc
