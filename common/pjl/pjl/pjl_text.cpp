/*
 * Converts UTF-16 text into bounded UTF-8 or ANSI buffers for PJL values and finds the user and
 * host names that go into them. WideToCodePageBytes converts and cuts; WideToCodePage then runs
 * the result through MakePjlValueSafe, and the UTF-8, PJL-text and name functions go that way.
 * WideToCodePageText takes the bytes without that pass, and AnsiToWideText works in the opposite
 * direction. Names are gathered in a local array and converted last, so a name that cannot be
 * found leaves the caller's buffer as it was.
 */
#include "pjl_text.h"

#include "pjl_placeholders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

size_t wide_length(const WCHAR *text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool is_spooler_account(const WCHAR *name) {
  return std::u16string_view(name) == u"system" || std::u16string_view(name) == u"SYSTEM";
}

// The text of `name` converted by kind (1 UTF-8, 2 ANSI); 0 with the output untouched for an empty name.
int convert_name(const WCHAR *name, int kind, char *out, size_t room) {
  if (!name[0]) return 0;
  return kind == 1 ? WideToUtf8(name, -1, out, room) : WideToCodePage(name, -1, out, room, CP_ACP);
}

int user_name(HANDLE printer, DWORD jobId, char *out, size_t room, int kind) {
  WCHAR name[kJobUserNameChars] = {};
  DWORD length = kJobUserNameChars;
  if (!GetUserNameW(name, &length)) length = 0;
  if (length == 0 || is_spooler_account(name)) {
    // The spooler's own account printed on the user's behalf: the job's owner is the user.
    name[0] = 0;
    // The result can be ignored: GetJobUserName empties the array before it asks the spooler, so a
    // failure leaves an empty name and convert_name returns 0.
    GetJobUserName(printer, jobId, name);
  }
  return convert_name(name, kind, out, room);
}

}  // namespace

size_t WideToCodePageBytes(const WCHAR *text, int count, char *out, size_t room, UINT codePage, bool *no_memory) {
  if (no_memory) *no_memory = false;
  if (!out || room == 0) return 0;
  std::memset(out, 0, room);
  if (!text) return 0;
  size_t chars = count < 0 ? wide_length(text) : static_cast<size_t>(count);
  if (chars == 0) return 0;
  if (chars > INT32_MAX / 3) {
    if (no_memory) *no_memory = true;
    return 0;
  }
  // Three bytes per UTF-16 unit cover the worst case in UTF-8: one unit gives at most 3 bytes, and
  // a surrogate pair 4 for its two units. The check above keeps the product within the int that
  // WideCharToMultiByte takes.
  size_t capacity = chars * 3;
  std::unique_ptr<char[]> work(new (std::nothrow) char[capacity]);
  if (!work) {
    if (no_memory) *no_memory = true;
    return 0;
  }
  int got = WideCharToMultiByte(codePage, 0, text, static_cast<int>(chars), work.get(), static_cast<int>(capacity),
                                nullptr, nullptr);
  if (got <= 0) return 0;
  // Always leave room for the terminator: a caller may read the value as a C string.
  size_t length = strnlen(work.get(), static_cast<size_t>(got));
  if (length > room - 1) length = room - 1;
  std::memcpy(out, work.get(), length);
  return length;
}

int WideToCodePage(const WCHAR *text, int count, char *out, size_t room, UINT codePage) {
  bool no_memory = false;
  size_t length = WideToCodePageBytes(text, count, out, room, codePage, &no_memory);
  if (no_memory) return 0;
  std::string value(out ? out : "", length);
  qv::render::MakePjlValueSafe(value);
  // Copying back the old length relies on the safety pass replacing characters one for one,
  // without adding or removing any.
  if (length) std::memcpy(out, value.data(), length);
  return 1;
}

int WideToCodePageText(const WCHAR *text, int count, char *out, size_t room, int codePage) {
  UINT page = codePage == -1 ? CP_ACP : static_cast<UINT>(codePage);
  return static_cast<int>(WideToCodePageBytes(text, count, out, room, page, nullptr));
}

