// The painting pieces the built-in controls share.
#include "user/paint.h"

#include <windows.h>

namespace qv::user {

HBRUSH control_brush(HWND control, HDC dc, UINT ctlcolor, HWND owner) {
  bool window_kind = ctlcolor == WM_CTLCOLOREDIT || ctlcolor == WM_CTLCOLORLISTBOX;
  int back = window_kind ? COLOR_WINDOW : COLOR_BTNFACE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(back));
  HWND to = owner ? owner : GetParent(control);
  LRESULT answer = to ? SendMessageW(to, ctlcolor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control))
                      : 0;
  if (answer) return reinterpret_cast<HBRUSH>(answer);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(back));
  return GetSysColorBrush(back);
}

HFONT select_control_font(HWND control, HDC dc) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  return static_cast<HFONT>(SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT)));
}

void draw_label(HDC dc, std::u16string_view text, RECT r, UINT format, bool enabled) {
  if (text.empty()) return;
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF keep = enabled ? 0 : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.data(), int(text.size()), &r, format);
  if (!enabled) SetTextColor(dc, keep);
  SetBkMode(dc, mode);
}

std::u16string window_text(HWND h) {
  std::u16string text(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  text.resize(size_t(GetWindowTextW(h, text.data(), int(text.size()))));
  return text;
}

}  // namespace qv::user
