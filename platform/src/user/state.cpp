// Hierarchy, visibility, enabling, focus and activation, painting, keyboard and cursor state, and
// DefWindowProc. Focus and activation are per thread, as on Windows.
#include <algorithm>
#include <array>
#include <cstring>

#include "qv/text.h"
#include "qv/gdi_internal.h"
#include "user/window.h"
#include "win/errors.h"

namespace qv::user {
namespace {

// One table for the whole process: 0x80 means down and 1 means toggled. set_key_state fills it,
// and GetKeyState, GetAsyncKeyState and GetKeyboardState read it.
std::array<BYTE, 256> key_state{};
POINT cursor_pos{960, 540};
HCURSOR cursor = nullptr;

}  // namespace

// A window's DC draws into the window's surface bitmap; a handle that names no window gets a DC on a
// one-pixel surface of its own, so painting code never meets a NULL DC.
HDC window_dc(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  // At least one pixel each way, so a window with an empty client area still gets a valid bitmap.
  SIZE want{std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top)};
  WindowPtr w = get(hwnd);
  if (!w) {
    void *bits = nullptr;
    return qv::gdi::create_surface_dc(qv::gdi::create_surface_bitmap(1, 1, &bits));
  }
  // The surface is kept between calls, which is what lets drawing persist. It is replaced when the
  // client size has changed or it can no longer be refreshed.
  if (!w->surface || w->surface_size.cx != want.cx || w->surface_size.cy != want.cy ||
      !qv::gdi::refresh_window_surface(w->surface)) {
    HBITMAP fresh = qv::gdi::create_window_surface_bitmap(want.cx, want.cy);
    // The old surface is deleted only once its replacement exists; if creation fails, drawing goes
    // on in the old one.
    if (fresh) {
      if (w->surface) DeleteObject(w->surface);
      w->surface = fresh;
      w->surface_size = want;
    }
  }
  HDC dc = qv::gdi::create_surface_dc(w->surface);
  if (dc && (w->exstyle & WS_EX_LAYOUTRTL)) SetLayout(dc, LAYOUT_RTL);  // a mirrored window draws mirrored
  return dc;
}

void release_window_dc(HWND, HDC dc) {
  // Only the DC goes; the bitmap stays with the window for the next window_dc.
  if (dc) DeleteDC(dc);
}

}  // namespace qv::user

QVAPI HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd) return CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // An invalid handle fails here with an error, while window_dc, which BeginPaint calls directly,
  // would hand out its one-pixel DC.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return qv::user::window_dc(hWnd);
}

QVAPI HDC WINAPI GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

QVAPI int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  (void)hWnd;
  // GetDC makes a new DC on each call, so each must be released, and none may be used afterwards.
  return hDC && DeleteDC(hDC) ? 1 : 0;
}

namespace qv::user {

QV_PLATFORM_API void set_key_state(int vk, bool down, bool toggled) {
  // The mask keeps any key code within the 256 entries.
  key_state[size_t(vk & 0xFF)] = BYTE((down ? 0x80 : 0) | (toggled ? 1 : 0));
}

}  // namespace qv::user

using namespace qv::user;

QVAPI HWND WINAPI GetDesktopWindow(void) { return desktop(); }

QVAPI HWND WINAPI GetParent(HWND hWnd) {
  auto w = get_checked(hWnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  // An overlapped window reports no parent even if it has an owner; only a popup reports its
  // owner.
  return w->style & WS_POPUP ? w->owner : nullptr;
}

QVAPI HWND WINAPI SetParent(HWND child, HWND parent) {
  auto w = get_checked(child);
  if (!w) return nullptr;
  if (!parent) parent = desktop();
  auto np = get_checked(parent);
  if (!np) return nullptr;
  HWND old = w->parent;
  auto op = get(old);
  // Both child lists and the parent link change under one lock, so others that take it do not see
  // the window in two places or in none.
  std::lock_guard g(tree_lock());
  if (op) std::erase(op->children, child);
  // The front of the list is the top of the z-order, so the window arrives above its new siblings.
  // Removing it first prevents a double entry when the parent stays the same.
  np->children.insert(np->children.begin(), child);
  w->parent = parent;
  return old;
}

QVAPI HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  auto w = get_checked(hwnd);
  if (!w || hwnd == desktop()) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  HWND h = hwnd;
  // Climbs while the window is a child, so a popup or overlapped window ends the walk.
  // GA_ROOTOWNER then goes on through the owners.
  for (auto c = w; c && (c->style & WS_CHILD); c = get(c->parent)) h = c->parent;
  if (flags == GA_ROOTOWNER)
    for (auto c = get(h); c && c->owner; c = get(c->owner)) h = c->owner;
  return h;
}

