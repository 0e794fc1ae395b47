// Unicode simple case mapping for UTF-16 units, from glibc's C.UTF-8 tables (the C locale maps ASCII only).
#pragma once
#include <cstddef>

#include "win/types.h"

namespace qv::text {

WCHAR upper(WCHAR c);
WCHAR lower(WCHAR c);
bool is_alpha(WCHAR c);
bool is_digit(WCHAR c);
bool is_space(WCHAR c);

// Length of a NUL-terminated narrow or wide string.
template <class C>
size_t length(const C *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace qv::text
