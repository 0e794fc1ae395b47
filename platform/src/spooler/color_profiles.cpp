// Colour management: profiles live in spool\drivers\color; installing one copies it there after checking its
// ICC header, and a printer's associated profiles are its printer data under "ColorProfiles".
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "convert.h"
#include "qv/platform.h"
#include "win/files.h"
#include "win/icm.h"

namespace {

// Has no separator at its end; callers add one before a file name.
std::u16string color_directory() {
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(windows) + u"\\System32\\spool\\drivers\\color";
}

// Only this computer is served.
bool local_machine(const std::u16string &machine) {
  // An empty name means this computer. For another name the error is set here, so callers just
  // return FALSE.
  if (machine.empty()) return true;
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// Both separators count: C:\p\a.icc gives a.icc. A path ending in a separator gives an empty name,
// which associate refuses.
std::u16string base_name(const std::u16string &path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Each byte is widened before the shift, because a BYTE would be promoted to a signed int. The
// bytes 00 00 02 0C give 524.
uint32_t big_endian(const BYTE *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// An ICC profile: a 128-byte header with the 'acsp' signature, a declared size the file holds, a tag table.
bool valid_profile(const std::u16string &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The 128-byte header plus the 4-byte tag count that opens the tag table, so a file without a
  // table is too short.
  BYTE header[132] = {};
  DWORD got = 0;
  BOOL read = ReadFile(h, header, sizeof header, &got, nullptr);
  DWORD size = GetFileSize(h, nullptr);
  CloseHandle(h);
  if (!read || got < sizeof header) return false;
  // The declared size is the header's first field. A file longer than it declares is accepted; one
  // cut short is refused.
  uint32_t declared = big_endian(header);
  return std::memcmp(header + 36, "acsp", 4) == 0 && declared >= sizeof header && declared <= size;
}

// Serves both forms: narrow picks narrow_buffer, otherwise buffer is filled. *size counts bytes
// including the terminator, and it receives the needed size both on success and when the buffer is
// missing or too small.
BOOL get_directory(std::u16string machine, PWSTR buffer, PDWORD size, bool narrow, PSTR narrow_buffer) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!local_machine(machine)) return FALSE;
  std::u16string dir = color_directory();
  if (narrow) {
    // Length -1 makes the call count the terminator too, so n is the whole size in bytes.
    int n = WideCharToMultiByte(CP_ACP, 0, dir.c_str(), -1, nullptr, 0, nullptr, nullptr);
    DWORD need = static_cast<DWORD>(n);
    if (!narrow_buffer || *size < need) {
      *size = need;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    WideCharToMultiByte(CP_ACP, 0, dir.c_str(), -1, narrow_buffer, n, nullptr, nullptr);
    *size = need;
    return TRUE;
  }
  // For C:\Windows\System32\spool\drivers\color, 39 characters, this is (39 + 1) * 2 = 80 bytes.
  DWORD need = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, dir.c_str(), need);
  *size = need;
  return TRUE;
}

BOOL install_profile(const std::u16string &machine, const std::u16string &path) {
  if (!local_machine(machine)) return FALSE;
  if (!qv::platform::settings().is_admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Tested apart from the content so that a missing file and a malformed profile get different
  // errors.
  if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!valid_profile(path)) {
    SetLastError(ERROR_INVALID_PROFILE);
    return FALSE;
  }
  // The folder may not exist yet on a fresh system.
  std::u16string folder = color_directory();
  // Creates one level at a time, from the Windows folder through System32 and spool to drivers;
  // the last level follows the loop. Results are ignored because an existing folder also makes the
  // call fail, and a folder that is really missing makes the copy fail.
  for (size_t at = folder.find(u"\\System32"); at != std::u16string::npos; at = folder.find(u'\\', at + 1))
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  std::u16string target = folder + u"\\" + base_name(path);
  // A profile that already lies in the colour directory is installed; copying it onto itself would
  // fail.
  if (lstrcmpiW(target.c_str(), path.c_str()) == 0) return TRUE;
  return CopyFileW(path.c_str(), target.c_str(), FALSE);
}

// Only the profile's base name is used, and it must already be in the colour directory, so
// installing comes before associating.
BOOL associate(const std::u16string &machine, const std::u16string &profile, const std::u16string &device) {
  if (!local_machine(machine)) return FALSE;
  std::u16string name = base_name(profile);
  if (name.empty() || GetFileAttributesW((color_directory() + u"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_PROFILE_NOT_FOUND);
    return FALSE;
  }
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(device.c_str()), &printer, &all)) return FALSE;
  // The profile's name is both the value's name and its data, so associating it twice rewrites one
  // value, and several profiles can stand side by side. The size is in bytes with the terminator.
  DWORD r = SetPrinterDataExW(printer, u"ColorProfiles", name.c_str(), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t *>(name.c_str())),
                              static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
  ClosePrinter(printer);
  if (r != ERROR_SUCCESS) {
    // SetPrinterDataExW returns its error instead of setting it. It is set after ClosePrinter so
    // that closing cannot overwrite it.
    SetLastError(r);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

using qv::spooler::from_ansi;
using qv::spooler::wide;

QVAPI BOOL WINAPI GetColorDirectoryW(PCWSTR pMachineName, PWSTR pBuffer, PDWORD pdwSize) {
  return get_directory(wide(pMachineName), pBuffer, pdwSize, false, nullptr);
}

QVAPI BOOL WINAPI GetColorDirectoryA(PCSTR pMachineName, PSTR pBuffer, PDWORD pdwSize) {
  return get_directory(from_ansi(pMachineName), nullptr, pdwSize, true, pBuffer);
}

QVAPI BOOL WINAPI InstallColorProfileW(PCWSTR pMachineName, PCWSTR pProfileName) {
  return install_profile(wide(pMachineName), wide(pProfileName));
}

QVAPI BOOL WINAPI InstallColorProfileA(PCSTR pMachineName, PCSTR pProfileName) {
  return install_profile(from_ansi(pMachineName), from_ansi(pProfileName));
}

QVAPI BOOL WINAPI AssociateColorProfileWithDeviceW(PCWSTR pMachineName, PCWSTR pProfileName, PCWSTR pDeviceName) {
  return associate(wide(pMachineName), wide(pProfileName), wide(pDeviceName));
}

QVAPI BOOL WINAPI AssociateColorProfileWithDeviceA(PCSTR pMachineName, PCSTR pProfileName, PCSTR pDeviceName) {
  return associate(from_ansi(pMachineName), from_ansi(pProfileName), from_ansi(pDeviceName));
}
