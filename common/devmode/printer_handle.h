// A printer opened by name for the length of one call; none for a null name or a printer that does not open.
#pragma once

#include <windows.h>

class ScopedPrinter {
 public:
  explicit ScopedPrinter(LPCWSTR name) {
    if (name && !OpenPrinterW(const_cast<LPWSTR>(name), &handle_, nullptr)) handle_ = nullptr;
  }
  ~ScopedPrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  ScopedPrinter(const ScopedPrinter &) = delete;
  ScopedPrinter &operator=(const ScopedPrinter &) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};
