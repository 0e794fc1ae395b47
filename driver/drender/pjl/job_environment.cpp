/*
 * Answers questions about the job's surroundings from the registry and the spooler. The registry
 * side turns the caller's token into SID text and opens keys below that user's hive, so an
 * impersonating thread reaches the settings of the user it stands for. The spooler side asks for
 * the size first and the data second, then copies what is wanted out of the buffer, because the
 * texts it finds there are pointers into that same buffer. Printer names go through one shared
 * resolver, with this computer's name as prefix when the job came from another machine.
 */
#include "job_environment.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "user_key.h"

namespace {

struct HandleCloser {
  void operator()(void *h) const { CloseHandle(h); }
};
using ScopedToken = std::unique_ptr<void, HandleCloser>;

// The thread's token when it impersonates, else the process's; none when neither can be opened.
ScopedToken open_caller_token() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return ScopedToken(token);
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return ScopedToken(token);
  return nullptr;
}

// Sizes the text with a first call that has to fail for lack of a buffer; any other result gives
// an empty text, which OpenTokenUserKey takes as "no SID".
std::u16string token_sid_text(HANDLE token) {
  DWORD size = 0;
  if (GetTokenSidString(token, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::u16string text(size, u'\0');
  if (GetTokenSidString(token, text.data(), &size) != ERROR_SUCCESS) return {};
  // The size counts the terminator, which must go before the text is joined into a key path.
  text.resize(size - 1);
  return text;
}

size_t env_text_length(const WCHAR *text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A text cut to `size` bytes of buffer and terminated; FALSE when there is no text or no room.
BOOL copy_text(const WCHAR *text, void *buffer, DWORD size) {
  // Sizes come in bytes: 520 bytes hold 260 characters, so at most 259 are copied and the
  // terminator always fits.
  DWORD chars = size / sizeof(WCHAR);
  if (!text || chars == 0) return FALSE;
  size_t n = std::min<size_t>(env_text_length(text), chars - 1);
  auto *out = static_cast<WCHAR *>(buffer);
  std::memcpy(out, text, n * sizeof(WCHAR));
  out[n] = 0;
  return TRUE;
}

const WCHAR *skip_backslashes(const WCHAR *s) {
  while (s && *s == u'\\') ++s;
  return s;
}

}  // namespace

DWORD GetTokenSidString(HANDLE token, WCHAR *buffer, DWORD *size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  return qv::stores::GetTokenUserSidString(token, buffer, size);
}

LONG OpenTokenUserKey(BOOL create, const WCHAR *subKey, HKEY *key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  std::u16string path = subKey ? subKey : u"";
  HKEY root = HKEY_CURRENT_USER;
  if (ScopedToken token = open_caller_token()) {
    std::u16string sid = token_sid_text(token.get());
    if (!sid.empty()) {
      // HKEY_CURRENT_USER is mapped once for the process and does not follow impersonation, so the
      // user's hive is named by SID: subkey "Software\X" becomes "<SID>\Software\X".
      root = HKEY_USERS;
      path = path.empty() ? sid : sid + u"\\" + path;
    }
  }
  if (create)
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           nullptr);
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, key);
}

LONG OpenJobUserKey(HANDLE /*printer*/, DWORD /*jobId*/, BOOL create, const WCHAR *subKey, HKEY *key) {
  return OpenTokenUserKey(create, subKey, key);
}

DWORD ResolveJobPrinterName(const WCHAR *printer, const WCHAR *jobMachine, WCHAR out[kJobPrinterNameChars]) {
  if (!printer || !out) return ERROR_INVALID_PARAMETER;
  WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  const WCHAR *prefix = nullptr;
  if (jobMachine && *jobMachine) {
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    // A job from another computer: this computer's printer is a server's printer to that user.
    if (GetComputerNameW(computer, &n) && std::u16string_view(computer) != std::u16string_view(jobMachine))
      prefix = computer;
  }
  return qv::stores::ResolveCsrPrinterName(printer, prefix, out, kJobPrinterNameChars);
}

DWORD ResolvePrinterNameForJob(const WCHAR *printer, HANDLE hPrinter, DWORD jobId, WCHAR out[kJobPrinterNameChars]) {
  std::vector<BYTE> info;
  // Points into `info`, so the buffer is declared out here and lives until the name is resolved.
  // It stays null when the job cannot be read, and the name then gets no server prefix.
  const WCHAR *machine = nullptr;
  DWORD needed = 0;
  if (!GetJobW(hPrinter, jobId, 1, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed) {
    info.resize(needed);
    if (GetJobW(hPrinter, jobId, 1, info.data(), needed, &needed))
      machine = skip_backslashes(reinterpret_cast<const JOB_INFO_1W *>(info.data())->pMachineName);
  }
  return ResolveJobPrinterName(printer, machine, out);
}

BOOL GetPrinterInfoItem(HANDLE printer, HANDLE /*unused*/, void *buffer, DWORD size, int selector) {
  if (!buffer) return FALSE;
  std::memset(buffer, 0, size);
  DWORD needed = 0;
  // The sizing call is expected to fail; success or any other error leaves nothing to size the
  // buffer by.
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return FALSE;
  std::vector<BYTE> data(needed);
  if (!GetPrinterW(printer, 2, data.data(), needed, &needed)) return FALSE;
  const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(data.data());
  switch (selector) {
    case kPrinterInfoDriverName:
    case kPrinterInfoDriverName2:
      return copy_text(info->pDriverName, buffer, size);
    case kPrinterInfoPrintProcessor:
      return copy_text(info->pPrintProcessor, buffer, size);
    case kPrinterInfoPortName:
      return copy_text(info->pPortName, buffer, size);
    case kPrinterInfoPrinterName:
      return copy_text(info->pPrinterName, buffer, size);
    case kPrinterInfoAttributes:
      if (size < sizeof(DWORD)) return FALSE;
      std::memcpy(buffer, &info->Attributes, sizeof(DWORD));
      return TRUE;
    case kPrinterInfoDevMode: {
      if (!info->pDevMode) return FALSE;
      auto *devmode = reinterpret_cast<const BYTE *>(info->pDevMode);
      // The DEVMODE is copied as raw bytes, so its start has to lie inside the buffer before the
      // bytes left after it can be counted.
      if (devmode < data.data() || devmode >= data.data() + data.size()) return FALSE;
      size_t whole = static_cast<size_t>(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
      size_t held = static_cast<size_t>(data.data() + data.size() - devmode);  // never past what the spooler gave
      // The smallest of three limits wins: with dmSize 220, dmDriverExtra 1000 and a 520-byte
      // buffer, 520 bytes are copied; a larger buffer keeps zeros after the 1220.
      std::memcpy(buffer, devmode, std::min({whole, held, static_cast<size_t>(size)}));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL ReadUserDeviceOptionBlock(BYTE block[kUserDeviceOptionBlockSize], HKEY key) {
  if (!block || !key) return FALSE;
  BYTE value[kUserDeviceOptionBlockSize] = {};
  DWORD type = 0;
  // A stored value above 972 bytes fails the query with ERROR_MORE_DATA, and a shorter one sets
  // `bytes` to its own length, so the rest of `block` keeps what it held.
  DWORD bytes = sizeof value;
  if (RegQueryValueExW(key, u"QA521149_HKCU", nullptr, &type, value, &bytes) != ERROR_SUCCESS) return FALSE;
  std::memcpy(block, value, bytes);
  return TRUE;
}
