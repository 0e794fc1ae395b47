// The progress bar: a position in a range, drawn as the filled share of its client area. PBM_STEPIT wraps to
// the start once the position passes the maximum, as a user sees a bar start over.
#include <algorithm>

#include <windows.h>

#include "comctl/classes.h"
#include "comctl/common.h"
#include "win/commctrl.h"

namespace qv::comctl {
namespace {

// Draws a bar from a position kept inside a range. Each window owns one Progress record, stored in
// its window slot 0 from WM_NCCREATE until WM_NCDESTROY. progress_proc offers a message to
// paint_message first, then hands progress messages to message(), where every change of position
// or range passes through clamp and invalidates the window as needed. The next paint works out the
// filled share from lo, hi and pos.
struct Progress {
  int lo = 0, hi = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
  int state = PBST_NORMAL;
  bool marquee = false;
};

Progress *state(HWND h) { return reinterpret_cast<Progress *>(GetWindowLongPtrW(h, 0)); }

// std::clamp needs its low bound no higher than its high one, so a reversed range collapses to lo:
// with lo 50 and hi 10 every value becomes 50.
int clamp(const Progress &p, int v) { return std::clamp(v, p.lo, std::max(p.lo, p.hi)); }

int set_pos(HWND h, Progress &p, int v) {
  int old = p.pos;
  p.pos = clamp(p, v);
  if (p.pos != old) InvalidateRect(h, nullptr, TRUE);
  return old;
}

// Returns the previous limits packed as two 16-bit halves, lo in the low word. The position is
// pulled into the new range: 80 becomes 50 when the range changes to 0..50.
LRESULT set_range(HWND h, Progress &p, int lo, int hi) {
  LRESULT old = MAKELONG(WORD(p.lo), WORD(p.hi));
  p.lo = lo;
  p.hi = hi;
  p.pos = clamp(p, p.pos);
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

void paint(HWND h, const Progress &p, HDC dc) {
  RECT r;
  GetClientRect(h, &r);
  HBRUSH bk = CreateSolidBrush(p.bk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : p.bk);
  FillRect(dc, &r, bk);
  DeleteObject(bk);
  if (p.hi <= p.lo) return;
  bool vertical = GetWindowLongW(h, GWL_STYLE) & PBS_VERTICAL;
  // The 64-bit operands keep pixels times done from overflowing, and multiplying first keeps the
  // fraction: 200 pixels at 25 in 0..100 give 200 * 25 / 100 = 50.
  long long span = p.hi - p.lo, done = p.pos - p.lo;
  RECT fill = r;
  if (vertical)
    fill.top = r.bottom - LONG((r.bottom - r.top) * done / span);
  else
    fill.right = r.left + LONG((r.right - r.left) * done / span);
  COLORREF colour = p.state == PBST_ERROR    ? RGB(255, 0, 0)
                    : p.state == PBST_PAUSED ? RGB(255, 255, 0)
                    : p.bar == CLR_DEFAULT   ? GetSysColor(COLOR_HIGHLIGHT)
                                             : p.bar;
  HBRUSH bar = CreateSolidBrush(colour);
  FillRect(dc, &fill, bar);
  DeleteObject(bar);
}

LRESULT message(HWND h, Progress &p, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PBM_SETRANGE: return set_range(h, p, WORD(LOWORD(lp)), WORD(HIWORD(lp)));
    case PBM_SETRANGE32: return set_range(h, p, int(wp), int(lp));
    case PBM_GETRANGE:
      if (lp) *reinterpret_cast<PBRANGE *>(lp) = {p.lo, p.hi};
      return wp ? p.lo : p.hi;
    case PBM_SETPOS: return set_pos(h, p, int(wp));
    case PBM_DELTAPOS: return set_pos(h, p, p.pos + int(wp));
    case PBM_GETPOS: return p.pos;
    case PBM_SETSTEP: {
      int old = p.step;
      p.step = int(wp);
      return old;
    }
    case PBM_GETSTEP: return p.step;
    case PBM_STEPIT: {
      int old = p.pos, next = p.pos + p.step, span = p.hi - p.lo;
      // Landing exactly on hi does not wrap, so a full bar can be seen. In 0..100, 95 plus step 10
      // gives 105 and wraps to 5; with step -10, 5 gives -5 and the next line wraps it to 95.
      if (span > 0 && next > p.hi) next = p.lo + (next - p.lo) % span;
      if (span > 0 && next < p.lo) next = p.hi - (p.lo - next) % span;
      p.pos = clamp(p, next);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = p.bar;
      p.bar = COLORREF(lp);
      return LRESULT(old);
    }
    case PBM_GETBARCOLOR: return LRESULT(p.bar);
    case PBM_SETBKCOLOR: {
      COLORREF old = p.bk;
      p.bk = COLORREF(lp);
      return LRESULT(old);
    }
    case PBM_GETBKCOLOR: return LRESULT(p.bk);
    case PBM_SETMARQUEE: p.marquee = wp != 0; return TRUE;
    case PBM_SETSTATE: {
      if (wp < PBST_NORMAL || wp > PBST_PAUSED) return 0;
      int old = p.state;
      p.state = int(wp);
      return old;
    }
    case PBM_GETSTATE: return p.state;
  }
  return 0;
}

LRESULT CALLBACK progress_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Progress *p = state(h);
  if (p && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *p, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new Progress));
      break;
    case WM_NCDESTROY:
      delete p;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    default:
      if (p && ((msg >= PBM_SETRANGE && msg <= PBM_GETSTATE) || msg == PBM_SETBKCOLOR))
        return message(h, *p, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_progress_class() { register_control_class(PROGRESS_CLASSW, progress_proc); }

}  // namespace qv::comctl
