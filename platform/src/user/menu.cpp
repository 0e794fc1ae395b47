// Menus: handles to item lists, loaded from RT_MENU (the standard format and MENUEX), edited with the usual
// calls, and TrackPopupMenu answered by the test's script. A scripted pick of an item that is missing,
// grayed or a submenu is a failure: no user could choose it.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "qv/text.h"
#include "resources/find.h"
#include "user/window.h"
#include "win/errors.h"
#include "win/resources.h"

namespace qv::user {
namespace {

// Keeps each menu as a list of items in a table keyed by handle, and carries out the menu calls by
// reading and editing those lists. Calls resolve a handle with menu_of, or an item with locate,
// before touching anything. LoadMenuW walks resource bytes with a Reader and builds the tree
// through AppendMenuW. A submenu is held by its handle in the parent's item and is destroyed along
// with the parent. Tracking a popup shows nothing: a scripted choice is checked against the items
// and then returned or posted as WM_COMMAND.
struct MenuItem {
  UINT flags = 0;
  // Stays 0 for an item that opens a submenu; its handle is kept in sub instead.
  UINT_PTR id = 0;
  std::u16string text;
  HMENU sub = nullptr;
};
struct Menu {
  std::vector<MenuItem> items;
};

std::recursive_mutex lock;
std::map<uintptr_t, std::unique_ptr<Menu>> menus;
// Handles only count up, 0x20010, then 0x20014, so a destroyed menu's handle is not given to a
// later menu and its lookup fails.
uintptr_t next_menu = 0x20010;

HMENU new_menu() {
  std::lock_guard g(lock);
  HMENU h = reinterpret_cast<HMENU>(next_menu);
  next_menu += 4;
  menus[reinterpret_cast<uintptr_t>(h)] = std::make_unique<Menu>();
  return h;
}

// The pointer holds until that menu is destroyed, however many others are added, since the table
// owns each Menu through its own unique_ptr. Failure sets the last error, so callers just return.
Menu *menu_of(HMENU h) {
  std::lock_guard g(lock);
  auto it = menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// The item by command (searching submenus) or by position.
std::pair<Menu *, size_t> locate(HMENU h, UINT which, UINT flags) {
  Menu *m = menu_of(h);
  if (!m) return {nullptr, 0};
  // A position counts only within this menu; submenus are not entered.
  if (flags & MF_BYPOSITION) return which < m->items.size() ? std::pair{m, size_t(which)} : std::pair{nullptr, size_t(0)};
  for (size_t i = 0; i < m->items.size(); ++i) {
    // Items that open a submenu have no command id and cannot match. The search goes depth first,
    // and the menu returned is the one that holds the item, which may be a submenu of h.
    if (!(m->items[i].flags & MF_POPUP) && m->items[i].id == which) return {m, i};
    if (m->items[i].sub)
      if (auto r = locate(m->items[i].sub, which, flags); r.first) return r;
  }
  return {nullptr, 0};
}

MenuItem make_item(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem it;
  // These bits direct the call and do not describe the item; kept, they would show up in
  // GetMenuState.
  it.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(id);
  else it.id = id;
  // For separators, bitmaps and owner-drawn items the argument need not point to a string, so it
  // is not read as one.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = std::u16string(wview(text));
  return it;
}

// Reads little-endian values without passing the end of the data. Once a read falls short, ok()
// stays false and further reads give 0, so a caller can read several fields and check once.
class Reader {
 public:
  Reader(const std::byte *p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  WORD u16() {
    if (n_ - pos_ < 2) return WORD(ok_ = false);
    WORD v = WORD(std::to_integer<unsigned>(p_[pos_]) | std::to_integer<unsigned>(p_[pos_ + 1]) << 8);
    pos_ += 2;
    return v;
  }
  DWORD u32() {
    // Read in a statement of its own so that the low half surely comes first; the operands of |
    // have no fixed order.
    DWORD lo = u16();
    return lo | DWORD(u16()) << 16;
  }
  std::u16string str() {
    std::u16string s;
    for (WORD c = u16(); ok_ && c; c = u16()) s.push_back(c);
    return s;
  }
  // Rounds up to a multiple of 4 from the start of the data: 5 becomes 8, and 8 stays. The cap at
  // n_ keeps n_ - pos_ from wrapping in u16.
  void align4() { pos_ = std::min(n_, (pos_ + 3) & ~size_t(3)); }

 private:
  const std::byte *p_;
  size_t n_, pos_ = 0;
  bool ok_ = true;
};

// Succeeds only on reaching an item marked MF_END. Data that ends early, 4096 items without an end
// mark in one menu, or nesting 16 levels deep makes it fail.
bool read_items(Reader &r, HMENU into, int depth) {
  for (int guard = 0; guard < 4096 && r.ok() && depth < 16; ++guard) {
    WORD flags = r.u16();
    // In this format a submenu item has no id word; reading one would take the first character of
    // its text.
    UINT_PTR id = (flags & MF_POPUP) ? 0 : r.u16();
    std::u16string text = r.str();
    if (!r.ok()) return false;
    HMENU sub = nullptr;
    // The submenu's items follow directly after its text, so they must be read before the next
    // item of this menu.
    if (flags & MF_POPUP) {
      sub = new_menu();
      if (!read_items(r, sub, depth + 1)) return false;
    }
    // MF_END only marks the list's end and is not stored. An item with no text, id or submenu
    // becomes a separator.
    UINT f = (flags & ~(MF_END | MF_POPUP)) | (sub ? MF_POPUP : 0) | (text.empty() && !sub && id == 0 ? MF_SEPARATOR : 0);
    AppendMenuW(into, f, sub ? reinterpret_cast<UINT_PTR>(sub) : id, text.c_str());
    if (flags & MF_END) return true;
  }
  return false;
}

bool read_items_ex(Reader &r, HMENU into, int depth) {
  for (int guard = 0; guard < 4096 && r.ok() && depth < 16; ++guard) {
    r.align4();
    // Declarators in one declaration are initialised from left to right, so the fields are read in
    // the order they are stored.
    DWORD type = r.u32(), state = r.u32(), id = r.u32();
    WORD flags = r.u16();
    std::u16string text = r.str();
    if (!r.ok()) return false;
    HMENU sub = nullptr;
    // Here bit 0x01 marks a submenu, not MF_POPUP, and a padded help id stands between the text
    // and the submenu's items.
    if (flags & 0x01) {
      r.align4();
      r.u32();  // help id
      sub = new_menu();
      if (!read_items_ex(r, sub, depth + 1)) return false;
    }
    UINT f = (type & MF_SEPARATOR) | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT)) |
             (sub ? MF_POPUP : 0);
    AppendMenuW(into, f, sub ? reinterpret_cast<UINT_PTR>(sub) : id, text.c_str());
    if (flags & MF_END) return true;
  }
  return false;
}

}  // namespace
}  // namespace qv::user

