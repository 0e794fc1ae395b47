// Geometry without a screen: a fixed 1920x1080 display with a 40-pixel task bar, Windows 10 metrics at
// 96 DPI, window rectangles kept in parent client coordinates, and SetWindowPos with the messages it sends.
#include <algorithm>
#include <array>
#include <cstring>

#include "user/window.h"
#include "win/errors.h"

namespace qv::user {
namespace {

// Answers size and position questions from fixed numbers and the window tree. A window's rectangle
// is kept relative to its parent's client area, so screen positions are found by walking up:
// screen_rect_of asks for the parent's client origin, which asks for the parent's screen
// rectangle, until the desktop is reached. The client area is the rectangle less the insets that
// the styles call for, taken from the metrics table. Point mapping goes through screen
// coordinates, and moving, sizing, restacking and showing come together in set_pos.
constexpr int kScreenW = 1920, kScreenH = 1080, kTaskBar = 40;

struct Metric {
  int index, value;
};
// Searched from the front by GetSystemMetrics, which gives 0 for an index that is not listed. The
// array length is part of the type, so it must grow with a new entry.
constexpr std::array<Metric, 45> kMetrics{{
    {SM_CXSCREEN, kScreenW}, {SM_CYSCREEN, kScreenH}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},
    {SM_CYCAPTION, 23}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1}, {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3},
    {SM_CYVTHUMB, 17}, {SM_CXHTHUMB, 17}, {SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32}, {SM_CYMENU, 20}, {SM_CXFULLSCREEN, kScreenW}, {SM_CYFULLSCREEN, kScreenH - kTaskBar - 23},
    {SM_CYVSCROLL, 17}, {SM_CXHSCROLL, 17}, {SM_CXMIN, 136}, {SM_CYMIN, 39}, {SM_CXSIZE, 36},
    {SM_CYSIZE, 22}, {SM_CXFRAME, 4}, {SM_CYFRAME, 4}, {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75}, {SM_CXEDGE, 2}, {SM_CYEDGE, 2}, {SM_CXSMICON, 16},
    {SM_CYSMICON, 16}, {SM_CYSMCAPTION, 23}, {SM_CXMAXIMIZED, kScreenW + 16},
    {SM_CYMAXIMIZED, kScreenH - kTaskBar + 16}, {SM_CMONITORS, 1}, {SM_CXPADDEDBORDER, 4},
    {SM_CXVIRTUALSCREEN, kScreenW}, {SM_CYVIRTUALSCREEN, kScreenH}, {SM_REMOTESESSION, 0},
    {19 /* SM_MOUSEPRESENT */, 1}, {43 /* SM_CMOUSEBUTTONS */, 3}, {75 /* SM_MOUSEWHEELPRESENT */, 1},
}};

// The first matching style decides, so the order matters: WS_CAPTION contains both WS_DLGFRAME and
// WS_BORDER, and such a window gets 3 pixels, not 1. A sizing frame comes first with 4 + 4 = 8.
int frame_width(DWORD style, DWORD exstyle) {
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

void fill_logfont(LOGFONTW &lf, int height, int weight) {
  lf = LOGFONTW{};
  // A negative height asks for a character height rather than a cell height.
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  const char16_t face[] = u"Segoe UI";
  // The size of the array includes the terminating null, so the face name is complete after the
  // copy.
  std::memcpy(lf.lfFaceName, face, sizeof face);
}

}  // namespace

// The space between the window edge and the client area on each side. A captioned window with a
// sizing frame has 8 on the left, right and bottom, and 8 + 23 = 31 on top. AdjustWindowRectEx
// adds these same values, so both directions agree.
RECT nonclient_insets(DWORD style, DWORD exstyle) {
  int f = frame_width(style, exstyle);
  RECT r{f, f, f, f};
  // WS_CAPTION is two bits, and either one alone is just a border style, so both must be set
  // before caption height is added.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += GetSystemMetrics(exstyle & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
  int edge = (exstyle & WS_EX_CLIENTEDGE) ? 2 : (exstyle & WS_EX_STATICEDGE) ? 1 : 0;
  r.left += edge;
  r.top += edge;
  r.right += edge;
  r.bottom += edge;
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  if (exstyle & WS_EX_LAYOUTRTL) std::swap(r.left, r.right);  // the vertical scroll bar is on the left
  return r;
}

