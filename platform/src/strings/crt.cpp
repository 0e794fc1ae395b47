// The CRT's wide-string calls on char16_t, and its number parsing and printing. long is 32-bit on Windows,
// so wcstol and wcstoul saturate at the 32-bit limits.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "strings/case.h"
#include "win/strings.h"

namespace {

using qv::text::length;

bool in_set(WCHAR c, const WCHAR *set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// The value of a digit or ASCII letter; 99 lies above every base, so one `< base` test rejects all
// other characters, the terminator included.
int digit_value(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// What parse_integer found, before any range is applied: the sign stays apart from the magnitude
// so that each caller can clamp to its own type.
struct Parsed {
  unsigned long long magnitude = 0;
  bool negative = false;
  bool overflow = false;
  const WCHAR *end = nullptr;
};

// strtol's grammar: spaces, a sign, a 0x or 0 prefix by base, digits; `end` stays at the start when there
// are no digits.
Parsed parse_integer(const WCHAR *s, int base) {
  Parsed p;
  p.end = s;
  // A null string or bad base gives zero with `end` at the start; errno is not touched.
  if (!s || base < 0 || base == 1 || base > 36) return p;
  const WCHAR *c = s;
  while (qv::text::is_space(*c)) ++c;
  if (*c == '+' || *c == '-') p.negative = *c++ == '-';
  // The prefix counts only when a hex digit follows. "0xg" is therefore read as the number 0, with
  // `end` at the 'x'.
  if ((base == 0 || base == 16) && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && digit_value(c[2]) < 16) {
    c += 2;
    base = 16;
  } else if (base == 0) {
    base = c[0] == '0' ? 8 : 10;
  }
  const WCHAR *digits = c;
  for (; digit_value(*c) < base; ++c) {
    const auto d = static_cast<unsigned>(digit_value(*c));
    // Tests whether magnitude * base + d would pass ULLONG_MAX without computing it. Digits are
    // still consumed after an overflow, so `end` lands behind the whole number.
    if (p.magnitude > (ULLONG_MAX - d) / static_cast<unsigned>(base)) p.overflow = true;
    else p.magnitude = p.magnitude * static_cast<unsigned>(base) + d;
  }
  if (c != digits) p.end = c;
  return p;
}

// Applies sign and range, setting errno only when the value does not fit. `lo` must be -hi - 1, as
// in two's complement.
long long clamp_signed(const Parsed &p, long long lo, long long hi) {
  // The negative side reaches one further: with 32-bit limits, 2147483648 is accepted after a '-'
  // and saturates without it.
  const unsigned long long limit = p.negative ? static_cast<unsigned long long>(hi) + 1 : static_cast<unsigned long long>(hi);
  if (p.overflow || p.magnitude > limit) {
    errno = ERANGE;
    return p.negative ? lo : hi;
  }
  return p.negative ? static_cast<long long>(0ULL - p.magnitude) : static_cast<long long>(p.magnitude);
}

unsigned long long clamp_unsigned(const Parsed &p, unsigned long long hi) {
  if (p.overflow || p.magnitude > hi) {
    errno = ERANGE;
    return hi;
  }
  // A minus sign wraps instead of failing, as in strtoul: "-1" with a 32-bit `hi` gives
  // 4294967295.
  return p.negative ? (0ULL - p.magnitude) & hi : p.magnitude;
}

void set_end(WCHAR **end, const Parsed &p) {
  if (end) *end = const_cast<WCHAR *>(p.end);
}

// Digits of `v` in `radix`, with a '-' for a negative value in radix 10 only, as _itow does.
WCHAR *print_integer(unsigned long long v, bool negative, WCHAR *out, int radix) {
  if (!out) return out;
  if (radix < 2 || radix > 36) {
    out[0] = 0;
    return out;
  }
  // Base 2 is the longest case, with 64 digits.
  WCHAR tmp[72];
  int n = 0;
  // Runs at least once, so 0 prints as "0". The digits come out lowest first and are reversed
  // below.
  do {
    tmp[n++] = static_cast<WCHAR>("0123456789abcdefghijklmnopqrstuvwxyz"[v % static_cast<unsigned>(radix)]);
    v /= static_cast<unsigned>(radix);
  } while (v);
  int i = 0;
  if (negative) out[i++] = '-';
  while (n) out[i++] = tmp[--n];
  out[i] = 0;
  return out;
}

// Outside radix 10 a negative value prints as its bit pattern, and `mask` cuts it to the width of
// the caller's type: an int of -1 in radix 16 gives "ffffffff", not sixteen digits.
WCHAR *print_signed(long long v, WCHAR *out, int radix, unsigned long long mask) {
  if (radix == 10 && v < 0) return print_integer(0ULL - static_cast<unsigned long long>(v), true, out, radix);
  return print_integer(static_cast<unsigned long long>(v) & mask, false, out, radix);
}

// The loop behind the comparison calls here. It stops at the first difference or at a NUL common
// to both; callers without a limit pass SIZE_MAX. The result is a difference, so only its sign
// matters.
template <class C, class Fold>
int compare_folded(const C *a, const C *b, size_t n, Fold fold) {
  for (size_t i = 0; i < n; ++i) {
    const int x = fold(a[i]), y = fold(b[i]);
    if (x != y || !x) return x - y;
  }
  return 0;
}

// Folding to lower case matters for the order as well: '_' (0x5F) sorts before letters here, but
// would sort after them if they were folded to capitals.
int fold_wide(WCHAR c) { return qv::text::lower(c); }
int fold_narrow(char c) {
  // Going through unsigned char keeps bytes from 0x80 up positive, so they sort after ASCII.
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

constexpr errno_t kEinval = 22, kErange = 34, kStruncate = 80;

}  // namespace

size_t wcslen(const WCHAR *s) { return length(s); }
size_t wcsnlen(const WCHAR *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
WCHAR *wcscpy(WCHAR *d, const WCHAR *s) {
  std::memmove(d, s, (length(s) + 1) * sizeof(WCHAR));
  return d;
}
// Pads the rest of `n` with NULs, but writes no terminator when `s` has `n` or more units.
WCHAR *wcsncpy(WCHAR *d, const WCHAR *s, size_t n) {
  size_t i = 0;
  for (; i < n && s[i]; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}
WCHAR *wcscat(WCHAR *d, const WCHAR *s) {
  wcscpy(d + length(d), s);
  return d;
}
// Adds up to `n` units and then a terminator, so `d` needs room for n + 1 beyond its text.
WCHAR *wcsncat(WCHAR *d, const WCHAR *s, size_t n) {
  WCHAR *e = d + length(d);
  size_t i = 0;
  for (; i < n && s[i]; ++i) e[i] = s[i];
  e[i] = 0;
  return d;
}
int wcscmp(const WCHAR *a, const WCHAR *b) { return wcsncmp(a, b, SIZE_MAX); }
int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n) {
  return compare_folded(a, b, n, [](WCHAR c) { return static_cast<int>(c); });
}
const WCHAR *wcschr(const WCHAR *s, WCHAR c) {
  for (;; ++s) {
    // Tested before the end check, so searching for 0 returns the terminator's position.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
WCHAR *wcschr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcschr(static_cast<const WCHAR *>(s), c)); }
const WCHAR *wcsrchr(const WCHAR *s, WCHAR c) {
  const WCHAR *found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR *wcsrchr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcsrchr(static_cast<const WCHAR *>(s), c)); }
const WCHAR *wcsstr(const WCHAR *s, const WCHAR *find) {
  const std::u16string_view hay(s, length(s)), needle(find, length(find));
  const size_t at = hay.find(needle);
  return at == std::u16string_view::npos ? nullptr : s + at;
}
WCHAR *wcsstr(WCHAR *s, const WCHAR *find) { return const_cast<WCHAR *>(wcsstr(static_cast<const WCHAR *>(s), find)); }
const WCHAR *wcspbrk(const WCHAR *s, const WCHAR *set) {
  for (; *s; ++s)
    if (in_set(*s, set)) return s;
  return nullptr;
}
WCHAR *wcspbrk(WCHAR *s, const WCHAR *set) { return const_cast<WCHAR *>(wcspbrk(static_cast<const WCHAR *>(s), set)); }
size_t wcsspn(const WCHAR *s, const WCHAR *set) {
  size_t n = 0;
  while (s[n] && in_set(s[n], set)) ++n;
  return n;
}
size_t wcscspn(const WCHAR *s, const WCHAR *set) {
  size_t n = 0;
  while (s[n] && !in_set(s[n], set)) ++n;
  return n;
}
// The place to resume is kept in `*context`, so separate strings can be split side by side. Runs
// of delimiters count as one: "a,,b" split at "," gives "a", "b", then null. The input is cut in
// place.
WCHAR *wcstok(WCHAR *s, const WCHAR *delim, WCHAR **context) {
  if (!s) s = *context;
  if (!s) return nullptr;
  s += wcsspn(s, delim);
  if (!*s) {
    *context = s;
    return nullptr;
  }
  WCHAR *end = s + wcscspn(s, delim);
  // Steps past the delimiter only if there is one; at the end of the text the context stays on the
  // terminator and the next call returns null.
  if (*end) *end++ = 0;
  *context = end;
  return s;
}

long wcstol(const WCHAR *s, WCHAR **end, int base) {
  Parsed p = parse_integer(s, base);
  set_end(end, p);
  return static_cast<long>(clamp_signed(p, INT32_MIN, INT32_MAX));
}
unsigned long wcstoul(const WCHAR *s, WCHAR **end, int base) {
  Parsed p = parse_integer(s, base);
  set_end(end, p);
  return static_cast<unsigned long>(clamp_unsigned(p, UINT32_MAX));
}
double wcstod(const WCHAR *s, WCHAR **end) {
  // Numbers are ASCII: convert the leading ASCII run and map the end back.
  size_t n = 0;
  while (s[n] && s[n] < 0x80) ++n;
  std::string narrow(s, s + n);
  char *e = nullptr;
  double v = std::strtod(narrow.c_str(), &e);
  // Each unit became exactly one char, so the offset in `narrow` is also the offset in `s`.
  if (end) *end = const_cast<WCHAR *>(s + (e - narrow.c_str()));
  return v;
}

QVAPI long _wtol(const WCHAR *s) { return s ? wcstol(s, nullptr, 10) : 0; }
QVAPI int _wtoi(const WCHAR *s) { return static_cast<int>(_wtol(s)); }
QVAPI LONGLONG _wtoi64(const WCHAR *s) { return s ? _wcstoi64(s, nullptr, 10) : 0; }
QVAPI double _wtof(const WCHAR *s) { return s ? wcstod(s, nullptr) : 0.0; }
QVAPI LONGLONG _wcstoi64(const WCHAR *s, WCHAR **end, int base) {
  Parsed p = parse_integer(s, base);
  set_end(end, p);
  return clamp_signed(p, INT64_MIN, INT64_MAX);
}
QVAPI ULONGLONG _wcstoui64(const WCHAR *s, WCHAR **end, int base) {
  Parsed p = parse_integer(s, base);
  set_end(end, p);
  return clamp_unsigned(p, UINT64_MAX);
}
QVAPI WCHAR *_itow(int v, WCHAR *out, int radix) { return print_signed(v, out, radix, UINT32_MAX); }
// `long` may be 64 bits on the host, so the value is first cut to the 32 bits it has on Windows.
QVAPI WCHAR *_ltow(long v, WCHAR *out, int radix) { return print_signed(static_cast<int32_t>(v), out, radix, UINT32_MAX); }
QVAPI WCHAR *_ultow(unsigned long v, WCHAR *out, int radix) { return print_integer(v & UINT32_MAX, false, out, radix); }
QVAPI WCHAR *_i64tow(LONGLONG v, WCHAR *out, int radix) { return print_signed(v, out, radix, UINT64_MAX); }
QVAPI WCHAR *_ui64tow(ULONGLONG v, WCHAR *out, int radix) { return print_integer(v, false, out, radix); }

QVAPI int _wcsicmp(const WCHAR *a, const WCHAR *b) { return compare_folded(a, b, SIZE_MAX, fold_wide); }
QVAPI int _wcsnicmp(const WCHAR *a, const WCHAR *b, size_t n) { return compare_folded(a, b, n, fold_wide); }
QVAPI int _stricmp(const char *a, const char *b) { return compare_folded(a, b, SIZE_MAX, fold_narrow); }
QVAPI int _strnicmp(const char *a, const char *b, size_t n) { return compare_folded(a, b, n, fold_narrow); }
QVAPI WCHAR *_wcsupr(WCHAR *s) {
  for (WCHAR *p = s; p && *p; ++p) *p = qv::text::upper(*p);
  return s;
}
QVAPI WCHAR *_wcslwr(WCHAR *s) {
  for (WCHAR *p = s; p && *p; ++p) *p = qv::text::lower(*p);
  return s;
}
// The copy comes from malloc and belongs to the caller; null in, or no memory, gives null.
QVAPI WCHAR *_wcsdup(const WCHAR *s) {
  if (!s) return nullptr;
  const size_t bytes = (length(s) + 1) * sizeof(WCHAR);
  auto *d = static_cast<WCHAR *>(std::malloc(bytes));
  if (d) std::memcpy(d, s, bytes);
  return d;
}

// Copies up to `count` units and always terminates when there is a buffer. For "hello" into 4
// units, a count of 5 empties the buffer and returns kErange, while _TRUNCATE leaves "hel" and
// returns kStruncate.
QVAPI errno_t wcsncpy_s(WCHAR *dst, size_t size, const WCHAR *src, size_t count) {
  if (!dst || size == 0) return kEinval;
  if (!src) {
    dst[0] = 0;
    return kEinval;
  }
  size_t n = 0;
  while (n < count && src[n]) ++n;
  if (n >= size) {
    if (count != _TRUNCATE) {
      dst[0] = 0;
      return kErange;
    }
    std::memcpy(dst, src, (size - 1) * sizeof(WCHAR));
    dst[size - 1] = 0;
    return kStruncate;
  }
  std::memcpy(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
  return 0;
}
// SIZE_MAX - 1 means no limit; SIZE_MAX itself is _TRUNCATE and would cut the text instead of
// failing.
QVAPI errno_t wcscpy_s(WCHAR *dst, size_t size, const WCHAR *src) { return wcsncpy_s(dst, size, src, SIZE_MAX - 1); }
QVAPI errno_t wcscat_s(WCHAR *dst, size_t size, const WCHAR *src) {
  if (!dst || size == 0) return kEinval;
  const size_t used = wcsnlen(dst, size);
  // No terminator within `size`: there is no end to append to.
  if (used == size) {
    dst[0] = 0;
    return kEinval;
  }
  errno_t e = wcsncpy_s(dst + used, size - used, src, SIZE_MAX - 1);
  // The failed copy cleared only the appended part; this drops the text that was there before,
  // too.
  if (e) dst[0] = 0;
  return e;
}
