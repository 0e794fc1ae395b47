/*
 * Finds the registry key that holds a user's settings for one printer. ResolveCsrPrinterName and
 * UserKeyPath build the name and the path, and OpenUserRegistryKey opens a path below the SID of
 * the caller's token. The SID comes from GetTokenUserSidString, which tries the system's
 * conversion through GetUserSidString and builds the text by hand when that fails. The company
 * word is shared state: a path built before SetCompanyName keeps the old word, so it has to be set
 * before paths are built.
 */
#include "user_key.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model_generation.h"

namespace qv::stores {
namespace {

std::u16string g_company = u"VELDRA QUORSEN";

std::u16string text_of(const WCHAR *s) { return s ? std::u16string(s) : std::u16string(); }

const WCHAR *skip_backslashes(const WCHAR *s) {
  while (*s == u'\\') ++s;
  return s;
}

void append_ascii(std::u16string &out, const char *s) {
  while (*s) out += static_cast<char16_t>(*s++);
}

struct TokenCloser {
  void operator()(void *h) const { CloseHandle(h); }
};
using ScopedToken = std::unique_ptr<void, TokenCloser>;

ScopedToken open_caller_token() {
  HANDLE token = nullptr;
  // The thread's token comes first, so that an impersonated user wins over the account of the
  // process. TRUE checks the access against the process, as the impersonated user may not be
  // allowed to open the token.
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return ScopedToken(token);
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return ScopedToken(token);
  return nullptr;
}

// The SID string of the caller's token, empty when none can be had.
std::u16string caller_sid_string() {
  ScopedToken token = open_caller_token();
  if (!token) return {};
  DWORD length = 0;
  // The first call, without a buffer, is meant to fail and yields the length with its terminator,
  // which the resize below drops: S-1-5-18 gives 9, then 8.
  if (GetTokenUserSidString(token.get(), nullptr, &length) != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
  std::u16string sid(length, u'\0');
  if (GetTokenUserSidString(token.get(), sid.data(), &length) != ERROR_SUCCESS) return {};
  sid.resize(length - 1);
  return sid;
}

}  // namespace

const WCHAR *GetCompanyName() { return g_company.c_str(); }
void SetCompanyName(const WCHAR *name) {
  if (name && *name) g_company = name;
}

std::u16string FormatSidString(PSID sid) {
  auto *s = static_cast<const SID *>(sid);
  char part[64];
  std::u16string out;
  std::snprintf(part, sizeof part, "S-%u-", static_cast<unsigned>(SID_REVISION));
  append_ascii(out, part);
  const BYTE *a = s->IdentifierAuthority.Value;
  // An authority that fits in 32 bits is written in decimal, a larger one as 12 hex digits: the
  // bytes 0 0 0 0 0 5 give S-1-5.
  if (a[0] || a[1]) {
    std::snprintf(part, sizeof part, "0x%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  } else {
    unsigned long v = (static_cast<unsigned long>(a[2]) << 24) | (static_cast<unsigned long>(a[3]) << 16) |
                      (static_cast<unsigned long>(a[4]) << 8) | a[5];
    std::snprintf(part, sizeof part, "%lu", v);
  }
  append_ascii(out, part);
  DWORD count = *GetSidSubAuthorityCount(sid);
  for (DWORD i = 0; i < count; ++i) {
    std::snprintf(part, sizeof part, "-%lu", static_cast<unsigned long>(*GetSidSubAuthority(sid, i)));
    append_ascii(out, part);
  }
  return out;
}

BOOL GetUserSidString(PSID sid, LPWSTR *out) {
  if (!out) return FALSE;
  *out = nullptr;
  // The conversion is taken from the system's own library, by full path, so that no other copy is picked up.
  WCHAR path[MAX_PATH];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  const std::u16string tail = u"\\ADVAPI32.DLL";
  // On success n leaves out the terminator; on a short buffer it is the size needed, which this
  // test also rejects. The longest accepted path is 259 characters, which with its terminator
  // fills the 260.
  if (n == 0 || n + tail.size() >= MAX_PATH) return FALSE;
  std::memcpy(path + n, tail.c_str(), (tail.size() + 1) * sizeof(WCHAR));
  HMODULE lib = LoadLibraryExW(path, nullptr, 0);
  if (!lib) return FALSE;
  using Convert = BOOL(WINAPI *)(PSID, LPWSTR *);
  auto convert = reinterpret_cast<Convert>(reinterpret_cast<void *>(GetProcAddress(lib, "ConvertSidToStringSidW")));
  BOOL ok = convert ? convert(sid, out) : FALSE;
  // Taken before FreeLibrary, which may overwrite the last error.
  DWORD error = GetLastError();
  FreeLibrary(lib);
  SetLastError(ok ? ERROR_SUCCESS : (error ? error : ERROR_PROC_NOT_FOUND));
  return ok;
}

DWORD GetTokenUserSidString(HANDLE token, WCHAR *buffer, DWORD *length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER;
  std::vector<BYTE> info(size);
  if (!GetTokenInformation(token, TokenUser, info.data(), size, &size)) return GetLastError();
  // The SID lies inside info, so the vector must outlive its use.
  PSID sid = reinterpret_cast<TOKEN_USER *>(info.data())->User.Sid;
  if (!IsValidSid(sid)) return ERROR_INVALID_PARAMETER;
  std::u16string text;
  LPWSTR converted = nullptr;
  if (GetUserSidString(sid, &converted) && converted) {
    text = converted;
    LocalFree(converted);
  } else {
    text = FormatSidString(sid);
  }
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  // Compared before the caller's length is overwritten with the size needed.
  bool fits = buffer && *length >= needed;
  *length = needed;
  if (!fits) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return ERROR_SUCCESS;
}

LONG OpenUserRegistryKey(const WCHAR *path, HKEY *key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  std::u16string sub = text_of(path);
  HKEY root = HKEY_CURRENT_USER;
  std::u16string sid = caller_sid_string();
  if (!sid.empty()) {
    // HKEY_CURRENT_USER follows the process and not an impersonating thread, so the hive is
    // addressed by SID.
    root = HKEY_USERS;
    sub = sub.empty() ? sid : sid + u"\\" + sub;
  }
  return RegCreateKeyExW(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                         nullptr);
}

namespace {

// "server\<name>": the 2016 library reads the connection's printer name ("DsSpooler" "printerName"), the 2012
// library the printer's driver name ("Printer Driver"), which names its per-user keys.
DWORD resolve_csr_name(const WCHAR *rest, WCHAR *out, DWORD capacity) {
  const WCHAR *slash = rest;
  while (*slash && *slash != u'\\') ++slash;
  if (!*slash) return ERROR_INVALID_PARAMETER;
  const bool driverName = LibraryGeneration() == ModelGeneration::k2012;
  std::u16string server(rest, slash);
  std::u16string printer_key(slash + 1);
  std::u16string path =
      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\Client Side Rendering Print "
      u"Provider\\Servers\\" +
      server + u"\\Printers\\" + printer_key;
  if (!driverName) path += u"\\DsSpooler";
  std::u16string head = server + u"\\";
  // Leaves at least one character of room after the server name, so the sizes below cannot wrap
  // below zero.
  if (head.size() >= capacity) return ERROR_INSUFFICIENT_BUFFER;
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  std::memset(out, 0, capacity * sizeof(WCHAR));
  std::memcpy(out, head.data(), head.size() * sizeof(WCHAR));
  WCHAR *name = out + head.size();
  const DWORD room = capacity - static_cast<DWORD>(head.size());
  // The 2016 form leaves room for a terminator however the value was stored; the 2012 form takes the whole room
  // but only a text whose end lies inside it.
  DWORD bytes = static_cast<DWORD>((driverName ? room : room - 1) * sizeof(WCHAR));
  DWORD type = 0;
  rc = RegQueryValueExW(key, driverName ? u"Printer Driver" : u"printerName", nullptr, &type,
                        reinterpret_cast<BYTE *>(name), &bytes);
  RegCloseKey(key);
  if (rc == ERROR_MORE_DATA) return ERROR_INSUFFICIENT_BUFFER;
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  // A registry string need not be stored with a terminator. The zeroed buffer ends a short one;
  // one that fills the room without an end is refused and the buffer emptied.
  if (driverName && (type != REG_SZ || std::char_traits<WCHAR>::find(name, room, u'\0') == nullptr)) {
    std::memset(out, 0, capacity * sizeof(WCHAR));
    return ERROR_INVALID_DATA;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ResolveCsrPrinterName(const WCHAR *name, const WCHAR *prefix, WCHAR *out, DWORD capacity) {
  if (!name || !out || capacity == 0) return ERROR_INVALID_PARAMETER;
  name = skip_backslashes(name);
  const std::u16string text(name);
  if (text.rfind(u"CSR|", 0) == 0) return resolve_csr_name(name + 4, out, capacity);
  std::u16string result = text;
  if (prefix && *prefix) {
    std::u16string head = std::u16string(prefix) + u"\\";
    // With prefix srv, P1 becomes srv\P1, while srv\P1 stays as it is instead of gaining a second
    // srv.
    if (text.rfind(head, 0) != 0) result = head + text;
  }
  if (result.size() + 1 > capacity) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(out, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return ERROR_SUCCESS;
}

// Just the leading backslashes go: \\srv\P1 adds srv\P1, so the server becomes a key level of its
// own above the printer.
std::u16string UserKeyPath(const WCHAR *driver, const WCHAR *printer, const WCHAR *sub) {
  std::u16string path = u"Software\\" + g_company + u"\\" + text_of(driver) + u"\\" +
                        text_of(printer ? skip_backslashes(printer) : nullptr);
  if (sub && *sub) path += u"\\" + std::u16string(sub);
  return path;
}

}  // namespace qv::stores
