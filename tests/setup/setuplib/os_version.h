// Switches the Windows version the platform reports and forgets the setup library's kept OS type.
#pragma once
#include "qv/platform.h"
#include "setuplib/lt_os.h"

inline void SetWindowsVersion(DWORD major, DWORD minor) {
  auto s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  qv::platform::save_settings(s);
  ResetOsTypeCacheA();
}
