/*
 * Copies and joins texts in LocalAlloc memory, which the caller frees with LocalFree, and trims an
 * edit control's text to its leading numeric part.
 */
#include "string_helpers.h"

#include <cstring>
#include <string>

namespace {

size_t Length(const WCHAR *text) { return std::char_traits<char16_t>::length(text); }

// LPTR fills the block with zeros, so the copies below need no terminator written.
WCHAR *Allocate(size_t chars) { return static_cast<WCHAR *>(LocalAlloc(LPTR, chars * sizeof(WCHAR))); }

}  // namespace

WCHAR *DupStringLocal(const WCHAR *text) {
  if (!text) return nullptr;
  const size_t n = Length(text);
  // The text, two spare characters and the terminator.
  WCHAR *copy = Allocate(n + 3);
  if (copy) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

WCHAR *ConcatStringLocal(WCHAR *first, const WCHAR *second) {
  WCHAR *joined = nullptr;
  if (first && second) {
    const size_t a = Length(first), b = Length(second);
    joined = Allocate(a + b + 1);
    if (joined) {
      std::memcpy(joined, first, a * sizeof(WCHAR));
      std::memcpy(joined + a, second, b * sizeof(WCHAR));
    }
  }
  if (first) LocalFree(first);
  return joined;
}

// Works on `text` in place and stops at the first unwanted character instead of skipping it:
// "12a3" becomes "12".
void KeepNumericChars(HWND dialog, int controlId, WCHAR *text, BOOL allowMinus, BOOL allowPoint) {
  if (!text) return;
  size_t n = 0;
  for (; text[n]; ++n) {
    const WCHAR c = text[n];
    if ((c >= u'0' && c <= u'9') || (allowMinus && c == u'-') || (allowPoint && c == u'.')) continue;
    break;
  }
  text[n] = 0;
  SetDlgItemTextW(dialog, controlId, text);
  SendDlgItemMessageW(dialog, controlId, EM_SETSEL, WPARAM(n), LPARAM(n));
}
