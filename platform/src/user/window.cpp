// Windows and classes: the handle table, creation and destruction with the messages Windows sends
// (WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY; WM_DESTROY then WM_NCDESTROY,
// parents before children), window longs and text.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

#include "qv/platform.h"
#include "qv/text.h"
#include "win/gdi.h"
#include "qv/window_classes.h"
#include "user/dialog.h"
#include "user/window.h"
#include "win/errors.h"

namespace qv::user {
namespace {

// Keeps windows and window classes in shared tables behind one mutex and implements the Win32
// calls that create, destroy and query them. A handle is turned into a WindowPtr by get(); the
// pointer keeps the object alive but does not prove that the handle is still registered. The mutex
// is not recursive and window procedures call back into this API, so the lock is released before a
// message is sent. Creation registers and links a window first, then sends its messages;
// destruction sends WM_DESTROY through the subtree and frees it in a second pass. desktop() comes
// before class lookup in creation, because it registers the built-in classes.
std::mutex &table_lock = tree_lock();
std::unordered_map<uintptr_t, WindowPtr> table;
// Handles run 0x10010, 0x10014, 0x10018 and so on. reset_all leaves the counter alone, so a handle
// kept from before a reset does not match a window made after it.
uintptr_t next_handle = 0x10010;
std::vector<std::shared_ptr<WindowClass>> classes;
ATOM next_atom = 0xC100;
HWND desktop_handle = nullptr;

HWND add_window(WindowPtr w) {
  std::lock_guard g(table_lock);
  w->handle = reinterpret_cast<HWND>(next_handle);
  next_handle += 4;
  table[reinterpret_cast<uintptr_t>(w->handle)] = w;
  return w->handle;
}

// The reference in keep outlives the inner block, so if it is the last one, ~Window and its
// DeleteObject run after the lock is released. An unknown handle is ignored.
void remove_window(HWND hwnd) {
  WindowPtr keep;
  {
    std::lock_guard g(table_lock);
    auto it = table.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == table.end()) return;
    keep = it->second;
    table.erase(it);
  }
}

// The child list is ordered top first, so at_bottom appends. CreateWindowExW passes its child flag
// here: a new child goes below its siblings, a new top-level window above the others.
void link(Window &parent, HWND child, bool at_bottom) {
  std::lock_guard g(table_lock);
  if (at_bottom)
    parent.children.push_back(child);
  else
    parent.children.insert(parent.children.begin(), child);
}

void unlink(Window &parent, HWND child) {
  std::lock_guard g(table_lock);
  std::erase(parent.children, child);
}

// Forgets windows without sending them any messages. As in remove_window, the references move to a
// local first so that destructors run outside the lock.
void reset_all() {
  std::vector<WindowPtr> all;
  {
    std::lock_guard g(table_lock);
    for (auto &[h, w] : table) all.push_back(w);
    std::sort(all.begin(), all.end(), [](const WindowPtr &a, const WindowPtr &b) { return a->handle < b->handle; });
    table.clear();
    // Built-in classes must survive a reset: desktop() registers them under a once_flag and would
    // not do so again.
    classes.erase(std::remove_if(classes.begin(), classes.end(), [](auto &c) { return !c->system; }), classes.end());
    desktop_handle = nullptr;
  }
}

}  // namespace

// Runs when the last WindowPtr goes, which can be well after the handle has left the table if a
// caller still holds one.
Window::~Window() {
  if (surface) DeleteObject(surface);
}

// A function-local static is built on first call, so the table_lock reference and other users get
// a live mutex whatever order the program's globals are initialized in.
std::mutex &tree_lock() {
  static std::mutex m;
  return m;
}

// Takes the lock itself, so it must not be called with the lock held. To learn whether a window
// survived a message, call it again with the handle rather than testing an older WindowPtr.
WindowPtr get(HWND hwnd) {
  std::lock_guard g(table_lock);
  auto it = table.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == table.end() ? nullptr : it->second;
}