QVAPI HWND WINAPI GetWindow(HWND hWnd, UINT cmd) {
  auto w = get_checked(hWnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) {
    auto c = children_of(hWnd);
    return c.empty() ? nullptr : c.front();
  }
  if (cmd == GW_OWNER) return w->style & WS_CHILD ? nullptr : w->owner;
  if (cmd == GW_ENABLEDPOPUP) return nullptr;
  // Siblings are ordered from top to bottom, so GW_HWNDNEXT is the window below and GW_HWNDPREV
  // the one above.
  auto sib = children_of(w->parent);
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

QVAPI HWND WINAPI GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : desktop(), GW_CHILD); }

// Looks for the parent at any depth. A window is not its own child, and owned popups do not count,
// because the climb stops at the first window without WS_CHILD.
QVAPI BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  for (auto w = get(hwnd); w && (w->style & WS_CHILD); w = get(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

QVAPI BOOL WINAPI EnumWindows(WNDENUMPROC fn, LPARAM lp) {
  if (!fn) return FALSE;
  // The callback may destroy windows that come later in the list, hence the IsWindow test before
  // each call.
  for (HWND h : top_level_windows())
    if (IsWindow(h) && !fn(h, lp)) return FALSE;
  return TRUE;
}

namespace {
// Visits each child and then its descendants before the next sibling. One refusal from the
// callback ends the walk at all levels.
bool enum_children(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  for (HWND h : children_of(parent)) {
    if (!IsWindow(h)) continue;
    if (!fn(h, lp)) return false;
    if (!enum_children(h, fn, lp)) return false;
  }
  return true;
}
}  // namespace

QVAPI BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  if (!fn) return FALSE;
  return enum_children(parent ? parent : desktop(), fn, lp);
}

QVAPI BOOL WINAPI EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM lp) {
  for (HWND h : top_level_windows())
    if (auto w = get(h); w && w->queue->thread_id == tid && !fn(h, lp)) return FALSE;
  return TRUE;
}

