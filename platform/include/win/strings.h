// String, comparison and formatting calls for WCHAR (char16_t) text. The CRT names that glibc already declares
// for wchar_t (wcslen, wcscpy, swprintf, ...) are C++ overloads on char16_t here, not extern "C".
#pragma once
#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "win/errors.h"
#include "win/types.h"

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_INVARIANT 0x007F
#define LOCALE_NEUTRAL 0x0000
#endif

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
typedef int errno_t;

// lstr* and the case calls
QVAPI int WINAPI lstrlenW(LPCWSTR lpString);
QVAPI int WINAPI lstrlenA(LPCSTR lpString);
QVAPI LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
QVAPI LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
QVAPI LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
QVAPI LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
QVAPI LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
QVAPI LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
QVAPI int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
QVAPI int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
QVAPI int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
QVAPI int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
QVAPI int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, PCWSTR lpString1, int cchCount1, PCWSTR lpString2,
                                int cchCount2);
QVAPI int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, PCSTR lpString1, int cchCount1, PCSTR lpString2,
                                int cchCount2);
QVAPI int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                      BOOL bIgnoreCase);
// A pointer whose high bits are zero is a single character, converted and returned in the low word.
QVAPI LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
QVAPI LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
QVAPI DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
QVAPI DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
QVAPI LPSTR WINAPI CharUpperA(LPSTR lpsz);
QVAPI LPSTR WINAPI CharLowerA(LPSTR lpsz);
QVAPI DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
QVAPI DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
QVAPI LPWSTR WINAPI CharNextW(LPCWSTR lpsz);
QVAPI LPWSTR WINAPI CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);
QVAPI LPSTR WINAPI CharNextA(LPCSTR lpsz);
QVAPI LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
QVAPI BOOL WINAPI IsCharAlphaW(WCHAR ch);
QVAPI BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
QVAPI BOOL WINAPI IsCharUpperW(WCHAR ch);
QVAPI BOOL WINAPI IsCharLowerW(WCHAR ch);

// printf-style formatting. wsprintf writes at most 1024 characters with the terminator, as on Windows.
QVAPI int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
QVAPI int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
QVAPI int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
QVAPI int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
// _snwprintf: count characters at most; no terminator when the text fills the buffer, -1 when it was cut.
QVAPI int _snwprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...);
QVAPI int _vsnwprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list args);
QVAPI int _snprintf(char *buffer, size_t count, const char *format, ...);
QVAPI int _vsnprintf(char *buffer, size_t count, const char *format, va_list args);
QVAPI int _scwprintf(const WCHAR *format, ...);
QVAPI int _vscwprintf(const WCHAR *format, va_list args);
// The _s forms: the text or an empty buffer and -1 when it does not fit (_TRUNCATE: cut and terminated).
QVAPI int _snwprintf_s(WCHAR *buffer, size_t size, size_t count, const WCHAR *format, ...);
QVAPI int swprintf_s(WCHAR *buffer, size_t size, const WCHAR *format, ...);
QVAPI int vswprintf_s(WCHAR *buffer, size_t size, const WCHAR *format, va_list args);
// swprintf with a count always terminates and answers -1 when the text was cut; without one it is unbounded.
QV_PLATFORM_API int swprintf(WCHAR *buffer, size_t count, const WCHAR *format, ...);
QV_PLATFORM_API int swprintf(WCHAR *buffer, const WCHAR *format, ...);
QV_PLATFORM_API int vswprintf(WCHAR *buffer, size_t count, const WCHAR *format, va_list args);

