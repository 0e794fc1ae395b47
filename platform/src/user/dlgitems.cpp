// Dialog item helpers: each is the message a dialog procedure would send itself.
#include <cstdlib>
#include <string>

#include "qv/text.h"
#include "user/window.h"
#include "win/errors.h"

// Dialog item helpers that look a control up by id with GetDlgItem and then act on it with a
// message or a window text call. A missing control gives zero or FALSE. The integer pair sits on
// top of the text pair, so a number lives in the control only as its decimal text.
QVAPI LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? SendMessageW(h, msg, wp, lp) : 0;
}

QVAPI UINT WINAPI GetDlgItemTextW(HWND hDlg, int id, LPWSTR s, int cch) {
  // Empties the buffer before the lookup, so the caller has a terminated string even when the
  // control is missing.
  if (s && cch > 0) s[0] = 0;
  HWND h = GetDlgItem(hDlg, id);
  return h ? UINT(GetWindowTextW(h, s, cch)) : 0;
}

QVAPI BOOL WINAPI SetDlgItemTextW(HWND hDlg, int id, LPCWSTR s) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? SetWindowTextW(h, s) : FALSE;
}

QVAPI UINT WINAPI GetDlgItemInt(HWND hDlg, int id, BOOL *ok, BOOL is_signed) {
  if (ok) *ok = FALSE;
  WCHAR buf[64];
  // A length of zero can mean an empty control or no control, so the second lookup tells them
  // apart. Empty text goes on and fails at the digit test.
  if (!GetDlgItemTextW(hDlg, id, buf, 64) && !GetDlgItem(hDlg, id)) return 0;
  std::string s = qv::to_utf8(qv::wview(buf));
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (is_signed && i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
  uint64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + uint64_t(s[i] - '0');
    // Checking after each digit keeps v far from 64-bit overflow. Signed "-2147483648" passes,
    // while "2147483648" returns 0 with *ok still FALSE.
    if (v > (is_signed ? (neg ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull)) return 0;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size()) return 0;
  if (ok) *ok = TRUE;
  return neg ? UINT(-int64_t(v)) : UINT(v);
}

QVAPI BOOL WINAPI SetDlgItemInt(HWND hDlg, int id, UINT v, BOOL is_signed) {
  std::string s = is_signed ? std::to_string(int(v)) : std::to_string(v);
  std::u16string w = qv::to_utf16(s);
  return SetDlgItemTextW(hDlg, id, w.c_str());
}

QVAPI BOOL WINAPI CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND h = GetDlgItem(hDlg, id);
  if (!h) return FALSE;
  SendMessageW(h, BM_SETCHECK, check, 0);
  return TRUE;
}

QVAPI UINT WINAPI IsDlgButtonChecked(HWND hDlg, int id) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? UINT(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

QVAPI BOOL WINAPI CheckRadioButton(HWND hDlg, int first, int last, int check) {
  bool found = false;
  for (int id = first; id <= last; ++id)
    if (HWND h = GetDlgItem(hDlg, id)) {
      SendMessageW(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
      found = found || id == check;
    }
  return found;
}
