// lstrlen/lstrcpy/lstrcpyn/lstrcat and the Char* case and navigation calls. NULL pointers answer as
// Windows does (0 length, NULL result) instead of faulting.
#include <cstring>

#include "strings/case.h"
#include "win/codepage.h"
#include "win/strings.h"

namespace {

using qv::text::length;

// Copies at most max - 1 characters and then the terminator, so max counts the terminator too:
// "hello" with max 4 gives "hel", and max 1 gives an empty string. With max zero or less, dst
// comes back untouched, not even terminated. Callers that pass INT32_MAX rely on dst having room
// for the whole source.
template <class C>
C *copy_bounded(C *dst, const C *src, int max) {
  if (!dst || !src) return nullptr;
  if (max <= 0) return dst;
  int i = 0;
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// Maps exactly n characters in place and does not stop at a terminator, so embedded zeros are
// passed through f as well.
template <class F>
void map_buffer(LPWSTR s, DWORD n, F f) {
  for (DWORD i = 0; i < n; ++i) s[i] = f(s[i]);
}

// A "string" pointer whose high bits are zero is one character passed by value.
bool is_single_char(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// A character passed by value comes back the same way, inside the returned pointer: 0x61 goes in
// and upper gives 0x41. Such a value must never be dereferenced, so the test comes before length.
template <class F>
LPWSTR map_string_or_char(LPWSTR s, F f) {
  if (is_single_char(s)) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(f(static_cast<WCHAR>(reinterpret_cast<uintptr_t>(s)))));
  map_buffer(s, static_cast<DWORD>(length(s)), f);
  return s;
}

// Narrow case mapping goes through the ANSI page so double-byte characters are left whole.
DWORD map_narrow(LPSTR s, DWORD n, WCHAR (*f)(WCHAR)) {
  std::u16string w = qv::ansi_to_utf16(std::string_view(s, n));
  for (auto &c : w) c = f(c);
  std::string back = qv::utf16_to_ansi(w);
  // The result is copied back only when it takes the same number of bytes. The caller's buffer has
  // a fixed size, so a mapping that changes the encoded length leaves the text as it was, and n is
  // returned either way.
  if (back.size() == n) std::memcpy(s, back.data(), n);
  return n;
}

LPSTR map_narrow_string_or_char(LPSTR s, WCHAR (*f)(WCHAR)) {
  if (is_single_char(s)) {
    char c = static_cast<char>(reinterpret_cast<uintptr_t>(s));
    map_narrow(&c, 1, f);
    // The cast through BYTE prevents sign extension where char is signed: 0xE9 would otherwise
    // fill the high bits and no longer look like a character passed by value.
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<BYTE>(c)));
  }
  map_narrow(s, static_cast<DWORD>(length(s)), f);
  return s;
}

}  // namespace

QVAPI int WINAPI lstrlenW(LPCWSTR s) { return s ? static_cast<int>(length(s)) : 0; }
QVAPI int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(length(s)) : 0; }
QVAPI LPWSTR WINAPI lstrcpyW(LPWSTR d, LPCWSTR s) { return copy_bounded(d, s, INT32_MAX); }
QVAPI LPSTR WINAPI lstrcpyA(LPSTR d, LPCSTR s) { return copy_bounded(d, s, INT32_MAX); }
QVAPI LPWSTR WINAPI lstrcpynW(LPWSTR d, LPCWSTR s, int n) { return copy_bounded(d, s, n); }
QVAPI LPSTR WINAPI lstrcpynA(LPSTR d, LPCSTR s, int n) { return copy_bounded(d, s, n); }
QVAPI LPWSTR WINAPI lstrcatW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  // Copying starts on d's terminator, which the first character of s replaces; d must have room
  // for both strings.
  copy_bounded(d + length(d), s, INT32_MAX);
  return d;
}
QVAPI LPSTR WINAPI lstrcatA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  copy_bounded(d + length(d), s, INT32_MAX);
  return d;
}

// NULL is answered first because is_single_char would take it for character 0.
QVAPI LPWSTR WINAPI CharUpperW(LPWSTR s) { return s ? map_string_or_char(s, qv::text::upper) : nullptr; }
QVAPI LPWSTR WINAPI CharLowerW(LPWSTR s) { return s ? map_string_or_char(s, qv::text::lower) : nullptr; }
QVAPI DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  map_buffer(s, n, qv::text::upper);
  return n;
}
QVAPI DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  map_buffer(s, n, qv::text::lower);
  return n;
}

QVAPI DWORD WINAPI CharUpperBuffA(LPSTR s, DWORD n) { return s ? map_narrow(s, n, qv::text::upper) : 0; }
QVAPI DWORD WINAPI CharLowerBuffA(LPSTR s, DWORD n) { return s ? map_narrow(s, n, qv::text::lower) : 0; }
QVAPI LPSTR WINAPI CharUpperA(LPSTR s) { return s ? map_narrow_string_or_char(s, qv::text::upper) : nullptr; }
QVAPI LPSTR WINAPI CharLowerA(LPSTR s) { return s ? map_narrow_string_or_char(s, qv::text::lower) : nullptr; }

// Stays put on the terminator. It moves one WCHAR at a time, so a surrogate pair takes two steps.
QVAPI LPWSTR WINAPI CharNextW(LPCWSTR s) { return const_cast<LPWSTR>(s && *s ? s + 1 : s); }
QVAPI LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR cur) { return const_cast<LPWSTR>(cur > start ? cur - 1 : start); }
QVAPI LPSTR WINAPI CharNextA(LPCSTR s) {
  if (!s || !*s) return const_cast<LPSTR>(s);
  // A lead byte directly before the terminator counts as one byte, so the step cannot jump past
  // the end of the string.
  if (IsDBCSLeadByte(static_cast<BYTE>(*s)) && s[1]) return const_cast<LPSTR>(s + 2);
  return const_cast<LPSTR>(s + 1);
}
// Walks forward from start, because a byte looked at backwards does not tell whether it is a trail
// byte. With a double-byte character at offsets 0-1 and a single one at 2, cur at offset 3 answers
// 2 and cur at offset 2 answers 0.
QVAPI LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR cur) {
  LPCSTR p = start, prev = start;
  while (p && p < cur) {
    prev = p;
    LPCSTR next = CharNextA(p);
    // CharNextA does not move on the terminator; without this break a cur beyond the end would
    // loop forever.
    if (next == p) break;
    p = next;
  }
  return const_cast<LPSTR>(prev);
}

QVAPI BOOL WINAPI IsCharAlphaW(WCHAR ch) { return qv::text::is_alpha(ch); }
QVAPI BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) { return qv::text::is_alpha(ch) || qv::text::is_digit(ch); }
// A letter is upper case when lowering changes it, so letters without case are neither upper nor
// lower.
QVAPI BOOL WINAPI IsCharUpperW(WCHAR ch) { return qv::text::is_alpha(ch) && qv::text::lower(ch) != ch; }
QVAPI BOOL WINAPI IsCharLowerW(WCHAR ch) { return qv::text::is_alpha(ch) && qv::text::upper(ch) != ch; }
