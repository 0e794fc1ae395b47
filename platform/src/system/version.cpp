// GetVersionEx, VerifyVersionInfo and the processor description, from the settings record.
#include <unistd.h>

#include <cstring>
#include <string>

#include "qv/platform.h"
#include "qv/text.h"
#include "win/codepage.h"
#include "win/system.h"

namespace {

// Reports the Windows version and processor details that the platform settings prescribe, with the
// processor count taken from the host. The narrow and wide GetVersionEx check the caller's size
// field and then share fill_version, which gets its service-pack text here, empty when the major
// number is 0. VerifyVersionInfoW obtains its own record through GetVersionExW and tests it
// against the wanted one, using the 3-bit conditions that VerSetConditionMask packs and
// condition_of unpacks. Both system-info calls end in fill_system_info.
std::u16string service_pack_text(WORD major) {
  return major ? u"Service Pack " + qv::to_utf16(std::to_string(major)) : std::u16string();
}

// Fills the fields the narrow and wide records share; `ex` says whether the caller passed the longer one.
template <class Info, class InfoEx>
BOOL fill_version(Info *info, bool ex, InfoEx *info_ex) {
  const auto s = qv::platform::settings();
  info->dwMajorVersion = s.os_major;
  info->dwMinorVersion = s.os_minor;
  info->dwBuildNumber = s.os_build;
  info->dwPlatformId = s.os_platform_id;
  // Clearing first supplies the terminator, because basic_string::copy writes none; the limit of
  // 127 below keeps the last of the 128 characters zero.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  const std::u16string sp = service_pack_text(s.os_service_pack_major);
  // Decided at compile time from the character size, so one template serves both record kinds.
  if constexpr (sizeof(info->szCSDVersion[0]) == 2) {
    sp.copy(info->szCSDVersion, 127);
  } else {
    qv::utf16_to_ansi(sp).copy(info->szCSDVersion, 127);
  }
  // info_ex is the same address as info, seen as the longer type. Writing these fields for a
  // caller that passed the short record would run past the end of its memory.
  if (ex) {
    info_ex->wServicePackMajor = s.os_service_pack_major;
    info_ex->wServicePackMinor = 0;
    info_ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    info_ex->wProductType = static_cast<BYTE>(s.os_product_type);
    info_ex->wReserved = 0;
  }
  return TRUE;
}

void fill_system_info(LPSYSTEM_INFO si) {
  if (!si) return;
  const auto s = qv::platform::settings();
  std::memset(si, 0, sizeof *si);
  si->wProcessorArchitecture = s.processor_architecture;
  si->dwPageSize = 4096;
  si->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFULL);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; at least one processor is reported.
  if (cpus < 1) cpus = 1;
  if (cpus > 64) cpus = 64;
  si->dwNumberOfProcessors = static_cast<DWORD>(cpus);
  // Shifting a 64-bit value by 64 is undefined, hence the separate case for a full mask. With 8
  // processors the result is (1 << 8) - 1 = 0xFF.
  si->dwActiveProcessorMask = cpus == 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << cpus) - 1;
  si->dwProcessorType = s.processor_architecture == PROCESSOR_ARCHITECTURE_INTEL ? PROCESSOR_INTEL_PENTIUM
                                                                                 : PROCESSOR_AMD_X8664;
  si->dwAllocationGranularity = 65536;
  si->wProcessorLevel = 6;
}

// cmp is our value minus the wanted one, so its sign carries the result. A condition of 0, meaning
// none was set in the mask, falls to the default and fails.
bool holds(int condition, long long cmp) {
  switch (condition) {
    case VER_EQUAL: return cmp == 0;
    case VER_GREATER: return cmp > 0;
    case VER_GREATER_EQUAL: return cmp >= 0;
    case VER_LESS: return cmp < 0;
    case VER_LESS_EQUAL: return cmp <= 0;
    default: return false;
  }
}

// The position of the type bit selects a 3-bit field: VER_MAJORVERSION is 2, so index 1, bits 3 to
// 5.
int condition_of(DWORDLONG mask, DWORD type_bit) {
  int index = 0;
  while (index < 8 && !(type_bit & (1u << index))) ++index;
  return static_cast<int>((mask >> (index * 3)) & 7);
}

}  // namespace

QVAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  // The size is the caller's statement of which record it passed, so it must match one of the two
  // exactly before anything is written.
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return fill_version(info, info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW),
                      reinterpret_cast<LPOSVERSIONINFOEXW>(info));
}

QVAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return fill_version(info, info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA),
                      reinterpret_cast<LPOSVERSIONINFOEXA>(info));
}

QVAPI DWORD WINAPI GetVersion(void) {
  const auto s = qv::platform::settings();
  // The 9x family sets the top bit.
  DWORD family = s.os_platform_id == VER_PLATFORM_WIN32_WINDOWS ? 0x80000000u : 0u;
  // Major goes in the low byte, minor in the next, build from bit 16. The build is cut to 15 bits
  // to leave the top one for the family: 10.0 build 19045 gives 0x4A65000A.
  return (s.os_major & 0xFF) | (s.os_minor & 0xFF) << 8 | (s.os_build & 0x7FFF) << 16 | family;
}

QVAPI ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD type, BYTE condition) {
  for (int i = 0; i < 8; ++i) {
    if (type & (1u << i)) {
      // Clears the old field so that a second call for the same type replaces the condition
      // instead of mixing bits with it.
      mask &= ~(ULONGLONG(7) << (i * 3));
      mask |= ULONGLONG(condition & 7) << (i * 3);
    }
  }
  return mask;
}

// Major, minor and service-pack numbers compare as one version, under the condition of the most significant
// of them that the caller asked for; the build, platform and product type compare on their own.
QVAPI BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW want, DWORD type, DWORDLONG mask) {
  if (!want || !type || !mask) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  OSVERSIONINFOEXW have{};
  // The longer size is needed to have the service-pack, suite and product fields filled for the
  // tests below.
  have.dwOSVersionInfoSize = sizeof have;
  GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&have));
  bool ok = true;
  const DWORD version_bits = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  if (type & version_bits) {
    const DWORD order[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
    // Widened to signed 64 bits so that the subtraction can go negative; the record's unsigned
    // fields would wrap.
    const long long mine[] = {have.dwMajorVersion, have.dwMinorVersion, have.wServicePackMajor, have.wServicePackMinor};
    const long long theirs[] = {want->dwMajorVersion, want->dwMinorVersion, want->wServicePackMajor,
                                want->wServicePackMinor};
    int condition = 0;
    long long cmp = 0;
    for (int i = 0; i < 4; ++i) {
      if (!(type & order[i])) continue;
      // The first requested part with a condition in the mask supplies it for all four.
      if (!condition) condition = condition_of(mask, order[i]);
      // The first difference decides. With 10.0 here and 6.1 wanted, major gives 4 and minor's -1
      // is never looked at, so VER_GREATER_EQUAL holds.
      if (cmp == 0) cmp = mine[i] - theirs[i];
    }
    ok = holds(condition, cmp);
  }
  if (ok && (type & VER_BUILDNUMBER))
    ok = holds(condition_of(mask, VER_BUILDNUMBER), static_cast<long long>(have.dwBuildNumber) - want->dwBuildNumber);
  if (ok && (type & VER_PLATFORMID))
    ok = holds(condition_of(mask, VER_PLATFORMID), static_cast<long long>(have.dwPlatformId) - want->dwPlatformId);
  if (ok && (type & VER_PRODUCT_TYPE))
    ok = holds(condition_of(mask, VER_PRODUCT_TYPE), static_cast<long long>(have.wProductType) - want->wProductType);
  if (ok && (type & VER_SUITENAME)) {
    const int c = condition_of(mask, VER_SUITENAME);
    // VER_OR accepts one suite bit in common; otherwise each wanted bit must be present.
    ok = c == VER_OR ? (have.wSuiteMask & want->wSuiteMask) != 0
                     : (have.wSuiteMask & want->wSuiteMask) == want->wSuiteMask;
  }
  if (!ok) SetLastError(ERROR_OLD_WIN_VERSION);
  return ok ? TRUE : FALSE;
}

QVAPI void WINAPI GetSystemInfo(LPSYSTEM_INFO si) { fill_system_info(si); }
QVAPI void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO si) { fill_system_info(si); }
