// The list view in report view: rows of items under a header, a sub-item text per column. State changes ask
// the parent with LVN_ITEMCHANGING (TRUE refuses) and tell it with LVN_ITEMCHANGED; clicks select, focus and
// toggle check boxes as a user's would, and painting goes through NM_CUSTOMDRAW; an owner-drawn list
// (LVS_OWNERDRAWFIXED) asks its parent for the row height (WM_MEASUREITEM) and leaves each row to it (WM_DRAWITEM).
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/classes.h"
#include "comctl/common.h"
#include "comctl/listview_model.h"

namespace qv::comctl {
namespace {

using listview::Column;
using listview::Item;

// Runs a report-style list as one window with a child header. listview_proc turns messages into
// calls; view_message handles columns, colours and image lists and passes the rest to
// item_message. The columns vector and the header's items run parallel by index, while widths and
// display order live in the header alone, so cell geometry is asked from it. Selection, focus and
// check changes by user or message go through set_one_state, which consults the parent. A parent
// may alter the list during a notification, so several functions test their index again
// afterwards. Painting and hit testing share row_height and row_parts.
constexpr int kCellPadding = 6;  // text inset from a cell's edge, either side

struct ListView {
  std::vector<Item> items;
  std::vector<Column> columns;
  HWND header = nullptr;
  // Height the header takes at the top, 0 without one; rows start below it.
  int header_height = 0;
  HIMAGELIST normal = nullptr, small = nullptr, state_images = nullptr;
  // True while state_images is the check box list made here, which this control must destroy
  // itself.
  bool own_state_images = false;
  DWORD ex = 0;
  // Index of the first row shown; row positions are counted from it.
  int top = 0;
  // The item a Shift selection extends from, or -1. Inserting, deleting and sorting adjust it so
  // that it stays with its item.
  int mark = -1;
  HFONT font = nullptr;
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, text_bk = CLR_DEFAULT;
  // Set by a single press and used up by the release, which then reports NM_CLICK.
  bool pressed = false;
  int measured = 0;  // the owner's row height; 0 when not owner-drawn
};

ListView *state(HWND h) { return reinterpret_cast<ListView *>(GetWindowLongPtrW(h, 0)); }
DWORD style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

SIZE image_size(HIMAGELIST il) {
  int cx = 0, cy = 0;
  if (il) ImageList_GetIconSize(il, &cx, &cy);
  return {cx, cy};
}

// The owner's height wins. Otherwise the tallest part decides: a 13-pixel line gives 16 and a
// 16-pixel small icon gives 17, so the row is 17.
int row_height(const ListView &s) {
  if (s.measured > 0) return s.measured;
  return std::max({line_height(s.font) + 3, int(image_size(s.small).cy) + 1, int(image_size(s.state_images).cy) + 1});
}

RECT client_of(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  return r;
}

// Counts whole rows: a client height of 200 with a 20-pixel header and 17-pixel rows gives 180 /
// 17 = 10. It is 0 when the header fills the window.
int per_page(HWND h, const ListView &s) {
  return std::max(0, int(client_of(h).bottom - s.header_height) / row_height(s));
}

// Asks the header, which knows widths and display order. The rectangle stays empty when the header
// does not accept the index.
RECT column_rect(const ListView &s, int col) {
  RECT r{};
  SendMessageW(s.header, HDM_GETITEMRECT, WPARAM(col), reinterpret_cast<LPARAM>(&r));
  return r;
}

// Takes the maximum over the columns because, once they are reordered, the last index need not be
// the rightmost.
int columns_right(const ListView &s) {
  int right = 0;
  for (int c = 0; c < int(s.columns.size()); ++c) right = std::max(right, int(column_rect(s, c).right));
  return right;
}

// The parts of a row: the state icon, the small icon and the label of column 0.
struct RowParts {
  RECT bounds, state_icon, icon, label;
};

// Places the parts from left to right; a missing image list has width 0 and takes no room. With
// column 0 from 0 to 100, 16-pixel images and indent 1, the state icon is at 0 to 16, the icon at
// 32 to 48 and the label at 48 to 100.
RowParts row_parts(const ListView &s, int i) {
  int row = row_height(s);
  int y = s.header_height + (i - s.top) * row;
  RECT c0 = s.columns.empty() ? RECT{} : column_rect(s, 0);
  RowParts p{};
  p.bounds = {0, y, columns_right(s), y + row};
  int x = c0.left;
  SIZE st = image_size(s.state_images), sm = image_size(s.small);
  p.state_icon = {x, y, x + st.cx, y + row};
  x += st.cx;
  x += s.items[size_t(i)].indent * sm.cx;
  p.icon = {x, y, x + sm.cx, y + row};
  x += sm.cx;
  // In a column too narrow for the icons the label becomes empty instead of having its left beyond
  // its right.
  p.label = {std::min(x, int(c0.right)), y, c0.right, y + row};
  return p;
}

RECT item_rect(const ListView &s, int i, int code) {
  RowParts p = row_parts(s, i);
  switch (code) {
    case LVIR_ICON: return p.icon;
    case LVIR_LABEL: return p.label;
    case LVIR_SELECTBOUNDS:
      // Full-row selection starts after the state icon, so a check box stays outside the
      // highlight.
      if (s.ex & LVS_EX_FULLROWSELECT) return {p.state_icon.right, p.bounds.top, p.bounds.right, p.bounds.bottom};
      return {p.icon.left, p.bounds.top, p.label.right, p.bounds.bottom};
    default: return p.bounds;
  }
}

RECT subitem_rect(const ListView &s, int i, int col, int code) {
  // Column 0 answers LVIR_BOUNDS with the whole row; the other columns answer with their own cell.
  if (col == 0) return code == LVIR_BOUNDS ? row_parts(s, i).bounds : item_rect(s, i, code);
  RECT r = column_rect(s, col);
  RowParts p = row_parts(s, i);
  RECT cell{r.left, p.bounds.top, r.right, p.bounds.bottom};
  if (code == LVIR_ICON) {
    // Without LVS_EX_SUBITEMIMAGES the icon part of a sub-item is a rectangle of zero width at the
    // cell's left.
    int w = (s.ex & LVS_EX_SUBITEMIMAGES) ? image_size(s.small).cx : 0;
    return {cell.left, cell.top, cell.left + w, cell.bottom};
  }
  return cell;
}

// --- notifications -------------------------------------------------------------------------------------------

LRESULT notify_item(HWND h, UINT code, int item, int sub, UINT new_state, UINT old_state, UINT changed,
                    LPARAM param) {
  NMLISTVIEW n{};
  n.iItem = item;
  n.iSubItem = sub;
  n.uNewState = new_state;
  n.uOldState = old_state;
  n.uChanged = changed;
  n.lParam = param;
  return notify_parent(h, &n.hdr, code);
}

LRESULT notify_simple(HWND h, UINT code) {
  NMHDR n{};
  return notify_parent(h, &n, code);
}

// Sets the state bits under `mask` of one item; false when the parent refused.
bool set_one_state(HWND h, ListView &s, int i, UINT value, UINT mask) {
  Item &it = s.items[size_t(i)];
  // Bits outside the mask are kept: state 3 with value 0 and mask 2 becomes 1.
  UINT next = (it.state & ~mask) | (value & mask);
  // An unchanged state counts as success and sends the parent nothing.
  if (next == it.state) return true;
  UINT old = it.state;
  if (notify_item(h, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, it.param)) return false;
  if (size_t(i) >= s.items.size()) return false;  // the parent deleted it meanwhile
  // The item is indexed again because the parent may have inserted or removed items, which can
  // move the vector's storage and leave the earlier reference dangling.
  s.items[size_t(i)].state = next;
  InvalidateRect(h, nullptr, TRUE);
  notify_item(h, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, s.items[size_t(i)].param);
  return true;
}

// One focused item, and one selected in a single-selection list: the others lose the bit first.
bool set_state(HWND h, ListView &s, int i, UINT value, UINT mask) {
  if (i == -1) {
    bool ok = true;
    // The focus bit is taken out because one item at most may hold it. The call stands before &&
    // so that it still runs for the items after a refusal.
    for (int k = 0; k < int(s.items.size()); ++k) ok = set_one_state(h, s, k, value, mask & ~UINT(LVIS_FOCUSED)) && ok;
    return ok;
  }
  if (i < 0 || i >= int(s.items.size())) return false;
  // Collects the bits that must belong to one item: focus in every list, selection in a
  // single-selection list.
  UINT exclusive = 0;
  if ((mask & LVIS_FOCUSED) && (value & LVIS_FOCUSED)) exclusive |= LVIS_FOCUSED;
  if ((mask & LVIS_SELECTED) && (value & LVIS_SELECTED) && (style(h) & LVS_SINGLESEL)) exclusive |= LVIS_SELECTED;
  if (exclusive)
    for (int k = 0; k < int(s.items.size()); ++k)
      if (k != i && (s.items[size_t(k)].state & exclusive)) set_one_state(h, s, k, 0, exclusive);
  // The notifications sent for the other items may have shortened the list.
  if (i >= int(s.items.size())) return false;
  return set_one_state(h, s, i, value, mask);
}

// Scrolls by the least amount: with 10 rows a page and top 0, item 12 sets top to 3, so rows 3 to
// 12 show.
void ensure_visible(HWND h, ListView &s, int i) {
  // At least one row is assumed, so a window too low for a whole row still gets a usable top.
  int page = std::max(1, per_page(h, s));
  if (i < s.top) s.top = i;
  else if (i >= s.top + page) s.top = i - page + 1;
  s.top = std::clamp(s.top, 0, std::max(0, int(s.items.size()) - 1));
}

// --- items ---------------------------------------------------------------------------------------------------

std::u16string item_text(HWND h, const ListView &s, int i, int sub) {
  const Item &it = s.items[size_t(i)];
  // Only the item's own text can be left to the parent; sub-item texts come from storage.
  bool callback = sub == 0 ? it.text_callback : false;
  if (!callback) return it.text(sub);
  WCHAR buf[1024] = {0};
  NMLVDISPINFOW d{};
  d.item.mask = LVIF_TEXT;
  d.item.iItem = i;
  d.item.iSubItem = sub;
  // The parent may write into this buffer or point pszText at a string of its own; the return
  // below reads whichever pointer it left.
  d.item.pszText = buf;
  d.item.cchTextMax = 1024;
  d.item.lParam = it.param;
  notify_parent(h, &d.hdr, LVN_GETDISPINFOW);
  return d.item.pszText && d.item.pszText != LPSTR_TEXTCALLBACKW ? std::u16string(d.item.pszText) : u"";
}

// Finds the first item that sorts after the new text, so equal texts keep the order in which they
// were inserted: "b" goes to index 3 of a, b, b, c.
int sorted_position(HWND h, const ListView &s, const std::u16string &text) {
  bool descending = style(h) & LVS_SORTDESCENDING;
  int i = 0;
  for (; i < int(s.items.size()); ++i) {
    int c = lstrcmpiW(s.items[size_t(i)].text(0).c_str(), text.c_str());
    if (descending ? c < 0 : c > 0) break;
  }
  return i;
}

// Builds the item completely before it joins the vector, then reports it. Sub-items cannot be
// inserted; their texts are set on an existing item.
int insert_item(HWND h, ListView &s, const LVITEMW &it) {
  if (it.iSubItem != 0) return -1;
  Item item;
  if (it.mask & LVIF_TEXT) {
    if (it.pszText == LPSTR_TEXTCALLBACKW) item.text_callback = true;
    else if (it.pszText) item.set_text(0, it.pszText);
  }
  if (it.mask & LVIF_PARAM) item.param = it.lParam;
  if (it.mask & LVIF_IMAGE) item.image = it.iImage;
  if (it.mask & LVIF_INDENT) item.indent = std::max(0, it.iIndent);
  if (it.mask & LVIF_STATE) item.state = it.state & it.stateMask;
  // State image 1 is the unchecked box. An item inserted with a state image of its own keeps it.
  if ((s.ex & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  int at = std::clamp(it.iItem, 0, int(s.items.size()));
  // In a sorted list the text decides the place and iItem is ignored. A callback text is not known
  // here, so such an item goes where the caller asked.
  if ((style(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !item.text_callback)
    at = sorted_position(h, s, item.text(0));
  // Keeps the single focus by clearing the bit in the others directly, without notifications.
  if (item.state & LVIS_FOCUSED)
    for (Item &other : s.items) other.state &= ~UINT(LVIS_FOCUSED);
  s.items.insert(s.items.begin() + at, std::move(item));
  // Items from this index on moved up by one, and the mark follows its item.
  if (s.mark >= at) ++s.mark;
  // Sent after the insertion, so the parent can already query or change the new item.
  notify_item(h, LVN_INSERTITEM, at, 0, 0, 0, 0, s.items[size_t(at)].param);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

BOOL set_item(HWND h, ListView &s, const LVITEMW &it) {
  if (it.iItem < 0 || it.iItem >= int(s.items.size()) || it.iSubItem < 0) return FALSE;
  // A sub-item holds just a text here: it is stored without asking the parent, and the other
  // fields are ignored.
  if (it.iSubItem > 0) {
    if ((it.mask & LVIF_TEXT) && it.pszText) s.items[size_t(it.iItem)].set_text(it.iSubItem, it.pszText);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  }
  Item &item = s.items[size_t(it.iItem)];
  // State is left out because it has its own notifications and focus rules in set_state.
  UINT changed = it.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (changed) {
    if (notify_item(h, LVN_ITEMCHANGING, it.iItem, 0, 0, 0, changed, item.param)) return FALSE;
    Item &now = s.items[size_t(it.iItem)];
    if (it.mask & LVIF_TEXT) {
      // A callback marker or a null pointer empties the stored text; a real string ends callback
      // mode.
      now.text_callback = it.pszText == LPSTR_TEXTCALLBACKW;
      now.set_text(0, it.pszText && !now.text_callback ? std::u16string(it.pszText) : u"");
    }
    if (it.mask & LVIF_IMAGE) now.image = it.iImage;
    if (it.mask & LVIF_PARAM) now.param = it.lParam;
    if (it.mask & LVIF_INDENT) now.indent = std::max(0, it.iIndent);
    notify_item(h, LVN_ITEMCHANGED, it.iItem, 0, 0, 0, changed, now.param);
  }
  // A refused state gives FALSE, but the fields already stored above stay changed.
  if ((it.mask & LVIF_STATE) && !set_state(h, s, it.iItem, it.state, it.stateMask)) return FALSE;
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

BOOL get_item(HWND h, const ListView &s, LVITEMW &it) {
  if (it.iItem < 0 || it.iItem >= int(s.items.size()) || it.iSubItem < 0) return FALSE;
  const Item &item = s.items[size_t(it.iItem)];
  // The text may come from the parent through item_text, and is cut to the caller's buffer.
  if (it.mask & LVIF_TEXT) copy_text(item_text(h, s, it.iItem, it.iSubItem), it.pszText, it.cchTextMax);
  if (it.iSubItem > 0) return TRUE;
  if (it.mask & LVIF_PARAM) it.lParam = item.param;
  if (it.mask & LVIF_IMAGE) it.iImage = item.image;
  if (it.mask & LVIF_INDENT) it.iIndent = item.indent;
  // Just the bits the caller asked for in stateMask are returned; with a mask of 0 the state reads
  // 0.
  if (it.mask & LVIF_STATE) it.state = item.state & it.stateMask;
  return TRUE;
}

void fix_after_delete(ListView &s, int i) {
  // The mark is lost with its own item and moves down when an earlier one goes: mark 5 becomes 4
  // after item 3 is removed.
  if (s.mark == i) s.mark = -1;
  else if (s.mark > i) --s.mark;
  // Keeps top on an existing row, or at 0 when the list is empty.
  s.top = std::clamp(s.top, 0, std::max(0, int(s.items.size()) - 1));
}

BOOL delete_item(HWND h, ListView &s, int i) {
  if (i < 0 || i >= int(s.items.size())) return FALSE;
  // Sent while the item is still present, so the parent can read it and release what its lParam
  // refers to.
  notify_item(h, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[size_t(i)].param);
  // Tested again because the parent may have removed items while answering.
  if (i >= int(s.items.size())) return FALSE;
  s.items.erase(s.items.begin() + i);
  fix_after_delete(s, i);
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

BOOL delete_all(HWND h, ListView &s) {
  // A TRUE answer to LVN_DELETEALLITEMS spares the parent one LVN_DELETEITEM per item.
  bool quiet = notify_item(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
  // The items are cleared after the whole round of notifications, so indexes stay put while the
  // parent is told.
  if (!quiet)
    for (int i = 0; i < int(s.items.size()); ++i)
      notify_item(h, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[size_t(i)].param);
  s.items.clear();
  s.mark = -1;
  s.top = 0;
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// Searches from the item next to start, which is itself excluded; start -1 begins at item 0.
// Without state flags the next item matches, so repeated calls walk the list. -1 means no more.
int next_item(const ListView &s, int start, UINT flags) {
  UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  // When both flags are given, the item must be selected and focused.
  auto matches = [&](int i) { return (s.items[size_t(i)].state & want) == want; };
  int n = int(s.items.size());
  if (flags & LVNI_ABOVE) {
    for (int i = start - 1; i >= 0; --i)
      if (matches(i)) return i;
    return -1;
  }
  for (int i = std::max(start + 1, 0); i < n; ++i)
    if (matches(i)) return i;
  return -1;
}

// Sorts a vector of indexes and moves the items afterwards, so the comparison sees an unchanged
// list. Equal items keep their order. Selection and focus travel inside the items, while the mark
// is translated: with new order {2, 0, 1}, mark 0 becomes 1.
template <typename Less>
void reorder(ListView &s, Less less) {
  std::vector<int> order(s.items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  int mark = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == s.mark) mark = int(k);
    sorted.push_back(std::move(s.items[size_t(order[k])]));
  }
  s.items = std::move(sorted);
  s.mark = mark;
}

// --- columns -------------------------------------------------------------------------------------------------

int header_format(int lvfmt, int col) {
  int fmt = HDF_STRING | (col == 0 ? HDF_LEFT : (lvfmt & LVCFMT_JUSTIFYMASK));  // column 0 is always left
  if (lvfmt & LVCFMT_IMAGE) fmt |= HDF_IMAGE;
  if (lvfmt & LVCFMT_BITMAP_ON_RIGHT) fmt |= HDF_BITMAP_ON_RIGHT;
  return fmt;
}

// Translates a column description into the header's terms. The text pointer is borrowed from the
// caller, so the result must be used while that string is alive.
HDITEMW header_item(const LVCOLUMNW &c, int col) {
  HDITEMW hd{};
  if (c.mask & LVCF_WIDTH) {
    hd.mask |= HDI_WIDTH;
    hd.cxy = c.cx;
  }
  if ((c.mask & LVCF_TEXT) && c.pszText) {
    hd.mask |= HDI_TEXT;
    hd.pszText = c.pszText;
  }
  // The format is set even when the caller gave none, because a new header item needs one;
  // LVM_SETCOLUMNW removes this bit again so as not to reset an existing column.
  hd.mask |= HDI_FORMAT;
  hd.fmt = header_format((c.mask & LVCF_FMT) ? c.fmt : LVCFMT_LEFT, col);
  if (c.mask & LVCF_IMAGE) {
    hd.mask |= HDI_IMAGE;
    hd.iImage = c.iImage;
  }
  if (c.mask & LVCF_ORDER) {
    hd.mask |= HDI_ORDER;
    hd.iOrder = c.iOrder;
  }
  return hd;
}

// Width and display order are not stored here, since the header holds them.
void set_column_fields(Column &col, const LVCOLUMNW &c) {
  if (c.mask & LVCF_FMT) col.fmt = c.fmt;
  if (c.mask & LVCF_SUBITEM) col.sub_item = c.iSubItem;
  if (c.mask & LVCF_IMAGE) col.image = c.iImage;
  if ((c.mask & LVCF_TEXT) && c.pszText) col.text = c.pszText;
}

int insert_column(ListView &s, int at, const LVCOLUMNW &c) {
  at = std::clamp(at, 0, int(s.columns.size()));
  Column col;
  // Unless the caller names a sub-item, the column shows the one with the number of its position.
  col.sub_item = at;
  set_column_fields(col, c);
  s.columns.insert(s.columns.begin() + at, col);
  HDITEMW hd = header_item(c, at);
  // Clamped the same way on both sides, the index keeps the columns vector and the header's items
  // in step.
  return int(SendMessageW(s.header, HDM_INSERTITEMW, WPARAM(at), reinterpret_cast<LPARAM>(&hd)));
}

BOOL get_column(const ListView &s, int i, LVCOLUMNW &c) {
  if (i < 0 || i >= int(s.columns.size())) return FALSE;
  const Column &col = s.columns[size_t(i)];
  if (c.mask & LVCF_FMT) c.fmt = col.fmt;
  if (c.mask & LVCF_WIDTH) {
    // Read from the header, so it reflects a divider the user has dragged.
    RECT r = column_rect(s, i);
    c.cx = int(r.right - r.left);
  }
  if (c.mask & LVCF_TEXT) copy_text(col.text, c.pszText, c.cchTextMax);
  if (c.mask & LVCF_SUBITEM) c.iSubItem = col.sub_item;
  if (c.mask & LVCF_IMAGE) c.iImage = col.image;
  if (c.mask & LVCF_ORDER) {
    HDITEMW hd{};
    hd.mask = HDI_ORDER;
    SendMessageW(s.header, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&hd));
    c.iOrder = hd.iOrder;
  }
  return TRUE;
}

// Resolves the two automatic sizes to pixels, then sets the width through the header.
BOOL set_column_width(HWND h, ListView &s, int i, int cx) {
  if (i < 0 || i >= int(s.columns.size())) return FALSE;
  if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
    int widest = 0;
    int sub = s.columns[size_t(i)].sub_item;
    for (int k = 0; k < int(s.items.size()); ++k) {
      // The padding counts on both sides: a 40-pixel text needs 52.
      int w = text_width(s.font, item_text(h, s, k, sub)) + 2 * kCellPadding;
      // Column 0 also has to hold what stands before its label: the state icon, the indent and the
      // small icon.
      if (i == 0) w += int(row_parts(s, k).label.left - column_rect(s, 0).left);
      widest = std::max(widest, w);
    }
    if (cx == LVSCW_AUTOSIZE_USEHEADER) {
      int head = text_width(s.font, s.columns[size_t(i)].text) + 2 * kCellPadding;
      // A title with an image needs the image's width and one more gap.
      if ((s.columns[size_t(i)].fmt & LVCFMT_IMAGE) && s.small) head += image_size(s.small).cx + kCellPadding;
      widest = std::max(widest, head);
      if (i == int(s.columns.size()) - 1)  // the last column takes the rest of the width
        widest = std::max(widest, int(client_of(h).right - column_rect(s, i).left));
    }
    cx = widest;
  }
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = std::max(0, cx);
  // The header asks with HDN_ITEMCHANGING first, and header_notification passes that on, so the
  // list view's parent can refuse the new width.
  SendMessageW(s.header, HDM_SETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&hd));
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// --- check boxes ---------------------------------------------------------------------------------------------

HIMAGELIST make_check_images() {
  // Draws the two boxes in the order of the state images: image 0 is unchecked (state index 1) and
  // image 1 is checked (state index 2).
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  if (cx <= 0) cx = 16;
  if (cy <= 0) cy = 16;
  HIMAGELIST il = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 2, 0);
  HDC screen = CreateCompatibleDC(nullptr);
  for (UINT checked : {0u, UINT(DFCS_CHECKED)}) {
    HBITMAP bm = CreateBitmap(cx, cy, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(screen, bm);
    RECT r{0, 0, cx, cy};
    FillRect(screen, &r, GetSysColorBrush(COLOR_WINDOW));
    RECT box{1, 1, cx - 1, cy - 1};
    DrawFrameControl(screen, &box, DFC_BUTTON, DFCS_BUTTONCHECK | checked);
    // The bitmap must be out of the DC before ImageList_Add, because GetDIBits requires a bitmap
    // that is not selected.
    SelectObject(screen, old);
    ImageList_Add(il, bm, nullptr);
    DeleteObject(bm);
  }
  DeleteDC(screen);
  return il;
}

// Switches extended styles and returns the old ones. The check box work runs only when that bit
// changes, so setting it twice does no harm to existing checks.
DWORD set_extended(HWND h, ListView &s, DWORD mask, DWORD value) {
  DWORD old = s.ex;
  // A mask of 0 means all bits: the value replaces the styles entirely. With mask 4 and value 4,
  // styles 0x20 become 0x24.
  if (!mask) mask = ~0u;
  s.ex = (s.ex & ~mask) | (value & mask);
  if ((s.ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
    // State images the caller has already set are kept and used for the check boxes.
    if (!s.state_images) {
      s.state_images = make_check_images();
      s.own_state_images = true;
    }
    // Items without a state image start unchecked; this is written directly and not announced to
    // the parent.
    for (Item &it : s.items)
      if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
  } else if (!(s.ex & LVS_EX_CHECKBOXES) && (old & LVS_EX_CHECKBOXES)) {
    // A list the caller supplied is dropped from the slot but not destroyed.
    if (s.own_state_images) ImageList_Destroy(s.state_images);
    s.state_images = nullptr;
    s.own_state_images = false;
    for (Item &it : s.items) it.state &= ~UINT(LVIS_STATEIMAGEMASK);
  }
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

void toggle_check(HWND h, ListView &s, int i) {
  // The state image index sits in bits 12 to 15, so state 0x2000 gives 2, which is checked. 2 goes
  // to 1 and other values go to 2.
  UINT image = (s.items[size_t(i)].state & LVIS_STATEIMAGEMASK) >> 12;
  set_one_state(h, s, i, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// --- hit testing and input -----------------------------------------------------------------------------------

int hit_test(const ListView &s, LVHITTESTINFO &ht, bool sub_items) {
  // Starts from a miss, so the early returns leave the indexes at -1.
  ht.iItem = ht.iSubItem = -1;
  ht.flags = LVHT_NOWHERE;
  if (ht.pt.y < s.header_height) {
    ht.flags = LVHT_ABOVE;
    return -1;
  }
  // Turns y into a row: with a 20-pixel header, 17-pixel rows and top 3, y 60 gives 40 / 17 = 2
  // and so item 5.
  int i = s.top + (ht.pt.y - s.header_height) / row_height(s);
  if (i >= int(s.items.size())) return -1;
  RowParts p = row_parts(s, i);
  int col = -1;
  for (int c = 0; c < int(s.columns.size()); ++c) {
    // The columns are tested by their rectangles, since display order may differ from index order.
    RECT r = column_rect(s, c);
    if (ht.pt.x >= r.left && ht.pt.x < r.right) col = c;
  }
  if (col < 0) return -1;
  if (col == 0) {
    if (PtInRect(&p.state_icon, ht.pt)) ht.flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, ht.pt)) ht.flags = LVHT_ONITEMICON;
    else if (ht.pt.x >= p.label.left) ht.flags = LVHT_ONITEMLABEL;
    else return -1;  // the indent
  } else if (sub_items || (s.ex & LVS_EX_FULLROWSELECT)) {
    // Other columns count as part of the item only in a sub-item test or with full-row selection;
    // otherwise a point there is a miss.
    ht.flags = LVHT_ONITEMLABEL;
  } else {
    return -1;
  }
  ht.iItem = i;
  ht.iSubItem = col;
  return i;
}

// Reports misses as well: a click on empty space reaches the parent with iItem -1.
void notify_activate(HWND h, UINT code, const LVHITTESTINFO &ht) {
  NMITEMACTIVATE n{};
  n.iItem = ht.iItem;
  n.iSubItem = ht.iSubItem;
  n.ptAction = ht.pt;
  if (GetKeyState(VK_CONTROL) < 0) n.uKeyFlags |= 0x1;  // LVKF_CONTROL
  if (GetKeyState(VK_SHIFT) < 0) n.uKeyFlags |= 0x2;    // LVKF_SHIFT
  notify_parent(h, &n.hdr, code);
}

// Deselects the others before selecting the item. With -1 it clears the selection and the mark,
// while the focus stays where it was.
void select_only(HWND h, ListView &s, int i) {
  for (int k = 0; k < int(s.items.size()); ++k)
    if (k != i && (s.items[size_t(k)].state & LVIS_SELECTED)) set_one_state(h, s, k, 0, LVIS_SELECTED);
  if (i >= 0 && i < int(s.items.size())) set_state(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  s.mark = i;
}

void select_range(HWND h, ListView &s, int from, int to) {
  // The ends may come in either order: mark 7 and a click on 3 select 3 to 7.
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int k = 0; k < int(s.items.size()); ++k) {
    bool in = k >= lo && k <= hi;
    set_one_state(h, s, k, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
  // Focus moves to the far end, but the mark is left alone so that the next Shift click starts
  // from the same item.
  set_state(h, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Acts on the press: a state icon toggles the check without touching the selection, and elsewhere
// Shift extends, Ctrl toggles and a plain click selects one item. Release and double click add the
// notifications.
void click(HWND h, ListView &s, POINT pt, bool dbl) {
  if (GetFocus() != h) SetFocus(h);
  LVHITTESTINFO ht{};
  ht.pt = pt;
  int i = hit_test(s, ht, false);
  if (i >= 0 && ht.flags == LVHT_ONITEMSTATEICON && (s.ex & LVS_EX_CHECKBOXES)) {
    toggle_check(h, s, i);
  } else if (i >= 0) {
    bool multi = !(style(h) & LVS_SINGLESEL);
    if (multi && GetKeyState(VK_SHIFT) < 0 && s.mark >= 0)
      select_range(h, s, s.mark, i);
    else if (multi && GetKeyState(VK_CONTROL) < 0) {
      // With both bits in the mask, passing just the focus bit deselects the item: state 3 becomes
      // 1, and state 0 becomes 3.
      set_state(h, s, i, (s.items[size_t(i)].state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                LVIS_SELECTED | LVIS_FOCUSED);
      s.mark = i;
    } else
      select_only(h, s, i);
  } else if (!dbl) {
    // A single press on empty space clears the selection.
    select_only(h, s, -1);
  }
  if (dbl) {
    notify_activate(h, NM_DBLCLK, ht);
    // A double click on a state icon has toggled the check and does not activate the item.
    if (i >= 0 && ht.flags != LVHT_ONITEMSTATEICON) notify_activate(h, LVN_ITEMACTIVATE, ht);
  } else {
    s.pressed = true;
  }
}

int focused(const ListView &s) {
  for (int k = 0; k < int(s.items.size()); ++k)
    if (s.items[size_t(k)].state & LVIS_FOCUSED) return k;
  return -1;
}

void key_down(HWND h, ListView &s, UINT vk) {
  NMLVKEYDOWN n{};
  n.wVKey = WORD(vk);
  // The parent hears the key before the list acts on it, and the item count is read afterwards in
  // case it changed.
  notify_parent(h, &n.hdr, LVN_KEYDOWN);
  int n_items = int(s.items.size());
  if (!n_items) return;
  int f = focused(s);
  int target = -1;
  int page = std::max(1, per_page(h, s));
  switch (vk) {
    // With no focused item f is -1, so both Up and Down lead to item 0.
    case VK_UP: target = std::max(0, f - 1); break;
    case VK_DOWN: target = std::min(n_items - 1, f + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n_items - 1; break;
    case VK_PRIOR: target = std::max(0, f - page); break;
    // A missing focus counts as item 0: a page of 10 leads to item 10, or to the last item of a
    // shorter list.
    case VK_NEXT: target = std::min(n_items - 1, std::max(f, 0) + page); break;
    case VK_SPACE:
      if (f >= 0 && (s.ex & LVS_EX_CHECKBOXES)) toggle_check(h, s, f);
      else if (f >= 0) set_state(h, s, f, LVIS_SELECTED, LVIS_SELECTED);
      // Space does not move the focus, so the selection and scrolling code below is skipped.
      return;
    case VK_RETURN:
      if (f >= 0) notify_simple(h, NM_RETURN);
      return;
    default: return;
  }
  if (GetKeyState(VK_CONTROL) < 0 && !(style(h) & LVS_SINGLESEL)) {
    // Ctrl moves the focus alone, which lets the user reach a distant item without losing the
    // selection.
    set_state(h, s, target, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (GetKeyState(VK_SHIFT) < 0 && !(style(h) & LVS_SINGLESEL) && s.mark >= 0) {
    select_range(h, s, s.mark, target);
  } else {
    select_only(h, s, target);
  }
  ensure_visible(h, s, target);
}

// --- painting ------------------------------------------------------------------------------------------------

COLORREF colour(COLORREF c, int fallback) { return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(fallback) : c; }

// The struct is passed by reference and the parent may edit its colours, which the caller then
// uses for drawing.
LRESULT custom_draw(HWND h, NMLVCUSTOMDRAW &cd, DWORD stage) {
  cd.nmcd.dwDrawStage = stage;
  return notify_parent(h, &cd.nmcd.hdr, NM_CUSTOMDRAW);
}

void draw_cell(HDC dc, const ListView &s, const std::u16string &text, RECT cell, int fmt, COLORREF fg,
               COLORREF bg) {
  HBRUSH brush = CreateSolidBrush(bg);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  RECT inner{cell.left + kCellPadding, cell.top, cell.right - kCellPadding, cell.bottom};
  UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
               : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                             : DT_LEFT;
  SetTextColor(dc, fg);
  (void)s;
  // A cell no wider than its padding gets its background but no text.
  if (!text.empty() && inner.right > inner.left)
    DrawTextW(dc, text.c_str(), int(text.size()), &inner, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// Draws one row: images first, then the columns by index. On entry cd holds the colours as the
// parent left them at the item stage.
void draw_item(HWND h, HDC dc, const ListView &s, int i, UINT item_stage_result, NMLVCUSTOMDRAW &cd) {
  const Item &it = s.items[size_t(i)];
  RowParts p = row_parts(s, i);
  // State indexes count from 1 and images from 0, so state 0x2000 draws image 1; index 0 means no
  // state image.
  if (s.state_images && (it.state & LVIS_STATEIMAGEMASK))
    ImageList_Draw(s.state_images, int((it.state & LVIS_STATEIMAGEMASK) >> 12) - 1, dc, p.state_icon.left,
                   p.state_icon.top, ILD_TRANSPARENT);
  if (s.small && it.image >= 0) ImageList_Draw(s.small, it.image, dc, p.icon.left, p.icon.top, ILD_TRANSPARENT);
  // The selection shows while the list has the focus, or with LVS_SHOWSELALWAYS without it.
  bool selected = (it.state & LVIS_SELECTED) && (GetFocus() == h || (style(h) & LVS_SHOWSELALWAYS));
  COLORREF item_fg = cd.clrText, item_bg = cd.clrTextBk;
  for (int c = 0; c < int(s.columns.size()); ++c) {
    // The colours are reset for each column, so a change made for one sub-item does not run on
    // into the next.
    cd.clrText = item_fg;
    cd.clrTextBk = item_bg;
    cd.iSubItem = c;
    // The parent is asked about single cells only if it requested that at the item stage.
    if (item_stage_result & CDRF_NOTIFYSUBITEMDRAW) {
      cd.nmcd.rc = subitem_rect(s, i, c, LVIR_BOUNDS);
      if (custom_draw(h, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM) & CDRF_SKIPDEFAULT) continue;
    }
    // For column 0 just the label is filled, because filling the whole cell would cover the icons
    // drawn above.
    RECT cell = c == 0 ? p.label : subitem_rect(s, i, c, LVIR_LABEL);
    bool highlight = selected && (c == 0 || (s.ex & LVS_EX_FULLROWSELECT));
    // The highlight takes precedence over colours the parent has set.
    COLORREF fg = highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : cd.clrText;
    COLORREF bg = highlight ? GetSysColor(COLOR_HIGHLIGHT) : cd.clrTextBk;
    draw_cell(dc, s, item_text(h, s, i, s.columns[size_t(c)].sub_item), cell, c == 0 ? 0 : s.columns[size_t(c)].fmt,
              fg, bg);
  }
  if (s.ex & LVS_EX_GRIDLINES) {
    HBRUSH grid = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // The line takes the lowest pixel of the row, after the cells are filled, so their backgrounds
    // do not cover it.
    RECT line{p.bounds.left, p.bounds.bottom - 1, p.bounds.right, p.bounds.bottom};
    FillRect(dc, &line, grid);
    DeleteObject(grid);
  }
}

// Every visible row goes to the parent as WM_DRAWITEM, the whole row its rectangle.
void owner_draw(HWND h, const ListView &s, HDC dc) {
  RECT client = client_of(h);
  int row = row_height(s);
  // Goes on while a row's top is above the bottom edge, so a partly visible last row is drawn:
  // rows at 20, 37 and 54 in a client height of 60.
  for (int i = s.top; i < int(s.items.size()) && s.header_height + (i - s.top) * row < client.bottom; ++i) {
    const Item &it = s.items[size_t(i)];
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTVIEW;
    d.CtlID = UINT(GetDlgCtrlID(h));
    d.itemID = UINT(i);
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = ((it.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                  ((it.state & LVIS_FOCUSED) && GetFocus() == h ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    d.hwndItem = h;
    d.hDC = dc;
    d.rcItem = row_parts(s, i).bounds;
    d.itemData = ULONG_PTR(it.param);
    SendMessageW(GetParent(h), WM_DRAWITEM, WPARAM(d.CtlID), reinterpret_cast<LPARAM>(&d));
  }
}

// Fills the background, then either leaves the rows to the owner or goes through the custom-draw
// stages, where the parent's answer at each stage decides which later ones it sees.
void paint(HWND h, const ListView &s, HDC dc) {
  RECT client = client_of(h);
  HBRUSH bk = CreateSolidBrush(colour(s.bk, COLOR_WINDOW));
  FillRect(dc, &client, bk);
  DeleteObject(bk);
  HGDIOBJ old_font = SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = client;
  if ((style(h) & LVS_OWNERDRAWFIXED) && (style(h) & LVS_TYPEMASK) == LVS_REPORT) {
    owner_draw(h, s, dc);
    SelectObject(dc, old_font);
    // Owner-drawn rows bypass NM_CUSTOMDRAW completely.
    return;
  }
  LRESULT whole = custom_draw(h, cd, CDDS_PREPAINT);
  if (!(whole & CDRF_SKIPDEFAULT)) {
    int row = row_height(s);
    for (int i = s.top; i < int(s.items.size()) && s.header_height + (i - s.top) * row < client.bottom; ++i) {
      const Item &it = s.items[size_t(i)];
      // A fresh struct per row keeps the parent's edits to one row out of the next.
      cd = NMLVCUSTOMDRAW{};
      cd.nmcd.hdc = dc;
      cd.nmcd.rc = row_parts(s, i).bounds;
      cd.nmcd.dwItemSpec = DWORD_PTR(i);
      cd.nmcd.uItemState = ((it.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((it.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = it.param;
      cd.clrText = colour(s.text, COLOR_WINDOWTEXT);
      cd.clrTextBk = colour(s.text_bk, COLOR_WINDOW);
      LRESULT item = (whole & CDRF_NOTIFYITEMDRAW) ? custom_draw(h, cd, CDDS_ITEMPREPAINT) : 0;
      // A skipped row gets no post-paint notification either.
      if (item & CDRF_SKIPDEFAULT) continue;
      draw_item(h, dc, s, i, UINT(item), cd);
      if (item & CDRF_NOTIFYPOSTPAINT) {
        // Set again because the sub-item stage may have left a single cell in rc.
        cd.nmcd.rc = row_parts(s, i).bounds;
        custom_draw(h, cd, CDDS_ITEMPOSTPAINT);
      }
    }
  }
  if (whole & CDRF_NOTIFYPOSTPAINT) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    custom_draw(h, cd, CDDS_POSTPAINT);
  }
  SelectObject(dc, old_font);
}

// The owner's row height, asked at creation and for a new font; the text's own height when it answers none.
void measure(HWND h, ListView &s) {
  // Cleared first so that row_height computes the natural height, which is offered as the default;
  // without this a new font would offer the old measured height.
  s.measured = 0;
  MEASUREITEMSTRUCT m{};
  m.CtlType = ODT_LISTVIEW;
  m.CtlID = UINT(GetDlgCtrlID(h));
  m.itemHeight = UINT(row_height(s));
  SendMessageW(GetParent(h), WM_MEASUREITEM, WPARAM(m.CtlID), reinterpret_cast<LPARAM>(&m));
  s.measured = int(m.itemHeight);
}

// Lets the header say how high it wants to be, stores that as the start of the rows and moves the
// header there. It has to run again after a change of size or font.
void layout(HWND h, ListView &s) {
  RECT client = client_of(h);
  WINDOWPOS pos{};
  HDLAYOUT l{&client, &pos};
  SendMessageW(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&l));
  s.header_height = (style(h) & LVS_NOCOLUMNHEADER) ? 0 : pos.cy;
  SetWindowPos(s.header, nullptr, pos.x, pos.y, pos.cx, s.header_height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- messages ------------------------------------------------------------------------------------------------

LRESULT header_notification(HWND h, ListView &s, NMHDR *n) {
  auto *hn = reinterpret_cast<NMHEADERW *>(n);
  switch (n->code) {
    case HDN_ITEMCLICKW:
      // A title click becomes a notification of the list view itself: item -1, with the column in
      // iSubItem. The header's own message is not passed on.
      notify_item(h, LVN_COLUMNCLICK, -1, hn->iItem, 0, 0, 0, 0);
      return 0;
    case HDN_DIVIDERDBLCLICKW:
      // Sizes the column to its contents, and the parent still hears of the double click below.
      set_column_width(h, s, hn->iItem, LVSCW_AUTOSIZE);
      break;
    case HDN_ITEMCHANGEDW:
      InvalidateRect(h, nullptr, TRUE);
      break;
  }
  // The list view's parent hears its header too, and may refuse a change or a drag.
  return SendMessageW(GetParent(h), WM_NOTIFY, n->idFrom, reinterpret_cast<LPARAM>(n));
}

HIMAGELIST *image_slot(ListView &s, WPARAM which) {
  switch (which) {
    case LVSIL_NORMAL: return &s.normal;
    case LVSIL_SMALL: return &s.small;
    case LVSIL_STATE: return &s.state_images;
  }
  return nullptr;
}

LRESULT item_message(HWND h, ListView &s, UINT msg, WPARAM wp, LPARAM lp) {
  int i = int(wp);
  int n = int(s.items.size());
  auto *item = reinterpret_cast<LVITEMW *>(lp);
  switch (msg) {
    case LVM_GETITEMCOUNT: return n;
    case LVM_INSERTITEMW: return item ? insert_item(h, s, *item) : -1;
    case LVM_SETITEMW: return item ? set_item(h, s, *item) : FALSE;
    case LVM_GETITEMW: return item ? get_item(h, s, *item) : FALSE;
    case LVM_DELETEITEM: return delete_item(h, s, i);
    case LVM_DELETEALLITEMS: return delete_all(h, s);
    case LVM_SETITEMTEXTW: {
      if (!item || i < 0 || i >= n) return FALSE;
      // Works on a copy because the caller's struct need not have iItem and mask set for this
      // message.
      LVITEMW it = *item;
      it.iItem = i;
      it.mask = LVIF_TEXT;
      return set_item(h, s, it);
    }
    case LVM_GETITEMTEXTW:
      if (!item || i < 0 || i >= n) return 0;
      return copy_text(item_text(h, s, i, item->iSubItem), item->pszText, item->cchTextMax);
    // The index is not tested here, since set_state takes -1 to mean the whole list.
    case LVM_SETITEMSTATE: return item ? set_state(h, s, i, item->state, item->stateMask) : FALSE;
    case LVM_GETITEMSTATE: return i >= 0 && i < n ? LRESULT(s.items[size_t(i)].state & UINT(lp)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(), [](const Item &it) { return it.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM: return next_item(s, i, UINT(lp));
    case LVM_GETITEMRECT: {
      // The caller puts the wanted part in r->left, which is read before the rectangle is
      // overwritten.
      auto *r = reinterpret_cast<RECT *>(lp);
      if (!r || i < 0 || i >= n) return FALSE;
      *r = item_rect(s, i, r->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto *r = reinterpret_cast<RECT *>(lp);
      // Here r->top carries the column and r->left the part.
      if (!r || i < 0 || i >= n || r->top < 0 || r->top >= int(s.columns.size())) return FALSE;
      *r = subitem_rect(s, i, r->top, r->left);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto *ht = reinterpret_cast<LVHITTESTINFO *>(lp);
      return ht ? hit_test(s, *ht, msg == LVM_SUBITEMHITTEST) : -1;
    }
    case LVM_ENSUREVISIBLE:
      if (i < 0 || i >= n) return FALSE;
      ensure_visible(h, s, i);
      return TRUE;
    case LVM_GETTOPINDEX: return s.top;
    case LVM_GETCOUNTPERPAGE: return per_page(h, s);
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!compare) return FALSE;
      std::vector<LPARAM> keys;
      // LVM_SORTITEMS compares the items' lParams and LVM_SORTITEMSEX their indexes. The keys are
      // taken before sorting, so the indexes mean positions in the old order.
      for (int k = 0; k < n; ++k) keys.push_back(msg == LVM_SORTITEMS ? s.items[size_t(k)].param : LPARAM(k));
      reorder(s, [&](int a, int b) { return compare(keys[size_t(a)], keys[size_t(b)], LPARAM(wp)) < 0; });
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETSELECTIONMARK: return s.mark;
    case LVM_SETSELECTIONMARK: {
      int old = s.mark;
      // A mark beyond the last item becomes -1.
      s.mark = int(lp) < n ? int(lp) : -1;
      return old;
    }
    case LVM_REDRAWITEMS:
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
  }
  return 0;
}

LRESULT view_message(HWND h, ListView &s, UINT msg, WPARAM wp, LPARAM lp) {
  int i = int(wp);
  auto *col = reinterpret_cast<LVCOLUMNW *>(lp);
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      if (!col) return -1;
      int at = insert_column(s, i, *col);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN:
      if (i < 0 || i >= int(s.columns.size())) return FALSE;
      // The column and the header item with the same index go together, or later columns would
      // read the wrong widths.
      s.columns.erase(s.columns.begin() + i);
      SendMessageW(s.header, HDM_DELETEITEM, WPARAM(i), 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNW: return col ? get_column(s, i, *col) : FALSE;
    case LVM_SETCOLUMNW: {
      if (!col || i < 0 || i >= int(s.columns.size())) return FALSE;
      set_column_fields(s.columns[size_t(i)], *col);
      HDITEMW hd = header_item(*col, i);
      // Without a format from the caller the header keeps its present one.
      if (!(col->mask & LVCF_FMT)) hd.mask &= ~UINT(HDI_FORMAT);
      SendMessageW(s.header, HDM_SETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&hd));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      if (i < 0 || i >= int(s.columns.size())) return 0;
      RECT r = column_rect(s, i);
      return r.right - r.left;
    }
    // The cast to short keeps the sign, so LVSCW_AUTOSIZE arrives as -1 and not as 65535.
    case LVM_SETCOLUMNWIDTH: return set_column_width(h, s, i, short(LOWORD(lp)));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s.header);
    case LVM_GETSTRINGWIDTHW: return lp ? text_width(s.font, reinterpret_cast<LPCWSTR>(lp)) : 0;
    case LVM_SETIMAGELIST: {
      HIMAGELIST *slot = image_slot(s, wp);
      if (!slot) return 0;
      HIMAGELIST old = *slot;
      if (wp == LVSIL_STATE && s.own_state_images) {
        // The check images made here are destroyed and null is returned, so the caller is not
        // handed a dead list.
        ImageList_Destroy(old);
        old = nullptr;
        s.own_state_images = false;
      }
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      // The header shares the small images for its titles.
      if (wp == LVSIL_SMALL) SendMessageW(s.header, HDM_SETIMAGELIST, 0, lp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: {
      HIMAGELIST *slot = image_slot(s, wp);
      return slot ? reinterpret_cast<LRESULT>(*slot) : 0;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return set_extended(h, s, DWORD(wp), DWORD(lp));
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.ex;
    case LVM_SETBKCOLOR: s.bk = COLORREF(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETBKCOLOR: return LRESULT(colour(s.bk, COLOR_WINDOW));
    case LVM_SETTEXTCOLOR: s.text = COLORREF(lp); return TRUE;
    case LVM_GETTEXTCOLOR: return LRESULT(colour(s.text, COLOR_WINDOWTEXT));
    case LVM_SETTEXTBKCOLOR: s.text_bk = COLORREF(lp); return TRUE;
    case LVM_GETTEXTBKCOLOR: return LRESULT(colour(s.text_bk, COLOR_WINDOW));
  }
  return item_message(h, s, msg, wp, lp);
}

void destroy(HWND h, ListView &s) {
  // The parent hears of the deletions and can free what the items' lParams refer to.
  if (!s.items.empty()) delete_all(h, s);
  if (s.own_state_images) ImageList_Destroy(s.state_images);
  // Without LVS_SHAREIMAGELISTS the control owns the lists it was given. ImageList_Destroy refuses
  // a handle that is no longer live, so a list used in two slots is freed once.
  if (!(style(h) & LVS_SHAREIMAGELISTS)) {
    if (!s.own_state_images && s.state_images) ImageList_Destroy(s.state_images);
    if (s.small) ImageList_Destroy(s.small);
    if (s.normal) ImageList_Destroy(s.normal);
  }
  s.state_images = s.small = s.normal = nullptr;
}

// Owns the state from WM_NCCREATE to WM_NCDESTROY; handlers test s because messages can arrive
// outside that span.
LRESULT CALLBACK listview_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ListView *s = state(h);
  if (s && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new ListView));
      break;
    case WM_CREATE: {
      // The titles act as buttons unless LVS_NOSORTHEADER is set. Without a visible header the
      // child still exists, because column widths are kept in it.
      DWORD hs = WS_CHILD | HDS_HORZ | ((style(h) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS) |
                 ((style(h) & LVS_NOCOLUMNHEADER) ? HDS_HIDDEN : WS_VISIBLE);
      s->header = CreateWindowExW(0, WC_HEADERW, u"", hs, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
      layout(h, *s);
      if (style(h) & LVS_OWNERDRAWFIXED) measure(h, *s);
      return 0;
    }
    case WM_DESTROY:
      // Done here and not at WM_NCDESTROY because the child header still exists now and the
      // notifications can still be sent.
      if (s) destroy(h, *s);
      break;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_SIZE:
      // A WM_SIZE may come before WM_CREATE has made the header.
      if (s && s->header) layout(h, *s);
      return 0;
    case WM_SETFONT:
      if (!s) return 0;
      s->font = reinterpret_cast<HFONT>(wp);
      // The header must have the new font before layout asks it for its height.
      SendMessageW(s->header, WM_SETFONT, wp, lp);
      layout(h, *s);
      if (style(h) & LVS_OWNERDRAWFIXED) measure(h, *s);
      return 0;
    case WM_GETFONT: return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_NOTIFY: {
      auto *n = reinterpret_cast<NMHDR *>(lp);
      // Notifications from other child windows are not handled.
      if (s && n && n->hwndFrom == s->header) return header_notification(h, *s, n);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Asks a dialog to leave the arrow keys to the list instead of moving the focus with them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (s) click(h, *s, POINT{short(LOWORD(lp)), short(HIWORD(lp))}, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
      if (s && s->pressed) {
        s->pressed = false;
        LVHITTESTINFO ht{};
        ht.pt = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
        // The sub-item test is used here, so the parent learns the clicked column even without
        // full-row selection.
        hit_test(*s, ht, true);
        notify_activate(h, NM_CLICK, ht);
      }
      return 0;
    case WM_RBUTTONDOWN:
      if (s) {
        LVHITTESTINFO ht{};
        ht.pt = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
        // A right click on a selected item leaves the selection alone, so a command can act on
        // several items.
        if (hit_test(*s, ht, false) >= 0 && !(s->items[size_t(ht.iItem)].state & LVIS_SELECTED)) select_only(h, *s, ht.iItem);
        notify_activate(h, NM_RCLICK, ht);
      }
      return 0;
    case WM_KEYDOWN:
      if (s) key_down(h, *s, UINT(wp));
      return 0;
    case WM_SETFOCUS:
      if (s) notify_simple(h, NM_SETFOCUS);
      // Selected rows are drawn differently with and without the focus, so they need repainting.
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      if (s) notify_simple(h, NM_KILLFOCUS);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    default:
      // A message in this range that item_message does not know returns 0 and does not reach
      // DefWindowProcW.
      if (s && msg >= LVM_FIRST && msg <= LVM_SETITEMTEXTW) return view_message(h, *s, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_listview_class() { register_control_class(WC_LISTVIEWW, listview_proc); }

}  // namespace qv::comctl
