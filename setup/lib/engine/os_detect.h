// The decision behind GetOsType and its ANSI twin in the setup library: one body for both version records.
#pragma once
#include <string_view>

#include "engine/os_type.h"
#include "windows.h"

namespace osdetect {

// GetNativeSystemInfo bound by name from Kernel32: false when the library or the entry point is missing.
bool NativeArchitecture(WORD *architecture);

// NT 5.2: x64 splits on the product type, x86 is Server 2003, anything else (Itanium) is not recognised.
template <class InfoEx, class GetVersionFn>
DWORD DetectNt52Variant(GetVersionFn get_version) {
  WORD arch = 0;
  if (!NativeArchitecture(&arch)) return kOsUnknown;
  if (arch == PROCESSOR_ARCHITECTURE_AMD64) {
    InfoEx ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    get_version(&ex);
    return ex.wProductType == VER_NT_WORKSTATION ? kOsWinXPx64 : kOsServer2003x64;
  }
  return arch == PROCESSOR_ARCHITECTURE_INTEL ? kOsServer2003 : kOsUnknown;
}

inline DWORD DetectNt6Variant() {
  WORD arch = 0;
  if (NativeArchitecture(&arch) && arch == PROCESSOR_ARCHITECTURE_INTEL) return kOsVista;
  return kOsVistaX64;
}

// The code for a basic version record; `get_version` fills the extended record for the NT 5.2 split.
template <class Info, class InfoEx, class GetVersionFn>
DWORD OsTypeFromVersion(const Info &v, GetVersionFn get_version) {
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      if (v.dwMinorVersion == 0) return kOsWin95;
      if (v.dwMinorVersion == 10) return v.szCSDVersion[0] == 'A' ? kOsWin98A : kOsWin98;
      if (v.dwMinorVersion == 90) return kOsWinMe;
      return kOsWin9xOther;
    case VER_PLATFORM_WIN32_NT:
      if (v.dwMajorVersion == 3) return kOsNt3;
      if (v.dwMajorVersion == 4) return kOsNt4;
      if (v.dwMajorVersion == 5) {
        if (v.dwMinorVersion == 0) return kOsWin2000;
        if (v.dwMinorVersion == 1) return kOsWinXP;
        if (v.dwMinorVersion == 2) return DetectNt52Variant<InfoEx>(get_version);
        return kOsNt5Other;
      }
      return DetectNt6Variant();
    case VER_PLATFORM_WIN32s: return kOsWin32s;
    default: return kOsUnknown;
  }
}

// "Service Pack " (compared exactly) and the decimal number after it.
template <class Char>
DWORD ServicePackNumber(const Char *text) {
  constexpr std::string_view prefix = "Service Pack ";
  for (size_t i = 0; i < prefix.size(); ++i)
    if (text[i] != static_cast<Char>(prefix[i])) return 0;
  DWORD n = 0;
  for (const Char *p = text + prefix.size(); *p >= '0' && *p <= '9'; ++p) n = n * 10 + static_cast<DWORD>(*p - '0');
  return n;
}

// The privilege step and ExitWindowsEx, bound by name from User32 so that a system without it fails cleanly.
int RebootWithPrivilege(DWORD os_type, bool ansi);

}  // namespace osdetect