using namespace qv::user;

QVAPI HMENU WINAPI CreateMenu(void) { return new_menu(); }
QVAPI HMENU WINAPI CreatePopupMenu(void) { return new_menu(); }
QVAPI BOOL WINAPI IsMenu(HMENU h) {
  std::lock_guard g(lock);
  return menus.count(reinterpret_cast<uintptr_t>(h)) != 0;
}

QVAPI BOOL WINAPI DestroyMenu(HMENU h) {
  std::unique_ptr<Menu> m;
  {
    std::lock_guard g(lock);
    auto it = menus.find(reinterpret_cast<uintptr_t>(h));
    if (it == menus.end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // The entry leaves the table before the submenus are visited, so a menu reached again on the
    // way down is simply not found. The lock is free again by then.
    m = std::move(it->second);
    menus.erase(it);
  }
  for (auto &it : m->items)
    if (it.sub) DestroyMenu(it.sub);
  return TRUE;
}

QVAPI BOOL WINAPI InsertMenuW(HMENU h, UINT pos, UINT flags, UINT_PTR id, LPCWSTR text) {
  Menu *m = menu_of(h);
  if (!m) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end means append: with 3 items, 7 becomes 3.
    if (pos != UINT(-1)) at = std::min<size_t>(pos, m->items.size());
  } else if (auto [mm, i] = locate(h, pos, 0); mm == m) {
    at = i;
  }
  m->items.insert(m->items.begin() + LONG_PTR(at), make_item(flags, id, text));
  return TRUE;
}

