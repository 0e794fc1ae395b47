// Blocks that callers free with LocalFree (SID texts and SIDs made from text).
#include <cstdlib>

#include "security/identity.h"

// The local heap is another area of the layer. It is referenced weakly so this area builds and links on its
// own; once both are in one library the layer's LocalAlloc is always the one used. Without it the block comes
// from malloc, which the matching weak LocalFree fallback in the tests releases.
extern "C" HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) __attribute__((weak));

namespace qv::security {

void *alloc_for_caller(size_t bytes) {
  constexpr UINT kZeroedFixed = 0x0040;  // LPTR: fixed, zero-initialised
  if (LocalAlloc) return LocalAlloc(kZeroedFixed, bytes);
  return std::calloc(1, bytes);
}

}  // namespace qv::security
