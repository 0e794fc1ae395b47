// What the built-in controls share when they paint: the colours the parent chooses through WM_CTLCOLOR*, the
// control's font, labels in the normal or grey (disabled) colour, and WM_PAINT and WM_PRINTCLIENT drawing the
// same pixels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/user.h"
#include "win/gdi.h"

namespace qv::user {

// Sets the system's default colours for `ctlcolor` on `dc`, asks the parent (or `owner`) and returns the
// brush to fill with: the parent's answer, or the system brush when it gave none.
HBRUSH control_brush(HWND control, HDC dc, UINT ctlcolor, HWND owner = nullptr);
// Selects the control's font (WM_GETFONT, else the GUI font) into `dc`; returns the font it replaced.
HFONT select_control_font(HWND control, HDC dc);
// Text drawn transparently in the DC's text colour, or grey when `enabled` is false.
void draw_label(HDC dc, std::u16string_view text, RECT r, UINT format, bool enabled);
std::u16string window_text(HWND h);

// The next tab position in pixels after `x` (relative to the text's start): `stops` are in quarters of
// `unit` pixels; one stop repeats, several stand each for itself and past the last the default spacing of 32
// goes on; no stops means every 32.
int next_tab_stop(const std::vector<int> &stops, int unit, int x);
// A line's text with each piece between two tabs at its tab stop, in `format` (single line).
void draw_tabbed_line(HDC dc, const std::vector<int> &stops, int unit, std::u16string_view text, RECT r, UINT format,
                      bool enabled);

// WM_PAINT and WM_PRINTCLIENT both draw with `paint(dc)`, so a capture or a test reads back what the screen
// would show; true when `msg` was one of them.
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

}  // namespace qv::user
