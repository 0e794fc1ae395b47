// Small helpers for the file tests: files are made and read through the layer's own calls.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace files_test {

// Puts the process's current folder back when a test that moves it ends (the test root goes away).
struct KeepCurrentFolder {
  std::filesystem::path saved = std::filesystem::current_path();
  ~KeepCurrentFolder() { std::filesystem::current_path(saved); }
};

inline std::u16string dir() {
  CreateDirectoryW(u"C:\\t", nullptr);
  return u"C:\\t\\";
}

inline bool write(const std::u16string &name, const std::string &data) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
  return ok && n == data.size();
}

inline std::string read(const std::u16string &name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[256];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

}  // namespace files_test
