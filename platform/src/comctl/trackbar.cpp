// The trackbar: a thumb on a channel, moved by keys by the line or page size; each move tells the parent
// with WM_HSCROLL (WM_VSCROLL for TBS_VERT) and ends with TB_ENDTRACK.
#include <windows.h>

#include <algorithm>

#include "comctl/classes.h"
#include "win/commctrl.h"

namespace qv::comctl {
namespace {

// Keeps a position within a range for each window, draws it as a thumb on a channel and reports
// user moves to the parent. trackbar_proc creates the Trackbar in WM_NCCREATE, stores its pointer
// in the window's extra bytes and deletes it in WM_NCDESTROY. Keys and clicks end in move, which
// stores the new position before it notifies; TBM_ messages go to message, which changes the same
// state without telling the parent. Painting and click tests share the geometry from channel and
// thumb, worked out afresh from the client area.
constexpr int kChannelInset = 8;  // pixels from each end to the channel
constexpr int kThumbHalf = 5;     // half the thumb's length along the channel
constexpr int kThumbDepth = 20;

struct Trackbar {
  int lo = 0, hi = 100, pos = 0;
  int line = 1, page = 20, freq = 1;
};

// Null until WM_NCCREATE has stored the pointer and again after WM_NCDESTROY, so trackbar_proc
// tests it before use.
Trackbar *state(HWND h) { return reinterpret_cast<Trackbar *>(GetWindowLongPtrW(h, 0)); }
bool vertical(HWND h) { return GetWindowLongW(h, GWL_STYLE) & TBS_VERT; }

// A strip four pixels thick along the middle: a horizontal 200 by 30 client area gives {8, 13,
// 192, 17}.
RECT channel(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  if (vertical(h)) return {r.right / 2 - 2, kChannelInset, r.right / 2 + 2, r.bottom - kChannelInset};
  return {kChannelInset, r.bottom / 2 - 2, r.right - kChannelInset, r.bottom / 2 + 2};
}

RECT thumb(HWND h, const Trackbar &s) {
  RECT c = channel(h);
  // An empty range would make MulDiv divide by zero; a span of 1 puts the thumb at the start
  // instead.
  int span = s.hi > s.lo ? s.hi - s.lo : 1;
  if (vertical(h)) {
    int y = c.top + MulDiv(s.pos - s.lo, c.bottom - c.top, span);
    int mid = (c.left + c.right) / 2;
    return {mid - kThumbDepth / 2, y - kThumbHalf, mid + kThumbDepth / 2, y + kThumbHalf + 1};
  }
  // With a channel from 8 to 192 and a range of 0 to 100, position 25 gives 8 + 46 = 54. The thumb
  // then covers 49 to 59, the + 1 below allowing for the exclusive right edge.
  int x = c.left + MulDiv(s.pos - s.lo, c.right - c.left, span);
  int mid = (c.top + c.bottom) / 2;
  return {x - kThumbHalf, mid - kThumbDepth / 2, x + kThumbHalf + 1, mid + kThumbDepth / 2};
}

// Only the low 16 bits of the position fit in the message; a parent with a larger range has to ask
// with TBM_GETPOS.
void tell(HWND h, WORD code, int pos) {
  SendMessageW(GetParent(h), vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, WORD(pos)),
               reinterpret_cast<LPARAM>(h));
}

void move(HWND h, Trackbar &s, WORD code, int to) {
  // At 95 with a page of 20 and a maximum of 100 this stores 100. The parent is told even if the
  // position did not change.
  s.pos = std::clamp(to, s.lo, s.hi);
  InvalidateRect(h, nullptr, FALSE);
  tell(h, code, s.pos);
  tell(h, TB_ENDTRACK, s.pos);
}

// The channel sunk into the face, a tick under it for each step of the tick frequency (TBS_AUTOTICKS), and the
// raised thumb at the position.
void paint(HWND h, const Trackbar &s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RECT c = channel(h);
  DrawEdge(dc, &c, EDGE_SUNKEN, BF_RECT);
  if ((GetWindowLongW(h, GWL_STYLE) & TBS_AUTOTICKS) && s.hi > s.lo && !vertical(h)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    const int step = std::max(1, s.freq);
    for (int v = s.lo; v <= s.hi; v += step) {
      // The same scaling as in thumb, so each tick lines up with the thumb's centre at that value.
      const int x = c.left + MulDiv(v - s.lo, c.right - c.left, s.hi - s.lo);
      MoveToEx(dc, x, client.bottom - 4, nullptr);
      LineTo(dc, x, client.bottom - 1);
    }
    SelectObject(dc, old);
  }
  RECT t = thumb(h, s);
  // Cut short only for drawing, so that the thumb does not cover the ticks in the last rows.
  if (!vertical(h)) t.bottom = std::min<LONG>(t.bottom, client.bottom - 5);
  FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
  EndPaint(h, &ps);
}

void key(HWND h, Trackbar &s, WPARAM vk) {
  switch (vk) {
    case VK_RIGHT:
    case VK_DOWN:
      move(h, s, TB_LINEDOWN, s.pos + s.line);
      break;
    case VK_LEFT:
    case VK_UP:
      move(h, s, TB_LINEUP, s.pos - s.line);
      break;
    case VK_NEXT:
      move(h, s, TB_PAGEDOWN, s.pos + s.page);
      break;
    case VK_PRIOR:
      move(h, s, TB_PAGEUP, s.pos - s.page);
      break;
    case VK_HOME:
      move(h, s, TB_TOP, s.lo);
      break;
    case VK_END:
      move(h, s, TB_BOTTOM, s.hi);
      break;
  }
}

LRESULT message(HWND h, Trackbar &s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TBM_GETPOS:
      return s.pos;
    case TBM_GETRANGEMIN:
      return s.lo;
    case TBM_GETRANGEMAX:
      return s.hi;
    case TBM_SETPOS:
      s.pos = std::clamp(int(lp), s.lo, s.hi);
      return 0;
    case TBM_SETRANGE:
      // The words are signed: 0xFFCE becomes -50, not 65486.
      s.lo = short(LOWORD(lp));
      s.hi = short(HIWORD(lp));
      // std::clamp needs ordered bounds; if the maximum is below the minimum, the position becomes
      // the minimum.
      s.pos = std::clamp(s.pos, s.lo, std::max(s.lo, s.hi));
      return 0;
    case TBM_SETRANGEMIN:
      s.lo = int(lp);
      s.pos = std::max(s.pos, s.lo);
      return 0;
    case TBM_SETRANGEMAX:
      s.hi = int(lp);
      s.pos = std::min(s.pos, s.hi);
      return 0;
    case TBM_SETTICFREQ:
      // At least 1, because TBM_GETNUMTICS divides by it.
      s.freq = std::max(1, int(wp));
      return 0;
    case TBM_GETNUMTICS:
      // Counts the tick at the minimum too: 0 to 100 at a frequency of 30 gives 4, for 0, 30, 60
      // and 90.
      return (s.hi - s.lo) / s.freq + 1;
    case TBM_SETPAGESIZE: {
      int old = s.page;
      s.page = int(lp);
      return old;
    }
    case TBM_GETPAGESIZE:
      return s.page;
    case TBM_SETLINESIZE: {
      int old = s.line;
      s.line = int(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return s.line;
    case TBM_GETTHUMBRECT:
      if (lp) *reinterpret_cast<RECT *>(lp) = thumb(h, s);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lp) *reinterpret_cast<RECT *>(lp) = channel(h);
      return 0;
  }
  return 0;
}

LRESULT CALLBACK trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Trackbar *s = state(h);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new Trackbar));
      break;
    case WM_NCDESTROY:
      delete s;
      // Cleared so that a later message finds null and not the freed state.
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus.
      return DLGC_WANTARROWS;
    case WM_PAINT:
      if (!s) break;
      paint(h, *s);
      return 0;
    case WM_KEYDOWN:
      if (s) key(h, *s, wp);
      return 0;
    case WM_LBUTTONDOWN:
      // A click on the channel beside the thumb moves it by a page toward the click.
      if (s) {
        RECT t = thumb(h, *s);
        int at = vertical(h) ? short(HIWORD(lp)) : short(LOWORD(lp));
        // The thumb's extent along the channel; a click inside it only takes the focus.
        int lo = vertical(h) ? t.top : t.left, hi = vertical(h) ? t.bottom : t.right;
        SetFocus(h);
        if (at < lo) move(h, *s, TB_PAGEUP, s->pos - s->page);
        else if (at >= hi) move(h, *s, TB_PAGEDOWN, s->pos + s->page);
      }
      return 0;
    default:
      if (s && msg >= TBM_GETPOS && msg <= TBM_GETCHANNELRECT) return message(h, *s, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_trackbar_class() { register_control_class(TRACKBAR_CLASSW, trackbar_proc); }

}  // namespace qv::comctl
