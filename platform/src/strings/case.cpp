/*
 * Maps case and classifies single UTF-16 units, answering ASCII from plain ranges and most other
 * units from a shared C.UTF-8 locale, with narrower fallbacks when that locale cannot be opened.
 */
#include "strings/case.h"

#include <locale.h>
#include <wctype.h>

#include "qv/text.h"

namespace qv::text {
namespace {

locale_t utf8() {
  // Opened once, on first use. A failed open is remembered as null, which is why callers test the
  // result.
  static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return l;
}

// Surrogate halves have no case; a mapping that leaves the BMP is not one a UTF-16 unit can take.
WCHAR mapped(WCHAR c, wint_t m) { return (c >= 0xD800 && c <= 0xDFFF) || m > 0xFFFF ? c : static_cast<WCHAR>(m); }

}  // namespace

WCHAR upper(WCHAR c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 32) : c;
  if (!utf8()) return fold_case(c);
  return mapped(c, towupper_l(c, utf8()));
}

WCHAR lower(WCHAR c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c;
  // The fallback maps Latin-1 capitals only, 0xC0 to 0xE0 for example; 0xD7 is the multiplication
  // sign.
  if (!utf8()) return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<WCHAR>(c + 32) : c;
  return mapped(c, towlower_l(c, utf8()));
}

bool is_alpha(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return utf8() && !(c >= 0xD800 && c <= 0xDFFF) && iswalpha_l(c, utf8());
}

bool is_digit(WCHAR c) { return c >= '0' && c <= '9'; }

bool is_space(WCHAR c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000 || c == 0xA0; }

}  // namespace qv::text
