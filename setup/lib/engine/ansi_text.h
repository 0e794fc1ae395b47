// Wide texts handed to ANSI interfaces and fields: converted with the system code page and cut to the field.
#pragma once
#include <cstring>
#include <string>

#include "windows.h"

// The text in the ANSI code page, cut to a field of `bytes` bytes (its NUL included); empty when it cannot
// be converted.
inline std::string AnsiText(const std::u16string &text, size_t bytes = 1024) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  if (!WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr)) return {};
  out.resize(std::strlen(out.c_str()));
  if (bytes && out.size() > bytes - 1) out.resize(bytes - 1);
  return out;
}

// The ANSI text (system code page) as wide text.
inline std::u16string WideText(const std::string &text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}