QVAPI HWND WINAPI FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR name) {
  auto list = children_of(parent ? parent : desktop());
  auto it = list.begin();
  // The search starts below `after`. If that is not a child of this parent, the iterator is at the
  // end and nothing is found.
  if (after) {
    it = std::find(list.begin(), list.end(), after);
    if (it != list.end()) ++it;
  }
  for (; it != list.end(); ++it) {
    auto w = get(*it);
    if (!w) continue;
    // A class is given either by name, compared without regard to case, or by atom in the low
    // word. The title must match exactly.
    if (cls && !IS_INTRESOURCE(cls) && !qv::iequals(w->cls->name, qv::wview(cls))) continue;
    if (cls && IS_INTRESOURCE(cls) && w->cls->atom != ATOM(reinterpret_cast<ULONG_PTR>(cls))) continue;
    if (name && w->text != qv::wview(name)) continue;
    return *it;
  }
  // Finding nothing is not an error, so a stale error code is cleared.
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

QVAPI HWND WINAPI FindWindowW(LPCWSTR cls, LPCWSTR name) { return FindWindowExW(nullptr, nullptr, cls, name); }

QVAPI int WINAPI GetDlgCtrlID(HWND hWnd) {
  auto w = get_checked(hWnd);
  // For a window without WS_CHILD the result is 0, the same as for an invalid handle.
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

QVAPI HWND WINAPI GetDlgItem(HWND hDlg, int id) {
  if (!get_checked(hDlg)) return nullptr;
  if (HWND h = child_with_id(hDlg, id)) return h;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// Returns whether the window was disabled before, not whether the call succeeded. Asking for the
// state it already has sends no messages.
QVAPI BOOL WINAPI EnableWindow(HWND hWnd, BOOL enable) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  BOOL was_disabled = (w->style & WS_DISABLED) != 0;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
    SendMessageW(hWnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled, so it can end a drag or menu before input is cut
    // off.
    SendMessageW(hWnd, WM_CANCELMODE, 0, 0);
    w->style |= WS_DISABLED;
    // The focus must not stay in a disabled window or in one of its descendants, so it is dropped
    // before WM_ENABLE is sent.
    if (HWND f = GetFocus(); f == hWnd || IsChild(hWnd, f)) SetFocus(nullptr);
    SendMessageW(hWnd, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

QVAPI BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  auto w = get_checked(hWnd);
  return w && !(w->style & WS_DISABLED);
}

QVAPI BOOL WINAPI ShowWindow(HWND hWnd, int cmd) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  // Child windows are not activated, nor are windows shown with one of the commands that ask not
  // to be.
  bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                  !(w->style & WS_CHILD);
  // A visible window passes this test if it is to be activated, so showing it again can still
  // bring it forward.
  if (show == bool(was) && !activate) return was;
  if (show != bool(was)) {
    SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    if (!get(hWnd)) return was;
    set_pos(hWnd, nullptr, 0, 0, 0, 0,
            (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (activate && IsWindow(hWnd)) SetActiveWindow(hWnd);
  // A hidden window must not stay active, so activation goes to its owner if it has one.
  if (!show && GetActiveWindow() == hWnd && w->owner) SetActiveWindow(w->owner);
  // Likewise for the focus: it moves to the parent of a hidden child, and is cleared for a hidden
  // top-level window.
  if (!show)
    if (HWND f = GetFocus(); f == hWnd || IsChild(hWnd, f)) SetFocus(w->style & WS_CHILD ? w->parent : nullptr);
  return was;
}

// A child is visible only if its ancestors are too, up to and including the first window without
// WS_CHILD; the climb ends there.
QVAPI BOOL WINAPI IsWindowVisible(HWND hWnd) {
  for (auto w = get(hWnd); w; w = get(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

QVAPI BOOL WINAPI IsIconic(HWND hWnd) {
  auto w = get(hWnd);
  return w && (w->style & WS_MINIMIZE);
}
QVAPI BOOL WINAPI IsZoomed(HWND hWnd) {
  auto w = get(hWnd);
  return w && (w->style & WS_MAXIMIZE);
}

QVAPI HWND WINAPI GetFocus(void) { return current_queue()->focus; }

QVAPI HWND WINAPI SetFocus(HWND hWnd) {
  auto q = current_queue();
  HWND old = q->focus;
  if (hWnd == old) return old;
  if (hWnd) {
    auto w = get_checked(hWnd);
    if (!w || (w->style & WS_DISABLED)) return nullptr;
    HWND top = GetAncestor(hWnd, GA_ROOT);
    // The top-level window is activated first. Its WM_ACTIVATE reaches DefWindowProcW, which calls
    // SetFocus for that window; the nested call finds it already active and does not come back
    // here.
    if (top != q->active) SetActiveWindow(top);
    if (q->focus == hWnd) return old;  // activating the window moved the focus there already
  }
  // Read again because activation may have moved the focus, and WM_KILLFOCUS must go to the window
  // that has it now.
  old = q->focus;
  // Changed before the messages go out, so handlers that call GetFocus see the new state.
  q->focus = hWnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the window, in which
  // case WM_SETFOCUS would be false news.
  if (hWnd && q->focus == hWnd && IsWindow(hWnd)) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

QVAPI HWND WINAPI GetActiveWindow(void) { return current_queue()->active; }

QVAPI HWND WINAPI SetActiveWindow(HWND hWnd) {
  auto q = current_queue();
  HWND old = q->active;
  if (hWnd == old) return old;
  if (hWnd && !get_checked(hWnd)) return nullptr;
  // Set before the messages, because handling WM_ACTIVATE leads to SetFocus, which compares with
  // this value and would otherwise activate the window again.
  q->active = hWnd;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hWnd));
  }
  if (hWnd) {
    SendMessageW(hWnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hWnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

QVAPI HWND WINAPI GetForegroundWindow(void) { return current_queue()->active; }
QVAPI BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  if (!get_checked(hWnd)) return FALSE;
  // A child cannot be active itself, so its top-level window is activated.
  SetActiveWindow(GetAncestor(hWnd, GA_ROOT));
  return TRUE;
}
QVAPI BOOL WINAPI BringWindowToTop(HWND hWnd) {
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

QVAPI HWND WINAPI SetCapture(HWND hWnd) {
  auto q = current_queue();
  HWND old = q->capture;
  // The new capture is in place before the old window hears of it, so GetCapture in its handler is
  // up to date.
  q->capture = hWnd;
  if (old && old != hWnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}
QVAPI HWND WINAPI GetCapture(void) { return current_queue()->capture; }
QVAPI BOOL WINAPI ReleaseCapture(void) {
  auto q = current_queue();
  HWND old = q->capture;
  q->capture = nullptr;
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// ---- Painting ----
QVAPI BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *r, BOOL erase) {
  if (!hWnd) return TRUE;  // the whole screen: nothing to repaint here
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  // With drawing switched off by WM_SETREDRAW the request is dropped. DefWindowProcW makes up for
  // it by invalidating the whole client area when drawing is switched on again.
  if (!w->redraw) return TRUE;
  RECT client = client_rect_of(*w);
  RECT add = r ? *r : client;
  IntersectRect(&add, &add, &client);
  // The update area is a single bounding rectangle: (0,0,10,10) and (50,50,60,60) become
  // (0,0,60,60).
  if (w->invalid) UnionRect(&w->update, &w->update, &add);
  else w->update = add;
  w->invalid = true;
  // Once one caller wants the background erased, later calls without erase do not cancel it.
  w->erase = w->erase || erase;
  // The window may belong to another thread, which could be asleep in GetMessageW.
  w->queue->wake.notify_all();
  return TRUE;
}

// The rectangle is not used: the whole window becomes valid.
QVAPI BOOL WINAPI ValidateRect(HWND hWnd, const RECT *) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  w->invalid = false;
  w->erase = false;
  w->update = {};
  return TRUE;
}

QVAPI BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT r, BOOL) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  if (r) *r = w->invalid ? w->update : RECT{};
  return w->invalid;
}

QVAPI BOOL WINAPI UpdateWindow(HWND hWnd) {
  auto w = get_checked(hWnd);
  if (!w) return FALSE;
  // Sent straight to the procedure, so painting happens before this returns and does not wait for
  // the message loop. The parent paints before its children.
  if (w->invalid && (w->style & WS_VISIBLE)) SendMessageW(hWnd, WM_PAINT, 0, 0);
  for (HWND c : children_of(hWnd))
    if (IsWindowVisible(c)) UpdateWindow(c);
  return TRUE;
}

QVAPI BOOL WINAPI RedrawWindow(HWND hWnd, const RECT *r, HRGN, UINT flags) {
  if (flags & RDW_INVALIDATE) InvalidateRect(hWnd, r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, r);
  // Children are handled whole, as the rectangle is in the parent's coordinates. They lose
  // RDW_UPDATENOW because the UpdateWindow below already walks down the tree.
  if (flags & RDW_ALLCHILDREN)
    for (HWND c : children_of(hWnd)) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
  return TRUE;
}

QVAPI HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  auto w = get_checked(hWnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  ps->hdc = window_dc(hWnd);
  // Copied before the fields are cleared, since the painter needs the old area.
  ps->rcPaint = w->invalid ? w->update : RECT{};
  bool erase = w->erase;
  // Cleared before WM_ERASEBKGND is sent, so that an InvalidateRect made by that handler or by the
  // painting code asks for another WM_PAINT instead of being lost.
  w->invalid = false;
  w->erase = false;
  w->update = {};
  // fErase is set when the procedure returned 0, meaning the background is still to be drawn by
  // the painter.
  if (erase) ps->fErase = !SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0);
  return ps->hdc;
}

QVAPI BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *ps) {
  // Deletes the DC that BeginPaint created, so each BeginPaint needs its EndPaint.
  if (ps) release_window_dc(hWnd, ps->hdc);
  return TRUE;
}

// ---- Input ----
QVAPI SHORT WINAPI GetKeyState(int vk) {
  BYTE s = key_state[size_t(vk & 0xFF)];
  // A key that is down gives a negative value, which is why callers test for less than 0; bit 0
  // holds the toggle state.
  return SHORT((s & 0x80 ? 0xFF80 : 0) | (s & 1));
}
QVAPI SHORT WINAPI GetAsyncKeyState(int vk) { return SHORT(key_state[size_t(vk & 0xFF)] & 0x80 ? 0x8000 : 0); }
QVAPI BOOL WINAPI GetKeyboardState(PBYTE out) {
  if (!out) return FALSE;
  std::memcpy(out, key_state.data(), key_state.size());
  return TRUE;
}
QVAPI BOOL WINAPI GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = cursor_pos;
  return TRUE;
}
QVAPI BOOL WINAPI SetCursorPos(int x, int y) {
  // The last valid coordinate is one less than the screen size, so on a width of 1920 x ends at
  // 1919.
  cursor_pos = {std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1), std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1)};
  return TRUE;
}
QVAPI HCURSOR WINAPI SetCursor(HCURSOR c) { return std::exchange(cursor, c); }
QVAPI HCURSOR WINAPI GetCursor(void) { return cursor; }
QVAPI int WINAPI ShowCursor(BOOL show) {
  static int count = 0;
  return show ? ++count : --count;
}
QVAPI BOOL WINAPI MessageBeep(UINT) { return TRUE; }
QVAPI UINT WINAPI GetDoubleClickTime(void) { return 500; }

// ---- Default processing ----
QVAPI LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = get(hWnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      // A name that is an integer resource, or starts with 0xFFFF, refers to a resource and is not
      // text to store.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] != 0xFFFF)
        w->text = std::u16string(qv::wview(cs->lpszName));
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lp ? std::u16string(qv::wview(reinterpret_cast<LPCWSTR>(lp))) : std::u16string();
      return TRUE;
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      // wParam counts the terminator: with "hello" and a size of 4, three characters are copied,
      // the fourth place gets the 0, and 3 is returned.
      size_t n = std::min(w->text.size(), size_t(wp - 1));
      std::memcpy(reinterpret_cast<LPWSTR>(lp), w->text.data(), n * 2);
      reinterpret_cast<LPWSTR>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW:
      w->redraw = wp != 0;
      if (wp) InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair erases the background and marks the window valid, so a window that does not paint
      // itself is not asked forever.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (!w->cls->background) return 0;
      // A class brush may be a system colour index plus one, as RegisterClass allows.
      auto value = reinterpret_cast<UINT_PTR>(w->cls->background);
      // COLOR_WINDOW is 5, so a class brush of 6 means that colour. Values up to COLOR_MENUBAR + 1
      // are read this way, anything larger as a real brush handle.
      HBRUSH brush = value <= COLOR_MENUBAR + 1 ? GetSysColorBrush(int(value) - 1) : w->cls->background;
      RECT r;
      GetClientRect(hWnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush);
      return 1;
    }
    // WM_MOVE and WM_SIZE originate here, so a procedure that handles this message without passing
    // it on does not get them from this path. Flag 0x1000 suppresses the first and 0x0800 the
    // second.
    case WM_WINDOWPOSCHANGED: {
      auto *pos = reinterpret_cast<WINDOWPOS *>(lp);
      RECT c = client_rect_of(*w);
      if (!(pos->flags & 0x1000)) {
        POINT o = client_origin_in_parent(hWnd);
        SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
      }
      if (!(pos->flags & 0x0800)) SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      return 0;
    }
    case WM_ACTIVATE:
      // This is how activating a window gives it the focus; a minimized one is left without.
      if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hWnd);
      return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SETCURSOR: return FALSE;
    case WM_CONTEXTMENU:
    case WM_HELP:
      // Travels up the parent chain until a procedure handles it or a window without WS_CHILD is
      // reached.
      if (w->style & WS_CHILD) return SendMessageW(w->parent, msg, wp, lp);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system and must be masked off before
      // comparing.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // No brush: control_brush takes this as a sign to use the system colours.
      return 0;
    case WM_GETICON: return 0;
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
    case WM_QUERYUISTATE: return 0;
  }
  return 0;
}

QVAPI LRESULT WINAPI CallWindowProcW(WNDPROC prev, HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  return prev ? prev(hWnd, msg, wp, lp) : 0;
}
