// Reading .unf files and finding the one of an installed driver.
#include "setuplib/lt_unf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "setuplib/lt_os.h"

namespace {

constexpr DWORD kValueChars = 1024;

// `size` goes in as the buffer's capacity and is then used as the length of the value. `out`
// changes only on success.
bool ReadKey(LPCSTR section, LPCSTR key, LPCSTR default_value, std::string &out, LPCSTR file) {
  char buffer[kValueChars];
  DWORD size = kValueChars;
  if (!ReadIniWithSentinelA(section, key, default_value, buffer, size, file)) return false;
  out.assign(buffer, size);
  return true;
}

void CopyCut(char *dst, size_t capacity, const std::string &src) {
  // `capacity` must be at least 1, or the subtraction wraps. Longer text is cut to leave room for
  // the terminator.
  const size_t n = std::min(src.size(), capacity - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Ignores case for A to Z only; other bytes must be equal, whatever the locale.
bool SameName(const std::string &a, LPCSTR b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Reset(UnfRecord *r) {
  std::memset(r, 0, sizeof *r);
  // 1 stands for an unknown date; LTloadUnf replaces it once it has read one.
  r->DateNumber = 1;
}

void Defaults(UnfRecord *r, DWORD os_type) {
  Reset(r);
  std::strcpy(r->VersionText, "-");
  r->OSType = static_cast<LONG>(os_type);
}

const char *EnvironmentOf(DWORD os_type) {
  if (os_type & kOsFamily9x) return "Windows 4.0";
  if (os_type & kOsFamilyNt) return os_type & kOsFamilyX64 ? "Windows x64" : "Windows NT x86";
  return nullptr;
}

DWORD DriverVersionOf(DWORD os_type) {
  if (os_type & kOsFamily9x) return 0;
  return os_type == kOsNt4 ? 2 : 3;
}

bool DriverInstalled(LPCSTR driver_name, const char *env, DWORD version) {
  DWORD needed = 0, count = 0;
  // Success without a buffer means there is nothing to return, so no driver is installed for this
  // environment.
  if (EnumPrinterDriversA(nullptr, const_cast<LPSTR>(env), 3, nullptr, 0, &needed, &count)) return false;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::vector<BYTE> data(needed);
  if (!EnumPrinterDriversA(nullptr, const_cast<LPSTR>(env), 3, data.data(), needed, &needed, &count)) return false;
  const auto *drivers = reinterpret_cast<const DRIVER_INFO_3A *>(data.data());
  // Only the low byte of cVersion is compared: 0x0103 counts as version 3.
  for (DWORD i = 0; i < count; ++i)
    if (drivers[i].pName && SameName(drivers[i].pName, driver_name) && (drivers[i].cVersion & 0xFF) == version)
      return true;
  return false;
}

// The folder the driver's files lie in, with a trailing backslash; empty to skip the search, nullopt-like
// false when the directory cannot be read.
bool SearchFolder(const char *env, DWORD os_type, DWORD version, std::string &folder) {
  folder.clear();
  DWORD needed = 0;
  // If no size can be learned the folder stays empty and the result is true: LTenumUnfs then skips
  // the file search but still reports the driver as installed.
  if (GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(env), 1, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return true;
  std::vector<char> dir(needed + 100);
  if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(env), 1, reinterpret_cast<LPBYTE>(dir.data()),
                                  static_cast<DWORD>(dir.size()), &needed))
    return false;
  folder = dir.data();
  if (!((GetOsTypeA() & kOsFamily9x) && (os_type & kOsFamily9x))) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    // Works for one digit only, which the versions 0, 2 and 3 from DriverVersionOf satisfy. A
    // directory ending in "\x64" becomes "\x64\3\".
    folder += static_cast<char>('0' + version);
  }
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return true;
}

// The call for the running system's family, by its exact code; 0 when the system has none.
DWORD FamilyCallOf(DWORD running) {
  // The values returned here, apart from 0, must also stand in kCalls of LTenumUnfLangs, which
  // compares the two.
  switch (running) {
    case kOsWin98: case kOsWin98A: case kOsWinMe: return 13;
    case kOsNt4: return kOsNt4;
    case kOsWin2000: case kOsWinXP: case kOsServer2003: case kOsVista: return kOsWin2000;
    case kOsWinXPx64: case kOsServer2003x64: case kOsVistaX64: return kOsWinXPx64;
    default: return 0;
  }
}

// The default branch serves kOsWinXPx64, the one remaining code in kCalls. The ranges rely on the
// numeric order of the system codes.
bool StandsForRunning(DWORD code, DWORD running) {
  switch (code) {
    case 13: return (running & kOsFamily9x) != 0;
    case kOsNt4: return running == kOsNt4;
    case kOsWin2000: return running >= kOsWin2000 && running <= kOsVista;
    default: return running >= kOsWinXPx64 && running <= kOsVistaX64;
  }
}

}  // namespace

LONG ParseUnfDriverCode(LPCSTR text) {
  unsigned a = 0, b = 0;
  if (std::strchr(text, '-')) {
    if (std::sscanf(text, "%04X-%04X", &a, &b) != 2) return 0;
  } else if (std::sscanf(text, "%04X", &a) != 1) {
    return 0;
  }
  // The first number fills the low half, the second the high half: "0012-0003" gives 0x00030012,
  // and "0012" alone gives 0x00000012.
  return static_cast<LONG>((b & 0xFFFF) << 16 | (a & 0xFFFF));
}

int LTloadUnf(LPCSTR driver_name, LPCSTR path, UnfRecord *record, DWORD os_type) {
  if (!record) return 0;
  // The record is cleared before the checks, so a return of 0 wipes what the caller had in it.
  Reset(record);
  std::string value;
  if (!driver_name || !path || !*path || !ReadKey("DriverInfo", "DriverName", nullptr, value, path)) return 0;
  if (!SameName(value, driver_name)) return 0;
  std::strcpy(record->VersionText, "-");
  if (ReadKey("Version", "DriverVer", nullptr, value, path)) {
    int month = 0, day = 0, year = 0;
    if (std::sscanf(value.c_str(), "%d/%d/%d", &month, &day, &year) == 3)
      record->DateNumber = (year % 10000) * 10000 + (month % 100) * 100 + day % 100;
    const size_t comma = value.find(',');
    if (comma != std::string::npos) CopyCut(record->VersionText, sizeof record->VersionText, value.substr(comma + 1));
  }
  if (ReadKey("DriverInfo", "DriverCode", nullptr, value, path)) record->DriverCode = ParseUnfDriverCode(value.c_str());
  record->OSType = static_cast<LONG>(os_type ? os_type : GetOsTypeA());
  CopyCut(record->UnfPath, sizeof record->UnfPath, path);
  if (ReadKey("DriverInfo", "UpdateType", "0", value, path)) {
    const long kind = std::strtol(value.c_str(), nullptr, 10);
    // Values outside 0 to 2 and text that is no number end as 0.
    record->UpdateType = kind >= 0 && kind <= 2 ? static_cast<LONG>(kind) : 0;
  }
  return 1;
}

int LTenumUnfs(LPCSTR driver_name, UnfRecord *record, DWORD os_type, int *no_file) {
  if (no_file) *no_file = 1;
  const char *env = EnvironmentOf(os_type);
  if (!env || !driver_name || !record) return 0;
  const DWORD version = DriverVersionOf(os_type);
  if (!DriverInstalled(driver_name, env, version)) return 0;
  // From here on the record is valid without a file, so 1 together with *no_file 1 means that the
  // driver is installed but has no matching .unf.
  Defaults(record, os_type);
  std::string folder;
  if (!SearchFolder(env, os_type, version, folder)) return 0;
  if (!folder.empty()) {
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA((folder + "*.unf").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        // LTloadUnf clears its record even when the file belongs to another driver; the scratch
        // copy protects the defaults set above.
        UnfRecord scratch;
        if (LTloadUnf(driver_name, (folder + fd.cFileName).c_str(), &scratch, os_type)) {
          *record = scratch;
          break;
        }
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
  }
  if (no_file) *no_file = record->UnfPath[0] == 0 ? 1 : 0;
  return 1;
}

// Asks LTenumUnfs once for each code in kCalls and sorts the hits into the running system's record
// and the others. The caller frees both results with LTfreeUnfRecords.
int LTenumUnfLangs(LPCSTR driver_name, UnfRecord **current, UnfRecord **others, int *current_has_file,
                   int *installed_here) {
  if (!driver_name || !*driver_name || !current || !others) return 0;
  *current = nullptr;
  *others = nullptr;
  const DWORD running = GetOsTypeA();
  constexpr DWORD kCalls[] = {13, kOsNt4, kOsWin2000, kOsWinXPx64};
  std::vector<UnfRecord> found;
  int family_result = 0;
  for (DWORD code : kCalls) {
    UnfRecord r;
    int no_file = 1;
    const int ok = LTenumUnfs(driver_name, &r, code, &no_file);
    if (code == FamilyCallOf(running)) family_result = ok;
    // `r` is filled only when the call succeeded, so it must not be read before this test.
    if (!ok) continue;
    if (StandsForRunning(code, running)) {
      *current = new UnfRecord[1]{r};
      if (current_has_file) *current_has_file = no_file == 0 ? 1 : 0;
    } else if (found.size() < 3) {
      found.push_back(r);
    }
  }
  // The array has one zeroed record more than there are hits, which marks its end. Without hits
  // *others stays null.
  if (!found.empty()) {
    *others = new UnfRecord[found.size() + 1]();
    std::copy(found.begin(), found.end(), *others);
  }
  if (installed_here) *installed_here = family_result;
  return FamilyCallOf(running) ? 1 : 0;
}

// The records come from new[], so they must not be passed to free. Null is accepted.
void LTfreeUnfRecords(UnfRecord *records) { delete[] records; }
