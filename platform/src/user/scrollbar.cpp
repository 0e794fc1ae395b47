// Scroll bars: the window's own (WS_HSCROLL/WS_VSCROLL, kept in the window) and the ScrollBar control
// (SB_CTL, kept as its vertical or horizontal bar by SBS_VERT). ScrollWindowEx moves children and
// invalidates what scrolled in.
#include <algorithm>

#include "qv/window_classes.h"
#include "user/controls.h"

namespace qv::user {
namespace {

// Finds the state of one bar, or null for an unknown window or a value such as SB_BOTH. The
// pointer leads into the window object and does not keep it alive, so use it at once and do not
// store it.
ScrollBarState *bar(HWND h, int which) {
  auto w = get(h);
  if (!w) return nullptr;
  if (which == SB_CTL) return GetWindowLongW(h, GWL_STYLE) & SBS_VERT ? &w->vscroll : &w->hscroll;
  return which == SB_VERT ? &w->vscroll : which == SB_HORZ ? &w->hscroll : nullptr;
}

// With a page, the last position is the one that shows the final page: range 0 to 99 with page 10
// ends at 90. The inner max keeps the upper bound from falling below min, which std::clamp does
// not allow.
int clamp_pos(const ScrollBarState &s, int pos) {
  int max = s.page ? s.max - int(s.page) + 1 : s.max;
  return std::clamp(pos, s.min, std::max(s.min, max));
}

// Turns the SBM_ messages into the public scroll functions with SB_CTL, so a control and a
// window's own bar follow the same rules.
LRESULT CALLBACK scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, int(wp), BOOL(lp));
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Read before the range changes, because the new range may move the position.
      int old = GetScrollPos(h, SB_CTL);
      SetScrollRange(h, SB_CTL, int(wp), int(lp), msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE: GetScrollRange(h, SB_CTL, reinterpret_cast<LPINT>(wp), reinterpret_cast<LPINT>(lp)); return 0;
    case SBM_SETSCROLLINFO: return SetScrollInfo(h, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lp), BOOL(wp));
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lp));
    case SBM_ENABLE_ARROWS: return EnableScrollBar(h, SB_CTL, UINT(wp));
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_scrollbar_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = scrollbar_proc;
  wc.lpszClassName = u"ScrollBar";
  register_system_class(wc);
}

}  // namespace qv::user

using namespace qv::user;

// Applies range, page and position in that order, because each is limited by the ones before it.
// Returns the position that resulted, which may differ from the one asked for.
QVAPI int WINAPI SetScrollInfo(HWND h, int which, LPCSCROLLINFO si, BOOL redraw) {
  ScrollBarState *s = bar(h, which);
  if (!s || !si) return 0;
  if (si->fMask & SIF_RANGE) {
    s->min = si->nMin;
    s->max = si->nMax;
  }
  // A page cannot exceed the number of positions: range 0 to 9 allows 10 at most. An inverted
  // range gives 0.
  if (si->fMask & SIF_PAGE) s->page = std::min<UINT>(si->nPage, UINT(std::max(0, s->max - s->min + 1)));
  if (si->fMask & SIF_POS) s->pos = si->nPos;
  // Done even if SIF_POS is absent, since a smaller range or larger page can leave the old
  // position outside: at 90, a change to 0 to 50 with page 10 moves it to 41.
  s->pos = clamp_pos(*s, s->pos);
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return s->pos;
}

// Writes only the fields named in fMask; the others keep what the caller had in them.
QVAPI BOOL WINAPI GetScrollInfo(HWND h, int which, LPSCROLLINFO si) {
  ScrollBarState *s = bar(h, which);
  if (!s || !si) return FALSE;
  if (si->fMask & SIF_RANGE) {
    si->nMin = s->min;
    si->nMax = s->max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = s->page;
  if (si->fMask & SIF_POS) si->nPos = s->pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->track;
  return TRUE;
}

QVAPI int WINAPI SetScrollPos(HWND h, int which, int pos, BOOL redraw) {
  ScrollBarState *s = bar(h, which);
  if (!s) return 0;
  // Taken before the update, as SetScrollInfo returns the new position while this function owes
  // the caller the old one.
  int old = s->pos;
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(h, which, &si, redraw);
  return old;
}

QVAPI int WINAPI GetScrollPos(HWND h, int which) {
  ScrollBarState *s = bar(h, which);
  return s ? s->pos : 0;
}

QVAPI BOOL WINAPI SetScrollRange(HWND h, int which, int lo, int hi, BOOL redraw) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, lo, hi, 0, 0, 0};
  // The comma drops the position SetScrollInfo returns, which may well be 0, so that success is
  // reported as TRUE.
  return bar(h, which) && (SetScrollInfo(h, which, &si, redraw), TRUE);
}

QVAPI BOOL WINAPI GetScrollRange(HWND h, int which, LPINT lo, LPINT hi) {
  ScrollBarState *s = bar(h, which);
  if (!s) return FALSE;
  if (lo) *lo = s->min;
  if (hi) *hi = s->max;
  return TRUE;
}

QVAPI BOOL WINAPI ShowScrollBar(HWND h, int which, BOOL show) {
  auto w = get_checked(h);
  if (!w) return FALSE;
  DWORD bits = which == SB_HORZ ? WS_HSCROLL : which == SB_VERT ? WS_VSCROLL : which == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
  // A scroll bar control is a window of its own and is shown or hidden as such; the style bits
  // below concern bars that belong to a window's frame.
  if (which == SB_CTL) return ShowWindow(h, show ? SW_SHOW : SW_HIDE), TRUE;
  w->style = show ? (w->style | bits) : (w->style & ~bits);
  return TRUE;
}

QVAPI BOOL WINAPI EnableScrollBar(HWND h, UINT which, UINT arrows) {
  ScrollBarState *s = bar(h, int(which));
  if (!s) return FALSE;
  // There is one flag for the whole bar, so disabling a single arrow leaves it enabled.
  s->enabled = arrows != ESB_DISABLE_BOTH;
  return TRUE;
}

QVAPI int WINAPI ScrollWindowEx(HWND h, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN, LPRECT update,
                                UINT flags) {
  auto w = get_checked(h);
  if (!w) return 0;  // ERROR
  RECT client;
  GetClientRect(h, &client);
  RECT area = scroll ? *scroll : client;
  if (clip) IntersectRect(&area, &area, clip);
  // Moves every child by the full offset, whether or not it lies inside the scroll or clip
  // rectangle.
  if (flags & SW_SCROLLCHILDREN)
    for (HWND c : children_of(h)) {
      auto cw = get(c);
      if (!cw) continue;
      RECT r = cw->rect;
      set_pos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  // The strip that scrolled into view.
  RECT in = area;
  // Content moving right uncovers the left edge: for an area from 0 to 100, dx = 10 leaves 0 to 10
  // and dx = -10 leaves 90 to 100. The min and max keep an offset larger than the area inside it.
  if (dx > 0) in.right = std::min(area.right, area.left + dx);
  else if (dx < 0) in.left = std::max(area.left, area.right + dx);
  if (dy > 0) in.bottom = std::min(area.bottom, area.top + dy);
  else if (dy < 0) in.top = std::max(area.top, area.bottom + dy);
  // With no movement neither side was trimmed, and the whole area would count as uncovered.
  if (dx == 0 && dy == 0) in = RECT{};
  if (update) *update = in;
  if ((flags & SW_INVALIDATE) && !IsRectEmpty(&in)) InvalidateRect(h, &in, (flags & SW_ERASE) != 0);
  return IsRectEmpty(&in) ? NULLREGION : SIMPLEREGION;
}