// CRT string calls on char16_t.
QV_PLATFORM_API size_t wcslen(const WCHAR *s);
QV_PLATFORM_API size_t wcsnlen(const WCHAR *s, size_t max);
QV_PLATFORM_API WCHAR *wcscpy(WCHAR *dst, const WCHAR *src);
QV_PLATFORM_API WCHAR *wcsncpy(WCHAR *dst, const WCHAR *src, size_t n);
QV_PLATFORM_API WCHAR *wcscat(WCHAR *dst, const WCHAR *src);
QV_PLATFORM_API WCHAR *wcsncat(WCHAR *dst, const WCHAR *src, size_t n);
QV_PLATFORM_API int wcscmp(const WCHAR *a, const WCHAR *b);
QV_PLATFORM_API int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n);
QV_PLATFORM_API WCHAR *wcschr(WCHAR *s, WCHAR c);
QV_PLATFORM_API const WCHAR *wcschr(const WCHAR *s, WCHAR c);
QV_PLATFORM_API WCHAR *wcsrchr(WCHAR *s, WCHAR c);
QV_PLATFORM_API const WCHAR *wcsrchr(const WCHAR *s, WCHAR c);
QV_PLATFORM_API WCHAR *wcsstr(WCHAR *s, const WCHAR *find);
QV_PLATFORM_API const WCHAR *wcsstr(const WCHAR *s, const WCHAR *find);
QV_PLATFORM_API WCHAR *wcspbrk(WCHAR *s, const WCHAR *set);
QV_PLATFORM_API const WCHAR *wcspbrk(const WCHAR *s, const WCHAR *set);
QV_PLATFORM_API size_t wcsspn(const WCHAR *s, const WCHAR *set);
QV_PLATFORM_API size_t wcscspn(const WCHAR *s, const WCHAR *set);
QV_PLATFORM_API WCHAR *wcstok(WCHAR *s, const WCHAR *delim, WCHAR **context);
// Numbers: long is 32-bit as on Windows, so results saturate at the 32-bit limits.
QV_PLATFORM_API long wcstol(const WCHAR *s, WCHAR **end, int base);
QV_PLATFORM_API unsigned long wcstoul(const WCHAR *s, WCHAR **end, int base);
QV_PLATFORM_API double wcstod(const WCHAR *s, WCHAR **end);
QVAPI long _wtol(const WCHAR *s);
QVAPI int _wtoi(const WCHAR *s);
QVAPI LONGLONG _wtoi64(const WCHAR *s);
QVAPI double _wtof(const WCHAR *s);
QVAPI LONGLONG _wcstoi64(const WCHAR *s, WCHAR **end, int base);
QVAPI ULONGLONG _wcstoui64(const WCHAR *s, WCHAR **end, int base);
QVAPI WCHAR *_itow(int value, WCHAR *buffer, int radix);
QVAPI WCHAR *_ltow(long value, WCHAR *buffer, int radix);
QVAPI WCHAR *_ultow(unsigned long value, WCHAR *buffer, int radix);
QVAPI WCHAR *_i64tow(LONGLONG value, WCHAR *buffer, int radix);
QVAPI WCHAR *_ui64tow(ULONGLONG value, WCHAR *buffer, int radix);
QVAPI int _wcsicmp(const WCHAR *a, const WCHAR *b);
QVAPI int _wcsnicmp(const WCHAR *a, const WCHAR *b, size_t n);
QVAPI int _stricmp(const char *a, const char *b);
QVAPI int _strnicmp(const char *a, const char *b, size_t n);
QVAPI WCHAR *_wcsupr(WCHAR *s);
QVAPI WCHAR *_wcslwr(WCHAR *s);
QVAPI WCHAR *_wcsdup(const WCHAR *s);
QVAPI errno_t wcscpy_s(WCHAR *dst, size_t size, const WCHAR *src);
QVAPI errno_t wcscat_s(WCHAR *dst, size_t size, const WCHAR *src);
QVAPI errno_t wcsncpy_s(WCHAR *dst, size_t size, const WCHAR *src, size_t count);

// Paths and numbers.
QVAPI errno_t _wsplitpath_s(const WCHAR *path, WCHAR *drive, size_t drive_size, WCHAR *dir, size_t dir_size,
                            WCHAR *fname, size_t fname_size, WCHAR *ext, size_t ext_size);
QVAPI void _wsplitpath(const WCHAR *path, WCHAR *drive, WCHAR *dir, WCHAR *fname, WCHAR *ext);
QVAPI errno_t _wmakepath_s(WCHAR *path, size_t size, const WCHAR *drive, const WCHAR *dir, const WCHAR *fname,
                           const WCHAR *ext);
QVAPI void _wmakepath(WCHAR *path, const WCHAR *drive, const WCHAR *dir, const WCHAR *fname, const WCHAR *ext);
QVAPI int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

namespace qv {

// One typed argument of the checked formatter.
class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Real, Text, Pointer };
  FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
  FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
  FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Unsigned), i_(static_cast<long long>(v)) {}
  FormatArg(unsigned long v) : kind_(Kind::Unsigned), i_(static_cast<long long>(v)) {}
  FormatArg(unsigned long long v) : kind_(Kind::Unsigned), i_(static_cast<long long>(v)) {}
  FormatArg(double v) : kind_(Kind::Real), d_(v) {}
  FormatArg(std::u16string_view s) : kind_(Kind::Text), s_(s) {}
  FormatArg(const char16_t *s) : kind_(Kind::Text), s_(s ? std::u16string_view(s) : std::u16string_view(u"(null)")) {}
  FormatArg(const std::u16string &s) : kind_(Kind::Text), s_(s) {}
  FormatArg(const void *p) : kind_(Kind::Pointer), p_(p) {}
  FormatArg(const char *) = delete;  // narrow text would pass as a pointer: convert it with qv::ansi_to_utf16
  Kind kind() const { return kind_; }
  long long integer() const { return i_; }
  double real() const { return d_; }
  std::u16string_view text() const { return s_; }
  const void *pointer() const { return p_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double d_ = 0;
  std::u16string_view s_;
  const void *p_ = nullptr;
};

// Formats a format that came from data (model texts): every conversion must match the type of its argument
// (any string directive takes a text, integer directives take integers, %p a pointer), and there must be
// enough arguments. A format that does not fit its arguments, uses %n or an unknown directive, or asks for a
// width or precision beyond 1024 is refused: the answer is nullopt and nothing is read as a pointer.
QV_PLATFORM_API std::optional<std::u16string> format_checked(std::u16string_view format,
                                                             std::initializer_list<FormatArg> args);
// The same, answering the format itself when it is refused, for display text that must show something.
QV_PLATFORM_API std::u16string format_or_verbatim(std::u16string_view format, std::initializer_list<FormatArg> args);

}  // namespace qv