RECT client_rect_of(const Window &w) {
  RECT in = nonclient_insets(w.style, w.exstyle);
  // The menu bar takes room only on windows without WS_CHILD. The same rule stands in insets_of,
  // and the two must change together or client sizes and client origins will disagree.
  if (w.menu && !(w.style & WS_CHILD)) in.top += GetSystemMetrics(SM_CYMENU);
  // A window smaller than its frame has an empty client area, not a negative one. With insets of
  // 8, 31, 8 and 8, a 200 x 100 window has a 184 x 61 client area.
  LONG cx = std::max<LONG>(0, (w.rect.right - w.rect.left) - in.left - in.right);
  LONG cy = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - in.top - in.bottom);
  return {0, 0, cx, cy};
}

namespace {

RECT insets_of(const Window &w) {
  RECT in = nonclient_insets(w.style, w.exstyle);
  if (w.menu && !(w.style & WS_CHILD)) in.top += GetSystemMetrics(SM_CYMENU);
  return in;
}

// A point in the window's client coordinates on the screen, and back.
POINT client_to_screen(HWND hwnd, POINT p) {
  auto w = get(hwnd);
  if (!w || hwnd == desktop()) return p;
  POINT o = client_origin_on_screen(hwnd);
  // In a mirrored window x grows leftwards from the right edge of the client area. With the origin
  // at 100, a width of 200 and x = 10, the screen x is 100 + 200 - 10 = 290.
  if (is_mirrored(hwnd)) return {o.x + client_rect_of(*w).right - p.x, o.y + p.y};
  return {o.x + p.x, o.y + p.y};
}

POINT screen_to_client(HWND hwnd, POINT p) {
  auto w = get(hwnd);
  if (!w || hwnd == desktop()) return p;
  POINT o = client_origin_on_screen(hwnd);
  // The mirrored x formula is its own inverse: 100 + 200 - 290 gives 10 again. Only y needs the
  // plain subtraction.
  if (is_mirrored(hwnd)) return {o.x + client_rect_of(*w).right - p.x, p.y - o.y};
  return {p.x - o.x, p.y - o.y};
}

}  // namespace

bool is_mirrored(HWND hwnd) {
  auto w = get(hwnd);
  return w && hwnd != desktop() && (w->exstyle & WS_EX_LAYOUTRTL);
}

RECT screen_rect_of(HWND hwnd) {
  auto w = get(hwnd);
  if (!w) return {};
  // The recursion ends here: the rectangle of a top-level window is already in screen coordinates.
  if (hwnd == desktop() || w->parent == desktop()) return w->rect;
  POINT o = client_origin_on_screen(w->parent);
  if (auto p = get(w->parent); p && is_mirrored(w->parent)) {
    LONG width = client_rect_of(*p).right;
    // Mirroring swaps the sides, so the child's right edge gives the left one on screen. In a
    // parent 200 wide, a child from 10 to 60 covers 140 to 190 from the client origin.
    return {o.x + width - w->rect.right, o.y + w->rect.top, o.x + width - w->rect.left, o.y + w->rect.bottom};
  }
  return {o.x + w->rect.left, o.y + w->rect.top, o.x + w->rect.right, o.y + w->rect.bottom};
}

POINT client_origin_on_screen(HWND hwnd) {
  auto w = get(hwnd);
  if (!w || hwnd == desktop()) return {0, 0};
  RECT r = screen_rect_of(hwnd), in = insets_of(*w);
  return {r.left + in.left, r.top + in.top};
}

POINT client_origin_in_parent(HWND hwnd) {
  auto w = get(hwnd);
  if (!w) return {0, 0};
  // Without WS_CHILD the rectangle is not placed inside another client area, so the screen origin
  // is the answer.
  if (!(w->style & WS_CHILD)) return client_origin_on_screen(hwnd);
  RECT in = insets_of(*w);
  return {w->rect.left + in.left, w->rect.top + in.top};
}

