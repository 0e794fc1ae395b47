// The tab control: a row of labelled tabs, one selected. Clicking a tab asks the parent with TCN_SELCHANGING
// (TRUE keeps the current tab) and then tells it with TCN_SELCHANGE; TCM_SETCURSEL changes silently.
// TCS_MULTILINE: tabs that do not fit go to further rows, each row then stretched to the full width (unless
// TCS_RAGGEDRIGHT); the row holding the selected tab is the one next to the panel, the others keep their turn.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "comctl/classes.h"
#include "comctl/common.h"
#include "user/paint.h"
#include "win/commctrl.h"

namespace qv::comctl {
namespace {

// Tab geometry in pixels: the label width of the dialog font plus padding.
constexpr int kTabHeight = 21;
constexpr int kRowPitch = kTabHeight - 2;  // an unselected tab stands 2 pixels lower: rows touch
constexpr int kCharWidth = 6;
constexpr int kTabPadding = 12;
constexpr int kBorder = 4;
constexpr int kInset = 2;  // the first tab's left edge, and the room kept at a row's right end

struct Tab {
  std::u16string text;
  LPARAM param = 0;
  int image = -1;
  DWORD state = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  int cur = -1;
  int focus = -1;
  HWND tooltips = nullptr;
  bool own_tooltips = false;
};

TabState *state(HWND h) { return reinterpret_cast<TabState *>(GetWindowLongPtrW(h, 0)); }

int tab_width(const Tab &t) { return int(t.text.size()) * kCharWidth + kTabPadding; }

// Where each tab stands in a control `width` pixels wide.
struct Layout {
  std::vector<RECT> rects;
  int rows = 1;
  int strip() const { return kTabHeight + (rows - 1) * kRowPitch; }  // the height above the panel
};

Layout lay_out(const TabState &s, int width, DWORD style) {
  Layout l;
  const int n = int(s.tabs.size());
  std::vector<int> row(size_t(n), 0);
  if (style & TCS_MULTILINE) {
    int x = kInset;
    for (int i = 0; i < n; ++i) {
      const int w = tab_width(s.tabs[size_t(i)]);
      if (x > kInset && x + w > width - kInset) {
        ++l.rows;
        x = kInset;
      }
      row[size_t(i)] = l.rows - 1;
      x += w;
    }
  }
  const int sel_row = s.cur >= 0 && s.cur < n ? row[size_t(s.cur)] : 0;
  const bool stretch = l.rows > 1 && !(style & TCS_RAGGEDRIGHT);
  l.rects.resize(size_t(n));
  for (int first = 0; first < n;) {
    int last = first;
    int used = 0;
    while (last < n && row[size_t(last)] == row[size_t(first)]) used += tab_width(s.tabs[size_t(last++)]);
    // Rows turn as a ring so the selected one comes next to the panel (bottom); the rest keep their order.
    const int from_bottom = (row[size_t(first)] - sel_row + l.rows) % l.rows;
    const int top = (l.rows - 1 - from_bottom) * kRowPitch;
    const int spare = stretch ? std::max(0, width - 2 * kInset - used) : 0;
    const int count = last - first;
    int x = kInset;
    for (int i = first; i < last; ++i) {
      const int k = i - first;
      const int extra = spare * (k + 1) / count - spare * k / count;
      const int w = tab_width(s.tabs[size_t(i)]) + extra;
      l.rects[size_t(i)] = {x, top, x + w, top + kTabHeight};
      x += w;
    }
    first = last;
  }
  return l;
}

Layout lay_out(HWND h, const TabState &s) {
  RECT client;
  GetClientRect(h, &client);
  return lay_out(s, client.right - client.left, DWORD(GetWindowLongW(h, GWL_STYLE)));
}

// The part of a tab that shows and takes clicks: an unselected tab stands 2 pixels lower.
RECT visible_rect(const Layout &l, const TabState &s, int index) {
  RECT r = l.rects[size_t(index)];
  if (index != s.cur) r.top += 2;
  return r;
}

LRESULT notify(HWND h, UINT code) {
  NMHDR n{h, UINT_PTR(GetDlgCtrlID(h)), code};
  return SendMessageW(GetParent(h), WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
}

void set_item(Tab &t, const TCITEMW &it) {
  if ((it.mask & TCIF_TEXT) && it.pszText) t.text = it.pszText;
  if (it.mask & TCIF_PARAM) t.param = it.lParam;
  if (it.mask & TCIF_IMAGE) t.image = it.iImage;
  if (it.mask & TCIF_STATE) t.state = (t.state & ~it.dwStateMask) | (it.dwState & it.dwStateMask);
}

void get_item(const Tab &t, TCITEMW &it) {
  if ((it.mask & TCIF_TEXT) && it.pszText && it.cchTextMax > 0) {
    size_t n = std::min(t.text.size(), size_t(it.cchTextMax - 1));
    t.text.copy(it.pszText, n);
    it.pszText[n] = 0;
  }
  if (it.mask & TCIF_PARAM) it.lParam = t.param;
  if (it.mask & TCIF_IMAGE) it.iImage = t.image;
  if (it.mask & TCIF_STATE) it.dwState = t.state & it.dwStateMask;
}

int hit_test(HWND h, const TabState &s, POINT pt) {
  const Layout l = lay_out(h, s);
  for (int i = 0; i < int(s.tabs.size()); ++i) {
    RECT r = visible_rect(l, s, i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

void clicked(HWND h, TabState &s, int index) {
  if (index < 0 || index == s.cur) return;
  if (notify(h, TCN_SELCHANGING)) return;
  s.cur = s.focus = index;
  InvalidateRect(h, nullptr, TRUE);
  notify(h, TCN_SELCHANGE);
}

LRESULT item_message(HWND h, TabState &s, UINT msg, WPARAM wp, LPARAM lp) {
  int n = int(s.tabs.size());
  int i = int(wp);
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return n;
    case TCM_INSERTITEMW: {
      auto *it = reinterpret_cast<const TCITEMW *>(lp);
      if (!it || i < 0) return -1;
      i = std::min(i, n);
      Tab t;
      set_item(t, *it);
      s.tabs.insert(s.tabs.begin() + i, t);
      if (s.cur < 0) s.cur = 0;
      else if (i <= s.cur && n > 0) ++s.cur;
      return i;
    }
    case TCM_SETITEMW:
      if (i < 0 || i >= n || !lp) return FALSE;
      set_item(s.tabs[size_t(i)], *reinterpret_cast<const TCITEMW *>(lp));
      return TRUE;
    case TCM_GETITEMW:
      if (i < 0 || i >= n || !lp) return FALSE;
      get_item(s.tabs[size_t(i)], *reinterpret_cast<TCITEMW *>(lp));
      return TRUE;
    case TCM_DELETEITEM:
      if (i < 0 || i >= n) return FALSE;
      s.tabs.erase(s.tabs.begin() + i);
      if (s.cur >= int(s.tabs.size()) || i == s.cur) s.cur = s.tabs.empty() ? -1 : std::min(s.cur, n - 2);
      else if (i < s.cur) --s.cur;
      return TRUE;
    case TCM_DELETEALLITEMS:
      s.tabs.clear();
      s.cur = s.focus = -1;
      return TRUE;
    case TCM_GETITEMRECT:
      if (i < 0 || i >= n || !lp) return FALSE;
      *reinterpret_cast<RECT *>(lp) = lay_out(h, s).rects[size_t(i)];
      return TRUE;
  }
  return 0;
}

// The tab control hands its mouse messages to its tooltips, whose tools are its tabs.
void relay_to_tooltips(HWND h, TabState *s, UINT msg, WPARAM wp, LPARAM lp) {
  if (!s || !s->tooltips || !IsWindow(s->tooltips)) return;
  MSG m{h, msg, wp, lp, 0, {}};
  SendMessageW(s->tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void paint_tab(HWND h, const TabState &s, HDC dc, RECT r, int i, bool enabled) {
  const bool selected = i == s.cur;
  if (selected) InflateRect(&r, 2, 0);
  else r.top += 2;
  r.bottom += selected ? 2 : 0;  // over both lines of the panel's top edge
  RECT face = r;
  FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
  RECT label = r;
  InflateRect(&label, -2, -1);
  qv::user::draw_label(dc, s.tabs[size_t(i)].text, label, DT_SINGLELINE | DT_VCENTER | DT_CENTER, enabled);
  if (selected && GetFocus() == h) {
    InflateRect(&label, -1, -2);
    DrawFocusRect(dc, &label);
  }
}

// The panel is a raised frame under the rows; the selected tab, drawn last, stands two pixels taller and wider
// and joins the panel.
void paint(HWND h, const TabState &s, HDC dc) {
  RECT client;
  GetClientRect(h, &client);
  HFONT old = qv::user::select_control_font(h, dc);
  FillRect(dc, &client, qv::user::control_brush(h, dc, WM_CTLCOLORSTATIC));
  const Layout l = lay_out(h, s);
  RECT panel{client.left, client.top + l.strip(), client.right, client.bottom};
  DrawEdge(dc, &panel, EDGE_RAISED, BF_RECT | BF_SOFT);
  const bool enabled = IsWindowEnabled(h);
  for (int i = 0; i < int(s.tabs.size()); ++i)
    if (i != s.cur) paint_tab(h, s, dc, l.rects[size_t(i)], i, enabled);
  if (s.cur >= 0 && s.cur < int(s.tabs.size())) paint_tab(h, s, dc, l.rects[size_t(s.cur)], s.cur, enabled);
  SelectObject(dc, old);
}

LRESULT CALLBACK tab_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TabState *s = state(h);
  if (s && paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); })) return 0;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(new TabState));
      break;
    case WM_CREATE:
      // TCS_TOOLTIPS: the control makes its own tooltip window; a caller may give one with TCM_SETTOOLTIPS.
      if (GetWindowLongW(h, GWL_STYLE) & TCS_TOOLTIPS) {
        s->tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr,
                                      nullptr, nullptr);
        s->own_tooltips = true;
      }
      return 0;
    case WM_DESTROY:
      if (s && s->own_tooltips && IsWindow(s->tooltips)) DestroyWindow(s->tooltips);
      break;
    case WM_NOTIFY:  // what the tooltips ask of their tabs, the parent answers
      return SendMessageW(GetParent(h), WM_NOTIFY, wp, lp);
    case TCM_GETTOOLTIPS:
      return s ? reinterpret_cast<LRESULT>(s->tooltips) : 0;
    case TCM_SETTOOLTIPS:
      if (s) {
        s->tooltips = reinterpret_cast<HWND>(wp);
        s->own_tooltips = false;
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      relay_to_tooltips(h, s, msg, wp, lp);
      return 0;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrW(h, 0, 0);
      break;
    case TCM_GETITEMCOUNT:
    case TCM_INSERTITEMW:
    case TCM_SETITEMW:
    case TCM_GETITEMW:
    case TCM_DELETEITEM:
    case TCM_DELETEALLITEMS:
    case TCM_GETITEMRECT:
      return s ? item_message(h, *s, msg, wp, lp) : 0;
    case TCM_GETCURSEL:
      return s ? s->cur : -1;
    case TCM_SETCURSEL: {
      if (!s || int(wp) < 0 || int(wp) >= int(s->tabs.size())) return -1;
      int old = s->cur;
      s->cur = s->focus = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s ? (s->focus >= 0 ? s->focus : s->cur) : -1;
    case TCM_SETCURFOCUS:
      if (s) clicked(h, *s, int(wp));
      return 0;
    case TCM_HITTEST: {
      auto *ht = reinterpret_cast<TCHITTESTINFO *>(lp);
      if (!s || !ht) return -1;
      int i = hit_test(h, *s, ht->pt);
      ht->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
      return i;
    }
    case TCM_ADJUSTRECT: {
      // TRUE: display rectangle to window rectangle; FALSE: the other way. The rows are those of a control as
      // wide as the window rectangle, so a caller may size the control before it has its width.
      auto *r = reinterpret_cast<RECT *>(lp);
      if (!r || !s) return 0;
      const DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
      const int width = (r->right - r->left) + (wp ? 2 * kBorder : 0);
      const int strip = lay_out(*s, width, style).strip();
      if (wp) *r = {r->left - kBorder, r->top - kBorder - strip, r->right + kBorder, r->bottom + kBorder};
      else *r = {r->left + kBorder, r->top + kBorder + strip, r->right - kBorder, r->bottom - kBorder};
      return 0;
    }
    case TCM_GETROWCOUNT:
      return s ? lay_out(h, *s).rows : 0;
    case WM_LBUTTONDOWN:
      relay_to_tooltips(h, s, msg, wp, lp);
      if (s) clicked(h, *s, hit_test(h, *s, POINT{short(LOWORD(lp)), short(HIWORD(lp))}));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (s && !s->tabs.empty() && (wp == VK_LEFT || wp == VK_RIGHT)) {
        int next = s->cur + (wp == VK_RIGHT ? 1 : -1);
        if (next >= 0 && next < int(s->tabs.size())) clicked(h, *s, next);
      }
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_tab_class() { register_control_class(WC_TABCONTROLW, tab_proc); }

}  // namespace qv::comctl
