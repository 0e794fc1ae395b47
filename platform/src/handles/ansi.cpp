/*
 * Converts text between the ANSI code page and UTF-16, and copies strings into caller buffers.
 * Each conversion asks for the length first and then fills a string of that size.
 */
#include "handles/ansi.h"

#include <cstring>

#include "win/codepage.h"

namespace qv::kernel {

// Null gives no value, while an empty string gives an empty result.
std::optional<std::u16string> from_ansi(const char *s) {
  if (!s) return std::nullopt;
  int len = static_cast<int>(std::strlen(s));
  if (len == 0) return std::u16string();
  int n = MultiByteToWideChar(CP_ACP, 0, s, len, nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, len, out.data(), n);
  return out;
}

std::string to_ansi(std::u16string_view s) {
  if (s.empty()) return {};
  int len = static_cast<int>(s.size());
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

template <class C>
static DWORD copy_chars(std::basic_string_view<C> s, C *buf, DWORD size) {
  // Too small a buffer is left untouched and the needed size, terminator included, is returned:
  // "abc" gives 4 for size 3, but 3 once size is 4.
  if (!buf || s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.data(), s.size() * sizeof(C));
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

DWORD copy_out(std::u16string_view s, WCHAR *buf, DWORD size) { return copy_chars(s, buf, size); }
DWORD copy_out(std::string_view s, char *buf, DWORD size) { return copy_chars(s, buf, size); }

}  // namespace qv::kernel
