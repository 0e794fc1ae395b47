// Texts the setup library hands out in lists the caller frees: malloc'd copies, missing values as "".
#pragma once
#include <cstdlib>
#include <cstring>

#include "windows.h"

inline char *LTcopyText(const char *text) {
  const char *t = text ? text : "";
  size_t n = std::strlen(t) + 1;
  auto *out = static_cast<char *>(std::malloc(n));
  if (out) std::memcpy(out, t, n);
  return out;
}

// The ANSI text as a wide copy (system code page).
inline WCHAR *LTcopyWide(const char *text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto *out = static_cast<WCHAR *>(std::calloc(static_cast<size_t>(n), sizeof(WCHAR)));
  if (out) MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, out, n);
  return out;
}
