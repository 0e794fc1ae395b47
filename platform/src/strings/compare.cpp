// CompareString and the lstrcmp family. Windows compares linguistically: letters ignore case at the first
// level, punctuation sorts before digits and digits before letters, hyphen and apostrophe are ignored unless
// SORT_STRINGSORT, and lower case sorts before upper case only when nothing else differs.
#include <cstring>

#include "strings/case.h"
#include "win/codepage.h"
#include "qv/text.h"
#include "win/strings.h"

namespace {

// The flags CompareStringW accepts; a bit outside this set makes it fail with ERROR_INVALID_FLAGS.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | LINGUISTIC_IGNORECASE |
                                LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

// Punctuation, symbols, spaces and controls: the first sort group, and what NORM_IGNORESYMBOLS drops.
bool is_symbol(WCHAR c) {
  if (qv::text::is_alpha(c) || qv::text::is_digit(c)) return false;
  return c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F);
}

WCHAR normalise(WCHAR c, DWORD flags) {
  // Full-width forms move to their ASCII twins: 0xFF21 becomes 0x41, 'A'. This happens before
  // weighing, so a full-width digit sorts with the digits.
  if ((flags & NORM_IGNOREWIDTH) && c >= 0xFF01 && c <= 0xFF5E) c = static_cast<WCHAR>(c - 0xFF01 + 0x21);
  // Katakana lie 0x60 above the matching hiragana: 0x30A2 becomes 0x3042.
  if ((flags & NORM_IGNOREKANATYPE) && c >= 0x30A1 && c <= 0x30F6) c = static_cast<WCHAR>(c - 0x60);
  return c;
}

// Sort key of one unit. `group` is compared first and `folded` only within the same group, so '9'
// sorts before 'a' whatever their codes.
struct Weight {
  int group;  // 0 symbols, 1 digits, 2 letters and everything else
  WCHAR folded;
};

Weight weight(WCHAR c) {
  if (qv::text::is_digit(c)) return {1, c};
  if (is_symbol(c)) return {0, c};
  return {2, qv::text::upper(c)};
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// -1, 0 or 1.
int compare_linguistic(std::u16string_view a, std::u16string_view b, DWORD flags) {
  const bool string_sort = flags & SORT_STRINGSORT;
  const bool ignore_symbols = flags & NORM_IGNORESYMBOLS;
  const bool ignore_case = flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
  // Units skipped in the main pass. They count again only in the tie-break at the end, so "co-op"
  // lands next to "coop" without being equal to it.
  auto ignorable = [&](WCHAR c) {
    if (ignore_symbols && is_symbol(c)) return true;
    return !string_sort && (c == '-' || c == '\'');
  };
  int case_diff = 0;
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && ignorable(a[i])) ++i;
    while (j < b.size() && ignorable(b[j])) ++j;
    // Both sides have just skipped their ignorable units, so whatever remains on one side here is
    // significant.
    if (i == a.size() || j == b.size()) break;
    const WCHAR ca = normalise(a[i], flags), cb = normalise(b[j], flags);
    const Weight wa = weight(ca), wb = weight(cb);
    if (wa.group != wb.group) return sign(wa.group - wb.group);
    if (wa.folded != wb.folded) return sign(wa.folded - wb.folded);
    // Only the first case difference is kept, and it is used only if nothing stronger turns up
    // later: "Ab" against "abc" is still less, because the shorter text is decided first.
    if (!case_diff && ca != cb && !ignore_case) case_diff = qv::text::lower(ca) == ca ? -1 : 1;
    ++i;
    ++j;
  }
  // A text that is a prefix of the other sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  if (case_diff) return case_diff;
  if (ignore_symbols) return 0;
  // Only ignorable characters differ: the string with fewer of them (or the earlier one) comes first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same length, with the ignorable units in different places: for "a-b" and "ab-" the second unit
  // decides, '-' being below 'b', so "a-b" comes first.
  for (size_t k = 0; k < a.size(); ++k) {
    WCHAR x = normalise(a[k], flags), y = normalise(b[k], flags);
    if (ignore_case) x = qv::text::upper(x), y = qv::text::upper(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Shifts -1, 0, 1 to CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN (1, 2, 3), which keeps 0
// free to mean failure.
int to_cstr(int r) { return r + 2; }

// A negative count means NUL-terminated; otherwise exactly `n` units are taken, embedded NULs
// included.
std::u16string_view counted(PCWSTR s, int n) { return n < 0 ? qv::wview(s) : std::u16string_view(s, static_cast<size_t>(n)); }

}  // namespace

// The locale is not used: each one gets the same ordering. A 0 return means failure, with the
// reason in the last error.
QVAPI int WINAPI CompareStringW(LCID, DWORD dwCmpFlags, PCWSTR lpString1, int cchCount1, PCWSTR lpString2,
                                int cchCount2) {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~kCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return to_cstr(compare_linguistic(counted(lpString1, cchCount1), counted(lpString2, cchCount2), dwCmpFlags));
}

QVAPI int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, PCSTR lpString1, int cchCount1, PCSTR lpString2,
                                int cchCount2) {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Counts are in bytes of the narrow text and may change in conversion, so the converted sizes
  // are passed on. The flags are checked by CompareStringW.
  auto a = qv::ansi_to_utf16(cchCount1 < 0 ? std::string_view(lpString1) : std::string_view(lpString1, cchCount1));
  auto b = qv::ansi_to_utf16(cchCount2 < 0 ? std::string_view(lpString2) : std::string_view(lpString2, cchCount2));
  return CompareStringW(Locale, dwCmpFlags, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size()));
}

// Compares code units by value, with no groups and no skipped punctuation. 'B' is less than 'a'
// (0x42 against 0x61), but greater once bIgnoreCase turns 'a' into 'A'.
QVAPI int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                      BOOL bIgnoreCase) {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto a = counted(lpString1, cchCount1), b = counted(lpString2, cchCount2);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    WCHAR x = bIgnoreCase ? qv::text::upper(a[i]) : a[i], y = bIgnoreCase ? qv::text::upper(b[i]) : b[i];
    if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return a.size() == b.size() ? CSTR_EQUAL : a.size() < b.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

namespace {

// lstrcmp answers -1/0/1; a NULL string sorts before any other.
template <class C>
int lstr_compare(const C *a, const C *b, DWORD flags) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r;
  if constexpr (sizeof(C) == 1) r = CompareStringA(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
  else r = CompareStringW(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
  // Undoes to_cstr. The failure value 0 cannot arrive here, since both pointers are non-null and
  // the callers below pass only accepted flags.
  return r - 2;
}

}  // namespace

QVAPI int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return lstr_compare(a, b, 0); }
QVAPI int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) { return lstr_compare(a, b, 0); }
QVAPI int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return lstr_compare(a, b, NORM_IGNORECASE); }
QVAPI int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) { return lstr_compare(a, b, NORM_IGNORECASE); }
