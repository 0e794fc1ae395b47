// Buttons: push, default push, check boxes (plain, auto, 3-state), radio buttons (plain, auto), group boxes
// and owner-drawn buttons. A click is WM_LBUTTONDOWN (focus, pushed) then WM_LBUTTONUP (released; auto kinds
// change state; BN_CLICKED to the parent); space does the same from the keyboard.
#include <qv/window_classes.h>

#include "user/controls.h"

namespace qv::user {
namespace {

struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

UINT kind(HWND h) { return UINT(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK); }

void draw(HWND h, UINT action) {
  if (kind(h) != BS_OWNERDRAW) {
    InvalidateRect(h, nullptr, FALSE);
    return;
  }
  auto *s = control_state<ButtonState>(h);
  UINT st = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
  RECT r;
  GetClientRect(h, &r);
  send_draw_item(h, ODT_BUTTON, 0, action, st, r, 0);
}

void set_check(HWND h, UINT v) {
  auto *s = control_state<ButtonState>(h);
  if (s->check == v) return;
  s->check = v;
  draw(h, ODA_SELECT);
}

// Auto radio buttons uncheck the others of their group.
void check_radio(HWND h) {
  HWND parent = GetParent(h);
  HWND o = h;
  for (int i = 0; i < 1024; ++i) {
    o = GetNextDlgGroupItem(parent, o, FALSE);
    if (!o || o == h) break;
    if ((GetWindowLongW(o, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(o, BM_SETCHECK, 0, 0);
  }
  SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
}

void released(HWND h) {
  switch (kind(h)) {
    case BS_AUTOCHECKBOX: SendMessageW(h, BM_SETCHECK, control_state<ButtonState>(h)->check ? 0 : 1, 0); break;
    case BS_AUTO3STATE: SendMessageW(h, BM_SETCHECK, (control_state<ButtonState>(h)->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON: check_radio(h); break;
  }
  notify_parent(h, BN_CLICKED);
}

void set_pushed(HWND h, bool pushed) {
  auto *s = control_state<ButtonState>(h);
  if (s->pushed == pushed) return;
  s->pushed = pushed;
  draw(h, ODA_SELECT);
}

LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<ButtonState>(h);
  if (!s) return 0;
  UINT k = kind(h);
  switch (msg) {
    case WM_GETDLGCODE:
      switch (k) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
      }
      return DLGC_BUTTON;
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK:
      if (k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON)
        set_check(h, wp ? BST_CHECKED : BST_UNCHECKED);
      else if (k == BS_3STATE || k == BS_AUTO3STATE)
        set_check(h, UINT(wp > 2 ? 0 : wp));
      return 0;
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: set_pushed(h, wp != 0); return 0;
    case BM_SETSTYLE: {
      LONG st = GetWindowLongW(h, GWL_STYLE);
      SetWindowLongW(h, GWL_STYLE, LONG((st & ~0xFFFF) | (wp & 0xFFFF)));
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(h)) return 0;
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: return reinterpret_cast<LRESULT>(std::exchange(s->image, reinterpret_cast<HANDLE>(lp)));
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (k == BS_GROUPBOX) return 0;
      SetFocus(h);
      SetCapture(h);
      set_pushed(h, true);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      if (!s->pushed) return 0;
      set_pushed(h, false);
      released(h);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) set_pushed(h, true);
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->pushed) {
        set_pushed(h, false);
        released(h);
      }
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      draw(h, ODA_FOCUS);
      if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notify_parent(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      if (s->pushed) set_pushed(h, false);
      draw(h, ODA_FOCUS);
      if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notify_parent(h, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: draw(h, ODA_DRAWENTIRE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      if (k == BS_OWNERDRAW) {
        UINT st = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        RECT r;
        GetClientRect(h, &r);
        send_draw_item(h, ODT_BUTTON, 0, ODA_DRAWENTIRE, st, r, 0);
      } else if (HWND p = GetParent(h)) {
        SendMessageW(p, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(ps.hdc), reinterpret_cast<LPARAM>(h));
      }
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_button_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = button_proc;
  wc.lpszClassName = u"Button";
  register_system_class(wc);
}

}  // namespace qv::user