int AnsiToWideText(const char *text, int count, WCHAR *out, size_t room) {
  size_t chars = room / sizeof(WCHAR);
  if (!out || chars == 0) return 0;
  std::memset(out, 0, chars * sizeof(WCHAR));
  if (!text || count == 0) return 0;
  int got = MultiByteToWideChar(CP_ACP, 0, text, count, out, static_cast<int>(chars));
  if (got <= 0) {
    // Too long for the output: convert again into a buffer that holds it all and keep what fits.
    int need = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (need <= 0) return 0;
    std::vector<WCHAR> work(static_cast<size_t>(need));
    got = MultiByteToWideChar(CP_ACP, 0, text, count, work.data(), need);
    if (got <= 0) return 0;
    std::memcpy(out, work.data(), std::min<size_t>(static_cast<size_t>(got), chars) * sizeof(WCHAR));
  }
  // A text that fills the output exactly gives up its last character to the terminator: with chars
  // 4 and got 4, length is 3 and out[3] becomes 0.
  size_t length = std::min<size_t>(static_cast<size_t>(got), chars - 1);
  out[length] = 0;
  while (length > 0 && out[length - 1] == 0) --length;  // a counted text that carried its terminator
  return static_cast<int>(length);
}

int WideToUtf8(const WCHAR *text, int count, char *out, size_t room) {
  WideToCodePage(text, count, out, room, CP_UTF8);
  return 1;
}

int WideToPjlText(const WCHAR *text, BOOL utf8, char *out, size_t room) {
  if (!text || !text[0]) {
    if (out) std::memset(out, 0, room);
    return 1;
  }
  return utf8 ? WideToUtf8(text, -1, out, room) : WideToCodePage(text, -1, out, room, CP_ACP);
}

BOOL GetJobUserName(HANDLE printer, DWORD jobId, WCHAR out[kJobUserNameChars]) {
  if (!out) return FALSE;
  out[0] = 0;
  DWORD needed = 0;
  // The call without a buffer is expected to fail and report the size needed; any other outcome
  // ends the lookup.
  if (GetJobW(printer, jobId, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return FALSE;
  std::vector<BYTE> info(needed);
  if (!GetJobW(printer, jobId, 2, info.data(), needed, &needed)) return FALSE;
  // pUserName points into info, so the name is copied out before the vector is released.
  const WCHAR *user = reinterpret_cast<const JOB_INFO_2W *>(info.data())->pUserName;
  if (!user || !user[0]) return FALSE;
  size_t n = std::min(wide_length(user), static_cast<size_t>(kJobUserNameChars - 1));
  std::memcpy(out, user, n * sizeof(WCHAR));
  out[n] = 0;
  return TRUE;
}

int GetUserNameUtf8(HANDLE printer, DWORD jobId, char *out, size_t room) {
  return user_name(printer, jobId, out, room, 1);
}

int GetUserNameAnsi(HANDLE printer, DWORD jobId, char *out, size_t room) {
  return user_name(printer, jobId, out, room, 2);
}

int GetUserNameText(HANDLE printer, char *out, size_t room, int kind, DWORD jobId) {
  if (kind == 1) GetUserNameUtf8(printer, jobId, out, room);
  if (kind == 2) GetUserNameAnsi(printer, jobId, out, room);
  return 1;
}

int GetHostNameText(const BYTE *deviceSettings, size_t room, char *out, int kind) {
  if (!deviceSettings || (kind != 1 && kind != 2)) return 0;
  WCHAR host[kDeviceSettingsHostNameChars + 1] = {};
  // The field starts at an odd byte offset, so it is copied rather than read in place; the extra
  // zeroed element terminates a name that fills all 17 characters.
  std::memcpy(host, deviceSettings + kDeviceSettingsHostNameAt, kDeviceSettingsHostNameChars * sizeof(WCHAR));
  if (!host[0]) return 1;
  return convert_name(host, kind, out, room);
}
