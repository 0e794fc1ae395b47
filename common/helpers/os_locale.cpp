/*
 * Classifies the Windows version and the user's measuring system, asking the system again on each
 * call.
 */
#include "settings_helpers.h"

namespace {

bool ReadVersion(OSVERSIONINFOW &v) {
  v = {};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) != FALSE;
}

}  // namespace

int GetOsVersionClass() {
  OSVERSIONINFOW v;
  if (!ReadVersion(v)) return -1;
  if (v.dwMajorVersion == 4) return v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0 : -1;
  // Versions 5.0, 5.1 and 5.2 give 1, 2 and 3; a higher minor version joins class 4.
  if (v.dwMajorVersion == 5) return v.dwMinorVersion >= 3 ? 4 : static_cast<int>(v.dwMinorVersion) + 1;
  if (v.dwMajorVersion > 5) return 4;
  return -1;
}

BOOL IsVistaOrLater() {
  OSVERSIONINFOW v;
  return ReadVersion(v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 6;
}

BOOL IsUsMeasureLocale() {
  WCHAR text[4] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, 4) <= 0) return FALSE;
  return text[0] == u'1' && text[1] == 0;
}