// Carries out a move, resize, restack, show or hide. The window may edit the request in
// WM_WINDOWPOSCHANGING, then the tree is updated, and WM_WINDOWPOSCHANGED reports the outcome.
// WM_SHOWWINDOW is not sent here; SetWindowPos does that beforehand.
void set_pos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = get(hwnd);
  if (!w) return;
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  // The ignored arguments are replaced by the current values before the message goes out, so the
  // handler sees real numbers and the rectangle can be built from wp without further tests.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  // Showing a visible window or hiding a hidden one is no change, so the flag is dropped and
  // neither the messages nor the redraw test below sees it.
  if ((flags & SWP_SHOWWINDOW) && was_visible) wp.flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !was_visible) wp.flags &= ~SWP_HIDEWINDOW;
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // The handler may have destroyed the window, in which case nothing more is done with it.
  if (!get(hwnd)) return;
  // Read after the message, since the handler itself may have moved the window.
  RECT old = w->rect;
  w->rect = {wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  if (!(wp.flags & SWP_NOZORDER)) {
    if (auto p = get(w->parent)) {
      std::vector<HWND> topmost;  // looked up before the lock: get() takes it too
      for (HWND s : children_of(w->parent))
        if (auto sw = get(s); sw && (sw->exstyle & WS_EX_TOPMOST)) topmost.push_back(s);
      std::lock_guard g(tree_lock());
      // The window leaves the list before a position is sought. Erasing later would invalidate the
      // iterator, and the window could be found as its own neighbour.
      std::erase(p->children, hwnd);
      HWND a = wp.hwndInsertAfter;
      if (a == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
      if (a == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
      auto pos = p->children.begin();
      if (a == HWND_BOTTOM) {
        pos = p->children.end();
      } else if (a != HWND_TOP && a != HWND_TOPMOST && a != HWND_NOTOPMOST) {
        auto it = std::find(p->children.begin(), p->children.end(), a);
        // The front of the list is the top of the stack, so the window goes directly behind the
        // one named. If that is not a sibling, it goes to the top.
        pos = it == p->children.end() ? p->children.begin() : it + 1;
      } else if (!(w->exstyle & WS_EX_TOPMOST)) {
        // Non-topmost windows go below every topmost one.
        while (pos != p->children.end() && std::find(topmost.begin(), topmost.end(), *pos) != topmost.end()) ++pos;
      }
      p->children.insert(pos, hwnd);
    }
  }
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  // Tells the WM_WINDOWPOSCHANGED handler what stayed the same, judged by the rectangles rather
  // than by the caller's flags.
  if (!moved) wp.flags |= 0x1000;  // SWP_NOCLIENTMOVE
  if (!sized) wp.flags |= 0x0800;  // SWP_NOCLIENTSIZE
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if ((sized || (wp.flags & SWP_SHOWWINDOW)) && !(flags & SWP_NOREDRAW) && (w->style & WS_VISIBLE))
    InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace qv::user

using namespace qv::user;

QVAPI int WINAPI GetSystemMetrics(int nIndex) {
  for (const Metric &m : kMetrics)
    if (m.index == nIndex) return m.value;
  return 0;
}

QVAPI BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT, PVOID pvParam, UINT) {
  switch (uiAction) {
    case SPI_GETWORKAREA:
      if (!pvParam) return FALSE;
      *static_cast<RECT *>(pvParam) = {0, 0, kScreenW, kScreenH - kTaskBar};
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto *m = static_cast<NONCLIENTMETRICSW *>(pvParam);
      // The structure once ended before iPaddedBorderWidth, so a size 4 bytes shorter is accepted
      // too. Clearing and filling then stay within the size the caller gave, and the last field is
      // written only for the full one.
      if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != sizeof(NONCLIENTMETRICSW) - 4)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      UINT size = m->cbSize;
      std::memset(m, 0, size);
      m->cbSize = size;
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 17;
      m->iCaptionWidth = 36;
      m->iCaptionHeight = 22;
      m->iSmCaptionWidth = m->iSmCaptionHeight = 22;
      m->iMenuWidth = m->iMenuHeight = 19;
      fill_logfont(m->lfCaptionFont, -12, 400);
      fill_logfont(m->lfSmCaptionFont, -12, 400);
      fill_logfont(m->lfMenuFont, -12, 400);
      fill_logfont(m->lfStatusFont, -12, 400);
      fill_logfont(m->lfMessageFont, -12, 400);
      if (size == sizeof(NONCLIENTMETRICSW)) m->iPaddedBorderWidth = 4;
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pvParam) return FALSE;
      fill_logfont(*static_cast<LOGFONTW *>(pvParam), -12, 400);
      return TRUE;
    case SPI_GETHIGHCONTRAST:
    case SPI_GETFLATMENU:
      // These report failure without setting a last error, unlike an unknown action.
      return FALSE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

QVAPI BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT r) {
  auto w = get_checked(hWnd);
  if (!w || !r) return FALSE;
  *r = screen_rect_of(hWnd);
  return TRUE;
}

QVAPI BOOL WINAPI GetClientRect(HWND hWnd, LPRECT r) {
  auto w = get_checked(hWnd);
  if (!w || !r) return FALSE;
  *r = client_rect_of(*w);
  return TRUE;
}

QVAPI BOOL WINAPI SetWindowPos(HWND hWnd, HWND after, int X, int Y, int cx, int cy, UINT uFlags) {
  if (!get_checked(hWnd)) return FALSE;
  bool show = (uFlags & SWP_SHOWWINDOW) && !IsWindowVisible(hWnd);
  // Sent before the window gains WS_VISIBLE, and only if it is not visible yet.
  if (show) SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
  set_pos(hWnd, after, X, Y, cx, cy, uFlags);
  return TRUE;
}

QVAPI BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // SWP_NOZORDER makes the null insert-after handle irrelevant, so the window keeps its place in
  // the stack.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

QVAPI int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  // Screen coordinates are the middle step for every pair of windows. A null handle leaves the
  // point unchanged, which makes it stand for the screen.
  auto map = [&](POINT p) { return screen_to_client(to, client_to_screen(from, p)); };
  for (UINT i = 0; pts && i < n; ++i) pts[i] = map(pts[i]);
  // Two points between a mirrored and an unmirrored window are a rectangle: it keeps left below right.
  if (pts && n == 2 && is_mirrored(from) != is_mirrored(to)) std::swap(pts[0].x, pts[1].x);
  // The result packs the shift of the origin into two 16-bit halves, x in the low one. Negative
  // shifts keep their two's complement bits: -5 becomes 0xFFFB.
  POINT offset = map(POINT{0, 0});
  WORD lo = WORD(offset.x & 0xFFFF), hi = WORD(offset.y & 0xFFFF);
  return MAKELONG(lo, hi);
}