WindowPtr get_checked(HWND hwnd) {
  WindowPtr w = get(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

HWND desktop() {
  static std::once_flag hooks;
  // Built-in classes have to be registered through register_system_class. RegisterClassExW calls
  // desktop(), which would enter this call_once again from inside itself.
  std::call_once(hooks, [] {
    qv::platform::on_reset(reset_all);
    register_builtin_classes();
  });
  {
    std::lock_guard g(table_lock);
    if (desktop_handle) return desktop_handle;
  }
  // The lock is not held here because add_window takes it. No queue is assigned to this window,
  // which is why code that may meet the desktop has to allow for a null queue.
  auto w = std::make_shared<Window>();
  w->cls = std::make_shared<WindowClass>();
  w->cls->name = u"#32769";
  w->proc = DefWindowProcW;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  w->rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND h = add_window(w);
  std::lock_guard g(table_lock);
  desktop_handle = h;
  return h;
}

// A null parent means the desktop. The result is a copy, so callers can send messages that create
// or destroy children while they loop over it; entries may therefore be stale by the time they are
// reached.
std::vector<HWND> children_of(HWND parent) {
  WindowPtr p = get(parent ? parent : desktop());
  if (!p) return {};
  std::lock_guard g(table_lock);
  return p->children;
}

std::vector<HWND> top_level_windows() { return children_of(desktop()); }

// Looks handles up in the table directly, since get() would lock the mutex a second time. Listed
// children that are no longer in the table are skipped.
HWND child_with_id(HWND parent, int id) {
  std::lock_guard g(table_lock);
  auto p = table.find(reinterpret_cast<uintptr_t>(parent));
  if (p == table.end()) return nullptr;
  for (HWND h : p->second->children)
    if (auto c = table.find(reinterpret_cast<uintptr_t>(h)); c != table.end() && int(c->second->id) == id) return h;
  return nullptr;
}

// Order of preference: an application class of the same module or one with CS_GLOBALCLASS, then
// the system class, then an application class of any module. A program that registers its own
// "Button" thus gets it instead of the built-in one.
std::shared_ptr<WindowClass> find_class(std::u16string_view name, HINSTANCE instance) {
  std::lock_guard g(table_lock);
  std::shared_ptr<WindowClass> system;
  for (auto &c : classes) {
    bool named = IS_INTRESOURCE(name.data()) ? false : iequals(c->name, name);
    if (!named) continue;
    if (!c->system && (c->instance == instance || (c->style & CS_GLOBALCLASS))) return c;
    if (c->system) system = c;
  }
  if (system) return system;
  for (auto &c : classes)
    if (iequals(c->name, name) && !c->system) return c;  // an application class asked for without its module
  return nullptr;
}

namespace {

// An atom identifies one class by itself, so the instance is ignored for it. The string path stays
// outside the lock because find_class takes it.
std::shared_ptr<WindowClass> class_by_arg(LPCWSTR name, HINSTANCE instance) {
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<ULONG_PTR>(name));
    std::lock_guard g(table_lock);
    for (auto &c : classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  return find_class(wview(name), instance);
}

ATOM add_class(const WNDCLASSEXW &wc, bool system) {
  if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard g(table_lock);
  // System and application classes do not collide with each other, and two modules may each
  // register the same name. Only a repeat within the system set or within one module is refused.
  for (auto &c : classes)
    if (c->system == system && iequals(c->name, wview(wc.lpszClassName)) && (system || c->instance == wc.hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  auto c = std::make_shared<WindowClass>();
  c->name = std::u16string(wview(wc.lpszClassName));
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = wc.cbClsExtra;
  // CreateWindowExW converts this to size_t to size the extra bytes, so a negative count would
  // become an enormous allocation.
  c->wnd_extra = std::max(0, wc.cbWndExtra);
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->system = system;
  c->atom = next_atom++;
  classes.push_back(c);
  return c->atom;
}


}  // namespace

ATOM register_system_class(const WNDCLASSEXW &wc) { return add_class(wc, true); }

// Stock classes that dialog templates name by atom.
LPCWSTR template_class_name(LPCWSTR name) {
  // The switch is on the pointer's value, not on text: a real string's address matches none of the
  // cases and comes back untouched.
  switch (reinterpret_cast<ULONG_PTR>(name)) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return name;
  }
}

}  // namespace qv::user

using namespace qv::user;

QVAPI ATOM WINAPI RegisterClassExW(const WNDCLASSEXW *lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Ensures the built-in classes and the reset hook are in place before the first application
  // class is added.
  desktop();
  return add_class(*lpwcx, false);
}

QVAPI ATOM WINAPI RegisterClassW(const WNDCLASSW *wc) {
  if (!wc) return 0;
  // Filling in the size makes the structure pass the cbSize check in RegisterClassExW. The last
  // member, the small icon, has no counterpart in WNDCLASSW.
  WNDCLASSEXW ex{sizeof(ex), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                 wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

QVAPI BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  std::lock_guard g(table_lock);
  for (auto it = classes.begin(); it != classes.end(); ++it)
    if (!(*it)->system && (*it)->instance == hInstance &&
        (IS_INTRESOURCE(lpClassName) ? (*it)->atom == ATOM(reinterpret_cast<ULONG_PTR>(lpClassName))
                                     : qv::iequals((*it)->name, qv::wview(lpClassName)))) {
      // Windows hold their class by shared_ptr, so existing ones keep a valid class after it
      // leaves the registry; only later lookups fail.
      classes.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// The class name handed back is the caller's own pointer, so no pointer into the registry's
// strings gets out.
QVAPI BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  desktop();
  auto c = class_by_arg(lpszClass, hInstance);
  if (!c || !lpwcx) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpwcx = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->cls_extra, c->wnd_extra, c->instance, c->icon,
                       c->cursor, c->background, nullptr, lpszClass, nullptr};
  return TRUE;
}

QVAPI HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                  int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam) {
  HWND desk = desktop();
  auto cls = class_by_arg(template_class_name(lpClassName), hInstance);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  // WS_POPUP wins when both bits are set: such a window is created as a top-level one.
  bool child = (dwStyle & (WS_CHILD | WS_POPUP)) == WS_CHILD;
  if (child && (!hWndParent || hWndParent == HWND_MESSAGE)) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (hWndParent && hWndParent != HWND_MESSAGE && !get(hWndParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->proc = cls->proc;
  // Visibility is held back until the ShowWindow call at the end, so the window is still hidden
  // while it handles WM_CREATE.
  w->style = dwStyle & ~WS_VISIBLE;
  w->exstyle = dwExStyle;
  if (!child) w->style |= WS_CLIPSIBLINGS;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps
  // a window with only a border from counting as captioned.
  if (!child && (dwStyle & WS_CAPTION) == WS_CAPTION) w->exstyle |= WS_EX_WINDOWEDGE;
  w->instance = hInstance;
  w->extra.assign(size_t(cls->wnd_extra), 0);
  w->queue = current_queue();
  if (child) {
    w->parent = hWndParent;
    // For a child, the menu argument carries the control id; only top-level windows treat it as a
    // menu.
    w->id = reinterpret_cast<LONG_PTR>(hMenu);
    // A child of a mirrored window is mirrored too, unless the parent keeps its layout to itself.
    if (auto p = get(hWndParent); p && (p->exstyle & WS_EX_LAYOUTRTL) && !(p->exstyle & WS_EX_NOINHERITLAYOUT))
      w->exstyle |= WS_EX_LAYOUTRTL;
  } else {
    w->parent = desk;
    // The owner is the root of the window passed in, so naming a button inside a dialog makes the
    // dialog the owner. HWND_MESSAGE gives no owner.
    w->owner = hWndParent && hWndParent != HWND_MESSAGE ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    w->menu = hMenu;
  }
  // A default X also replaces whatever Y was passed: a top-level window lands at 26,26 and a child
  // at 0,0.
  if (X == CW_USEDEFAULT) X = Y = child ? 0 : 26;
  if (nWidth == CW_USEDEFAULT) nWidth = nHeight = child ? 0 : 640;
  if (!child && nHeight == CW_USEDEFAULT) nHeight = 480;
  // Negative sizes become empty ones: X = 10 with a width of -5 gives left and right both 10.
  w->rect = {X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
  // Registering and linking come before the first message, since the procedure is reached through
  // the handle and may look up its window or parent.
  HWND h = add_window(w);
  if (auto p = get(w->parent)) link(*p, h, child);

  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, LONG(dwStyle), lpWindowName,
                   lpClassName, dwExStyle};
  // By now the window is in the table and in its parent's list, so a refused creation needs the
  // whole of DestroyWindow to take it out again.
  auto fail = [&] {
    DestroyWindow(h);
    return static_cast<HWND>(nullptr);
  };
  // A top-level window's procedure gets this before WM_NCCREATE, so it cannot count on WM_NCCREATE
  // having set up its per-window data.
  if (!child) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  // The procedure may have destroyed the window while handling the message. w still points at the
  // object then, but the handle is dead and must not be returned.
  if (!get(h)) return nullptr;
  NCCALCSIZE_PARAMS nc{};
  nc.rgrc[0] = w->rect;
  SendMessageW(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc.rgrc[0]));
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  if (!get(h)) return nullptr;
  RECT client = client_rect_of(*w);
  SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  POINT origin = client_origin_in_parent(h);
  SendMessageW(h, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  // The direct parent is told first, then the notice climbs while each window just told still
  // exists, is itself a child and lacks WS_EX_NOPARENTNOTIFY. The first top-level ancestor reached
  // is the last to hear.
  if (child && !(w->exstyle & WS_EX_NOPARENTNOTIFY))
    for (HWND p = w->parent; p && p != desk; p = GetParent(p)) {
      SendMessageW(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(h));
      auto pw = get(p);
      if (!pw || (pw->exstyle & WS_EX_NOPARENTNOTIFY) || !(pw->style & WS_CHILD)) break;
    }
  if (dwStyle & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  // Showing the window sends messages too, so its existence is checked one final time.
  return get(h) ? h : nullptr;
}

namespace {

// A parent hears before its children. Its handler may destroy some of them, hence the lookup
// before each descent into the snapshot.
void send_destroy(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  for (HWND c : children_of(hwnd))
    if (get(c)) send_destroy(c);
}

// Works bottom-up, so WM_NCDESTROY reaches children before their parent, and the parent is still
// in the table when each child is unlinked from it.
void free_window(HWND hwnd) {
  for (HWND c : children_of(hwnd)) free_window(c);
  auto w = get(hwnd);
  if (!w) return;
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  KillTimer(hwnd, 0);  // marks nothing; timers of the window go below
  {
    // This is the queue of the thread that created the window, not necessarily the caller's.
    // Purging after WM_NCDESTROY also catches messages and timers that the handler itself added,
    // so none is left for a dead handle.
    std::lock_guard g(w->queue->lock);
    std::erase_if(w->queue->timers, [&](const Timer &t) { return t.hwnd == hwnd; });
    std::erase_if(w->queue->posted, [&](const MSG &m) { return m.hwnd == hwnd; });
    if (w->queue->focus == hwnd) w->queue->focus = nullptr;
    if (w->queue->active == hwnd) w->queue->active = nullptr;
    if (w->queue->capture == hwnd) w->queue->capture = nullptr;
  }
  if (auto p = get(w->parent)) unlink(*p, hwnd);
  remove_window(hwnd);
}

}  // namespace

QVAPI BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto w = get_checked(hWnd);
  if (!w || hWnd == desktop()) return FALSE;
  // A handler that calls DestroyWindow again on the same window gets success at once instead of
  // starting a second teardown.
  if (w->destroying) return TRUE;
  w->destroying = true;
  bool child = (w->style & WS_CHILD) != 0;
  if (child && !(w->exstyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(hWnd));
  // Owned windows go first, as Windows destroys them before their owner.
  if (!child)
    for (HWND t : top_level_windows())
      if (auto o = get(t); o && o->owner == hWnd) DestroyWindow(t);
  // Hiding happens while the window is still complete, so its procedure can handle the messages
  // this causes.
  if (w->style & WS_VISIBLE)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto q = current_queue();
  if (q->active == hWnd) {
    // Cleared before the owner is activated, so the window being destroyed no longer counts as
    // active. A disabled owner is not activated.
    q->active = nullptr;
    if (w->owner && IsWindowEnabled(w->owner)) SetActiveWindow(w->owner);
  }
  // Focus leaves if it is on the window or anywhere beneath it: to the parent for a child, to
  // nothing for a top-level window.
  if (HWND f = q->focus; f && (f == hWnd || IsChild(hWnd, f))) SetFocus(child ? w->parent : nullptr);
  // Two passes, so that handlers of WM_DESTROY can still use the handles of windows further down
  // the tree, which the second pass then frees.
  send_destroy(hWnd);
  free_window(hWnd);
  return TRUE;
}

QVAPI BOOL WINAPI IsWindow(HWND hWnd) { return hWnd && get(hWnd) != nullptr; }

QVAPI LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  auto w = get_checked(hWnd);
  if (!w) return 0;
  if (nIndex >= 0) {
    // Non-negative indexes are byte offsets, and the whole value must fit. With 12 extra bytes and
    // an 8-byte LONG_PTR, offset 4 works (4 + 8 = 12) and offset 8 fails (16 > 12).
    if (size_t(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    // Copied bytewise because the offset need not be aligned for a LONG_PTR.
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->style & WS_CHILD ? w->parent : w->owner);
    // Going through LONG sign-extends on 64-bit: a style with WS_POPUP, the top bit, comes back
    // negative, so callers should use the low 32 bits.
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->exstyle);
    case GWLP_USERDATA: return w->userdata;
    case GWLP_ID: return w->id;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

QVAPI LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  auto w = get_checked(hWnd);
  if (!w) return 0;
  // Reading the old value first also sets ERROR_INVALID_INDEX for a bad index, so the failure
  // returns below need not.
  LONG_PTR old = GetWindowLongPtrW(hWnd, nIndex);
  if (nIndex >= 0) {
    if (size_t(nIndex) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    std::memcpy(w->extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(v); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(v); break;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) return old;
      w->owner = reinterpret_cast<HWND>(v);
      break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The procedure gets a pointer to this structure and may edit styleNew during
      // WM_STYLECHANGING; the edited value is what gets stored.
      STYLESTRUCT ss{DWORD(old), DWORD(v)};
      SendMessageW(hWnd, WM_STYLECHANGING, WPARAM(nIndex), reinterpret_cast<LPARAM>(&ss));
      (nIndex == GWL_STYLE ? w->style : w->exstyle) = ss.styleNew;
      SendMessageW(hWnd, WM_STYLECHANGED, WPARAM(nIndex), reinterpret_cast<LPARAM>(&ss));
      break;
    }
    case GWLP_USERDATA: w->userdata = v; break;
    case GWLP_ID: w->id = v; break;
    default: return 0;
  }
  return old;
}

QVAPI LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  // Plain get() is enough: a bad handle falls through to the pointer-sized version, which sets the
  // error.
  auto w = get(hWnd);
  if (w && nIndex >= 0) {
    // Extra bytes need their own 4-byte path: with 4 of them, offset 0 holds a LONG but would fail
    // the pointer-sized check.
    if (size_t(nIndex) + 4 > w->extra.size()) return 0;
    LONG v;
    std::memcpy(&v, w->extra.data() + nIndex, 4);
    return v;
  }
  return LONG(GetWindowLongPtrW(hWnd, nIndex));
}

QVAPI LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG v) {
  auto w = get(hWnd);
  if (w && nIndex >= 0) {
    if (size_t(nIndex) + 4 > w->extra.size()) return 0;
    LONG old;
    std::memcpy(&old, w->extra.data() + nIndex, 4);
    std::memcpy(w->extra.data() + nIndex, &v, 4);
    return old;
  }
  return LONG(SetWindowLongPtrW(hWnd, nIndex, v));
}

// Answers come from the class, so GCLP_WNDPROC still gives the registered procedure after
// SetWindowLongPtrW has replaced the window's own.
QVAPI ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
  auto w = get_checked(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    case GCL_STYLE: return w->cls->style;
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->icon);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
    case GCL_CBWNDEXTRA: return ULONG_PTR(w->cls->wnd_extra);
  }
  return 0;
}

QVAPI int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = get_checked(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  // The count includes the terminator: "Button" with room for 4 is cut to "But" and returns 3.
  size_t n = std::min(w->cls->name.size(), size_t(nMaxCount - 1));
  std::memcpy(lpClassName, w->cls->name.data(), n * 2);
  lpClassName[n] = 0;
  return int(n);
}

QVAPI int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Emptied up front, so the caller has a terminated string even if the handle is bad or the
  // procedure writes nothing.
  lpString[0] = 0;
  if (!get_checked(hWnd)) return 0;
  return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

QVAPI int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!get_checked(hWnd)) return 0;
  return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

