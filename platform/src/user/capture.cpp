// Capturing a window with its children. Each window paints into its own surface; the capture asks each one to
// paint again and copies the surfaces into one bitmap, parents first. Group boxes and frames are painted
// before their siblings, since on a screen the controls inside them show through.
#include "qv/window_capture.h"

#include <algorithm>

#include "qv/gdi.h"
#include "qv/gdi_internal.h"
#include "user/paint.h"
#include "user/window.h"

namespace qv::user {
namespace {

DWORD capture_style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
DWORD capture_exstyle(HWND h) { return DWORD(GetWindowLongW(h, GWL_EXSTYLE)); }

bool is_class(HWND h, std::u16string_view name);

bool is_frame(HWND h) {
  DWORD st = capture_style(h);
  if (is_class(h, u"Button")) return (st & BS_TYPEMASK) == BS_GROUPBOX;
  if (is_class(h, u"Static")) {
    DWORD type = st & SS_TYPEMASK;
    return type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME || type == SS_ETCHEDFRAME;
  }
  return false;
}

bool is_class(HWND h, std::u16string_view name) {
  WCHAR cls[16] = {};
  GetClassNameW(h, cls, 16);
  return name == cls;
}

int closed_combo_height(HWND h) {
  if (!is_class(h, u"ComboBox") || (capture_style(h) & 3) == CBS_SIMPLE) return 0;
  return int(SendMessageW(h, CB_GETITEMHEIGHT, WPARAM(-1), 0)) + 4;
}

// The non-client part: the frame's edges, the caption with its text and close box, client edges, scroll bars.
void paint_frame(HDC dc, HWND h, RECT outer, RECT client) {
  DWORD st = capture_style(h), ex = capture_exstyle(h);
  RECT in = nonclient_insets(st, ex);
  int edge = (ex & WS_EX_CLIENTEDGE) ? 2 : (ex & WS_EX_STATICEDGE) ? 1 : 0;
  int frame = in.left - edge;
  if (frame <= 0 && (st & WS_CAPTION) != WS_CAPTION && !edge && !(st & (WS_VSCROLL | WS_HSCROLL))) return;
  RECT r = outer;
  if (!(st & WS_CHILD) || (st & WS_CAPTION) == WS_CAPTION) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if ((st & (WS_THICKFRAME | WS_DLGFRAME)) || (ex & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  } else if (st & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  if ((st & WS_CAPTION) == WS_CAPTION) {
    int height = GetSystemMetrics(ex & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
    RECT bar{outer.left + frame, outer.top + frame, outer.right - frame, outer.top + frame + height - 1};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    // A mirrored window's caption is mirrored too: its title on the right, the close box on the left.
    const bool rtl_caption = (ex & WS_EX_LAYOUTRTL) != 0;
    RECT text{bar.left + 5, bar.top, bar.right - height, bar.bottom};
    if (rtl_caption) text = RECT{bar.left + height, bar.top, bar.right - 5, bar.bottom};
    std::u16string title = window_text(h);
    draw_label(dc, title, text,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (rtl_caption ? DT_RIGHT | DT_RTLREADING : 0),
               true);
    SelectObject(dc, old);
    DeleteObject(font);
    if (st & WS_SYSMENU) {
      RECT close{bar.right - height + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
      if (rtl_caption) close = RECT{bar.left + 2, bar.top + 2, bar.left + height - 2, bar.bottom - 2};
      DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    }
  }
  const bool rtl = (ex & WS_EX_LAYOUTRTL) != 0;  // a mirrored window has its vertical scroll bar on the left
  if (edge) {
    RECT e{client.left - edge, client.top - edge, client.right + edge, client.bottom + edge};
    if ((st & WS_VSCROLL) && rtl) e.left -= GetSystemMetrics(SM_CXVSCROLL);
    else if (st & WS_VSCROLL) e.right += GetSystemMetrics(SM_CXVSCROLL);
    if (st & WS_HSCROLL) e.bottom += GetSystemMetrics(SM_CYHSCROLL);
    DrawEdge(dc, &e, edge == 2 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
  }
  bool combo = is_class(h, u"ComboBox");
  if ((st & WS_VSCROLL) && !combo) {
    int w = GetSystemMetrics(SM_CXVSCROLL);
    RECT bar{client.right, client.top, client.right + w, client.bottom};
    if (rtl) bar = RECT{client.left - w, client.top, client.left, client.bottom};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT up{bar.left, bar.top, bar.right, bar.top + w}, down{bar.left, bar.bottom - w, bar.right, bar.bottom};
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN);
  }
  if ((st & WS_HSCROLL) && !combo) {
    int hgt = GetSystemMetrics(SM_CYHSCROLL);
    RECT bar{client.left, client.bottom, client.right, client.bottom + hgt};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_SCROLLBAR));
  }
}

void capture_tree(HDC dc, HWND h, POINT at, RECT clip) {
  RECT wr;
  GetWindowRect(h, &wr);
  RECT outer{at.x, at.y, at.x + (wr.right - wr.left), at.y + (wr.bottom - wr.top)}, visible;
  // A closed combo box shows its field only; the rest of its rectangle is where the list drops.
  if (int field = closed_combo_height(h)) outer.bottom = std::min<LONG>(outer.bottom, outer.top + field);
  if (!IntersectRect(&visible, &outer, &clip)) return;
  POINT origin = client_origin_on_screen(h);
  RECT c;
  GetClientRect(h, &c);
  RECT client{at.x + origin.x - wr.left, at.y + origin.y - wr.top, 0, 0};
  client.right = client.left + c.right;
  client.bottom = client.top + c.bottom;

  int saved = SaveDC(dc);
  IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
  paint_frame(dc, h, outer, client);
  if (c.right > 0 && c.bottom > 0) {  // what no one paints shows the dialog colour, not old pixels
    HDC surface = window_dc(h);
    SetLayout(surface, 0);
    FillRect(surface, &c, GetSysColorBrush(COLOR_BTNFACE));
    release_window_dc(h, surface);
  }
  InvalidateRect(h, nullptr, TRUE);
  SendMessageW(h, WM_PAINT, 0, 0);
  if (c.right > 0 && c.bottom > 0) {
    HDC surface = window_dc(h);
    SetLayout(surface, 0);  // the surface's pixels as they are: a mirrored window drew them mirrored already
    BitBlt(dc, client.left, client.top, c.right, c.bottom, surface, 0, 0, SRCCOPY);
    release_window_dc(h, surface);
  }
  RestoreDC(dc, saved);

  RECT inside;
  if (!IntersectRect(&inside, &visible, &client)) return;
  std::vector<HWND> children = children_of(h);
  std::reverse(children.begin(), children.end());  // bottom of the z-order first
  std::stable_partition(children.begin(), children.end(), is_frame);
  for (HWND child : children) {
    if (!(capture_style(child) & WS_VISIBLE) || !(capture_style(child) & WS_CHILD)) continue;
    RECT cr;
    GetWindowRect(child, &cr);
    POINT child_at{client.left + (cr.left - origin.x), client.top + (cr.top - origin.y)};
    capture_tree(dc, child, child_at, inside);
  }
}

}  // namespace

HBITMAP capture_window(HWND window) {
  if (!IsWindow(window)) return nullptr;
  RECT wr;
  GetWindowRect(window, &wr);
  int width = std::max<LONG>(1, wr.right - wr.left), height = std::max<LONG>(1, wr.bottom - wr.top);
  void *bits = nullptr;
  HBITMAP bitmap = qv::gdi::create_surface_bitmap(width, height, &bits);
  if (!bitmap) return nullptr;
  HDC dc = qv::gdi::create_surface_dc(bitmap);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  capture_tree(dc, window, POINT{0, 0}, all);
  DeleteDC(dc);
  return bitmap;
}

bool write_window_png(HWND window, const std::filesystem::path &file) {
  HBITMAP bitmap = capture_window(window);
  if (!bitmap) return false;
  bool ok = qv::gdi::write_png(bitmap, file);
  DeleteObject(bitmap);
  return ok;
}

}  // namespace qv::user
