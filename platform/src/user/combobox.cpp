// Combo boxes: a selection field (an edit child for CBS_DROPDOWN and CBS_SIMPLE) and a "ComboLBox" list that
// drops down. CB_ list messages go to the list. Choosing with the mouse: a click on the combo box opens the
// list (CBN_DROPDOWN); a click on an item sends CBN_SELCHANGE (if the selection moved), CBN_SELENDOK and,
// as the list closes, CBN_CLOSEUP. Closing without a choice sends CBN_SELENDCANCEL, then CBN_CLOSEUP.
#include <algorithm>
#include <array>

#include "qv/text.h"
#include "qv/window_classes.h"
#include "user/controls.h"
#include "user/paint.h"

namespace qv::user {
namespace {

// Runs a combo box as a shell around a popup list, which holds the items and the selection, and an
// optional edit child for the text. create_parts makes both windows at WM_CREATE, and combo_proc
// then passes messages on to them or answers from ComboState. After a selection change, sync_edit
// carries the list's item to the edit or repaints the field. The `dropped` flag changes only in
// drop and close_up, which also send the opening and closing notifications; combo_list_clicked
// finishes a choice made in the list.
constexpr int kEditId = 1001;

// `edit` stays null for a drop-down list, and much of the code tests it to tell the two forms
// apart. `sel_at_drop` is the selection at the moment of opening, against which a click is
// compared. `field_height` is the inside of the field, without the two-pixel edge above and below
// it.
struct ComboState : ControlState {
  HWND list = nullptr, edit = nullptr;
  bool dropped = false, extended_ui = false;
  int sel_at_drop = -1;
  UINT field_height = 18;
  int min_list_width = 0;  // CB_SETDROPPEDWIDTH: the list is at least this wide, and never narrower than the box
};

DWORD style_of(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
// The low two bits hold the form as a number, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3, so they have to be compared as a whole.
DWORD kind(HWND h) { return style_of(h) & 3; }

struct Forward {
  UINT cb, lb;
};
// These messages take the same parameters in both controls, so they can be passed on unchanged.
// The zero rows are filler, and the loop in combo_proc must skip them, or message 0 (WM_NULL)
// would match.
constexpr std::array<Forward, 17> kForward{{
    {CB_ADDSTRING, LB_ADDSTRING}, {CB_INSERTSTRING, LB_INSERTSTRING}, {CB_DELETESTRING, LB_DELETESTRING},
    {CB_RESETCONTENT, LB_RESETCONTENT}, {CB_GETCOUNT, LB_GETCOUNT}, {CB_GETCURSEL, LB_GETCURSEL},
    {CB_GETLBTEXT, LB_GETTEXT}, {CB_GETLBTEXTLEN, LB_GETTEXTLEN}, {CB_FINDSTRING, LB_FINDSTRING},
    {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT}, {CB_GETITEMDATA, LB_GETITEMDATA},
    {CB_SETITEMDATA, LB_SETITEMDATA}, {CB_SETCURSEL, LB_SETCURSEL}, {CB_SELECTSTRING, LB_SELECTSTRING},
    {0, 0}, {0, 0}, {0, 0},
}};

void sync_edit(HWND h, ComboState &s) {
  // Without an edit the field is painted straight from the list's selection, so a repaint is
  // enough.
  if (!s.edit) {
    InvalidateRect(h, nullptr, FALSE);
    return;
  }
  int cur = int(SendMessageW(s.list, LB_GETCURSEL, 0, 0));
  std::u16string text;
  if (cur >= 0) {
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence one more
    // character here and one fewer afterwards. With no selection the text stays empty and the edit
    // is cleared.
    text.resize(size_t(SendMessageW(s.list, LB_GETTEXTLEN, WPARAM(cur), 0)) + 1);
    SendMessageW(s.list, LB_GETTEXT, WPARAM(cur), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
  }
  SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int list_width(HWND h, const ComboState &s) {
  RECT r;
  GetWindowRect(h, &r);
  return std::max<int>(r.right - r.left, s.min_list_width);
}

void drop(HWND h, ComboState &s) {
  if (s.dropped || kind(h) == CBS_SIMPLE) return;
  // Sent before the list is shown and before the selection is noted, so a parent may fill the list
  // or select an item in its handler, and that selection becomes the one later clicks are compared
  // with.
  notify_parent(h, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(h, &r);
  // The list is a popup, so it is placed in screen coordinates. SWP_NOACTIVATE leaves the
  // activation where it is; taking it would move the focus, and WM_KILLFOCUS closes the list.
  SetWindowPos(s.list, HWND_TOPMOST, r.left, r.bottom, list_width(h, s), 120, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  s.dropped = true;
  s.sel_at_drop = int(SendMessageW(s.list, LB_GETCURSEL, 0, 0));
}

void close_up(HWND h, ComboState &s, bool ok) {
  if (!s.dropped) return;
  notify_parent(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // Cleared before CBN_CLOSEUP, so a handler that asks for CB_GETDROPPEDSTATE hears that the list
  // is closed, and one that closes it again does nothing. During the notification above the list
  // still counts as open.
  s.dropped = false;
  ShowWindow(s.list, SW_HIDE);
  notify_parent(h, CBN_CLOSEUP);
}

void step(HWND h, ComboState &s, int delta) {
  int n = int(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
  int cur = int(SendMessageW(s.list, LB_GETCURSEL, 0, 0));
  // Keeps the step inside the list: with three items, Down on index 2 stays at 2 and sends
  // nothing. With no selection, -1, both Down and Up lead to item 0.
  int next = std::clamp(cur + delta, 0, n - 1);
  if (n == 0 || next == cur) return;
  SendMessageW(s.list, LB_SETCURSEL, WPARAM(next), 0);
  // The edit is brought up to date before the parent is told, so a CBN_SELCHANGE handler that
  // reads the text gets the new item.
  sync_edit(h, s);
  notify_parent(h, CBN_SELCHANGE);
}

void create_parts(HWND h, ComboState &s, CREATESTRUCTW *cs) {
  DWORD st = DWORD(cs->style);
  // WS_POPUP lets the list reach beyond the combo box and its parent, which would clip a child
  // window. The combo box's own styles for owner drawing, strings and sorting are translated
  // below, because the list does that work.
  DWORD lbs = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_POPUP;
  if (st & CBS_OWNERDRAWFIXED) lbs |= LBS_OWNERDRAWFIXED;
  if (st & CBS_OWNERDRAWVARIABLE) lbs |= LBS_OWNERDRAWVARIABLE;
  if (st & CBS_HASSTRINGS) lbs |= LBS_HASSTRINGS;
  if (st & CBS_SORT) lbs |= LBS_SORT;
  s.list = CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", nullptr, lbs, 0, 0, cs->cx, 120, h, nullptr,
                           cs->hInstance, nullptr);
  if (auto lw = get(s.list)) lw->owner = h;
  if ((st & 3) != CBS_DROPDOWNLIST)
    s.edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, cs->cx - 17, 18, h,
                             reinterpret_cast<HMENU>(kEditId), cs->hInstance, nullptr);
  // The owner is asked twice, with item -1 for the field and item 0 for the list rows, starting
  // from 18 and 16 pixels. This happens within WM_CREATE, so the parent gets WM_MEASUREITEM before
  // CreateWindowEx has returned the combo box's handle.
  if (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    s.field_height = send_measure_item(h, ODT_COMBOBOX, UINT(-1), s.field_height, 0);
    UINT item = send_measure_item(h, ODT_COMBOBOX, 0, 16, 0);
    SendMessageW(s.list, LB_SETITEMHEIGHT, 0, item);
  }
}

// The field: a sunken box with the selected item (drop-down lists) or the edit child over it, and the drop
// button; a simple combo box is its edit and list.
void paint(HWND h, ComboState &s, HDC dc) {
  if (kind(h) == CBS_SIMPLE) return;
  bool enabled = IsWindowEnabled(h);
  RECT r;
  GetClientRect(h, &r);
  // The window may be taller than its field, so painting stops at the field height plus 4 for the
  // edges. With 18 the box is 22 high, and BF_ADJUST then shrinks it to 2 to 20, the 18 pixels of
  // the field. In a box 100 wide the field runs from 2 to 81 and the button from 81 to 98.
  r.bottom = std::min<LONG>(r.bottom, LONG(s.field_height) + 4);
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button{r.right - 17, r.top, r.right, r.bottom};
  RECT field{r.left, r.top, button.left, r.bottom};
  HFONT old = select_control_font(h, dc);
  bool list_kind = kind(h) == CBS_DROPDOWNLIST;
  FillRect(dc, &field,
           control_brush(h, dc, enabled ? (list_kind ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT) : WM_CTLCOLORSTATIC));
  int cur = int(SendMessageW(s.list, LB_GETCURSEL, 0, 0));
  if (style_of(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    // With nothing selected the owner is still asked to draw, with item -1 and data 0, so that it
    // can paint an empty field.
    ULONG_PTR data = cur >= 0 ? ULONG_PTR(SendMessageW(s.list, LB_GETITEMDATA, WPARAM(cur), 0)) : 0;
    send_draw_item(h, ODT_COMBOBOX, UINT(cur), ODA_DRAWENTIRE,
                   ODS_COMBOBOXEDIT | (GetFocus() == h ? ODS_FOCUS | ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED),
                   field, data);
  } else if (list_kind && cur >= 0) {
    std::u16string text(size_t(SendMessageW(s.list, LB_GETTEXTLEN, WPARAM(cur), 0)) + 1, u'\0');
    SendMessageW(s.list, LB_GETTEXT, WPARAM(cur), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    RECT t = field;
    InflateRect(&t, -1, -1);
    // The highlight changes the text colour of the device context, so the colour is saved here and
    // put back after the label.
    COLORREF keep = GetTextColor(dc);
    if (GetFocus() == h && enabled) {
      FillRect(dc, &t, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    t.left += 2;
    draw_label(dc, text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, enabled);
    SetTextColor(dc, keep);
  }
  DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE) |
                                                (s.dropped ? DFCS_PUSHED : 0));
  SelectObject(dc, old);
}

LRESULT CALLBACK combo_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<ComboState>(h);
  if (!s) return 0;
  for (const Forward &f : kForward)
    if (f.cb && f.cb == msg && f.lb) {
      LRESULT r = SendMessageW(s->list, f.lb, wp, lp);
      // These messages can change which item is selected, so the field has to follow. Deleting a
      // string matters only when it leaves the list without a selection.
      if (msg == CB_SETCURSEL || msg == CB_SELECTSTRING || msg == CB_RESETCONTENT ||
          (msg == CB_DELETESTRING && SendMessageW(s->list, LB_GETCURSEL, 0, 0) < 0))
        sync_edit(h, *s);
      return r;
    }
  switch (msg) {
    case WM_CREATE: create_parts(h, *s, reinterpret_cast<CREATESTRUCTW *>(lp)); return 0;
    case WM_DESTROY:
      // The list is an owned popup and not a child, so it is destroyed here by hand if it still
      // exists; the edit, a child, goes with the combo box.
      if (IsWindow(s->list)) DestroyWindow(s->list);
      return 0;
    case CB_SHOWDROPDOWN:
      if (wp) drop(h, *s);
      else close_up(h, *s, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_SETEXTENDEDUI: s->extended_ui = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extended_ui;
    case CB_SETITEMHEIGHT:
      // Index -1 stands for the field, whose height is kept here; any other index is a row and
      // belongs to the list.
      if (int(wp) == -1) {
        s->field_height = UINT(lp);
        return CB_OKAY;
      }
      return SendMessageW(s->list, LB_SETITEMHEIGHT, wp, lp);
    case CB_GETITEMHEIGHT:
      return int(wp) == -1 ? LRESULT(s->field_height) : SendMessageW(s->list, LB_GETITEMHEIGHT, wp, 0);
    case CB_LIMITTEXT: return s->edit ? SendMessageW(s->edit, EM_LIMITTEXT, wp, 0) : TRUE;
    case CB_GETEDITSEL: return s->edit ? SendMessageW(s->edit, EM_GETSEL, wp, lp) : CB_ERR;
    // The end is sign-extended so that 0xFFFF becomes -1, the end of the text: with 0 in the low
    // word that selects everything.
    case CB_SETEDITSEL: return s->edit ? (SendMessageW(s->edit, EM_SETSEL, LOWORD(lp), SHORT(HIWORD(lp))), TRUE) : CB_ERR;
    case CB_SETDROPPEDWIDTH:
      // Widths from 0 to 32767 are accepted. The answer is the width in effect: for a box 100
      // wide, setting 60 returns 100 and setting 150 returns 150.
      if (kind(h) == CBS_SIMPLE || int(wp) < 0 || wp >= 32768) return CB_ERR;
      s->min_list_width = int(wp);
      if (s->dropped) {
        RECT list;
        GetWindowRect(s->list, &list);
        SetWindowPos(s->list, nullptr, 0, 0, list_width(h, *s), list.bottom - list.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return list_width(h, *s);
    case CB_GETDROPPEDWIDTH: return kind(h) == CBS_SIMPLE ? CB_ERR : list_width(h, *s);
    case CB_GETDROPPEDCONTROLRECT: GetWindowRect(s->list, reinterpret_cast<RECT *>(lp)); return TRUE;
    case CB_GETCOMBOBOXINFO: {
      auto *ci = reinterpret_cast<COMBOBOXINFO *>(lp);
      if (!ci || ci->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      GetClientRect(h, &ci->rcItem);
      // The button is worked out from the full client width before the item part is cut: at a
      // width of 100 it takes 83 to 100 and leaves 0 to 83.
      ci->rcButton = {ci->rcItem.right - 17, 0, ci->rcItem.right, ci->rcItem.bottom};
      ci->rcItem.right -= 17;
      ci->stateButton = 0;
      ci->hwndCombo = h;
      ci->hwndItem = s->edit ? s->edit : h;
      ci->hwndList = s->list;
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT:
      // With an edit, the text of the combo box is whatever the edit holds, typed or chosen.
      // Without one it is the selected item, which cannot be set as text.
      if (s->edit) return SendMessageW(s->edit, msg, wp, lp);
      if (msg == WM_SETTEXT) return CB_ERR;
      {
        int cur = int(SendMessageW(s->list, LB_GETCURSEL, 0, 0));
        if (cur < 0) {
          if (msg == WM_GETTEXT && wp) reinterpret_cast<LPWSTR>(lp)[0] = 0;
          return 0;
        }
        LRESULT len = SendMessageW(s->list, LB_GETTEXTLEN, WPARAM(cur), 0);
        if (msg == WM_GETTEXTLENGTH) return len;
        std::u16string t(size_t(len) + 1, u'\0');
        SendMessageW(s->list, LB_GETTEXT, WPARAM(cur), reinterpret_cast<LPARAM>(t.data()));
        // LB_GETTEXT takes no buffer size, so the whole item is read into `t` first and only what
        // fits is copied. For a five-letter item and a buffer of 4, three letters and the null are
        // written and 3 is returned; a size of 0 writes nothing.
        size_t n = std::min(size_t(len), wp ? size_t(wp - 1) : 0);
        if (wp) {
          std::copy_n(t.data(), n, reinterpret_cast<LPWSTR>(lp));
          reinterpret_cast<LPWSTR>(lp)[n] = 0;
        }
        return LRESULT(n);
      }
    // Asks a dialog to leave the arrow keys to the combo box, which steps through its items with
    // them, and not to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(s->edit ? s->edit : h);
      if (s->dropped) close_up(h, *s, false);
      else drop(h, *s);
      return 0;
    case WM_KEYDOWN:
      // In the extended interface, Down on a closed list opens it and does not step. F4 opens and
      // closes in both interfaces, and closing with it counts as a choice, as Enter does; Escape
      // cancels.
      if (wp == VK_F4 || (s->extended_ui && wp == VK_DOWN && !s->dropped)) {
        if (s->dropped) close_up(h, *s, true);
        else drop(h, *s);
      } else if (wp == VK_ESCAPE || wp == VK_RETURN) {
        close_up(h, *s, wp == VK_RETURN);
      } else if (wp == VK_DOWN || wp == VK_UP) {
        step(h, *s, wp == VK_DOWN ? 1 : -1);
      }
      return 0;
    case WM_SETFOCUS: notify_parent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      // The list is closed as cancelled first, so the parent gets CBN_SELENDCANCEL and CBN_CLOSEUP
      // before CBN_KILLFOCUS. A closed list adds nothing.
      close_up(h, *s, false);
      notify_parent(h, CBN_KILLFOCUS);
      return 0;
    case WM_COMMAND:
      // The edit reports to the combo box, its parent, so its notifications are passed up under
      // their CBN_ names.
      if (LOWORD(wp) == kEditId && HIWORD(wp) == EN_CHANGE) notify_parent(h, CBN_EDITCHANGE);
      if (LOWORD(wp) == kEditId && HIWORD(wp) == EN_UPDATE) notify_parent(h, CBN_EDITUPDATE);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT: paint_message(h, msg, wp, [&](HDC dc) { paint(h, *s, dc); }); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

// The list must already have moved its selection, because sync_edit reads it from there and
// `index` serves only for the comparison. If the list opened on item 2, a click on 2 just closes
// it, while a click on 4 updates the field and sends CBN_SELCHANGE first.
void combo_list_clicked(HWND combo, int index) {
  auto *s = control_state<ComboState>(combo);
  if (!s) return;
  if (index != s->sel_at_drop) {
    sync_edit(combo, *s);
    notify_parent(combo, CBN_SELCHANGE);
  }
  close_up(combo, *s, true);
}

void register_combobox_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = combo_proc;
  wc.lpszClassName = u"ComboBox";
  register_system_class(wc);
}

}  // namespace qv::user

QVAPI BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
  // The window fills the structure itself through the message. A null pointer or a wrong cbSize
  // makes a combo box answer FALSE and leave the structure untouched.
  return SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)) != 0;
}
