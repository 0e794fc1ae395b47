// What the common controls share: notifications to the parent, text measured in the control's font, and texts
// handed back into callers' buffers.
#pragma once

#include <string>
#include <string_view>

#include "win/commctrl.h"

namespace qv::comctl {

// Fills the header and sends WM_NOTIFY to the control's parent; the parent's answer.
LRESULT notify_parent(HWND control, NMHDR *hdr, UINT code);
// The width in pixels of `text` in `font` (the default GUI font when null).
int text_width(HFONT font, std::u16string_view text);
// The height of a line of `font`.
int line_height(HFONT font);
// Copies `text` into a caller's buffer of `cch` characters, cut to fit and terminated; the characters copied.
int copy_text(std::u16string_view text, LPWSTR out, int cch);

// WM_PAINT and WM_PRINTCLIENT both draw with `paint(dc)`, so tests read back what the screen would show; true
// when `msg` was one of them.
template <typename Paint>
bool paint_message(HWND h, UINT msg, WPARAM wp, Paint paint) {
  if (msg == WM_PRINTCLIENT) {
    paint(reinterpret_cast<HDC>(wp));
    return true;
  }
  if (msg != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  paint(dc);
  EndPaint(h, &ps);
  return true;
}

}  // namespace qv::comctl