QVAPI BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT p) {
  if (!get_checked(hWnd) || !p) return FALSE;
  MapWindowPoints(nullptr, hWnd, p, 1);
  return TRUE;
}

QVAPI BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT p) {
  if (!get_checked(hWnd) || !p) return FALSE;
  MapWindowPoints(hWnd, nullptr, p, 1);
  return TRUE;
}

// Grows a wanted client rectangle to the window rectangle around it, the reverse of
// client_rect_of. For a caption and sizing frame, {0, 0, 184, 61} becomes {-8, -31, 192, 69},
// which is 200 x 100. The menu is passed apart because no window need exist yet.
QVAPI BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exstyle) {
  if (!r) return FALSE;
  RECT in = nonclient_insets(style, exstyle);
  r->left -= in.left;
  r->top -= in.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}

namespace {

// Finds the deepest window under a screen point. Children are tried in list order, topmost first,
// and the first hit is final: siblings behind it are not tried. A descendant is reached only if
// each window above it also contains the point.
HWND child_at(HWND parent, POINT screen, bool only_visible) {
  for (HWND c : children_of(parent)) {
    RECT r;
    if (!GetWindowRect(c, &r) || (only_visible && !IsWindowVisible(c))) continue;
    if (PtInRect(&r, screen)) {
      HWND deeper = child_at(c, screen, only_visible);
      return deeper ? deeper : c;
    }
  }
  return nullptr;
}

}  // namespace

QVAPI HWND WINAPI WindowFromPoint(POINT p) {
  HWND h = child_at(desktop(), p, true);
  return h ? h : desktop();
}

// Looks at direct children only and includes hidden ones, unlike WindowFromPoint. The point comes
// in client coordinates and is converted once, to compare with screen rectangles.
QVAPI HWND WINAPI ChildWindowFromPoint(HWND parent, POINT p) {
  ClientToScreen(parent, &p);
  for (HWND c : children_of(parent)) {
    RECT r;
    if (GetWindowRect(c, &r) && PtInRect(&r, p)) return c;
  }
  return parent;
}

QVAPI BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
QVAPI BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
QVAPI BOOL WINAPI CopyRect(LPRECT d, const RECT *s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
QVAPI BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = {r->left - dx, r->top - dy, r->right + dx, r->bottom + dy};
  return TRUE;
}
QVAPI BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = {r->left + dx, r->top + dy, r->right + dx, r->bottom + dy};
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle whose sides are reversed.
QVAPI BOOL WINAPI IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
QVAPI BOOL WINAPI PtInRect(const RECT *r, POINT p) {
  // The left and top edges are inside, the right and bottom ones outside, so a point on the border
  // of two adjoining rectangles belongs to just one.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
QVAPI BOOL WINAPI IntersectRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  // Built in a local, so the target may be one of the sources. {0, 0, 10, 10} and {10, 0, 20, 10}
  // only touch: left and right are both 10, so the result is empty and FALSE is returned.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}
QVAPI BOOL WINAPI UnionRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  // An empty rectangle adds nothing. Otherwise an all-zero one would stretch the union to the
  // origin.
  if (IsRectEmpty(a)) *d = *b;
  else if (IsRectEmpty(b)) *d = *a;
  else
    *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(d);
}
QVAPI BOOL WINAPI EqualRect(const RECT *a, const RECT *b) {
  // A null pointer equals nothing, not even another null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
