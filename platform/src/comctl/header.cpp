// The header control: a row of column titles. Items lie left to right in display order; a title shows its
// image or bitmap left of the text (right of it with HDF_BITMAP_ON_RIGHT), the bitmap margin apart. With
// HDS_BUTTONS a click on an item is HDN_ITEMCLICK; dragging a divider changes the width with HDN_*TRACK and
// HDN_ITEMCHANGING/ITEMCHANGED around it (a TRUE answer refuses).
#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/classes.h"
#include "comctl/common.h"
#include "comctl/header.h"

namespace qv::comctl {
namespace {

// Keeps the titles in two vectors, items by index and order by display position; insert, remove
// and apply keep order a permutation of the item indexes. item_rect adds up widths along order,
// and hit, paint and header_content build on it. Edits by HDM_SETITEMW or by a drag go through
// change, which asks the parent first. mouse remembers a pressed title or a dragged divider from
// one message to the next, and header_proc owns the state from WM_NCCREATE to WM_NCDESTROY.
constexpr int kDividerGrip = 4;  // how far either side of a divider the mouse grabs it

struct Item {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = -1;
  HBITMAP bitmap = nullptr;
};

struct Header {
  std::vector<Item> items;
  std::vector<int> order;  // item index at each display position
  HIMAGELIST images = nullptr;
  int margin = 6;  // three edge widths, as Windows starts
  HFONT font = nullptr;
  // Index of the title the button went down on, or -1; it turns into a click only if the release
  // is on the same title.
  int pressed = -1;
  // Index of the item whose right divider is being dragged, or -1 when no drag is running.
  int tracking = -1;
};

Header *state(HWND h) { return reinterpret_cast<Header *>(GetWindowLongPtrW(h, 0)); }
DWORD style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

int height_of(const Header &s) { return line_height(s.font) + 7; }

// Walks the display order and sums widths up to the item, so a hidden (zero-width) item still has
// a position. An index that is not in order gives an empty rectangle.
RECT item_rect(HWND h, const Header &s, int index) {
  RECT client;
  GetClientRect(h, &client);
  int x = 0;
  for (int i : s.order) {
    if (i == index) return {x, 0, x + s.items[size_t(i)].width, client.bottom};
    x += s.items[size_t(i)].width;
  }
  return {};
}

LRESULT notify(HWND h, UINT code, int item, int button, HDITEMW *pitem) {
  NMHEADERW n{};
  n.iItem = item;
  n.iButton = button;
  n.pitem = pitem;
  return notify_parent(h, &n.hdr, code);
}

// Copies just the fields named in the mask. The caller must have checked the index.
void apply(Header &s, int index, const HDITEMW &it) {
  Item &t = s.items[size_t(index)];
  if (it.mask & HDI_WIDTH) t.width = std::max(0, it.cxy);
  // LPSTR_TEXTCALLBACKW is a marker and not a real address, so it must not be read as a string;
  // the old text stays, as it does for null.
  if ((it.mask & HDI_TEXT) && it.pszText && it.pszText != LPSTR_TEXTCALLBACKW) t.text = it.pszText;
  if (it.mask & HDI_FORMAT) t.fmt = it.fmt;
  if (it.mask & HDI_LPARAM) t.param = it.lParam;
  if (it.mask & HDI_IMAGE) t.image = it.iImage;
  if (it.mask & HDI_BITMAP) t.bitmap = it.hbm;
  if (it.mask & HDI_ORDER) {
    auto pos = std::find(s.order.begin(), s.order.end(), index);
    // Erasing first makes the clamp work on the shortened vector: with 3 items, iOrder 9 becomes
    // 2, which is the last place.
    if (pos != s.order.end()) s.order.erase(pos);
    s.order.insert(s.order.begin() + std::clamp(it.iOrder, 0, int(s.order.size())), index);
  }
}

void read(const Header &s, int index, HDITEMW &it) {
  const Item &t = s.items[size_t(index)];
  if (it.mask & HDI_WIDTH) it.cxy = t.width;
  if (it.mask & HDI_TEXT) copy_text(t.text, it.pszText, it.cchTextMax);
  if (it.mask & HDI_FORMAT) it.fmt = t.fmt;
  if (it.mask & HDI_LPARAM) it.lParam = t.param;
  if (it.mask & HDI_IMAGE) it.iImage = t.image;
  if (it.mask & HDI_BITMAP) it.hbm = t.bitmap;
  if (it.mask & HDI_ORDER)
    it.iOrder = int(std::find(s.order.begin(), s.order.end(), index) - s.order.begin());
}

// A change the parent may refuse.
bool change(HWND h, Header &s, int index, const HDITEMW &it) {
  // Both notifications carry the copy, while apply works from the caller's own item.
  HDITEMW copy = it;
  if (notify(h, HDN_ITEMCHANGINGW, index, 0, &copy)) return false;
  apply(s, index, it);
  notify(h, HDN_ITEMCHANGEDW, index, 0, &copy);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Adds an empty item, makes room for its index in order, then lets apply fill in the fields. The
// index is clamped, so a large value appends.
int insert(Header &s, int index, const HDITEMW &it) {
  index = std::clamp(index, 0, int(s.items.size()));
  s.items.insert(s.items.begin() + index, Item{});
  // Items at or after the new index moved up by one, so their entries follow. With order {1, 0}
  // and an insert at 1, this gives {2, 0}, and the new entry then makes it {2, 1, 0}.
  for (int &o : s.order)
    if (o >= index) ++o;
  s.order.insert(s.order.begin() + ((it.mask & HDI_ORDER) ? std::clamp(it.iOrder, 0, int(s.order.size()))
                                                          : std::min(index, int(s.order.size()))),
                 index);
  HDITEMW without_order = it;
  // The display position has been settled above, so apply must leave order alone.
  without_order.mask &= ~UINT(HDI_ORDER);
  apply(s, index, without_order);
  return index;
}

// The entry is taken out of order before the higher indexes are lowered, or the item that moves
// down would be mistaken for the removed one. Removing 0 from {2, 0, 1} leaves {2, 1}, then {1,
// 0}.
void remove(Header &s, int index) {
  s.items.erase(s.items.begin() + index);
  s.order.erase(std::find(s.order.begin(), s.order.end(), index));
  for (int &o : s.order)
    if (o > index) --o;
}

// Which item is under the point, and whether on its right divider.
int hit(HWND h, const Header &s, POINT pt, UINT *flags) {
  RECT client;
  GetClientRect(h, &client);
  if (pt.y < 0 || pt.y >= client.bottom) {
    *flags = HHT_NOWHERE;
    return -1;
  }
  // Dividers are tried before titles. Going backwards also lets a column dragged shut be opened
  // again: with widths 50 and 0 both dividers are at 50, and the second one is found.
  for (auto pos = s.order.rbegin(); pos != s.order.rend(); ++pos) {  // the later divider wins near a boundary
    RECT r = item_rect(h, s, *pos);
    // The grip reaches into the next title: a divider at 50 is grabbed from 46 to 54.
    if (std::abs(pt.x - r.right) <= kDividerGrip) {
      *flags = HHT_ONDIVIDER;
      return *pos;
    }
  }
  for (int i : s.order) {
    RECT r = item_rect(h, s, i);
    if (pt.x >= r.left && pt.x < r.right) {
      *flags = HHT_ONHEADER;
      return i;
    }
  }
  *flags = HHT_NOWHERE;
  return -1;
}

void paint(HWND h, const Header &s, HDC dc) {
  RECT client;
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old_font = SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i : s.order) {
    RECT r = item_rect(h, s, i);
    HeaderContent c = header_content(h, i);
    const Item &t = s.items[size_t(i)];
    if (c.image.right > c.image.left) {
      if (t.fmt & HDF_IMAGE)
        ImageList_Draw(s.images, t.image, dc, c.image.left, c.image.top, ILD_TRANSPARENT);
      else {
        // A bitmap can be blitted only from a DC it is selected into; the old object goes back
        // before the DC is deleted, which leaves the item's bitmap free for its owner.
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, t.bitmap);
        BitBlt(dc, c.image.left, c.image.top, c.image.right - c.image.left, c.image.bottom - c.image.top, mem, 0,
               0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
    }
    UINT align = (t.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                 : (t.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                           : DT_LEFT;
    if (!t.text.empty())
      DrawTextW(dc, t.text.c_str(), int(t.text.size()), &c.text, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  }
  SelectObject(dc, old_font);
}

LRESULT item_message(HWND h, Header &s, UINT msg, WPARAM wp, LPARAM lp) {
  int n = int(s.items.size()), i = int(wp);
  switch (msg) {
    case HDM_GETITEMCOUNT: return n;
    case HDM_INSERTITEMW:
      if (!lp) return -1;
      i = insert(s, i, *reinterpret_cast<const HDITEMW *>(lp));
      InvalidateRect(h, nullptr, TRUE);
      return i;
    case HDM_DELETEITEM:
      if (i < 0 || i >= n) return FALSE;
      remove(s, i);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMW:
      if (i < 0 || i >= n || !lp) return FALSE;
      read(s, i, *reinterpret_cast<HDITEMW *>(lp));
      return TRUE;
    case HDM_SETITEMW:
      if (i < 0 || i >= n || !lp) return FALSE;
      return change(h, s, i, *reinterpret_cast<const HDITEMW *>(lp));
    case HDM_GETITEMRECT:
      if (i < 0 || i >= n || !lp) return FALSE;
      *reinterpret_cast<RECT *>(lp) = item_rect(h, s, i);
      return TRUE;
    case HDM_ORDERTOINDEX: return i >= 0 && i < n ? s.order[size_t(i)] : i;
    case HDM_HITTEST: {
      auto *ht = reinterpret_cast<HDHITTESTINFO *>(lp);
      if (!ht) return -1;
      ht->iItem = hit(h, s, ht->pt, &ht->flags);
      return ht->iItem;
    }
    // Works out where the header would go without moving it: the caller passes the result to
    // SetWindowPos. The height is taken off the top of the caller's rectangle, so a 13-pixel line
    // (height 20) moves top from 0 to 20. A hidden header takes nothing.
    case HDM_LAYOUT: {
      auto *l = reinterpret_cast<HDLAYOUT *>(lp);
      if (!l || !l->prc || !l->pwpos) return FALSE;
      int height = (style(h) & HDS_HIDDEN) ? 0 : height_of(s);
      *l->pwpos = WINDOWPOS{h, nullptr, l->prc->left, l->prc->top, l->prc->right - l->prc->left, height, 0};
      l->prc->top += height;
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s.images);
    case HDM_SETBITMAPMARGIN: {
      int old = s.margin;
      s.margin = std::max(0, i);
      return old;
    }
    case HDM_GETBITMAPMARGIN: return s.margin;
  }
  return 0;
}

// Hit-tests first and then acts by message. A divider drag takes the capture so that moves outside
// the window still arrive; a plain press on a title does not.
void mouse(HWND h, Header &s, UINT msg, POINT pt) {
  UINT flags = 0;
  int i = hit(h, s, pt, &flags);
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (flags == HHT_ONDIVIDER) {
        if (notify(h, HDN_BEGINTRACKW, i, 0, nullptr)) return;
        s.tracking = i;
        SetCapture(h);
      } else if (flags == HHT_ONHEADER && (style(h) & HDS_BUTTONS)) {
        s.pressed = i;
      }
      return;
    case WM_MOUSEMOVE:
      if (s.tracking >= 0) {
        HDITEMW it{};
        it.mask = HDI_WIDTH;
        // The width runs from the item's left edge to the pointer: left 100 and pointer 160 give
        // 60, and a pointer left of 100 gives 0. The move is only reported here; the item changes
        // on release.
        it.cxy = std::max(0, int(pt.x - item_rect(h, s, s.tracking).left));
        notify(h, HDN_TRACKW, s.tracking, 0, &it);
      }
      return;
    case WM_LBUTTONUP:
      if (s.tracking >= 0) {
        // The index is saved and cleared first because ReleaseCapture sends WM_CAPTURECHANGED,
        // whose handler resets tracking too.
        int t = s.tracking;
        s.tracking = -1;
        ReleaseCapture();
        HDITEMW it{};
        it.mask = HDI_WIDTH;
        it.cxy = std::max(0, int(pt.x - item_rect(h, s, t).left));
        notify(h, HDN_ENDTRACKW, t, 0, &it);
        change(h, s, t, it);
      } else if (s.pressed >= 0) {
        int p = s.pressed;
        s.pressed = -1;
        if (p == i && flags == HHT_ONHEADER) notify(h, HDN_ITEMCLICKW, i, 0, nullptr);
      }
      return;
    case WM_LBUTTONDBLCLK:
      if (flags == HHT_ONDIVIDER) notify(h, HDN_DIVIDERDBLCLICKW, i, 0, nullptr);
      else if (flags == HHT_ONHEADER && (style(h) & HDS_BUTTONS)) notify(h, HDN_ITEMDBLCLICKW, i, 0, nullptr);
      return;
  }
}

LRESULT CALLBACK header_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Header *s = state(h);
  if (s && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      // The state pointer lives in the window's extra bytes. Messages that arrive before this one
      // find null there, which is why the handlers test s.
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new Header));
      break;
    case WM_NCDESTROY:
      delete s;
      // The slot is cleared so that state returns null instead of a freed pointer for a later
      // message.
      SetWindowLongPtrW(h, 0, 0);
      break;
    case WM_SETFONT:
      if (s) s->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      // The casts to short keep the sign: during a captured drag the pointer can be left of or
      // above the client area.
      if (s) mouse(h, *s, msg, POINT{short(LOWORD(lp)), short(HIWORD(lp))});
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag without changing the width.
      if (s) s->tracking = -1;
      return 0;
    default:
      if (s && msg >= HDM_FIRST && msg <= HDM_GETBITMAPMARGIN) return item_message(h, *s, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

// Lays out one title inside its margins, image list first and bitmap second. With margin 6, an
// item from 0 to 100 and a 16-pixel image on the left, the image takes 6 to 22 and the text 28 to
// 94.
HeaderContent header_content(HWND h, int index) {
  Header *s = state(h);
  HeaderContent c{};
  if (!s || index < 0 || index >= int(s->items.size())) return c;
  const Item &t = s->items[size_t(index)];
  RECT r = item_rect(h, *s, index);
  RECT inner{r.left + s->margin, r.top, r.right - s->margin, r.bottom};
  int w = 0, ht = 0;
  if ((t.fmt & HDF_IMAGE) && s->images && t.image >= 0 && t.image < ImageList_GetImageCount(s->images)) {
    ImageList_GetIconSize(s->images, &w, &ht);
  } else if ((t.fmt & HDF_BITMAP) && t.bitmap) {
    BITMAP bm{};
    GetObjectW(t.bitmap, sizeof bm, &bm);
    w = bm.bmWidth;
    ht = std::abs(bm.bmHeight);
  }
  // Centres the image vertically; one taller than the header starts at the top edge.
  int top = r.top + std::max(0, int(r.bottom - r.top - ht) / 2);
  if (w == 0) {
    c.text = inner;
    return c;
  }
  if (t.fmt & HDF_BITMAP_ON_RIGHT) {
    // On the right, the text gives way to the image. In the same 100-pixel item a 40-pixel text
    // takes 6 to 46 and the image 52 to 68; an 80-pixel text is cut to 66 and the image sits at 78
    // to 94.
    int text = std::min(text_width(s->font, t.text), int(inner.right - inner.left) - w - s->margin);
    c.text = {inner.left, r.top, inner.left + std::max(0, text), r.bottom};
    int x = std::min(int(c.text.right) + (text > 0 ? s->margin : 0), int(inner.right) - w);
    // The image does not start left of the margin, even when the item is narrower than the image.
    c.image = {std::max(x, int(inner.left)), top, std::max(x, int(inner.left)) + w, top + ht};
  } else {
    c.image = {inner.left, top, inner.left + w, top + ht};
    c.text = {c.image.right + s->margin, r.top, std::max(c.image.right + s->margin, inner.right), r.bottom};
  }
  return c;
}

void register_header_class() { register_control_class(WC_HEADERW, header_proc); }

}  // namespace qv::comctl
