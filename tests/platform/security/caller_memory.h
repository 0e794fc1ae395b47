// Blocks the security calls hand out, freed as callers free them.
#pragma once

#include <string>

#include "win/memory.h"
#include "win/security.h"

inline void free_local(void *p) { LocalFree(p); }

// The text form of a SID, the result block freed again.
inline std::u16string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return u"<failed>";
  std::u16string out(text);
  free_local(text);
  return out;
}
