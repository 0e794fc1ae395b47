// Switches the Windows version the platform reports and forgets the setup library's kept OS type.
#pragma once
#include "qv/platform.h"
#include "setuplib/lt_os.h"

// Platform 1 plays the 9x family (Windows 98 is 4.10 there).
inline void SetWindowsVersion(DWORD major, DWORD minor, DWORD platform = 2) {
  auto s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  s.os_platform_id = platform;
  qv::platform::save_settings(s);
  ResetOsTypeCacheA();
}
