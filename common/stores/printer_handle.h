// A printer opened by name for the length of one call; none for a null name or a printer that does not open.
#pragma once

#include <windows.h>

#include "user_key.h"

inline qv::stores::ScopedPrinter OpenPrinterForCall(LPCWSTR name) {
  HANDLE handle = nullptr;
  if (name && !OpenPrinterW(const_cast<LPWSTR>(name), &handle, nullptr)) handle = nullptr;
  return qv::stores::ScopedPrinter(handle);
}
