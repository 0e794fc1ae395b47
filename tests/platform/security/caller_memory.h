// Frees blocks the security calls hand out. They come from the layer's LocalAlloc; while the local heap is
// not part of the library being tested, they come from malloc and go back to free.
#pragma once

#include <cstdlib>
#include <string>

#include "win/security.h"

extern "C" HLOCAL LocalFree(HLOCAL hMem) __attribute__((weak));

inline void free_local(void *p) {
  if (LocalFree)
    LocalFree(p);
  else
    std::free(p);
}

// The text form of a SID, the result block freed again.
inline std::u16string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return u"<failed>";
  std::u16string out(text);
  free_local(text);
  return out;
}
