// The per-user key "Software\<company>\<driver>\<printer>": it lies in the hive of the user whose token the
// thread (when it impersonates) or the process carries, since the driver often runs in another process than
// the printing user's logon.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace qv::stores {

inline constexpr DWORD kPrinterNameCapacity = 260;

// An open registry key and an open printer, closed when they go out of scope.
struct KeyCloser {
  void operator()(HKEY k) const { RegCloseKey(k); }
};
using ScopedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct PrinterCloser {
  void operator()(HANDLE h) const { ClosePrinter(h); }
};
using ScopedPrinter = std::unique_ptr<void, PrinterCloser>;

// The company word of the key path; the model's vendor name replaces it at start-up.
const WCHAR *GetCompanyName();
void SetCompanyName(const WCHAR *name);

// The user SID of `token` as text. `length` (characters, terminator included) is always set to what is
// needed; ERROR_INSUFFICIENT_BUFFER when `buffer` is none or too small.
DWORD GetTokenUserSidString(HANDLE token, WCHAR *buffer, DWORD *length);
// The text form of `sid`, allocated with LocalAlloc (the caller frees it with LocalFree). Nonzero on success.
BOOL GetUserSidString(PSID sid, LPWSTR *out);
// The text form built by hand, for when the system's conversion is not to be had.
std::u16string FormatSidString(PSID sid);

// Creates or opens HKEY_USERS\<SID>[\<path>] with all access; HKEY_CURRENT_USER\<path> when no SID can be had.
LONG OpenUserRegistryKey(const WCHAR *path, HKEY *key);

// Turns a printer name into the name used in key paths: leading backslashes dropped, "CSR|server\key"
// resolved through the client-side-rendering connection, else "<prefix>\<name>" unless it already begins so.
DWORD ResolveCsrPrinterName(const WCHAR *name, const WCHAR *prefix, WCHAR *out, DWORD capacity);

// "Software\<company>\<driver>\<printer>" with `printer` stripped of its leading backslashes, then
// "\<sub>" when `sub` is given.
std::u16string UserKeyPath(const WCHAR *driver, const WCHAR *printer, const WCHAR *sub = nullptr);

}  // namespace qv::stores
