// Blocks that callers free with LocalFree (SID texts and SIDs made from text).
#include "security/identity.h"
#include "win/memory.h"

namespace qv::security {

void *alloc_for_caller(size_t bytes) { return LocalAlloc(LPTR, bytes); }

}  // namespace qv::security
