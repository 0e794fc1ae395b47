// The installer media fixture (tests/setup/media) as Windows paths, and small files written under the
// test's platform root.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "qvtest.h"
#include "windows.h"

namespace mediatest {

inline std::u16string MediaPath(const std::string &relative) {
  return qv::windows_path((qvtest::source_dir() / "tests/setup/media" / relative).string());
}

// Where a Windows path under the test's platform root is on the host.
inline std::filesystem::path Host(const std::u16string &win) { return *qv::host_path(win); }

inline bool Exists(const std::u16string &win) { return GetFileAttributesW(win.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes raw bytes to a file at a Windows path under drive C: and answers the path.
inline std::u16string WriteFile(const std::u16string &win_path, const std::string &bytes) {
  std::ofstream(*qv::host_path(win_path), std::ios::binary) << bytes;
  return win_path;
}

// UTF-16 little-endian bytes of an ASCII text, with the byte-order mark when asked.
inline std::string Utf16Bytes(const std::string &ascii, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

inline void SetOs(DWORD major, DWORD minor, WORD arch) {
  auto s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  s.processor_architecture = arch;
  qv::platform::save_settings(s);
}

}  // namespace mediatest