QVAPI BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!get_checked(hWnd)) return FALSE;
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}

QVAPI DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto w = get_checked(hWnd);
  if (!w) return 0;
  if (lpdwProcessId) *lpdwProcessId = DWORD(getpid());
  // The desktop is created without a queue and so reports thread 0.
  return w->queue ? w->queue->thread_id : 0;
}

namespace {
// Properties are named by a string or an atom.
std::u16string prop_key(LPCWSTR name) {
  // An atom becomes "#" and its decimal number, so atom 12 and the string "#12" name the same
  // property.
  if (IS_INTRESOURCE(name)) return u"#" + qv::to_utf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
  return std::u16string(qv::wview(name));
}
}  // namespace

QVAPI BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) {
  auto w = get_checked(hWnd);
  if (!w || !name) return FALSE;
  std::u16string key = prop_key(name);
  // Setting an existing name replaces its value; the previous handle is neither closed nor
  // returned.
  w->props[key] = data;
  return TRUE;
}

QVAPI HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR name) {
  auto w = get(hWnd);
  if (!w || !name) return nullptr;
  std::u16string key = prop_key(name);
  auto it = w->props.find(key);
  return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored value back without closing it, so releasing it remains the caller's business.
QVAPI HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR name) {
  HANDLE h = GetPropW(hWnd, name);
  if (auto w = get(hWnd); w && h) {
    w->props.erase(prop_key(name));
  }
  return h;
}