QVAPI BOOL WINAPI AppendMenuW(HMENU h, UINT flags, UINT_PTR id, LPCWSTR text) {
  // MF_BYPOSITION makes -1 mean the end; without it, -1 would be looked up as a command id.
  return InsertMenuW(h, UINT(-1), flags | MF_BYPOSITION, id, text);
}

QVAPI BOOL WINAPI ModifyMenuW(HMENU h, UINT pos, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto [m, i] = locate(h, pos, flags);
  if (!m) return FALSE;
  // Replaces the whole item, so a check mark or grayed state is lost unless the new flags carry
  // it.
  m->items[i] = make_item(flags, id, text);
  return TRUE;
}

// Takes the item out but leaves its submenu alive for the caller to use again; DeleteMenu destroys
// it.
QVAPI BOOL WINAPI RemoveMenu(HMENU h, UINT pos, UINT flags) {
  auto [m, i] = locate(h, pos, flags);
  if (!m) return FALSE;
  m->items.erase(m->items.begin() + LONG_PTR(i));
  return TRUE;
}

QVAPI BOOL WINAPI DeleteMenu(HMENU h, UINT pos, UINT flags) {
  auto [m, i] = locate(h, pos, flags);
  if (!m) return FALSE;
  // Saved first because erase destroys the item that holds it.
  HMENU sub = m->items[i].sub;
  m->items.erase(m->items.begin() + LONG_PTR(i));
  if (sub) DestroyMenu(sub);
  return TRUE;
}

QVAPI HMENU WINAPI GetSubMenu(HMENU h, int pos) {
  Menu *m = menu_of(h);
  return m && pos >= 0 && size_t(pos) < m->items.size() ? m->items[size_t(pos)].sub : nullptr;
}

QVAPI int WINAPI GetMenuItemCount(HMENU h) {
  Menu *m = menu_of(h);
  return m ? int(m->items.size()) : -1;
}

QVAPI UINT WINAPI GetMenuItemID(HMENU h, int pos) {
  Menu *m = menu_of(h);
  if (!m || pos < 0 || size_t(pos) >= m->items.size() || m->items[size_t(pos)].sub) return UINT(-1);
  return UINT(m->items[size_t(pos)].id);
}

QVAPI UINT WINAPI GetMenuState(HMENU h, UINT which, UINT flags) {
  auto [m, i] = locate(h, which, flags);
  if (!m) return UINT(-1);
  const MenuItem &it = m->items[i];
  // The low byte has the flags, the next one the submenu's item count: MF_POPUP (0x10) with 3
  // items gives 0x310.
  if (it.sub) return (it.flags & 0xFF) | UINT(GetMenuItemCount(it.sub)) << 8;
  return it.flags & 0xFFFF;
}

QVAPI int WINAPI GetMenuStringW(HMENU h, UINT which, LPWSTR out, int cch, UINT flags) {
  auto [m, i] = locate(h, which, flags);
  if (!m) return 0;
  const std::u16string &t = m->items[i].text;
  // Without a buffer the full length is returned. With one, "Open" and cch 3 give "Op" and 2, the
  // third place being the terminator's.
  if (!out || cch <= 0) return int(t.size());
  size_t n = std::min(t.size(), size_t(cch - 1));
  std::memcpy(out, t.data(), n * 2);
  out[n] = 0;
  return int(n);
}

