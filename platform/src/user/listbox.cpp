// List boxes, and "ComboLBox", the list a combo box drops down (a top-level popup owned by the combo box,
// which it tells about clicks instead of sending LBN_ notifications).
#include <algorithm>
#include <cstring>

#include "qv/text.h"
#include "qv/window_classes.h"
#include "user/controls.h"
#include "user/paint.h"

namespace qv::user {

// Runs the two list box classes on one record per window: the items, the selected index, the caret
// and the first visible row. Messages enter at list_proc, which checks indices and passes the work
// to insert, find, select and the drawing helpers. Row positions are not stored; painting, hit
// testing and item rectangles add up row heights from the top index, so they must agree on
// height_of. Style bits are read from the window when needed and decide whether an item is text or
// a bare data word, and whether the owner measures and draws it.
struct ListState : ControlState {
  std::vector<ListItem> items;
  int cur = -1, top = 0, caret = 0;
  // Serves rows whose own height is 0, which in a list without LBS_OWNERDRAWVARIABLE is the normal
  // case.
  UINT item_height = 16;
  std::vector<int> tabstops;
  bool measured = false;
};

namespace {

DWORD style_of(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
bool is_combo_list(HWND h) { return (style_of(h) & LBS_COMBOBOX) != 0; }
// A list that draws itself holds strings whatever LBS_HASSTRINGS says; an owner-drawn one holds
// them only with that style. Without strings, the LPARAM that came with an item is its data word,
// and searches compare that instead of text.
bool has_strings(HWND h) {
  DWORD st = style_of(h);
  return !(st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (st & LBS_HASSTRINGS);
}
HWND owner_of(HWND h) { return is_combo_list(h) ? GetWindow(h, GW_OWNER) : GetParent(h); }
// Owner-drawn items of a combo box's list are the combo box's items: its id, its handle, its parent.
HWND drawn_as(HWND h) { return is_combo_list(h) ? GetWindow(h, GW_OWNER) : h; }
UINT odt(HWND h) { return is_combo_list(h) ? ODT_COMBOBOX : ODT_LISTBOX; }
UINT height_of(const ListState &s, size_t i) { return s.items[i].height ? s.items[i].height : s.item_height; }

// Returns the index where the item landed, which can differ from the one asked for: a position
// outside 0..size becomes an append, and an append to a sorted string list moves to its place in
// the order.
int insert(HWND h, ListState &s, int at, LPARAM lp) {
  ListItem it;
  if (has_strings(h)) it.text = lp ? std::u16string(wview(reinterpret_cast<LPCWSTR>(lp))) : u"";
  else it.data = ULONG_PTR(lp);
  if (at < 0 || at > int(s.items.size())) at = int(s.items.size());
  // upper_bound puts a new text after equal ones, so duplicates stay in the order they were added.
  // An insertion before the end skips this and keeps its position.
  if (at == int(s.items.size()) && (style_of(h) & LBS_SORT) && has_strings(h))
    at = int(std::upper_bound(s.items.begin(), s.items.end(), it,
                              [](const ListItem &a, const ListItem &b) {
                                // Compares UTF-8 bytes, so the order is by code point and case
                                // matters: "Z" (0x5A) comes before "a" (0x61).
                                return to_utf8(a.text) < to_utf8(b.text);
                              }) - s.items.begin());
  // Measured after sorting, so that the owner is given the final index. The item is not in the
  // list yet while the owner answers.
  if (style_of(h) & LBS_OWNERDRAWVARIABLE)
    it.height = send_measure_item(drawn_as(h), odt(h), UINT(at), s.item_height, it.data);
  s.items.insert(s.items.begin() + at, std::move(it));
  // Keeps the selection on the same item: with cur 2, an insertion at 2 makes it 3. No selection
  // (-1) is below every position and stays as it is.
  if (s.cur >= at) ++s.cur;
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

// Searches from the item behind "after", wraps at the end and tries "after" itself last. With 3
// items and after = 1 the order is 2, 0, 1; after = -1 starts at 0. Text matches without regard to
// case, whole if exact, else as a prefix.
int find(const ListState &s, int after, LPARAM lp, bool exact, bool strings) {
  int n = int(s.items.size());
  std::u16string_view key = strings ? wview(reinterpret_cast<LPCWSTR>(lp)) : u"";
  for (int i = 0; i < n; ++i) {
    int k = (after + 1 + i + n) % n;
    const ListItem &it = s.items[size_t(k)];
    // Without strings the data word must be equal, whether or not an exact search was asked for.
    if (!strings) {
      if (it.data == ULONG_PTR(lp)) return k;
    } else if (exact ? iequals(it.text, key) : (it.text.size() >= key.size() && iequals(it.text.substr(0, key.size()), key))) {
      return k;
    }
  }
  return LB_ERR;
}

// Lists with multiple or extended selection go by each item's own flag; in others only the row at
// cur counts.
bool item_selected(HWND h, const ListState &s, size_t i) {
  return (style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? s.items[i].selected : int(i) == s.cur;
}

// Owner-drawn items go to the owner; string items are drawn here, the selection in the highlight colours.
void draw_items(HWND h, ListState &s, HDC dc) {
  bool owner_drawn = style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  RECT client;
  GetClientRect(h, &client);
  // Stays null for owner-drawn lists, so the font is put back at the end only if one was selected
  // here.
  HFONT old = owner_drawn ? nullptr : select_control_font(h, dc);
  // Owner-drawn lists too: what lies below the last item is the list's own.
  FillRect(dc, &client, control_brush(h, dc, WM_CTLCOLORLISTBOX, owner_of(h)));
  bool enabled = IsWindowEnabled(h);
  LONG y = 0;
  // Stops at the first row starting at or below the client's bottom edge; a row that only partly
  // fits is still drawn.
  for (size_t i = size_t(std::max(0, s.top)); i < s.items.size() && y < client.bottom; ++i) {
    UINT hgt = height_of(s, i);
    RECT r{0, y, client.right, y + LONG(hgt)};
    bool selected = item_selected(h, s, i);
    if (owner_drawn) {
      UINT st = (selected ? ODS_SELECTED : 0) | (GetFocus() == h && int(i) == s.caret ? ODS_FOCUS : 0);
      send_draw_item(drawn_as(h), odt(h), UINT(i), ODA_DRAWENTIRE, st, r, s.items[i].data);
    } else {
      // Saved for each row because the highlight changes it, and the next row must start from the
      // control's own text colour.
      COLORREF text = GetTextColor(dc);
      // A disabled list keeps its selection but shows no highlight.
      if (selected && enabled) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      RECT t{r.left + 2, r.top, r.right, r.bottom};
      if (style_of(h) & LBS_USETABSTOPS) {
        // The list's stops are in quarters of its font's average character width.
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        draw_tabbed_line(dc, s.tabstops, tm.tmAveCharWidth, s.items[i].text, t,
                         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, enabled);
      }
      else draw_label(dc, s.items[i].text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS, enabled);
      SetTextColor(dc, text);
    }
    y += LONG(hgt);
  }
  if (old) SelectObject(dc, old);
}

// Takes a client y and returns the row whose span holds it, upper edge included and lower edge
// not. With 16-pixel rows and top 3, y = 20 gives row 4. A y above the client or below the last
// row gives -1.
int index_at(ListState &s, LONG y) {
  LONG top = 0;
  for (size_t i = size_t(std::max(0, s.top)); i < s.items.size(); ++i) {
    LONG hgt = LONG(height_of(s, i));
    if (y >= top && y < top + hgt) return int(i);
    top += hgt;
  }
  return -1;
}

// Scrolls only as far as needed to show item i: up to it when it lies above the top, else down until it fits
// (or stands at the top of a list too short for it); a visible item leaves the list as it is.
void ensure_visible(HWND h, ListState &s, int i) {
  if (i < 0 || i >= int(s.items.size())) return;
  int top = std::max(0, std::min(s.top, i));
  RECT c{};
  GetClientRect(h, &c);
  LONG bottom = 0;
  // Adds up the rows from top through i, then drops rows from the top until the rest fits. In a
  // client 40 high with 16-pixel rows, going from top 0 to item 3 starts at 64, falls to 48 and
  // then 32, and leaves top at 2.
  for (int k = top; k <= i; ++k) bottom += LONG(height_of(s, size_t(k)));
  while (top < i && bottom > c.bottom) bottom -= LONG(height_of(s, size_t(top++)));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(h, nullptr, TRUE);
}

// Moves selection and caret together and scrolls the item into view; an index out of range changes
// nothing. Mouse and keyboard pass notify as true, messages from the program pass false, and
// LBN_SELCHANGE goes out only if the index really changed.
void select(HWND h, ListState &s, int i, bool notify) {
  if (i < 0 || i >= int(s.items.size())) return;
  bool change = s.cur != i;
  s.cur = s.caret = i;
  ensure_visible(h, s, i);
  // Needed even after ensure_visible, which repaints only when it scrolls, while the highlight
  // moves in any case.
  InvalidateRect(h, nullptr, TRUE);
  if (is_combo_list(h)) return;
  if (change && notify && (style_of(h) & LBS_NOTIFY)) notify_parent(h, LBN_SELCHANGE);
}

LRESULT CALLBACK list_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<ListState>(h);
  if (!s) return 0;
  int n = int(s->items.size());
  // The cast to int turns an index of -1 passed as WPARAM into a negative number, which is
  // refused.
  auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < n; };
  switch (msg) {
    case WM_CREATE:
      // Fixed-height rows are measured once, before there are items, hence index 0 and data 0.
      // Variable ones are measured one by one in insert.
      if ((style_of(h) & LBS_OWNERDRAWFIXED) && !is_combo_list(h))
        s->item_height = send_measure_item(h, odt(h), 0, s->item_height, 0, owner_of(h));
      return 0;
    case LB_ADDSTRING: return insert(h, *s, -1, lp);
    case LB_INSERTSTRING: return insert(h, *s, int(wp) == -1 ? n : int(wp), lp);
    case LB_DELETESTRING: {
      if (!valid(wp)) return LB_ERR;
      // The owner hears of the deletion while the item is still in the list, so it can release
      // what the data word refers to before the entry goes.
      if (style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        DELETEITEMSTRUCT d{odt(h), UINT(GetDlgCtrlID(h)), UINT(wp), h, s->items[wp].data};
        if (HWND o = owner_of(h)) SendMessageW(o, WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
      }
      s->items.erase(s->items.begin() + LONG_PTR(wp));
      // Deleting the selected item leaves no selection; deleting one above it shifts the index, so
      // cur 4 becomes 3 when item 2 goes.
      if (s->cur == int(wp)) s->cur = -1;
      else if (s->cur > int(wp)) --s->cur;
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(s->items.size());
    }
    // Deletes one by one through LB_DELETESTRING so that an owner-drawn list's owner gets
    // WM_DELETEITEM for each item. Going from the last item means none has to move.
    case LB_RESETCONTENT:
      while (!s->items.empty()) list_proc(h, LB_DELETESTRING, s->items.size() - 1, 0);
      s->cur = -1;
      s->top = 0;
      return 0;
    case LB_GETCOUNT: return n;
    case LB_SETCURSEL:
      if (!valid(wp)) {
        s->cur = -1;
        return int(wp) == -1 ? 0 : LB_ERR;
      }
      select(h, *s, int(wp), false);
      return LRESULT(wp);
    case LB_GETCURSEL: return s->cur;
    case LB_SETSEL:
      if (int(lp) == -1) {
        for (auto &it : s->items) it.selected = wp != 0;
      } else if (lp >= 0 && lp < n) {
        s->items[size_t(lp)].selected = wp != 0;
      } else {
        return LB_ERR;
      }
      return 0;
    case LB_GETSEL:
      if (!valid(wp)) return LB_ERR;
      return (style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? s->items[wp].selected : int(wp) == s->cur;
    case LB_GETSELCOUNT:
      if (!(style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](auto &i) { return i.selected; });
    case LB_GETTEXT:
      if (!valid(wp) || !lp) return LB_ERR;
      if (!has_strings(h)) {
        *reinterpret_cast<ULONG_PTR *>(lp) = s->items[wp].data;
        return sizeof(ULONG_PTR);
      }
      // Copies the terminator too, so the buffer needs room for one character more than
      // LB_GETTEXTLEN returns.
      std::memcpy(reinterpret_cast<LPWSTR>(lp), s->items[wp].text.c_str(), (s->items[wp].text.size() + 1) * 2);
      return LRESULT(s->items[wp].text.size());
    case LB_GETTEXTLEN:
      if (!valid(wp)) return LB_ERR;
      return has_strings(h) ? LRESULT(s->items[wp].text.size()) : LRESULT(sizeof(ULONG_PTR));
    case LB_GETITEMDATA: return valid(wp) ? LRESULT(s->items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      s->items[wp].data = ULONG_PTR(lp);
      return TRUE;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      if (n == 0) return LB_ERR;
      return find(*s, int(wp), lp, msg == LB_FINDSTRINGEXACT, has_strings(h));
    case LB_SELECTSTRING: {
      if (n == 0) return LB_ERR;
      int i = find(*s, int(wp), lp, false, has_strings(h));
      if (i >= 0) select(h, *s, i, false);
      return i;
    }
    case LB_SETTOPINDEX:
      if (!valid(wp) && !(n == 0 && wp == 0)) return LB_ERR;
      s->top = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETTOPINDEX: return s->top;
    case LB_SETCARETINDEX: if (!valid(wp)) return LB_ERR; s->caret = int(wp); return 0;
    case LB_GETCARETINDEX: return s->caret;
    case LB_SETTABSTOPS:
      // No stops given means one every two units.
      if (!lp || wp == 0) s->tabstops.assign(1, 2);
      else s->tabstops.assign(reinterpret_cast<const int *>(lp), reinterpret_cast<const int *>(lp) + wp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    // Only a variable-height list looks at wp, as an item index; otherwise the height is for the
    // whole list. Setting an item's height to 0 returns it to the common height.
    case LB_SETITEMHEIGHT:
      if (style_of(h) & LBS_OWNERDRAWVARIABLE) {
        if (!valid(wp)) return LB_ERR;
        s->items[wp].height = UINT(LOWORD(lp));
      } else {
        s->item_height = UINT(LOWORD(lp));
      }
      return 0;
    case LB_GETITEMHEIGHT:
      if ((style_of(h) & LBS_OWNERDRAWVARIABLE) && valid(wp) && s->items[wp].height) return s->items[wp].height;
      return s->item_height;
    // One loop at most runs. With 16-pixel rows and top 2, item 4 gets y = 32 and item 0 gets y =
    // -32.
    case LB_GETITEMRECT: {
      if (!valid(wp) || !lp) return LB_ERR;
      RECT c;
      GetClientRect(h, &c);
      LONG y = 0;
      for (int i = s->top; i < int(wp); ++i) y += LONG(height_of(*s, size_t(i)));
      for (int i = int(wp); i < s->top; ++i) y -= LONG(height_of(*s, size_t(i)));  // above the top: negative
      *reinterpret_cast<RECT *>(lp) = {0, y, c.right, y + LONG(height_of(*s, wp))};
      return TRUE;
    }
    case LB_ITEMFROMPOINT: {
      int i = index_at(*s, GET_Y_LPARAM(lp));
      return i < 0 ? MAKELRESULT(n, 1) : MAKELRESULT(i, 0);
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
      // A drop-down list does not take the focus when clicked.
      if (!is_combo_list(h)) SetFocus(h);
      int i = index_at(*s, GET_Y_LPARAM(lp));
      if (i >= 0) select(h, *s, i, true);
      if (is_combo_list(h) && i >= 0) combo_list_clicked(GetWindow(h, GW_OWNER), i);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (!is_combo_list(h) && (style_of(h) & LBS_NOTIFY)) notify_parent(h, LBN_DBLCLK);
      return 0;
    // Without a selection, Down and Up both land on item 0. In an empty list the result is -1 or
    // 0, and select refuses either.
    case WM_KEYDOWN: {
      int i = s->cur;
      if (wp == VK_DOWN) i = std::min(n - 1, i + 1);
      else if (wp == VK_UP) i = std::max(0, i - 1);
      else if (wp == VK_HOME) i = 0;
      else if (wp == VK_END) i = n - 1;
      else return 0;
      select(h, *s, i, true);
      return 0;
    }
    case WM_SETFOCUS: if (style_of(h) & LBS_NOTIFY) notify_parent(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: if (style_of(h) & LBS_NOTIFY) notify_parent(h, LBN_KILLFOCUS); return 0;
    // Clears the list while its window handle still exists, so the owner gets its last
    // WM_DELETEITEM messages.
    case WM_DESTROY: list_proc(h, LB_RESETCONTENT, 0, 0); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      paint_message(h, msg, wp, [&](HDC dc) {
        if (style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
          control_brush(h, dc, WM_CTLCOLORLISTBOX, owner_of(h));
        draw_items(h, *s, dc);
      });
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_listbox_classes() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = list_proc;
  wc.lpszClassName = u"ListBox";
  register_system_class(wc);
  // Reuses the same structure and window procedure; list_proc tells the two kinds apart by
  // LBS_COMBOBOX, not by class name.
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpszClassName = u"ComboLBox";
  register_system_class(wc);
}

}  // namespace qv::user
