// The painting pieces the built-in controls share.
#include "user/paint.h"

#include <windows.h>

#include <algorithm>

namespace qv::user {

HBRUSH control_brush(HWND control, HDC dc, UINT ctlcolor, HWND owner) {
  // Edit fields and list boxes stand on the window colour, the other kinds on the button face.
  bool window_kind = ctlcolor == WM_CTLCOLOREDIT || ctlcolor == WM_CTLCOLORLISTBOX;
  int back = window_kind ? COLOR_WINDOW : COLOR_BTNFACE;
  // Set before asking, so that a parent that changes just one of the colours finds the other at
  // its default.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(back));
  HWND to = owner ? owner : GetParent(control);
  LRESULT answer = to ? SendMessageW(to, ctlcolor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control))
                      : 0;
  if (answer) return reinterpret_cast<HBRUSH>(answer);
  // Without a brush from the parent, colours it may have set while answering are undone, so text,
  // background and brush fit together.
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
  // The old colour is kept only when it is replaced, and put back below, so a colour chosen by the
  // parent survives for the next label.
  COLORREF keep = enabled ? 0 : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.data(), int(text.size()), &r, format);
  if (!enabled) SetTextColor(dc, keep);
  SetBkMode(dc, mode);
}

int next_tab_stop(const std::vector<int> &stops, int unit, int x) {
  const int quarter = std::max(1, unit);
  // With a unit of 8, a stop of 32 lies at 32 * 8 / 4 = 64 pixels.
  auto px = [&](int units) { return units * quarter / 4; };
  // The first stop strictly beyond x is taken, which relies on ascending order. Past the last one
  // the code falls through to the even spacing.
  if (stops.size() > 1)
    for (int stop : stops)
      if (px(stop) > x) return px(stop);
  const int every = px(stops.size() == 1 && stops[0] > 0 ? stops[0] : 32);
  // Rounds up to the next multiple, strictly beyond x: with a spacing of 64, both 64 and 70 give
  // 128. A spacing that rounds down to 0 moves one pixel on instead of dividing by zero.
  return every > 0 ? (x / every + 1) * every : x + 1;
}

void draw_tabbed_line(HDC dc, const std::vector<int> &stops, int unit, std::u16string_view text, RECT r, UINT format,
                      bool enabled) {
  int x = 0;
  for (size_t at = 0;;) {
    const size_t tab = text.find(u'\t', at);
    const std::u16string_view piece = text.substr(at, tab == std::u16string_view::npos ? text.npos : tab - at);
    RECT p{r.left + x, r.top, r.right, r.bottom};
    // Pieces beyond the right edge are skipped. An empty piece draws nothing, so two tabs in a row
    // simply advance two stops.
    if (p.left < r.right) draw_label(dc, piece, p, format, enabled);
    if (tab == std::u16string_view::npos) return;
    SIZE size{};
    // Measures with the font now selected in the DC, so the control's font must be selected before
    // this function is called.
    GetTextExtentPoint32W(dc, piece.data(), int(piece.size()), &size);
    x = next_tab_stop(stops, unit, x + size.cx);
    at = tab + 1;
  }
}

std::u16string window_text(HWND h) {
  std::u16string text(size_t(GetWindowTextLengthW(h)) + 1, u'\0');
  // The buffer has room for the terminator; the string is then cut to what was really copied.
  text.resize(size_t(GetWindowTextW(h, text.data(), int(text.size()))));
  return text;
}

}  // namespace qv::user
