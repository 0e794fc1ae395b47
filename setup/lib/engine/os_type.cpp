// OsType for the install engine, from GetVersionExW, and the system services that go with it.
#include "engine/os_type.h"

#include "engine/bound_library.h"
#include "engine/os_detect.h"

namespace {

DWORD g_os_type = 0;  // 0: not computed yet

// The extended record begins with the same fields as the basic one, so the cast works; the size
// field the caller sets first tells Windows which of the two to fill.
BOOL GetVersionExtended(OSVERSIONINFOEXW *ex) { return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(ex)); }

using ExitWindowsExFn = BOOL(WINAPI *)(UINT, DWORD);
constexpr UINT kEwxReboot = 0x00000002;

bool EnableShutdownPrivilege(bool ansi) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  const BOOL found = ansi ? LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid)
                          : LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &tp.Privileges[0].Luid);
  bool ok = false;
  if (found) {
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges succeeds even when the token does not hold the privilege and reports
    // that only through the last error, so the error is read at once, before CloseHandle can
    // change it.
    ok = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return ok;
}

}  // namespace

namespace osdetect {

bool NativeArchitecture(WORD *architecture) {
  Library kernel(u"Kernel32.dll");
  if (!kernel.module) return false;
  auto fn = BindEntry<void(WINAPI *)(LPSYSTEM_INFO)>(kernel.module, "GetNativeSystemInfo");
  if (!fn) return false;
  SYSTEM_INFO si{};
  fn(&si);
  *architecture = si.wProcessorArchitecture;
  return true;
}

int RebootWithPrivilege(DWORD os_type, bool ansi) {
  // Every NT code carries 0x100 and every 9x code 0x1; 9x needs no privilege. Unknown (0) and
  // Win32s (0xF0F0) carry neither bit and are refused here.
  if (os_type & kOsFamilyNt) {
    if (!EnableShutdownPrivilege(ansi)) return 0;
  } else if (!(os_type & kOsFamily9x)) {
    return 0;
  }
  Library user(u"User32.dll");
  auto exit_windows = user.module ? BindEntry<ExitWindowsExFn>(user.module, "ExitWindowsEx")
                                  : nullptr;
  return exit_windows && exit_windows(kEwxReboot, 0) ? 1 : 0;
}

}  // namespace osdetect

DWORD GetOsType() {
  if (g_os_type) return g_os_type;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExW(&v);
  g_os_type = osdetect::OsTypeFromVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(v, GetVersionExtended);
  return g_os_type;
}

void ResetOsTypeCache() { g_os_type = 0; }

// The tests rely on the numeric order of the codes and must run from low to high. Windows 98 A
// (0xD) is the last code of column 0 and Me (0x11) falls in column 1; 0x8100 and 0xF0F0 lie above
// 0x4100 and so share column 7 with XP x64 (0x801100). Unknown, being 0, lands in column 0.
DWORD OsTypeToColumn(DWORD t) {
  if (t <= 13) return 0;
  if (t < 256) return 1;
  if (t <= 0x500) return 2;
  if (t <= 0x900) return 3;
  if (t <= 0x1100) return 4;
  if (t <= 0x2100) return 5;
  if (t <= 0x4100) return 6;
  if (t <= 0x801100) return 7;
  if (t <= 0x802100) return 8;
  return 9;
}

DWORD LTGetSystemSPVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return 0;
  return osdetect::ServicePackNumber(v.szCSDVersion);
}

int RebootSystem() { return osdetect::RebootWithPrivilege(GetOsType(), false); }
