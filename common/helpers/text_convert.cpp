#include <vector>

#include "settings_helpers.h"

BOOL ConvertAnsiToUtf8(int length, char *out, int capacity, const char *text) {
  if (!out || capacity <= 0) return FALSE;
  out[0] = 0;
  if (!text || length <= 0) return FALSE;
  int wide = MultiByteToWideChar(1252, 0, text, length, nullptr, 0);
  if (wide <= 0) return FALSE;
  std::vector<WCHAR> work(static_cast<size_t>(wide));
  if (MultiByteToWideChar(1252, 0, text, length, work.data(), wide) != wide) return FALSE;
  // Leave room for the terminator: a text that does not fit whole is refused rather than cut mid-character.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, work.data(), wide, out, capacity - 1, nullptr, nullptr);
  if (bytes <= 0) {
    out[0] = 0;
    return FALSE;
  }
  out[bytes] = 0;
  return TRUE;
}