// One argument says both how to find the item and what state to set. The result is the old state,
// or -1 if there is no such item.
QVAPI BOOL WINAPI EnableMenuItem(HMENU h, UINT which, UINT enable) {
  auto [m, i] = locate(h, which, enable);
  if (!m) return -1;
  UINT old = m->items[i].flags & (MF_GRAYED | MF_DISABLED);
  m->items[i].flags = (m->items[i].flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return BOOL(old);
}

QVAPI DWORD WINAPI CheckMenuItem(HMENU h, UINT which, UINT check) {
  auto [m, i] = locate(h, which, check);
  if (!m) return DWORD(-1);
  DWORD old = m->items[i].flags & MF_CHECKED;
  m->items[i].flags = (m->items[i].flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

QVAPI BOOL WINAPI SetMenuDefaultItem(HMENU h, UINT item, UINT by_pos) {
  Menu *m = menu_of(h);
  if (!m) return FALSE;
  // Clears the mark on all of this menu's items first, so at most one is the default; an item of
  // -1 stops there.
  for (auto &it : m->items) it.flags &= ~MF_DEFAULT;
  if (item == UINT(-1)) return TRUE;
  auto [mm, i] = locate(h, item, by_pos ? MF_BYPOSITION : 0);
  if (mm != m) return FALSE;
  m->items[i].flags |= MF_DEFAULT;
  return TRUE;
}

QVAPI HMENU WINAPI LoadMenuW(HINSTANCE inst, LPCWSTR name) {
  auto data = qv::res::load(inst, RT_MENU, name);
  if (!data) return nullptr;
  Reader r(data->data(), data->size());
  WORD version = r.u16();
  WORD offset = r.u16();
  HMENU h = new_menu();
  bool ok;
  if (version == 1) {
    // Each read takes two bytes, hence the step of 2; an offset of 4 means two reads.
    for (WORD i = 0; i < offset; i += 2) r.u16();  // the header's extra part (help id)
    ok = read_items_ex(r, h, 0);
  } else {
    ok = version == 0 && read_items(r, h, 0);
  }
  if (!ok) {
    // Also destroys the submenus already attached. The error is set afterwards, so that it is the
    // one the caller sees.
    DestroyMenu(h);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return h;
}

QVAPI HMENU WINAPI GetMenu(HWND hWnd) {
  auto w = get_checked(hWnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

QVAPI BOOL WINAPI SetMenu(HWND hWnd, HMENU menu) {
  auto w = get_checked(hWnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  // The menu set before is not destroyed; it remains the caller's.
  w->menu = menu;
  return TRUE;
}

QVAPI HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL revert) {
  auto w = get_checked(hWnd);
  if (!w) return nullptr;
  // Drops the window's edited copy and returns null; the next call without revert builds the
  // standard items afresh.
  if (revert) {
    if (w->system_menu) DestroyMenu(std::exchange(w->system_menu, nullptr));
    return nullptr;
  }
  if (!w->system_menu) {
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    w->system_menu = m;
  }
  return w->system_menu;
}

QVAPI BOOL WINAPI TrackPopupMenuEx(HMENU h, UINT flags, int, int, HWND owner, LPTPMPARAMS) {
  if (!menu_of(h)) return FALSE;
  if (owner && !(flags & TPM_NONOTIFY)) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(0, FALSE));
  }
  // No answer at all is reported as a failure, while an answer of 0 means the menu was closed
  // without a choice.
  auto pick = scripted_popup_menu();
  UINT cmd = 0;
  if (!pick) {
    report_unanswered("popup menu has no scripted answer", owner);
  } else if (*pick) {
    auto [m, i] = locate(h, *pick, 0);
    if (!m || (m->items[i].flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
      report_unanswered("popup menu has no enabled command " + std::to_string(*pick), owner);
    else
      cmd = *pick;
  }
  // Sent whatever the outcome, so the owner always sees the loop end that it saw begin.
  if (owner && !(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return BOOL(cmd);
  // Posted, not sent, so the owner handles the command from its message queue and not inside this
  // call.
  if (cmd && owner) PostMessageW(owner, WM_COMMAND, cmd, 0);
  return TRUE;
}

QVAPI BOOL WINAPI TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT *) {
  return TrackPopupMenuEx(h, flags, x, y, owner, nullptr);
}
