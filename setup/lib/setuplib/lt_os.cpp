// GetOsTypeA and friends: the same answers as the install engine's, built on the ANSI version record.
#include "setuplib/lt_os.h"

#include "engine/os_detect.h"

namespace {

DWORD g_os_type_a = 0;

BOOL GetVersionExtendedA(OSVERSIONINFOEXA *ex) { return GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(ex)); }

}  // namespace

DWORD GetOsTypeA() {
  if (g_os_type_a) return g_os_type_a;
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  g_os_type_a = osdetect::OsTypeFromVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(v, GetVersionExtendedA);
  return g_os_type_a;
}

void ResetOsTypeCacheA() { g_os_type_a = 0; }

DWORD LTGetSystemSPVersionA() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) return 0;
  return osdetect::ServicePackNumber(v.szCSDVersion);
}

int RebootSystemA() { return osdetect::RebootWithPrivilege(GetOsTypeA(), true); }
