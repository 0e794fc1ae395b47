// Buttons: push, default push, check boxes (plain, auto, 3-state), radio buttons (plain, auto), group boxes
// and owner-drawn buttons. Push buttons, check boxes and radio buttons offer their painting to the parent
// through NM_CUSTOMDRAW (owner-drawn buttons and group boxes do not). A click is WM_LBUTTONDOWN (focus,
// pushed) then WM_LBUTTONUP (released; auto kinds change state; BN_CLICKED to the parent); space does the same
// from the keyboard.
#include <commctrl.h>
#include <qv/window_classes.h>

#include <algorithm>

#include "user/controls.h"
#include "user/paint.h"

namespace qv::user {
namespace {

// Keeps the check, push and focus state of a Button window and turns messages into changes,
// repaints and notifications. button_proc is the entry; check and push changes go through
// set_check and set_pushed, which ignore a value already held and otherwise call draw. Mouse and
// space key share one path: set_pushed on the way down, then set_pushed and released on the way
// up. Painting goes from paint to paint_push, paint_mark or paint_group by kind, the first two in
// CustomDraw stages, while an owner-drawn button hands its drawing to send_draw_item.
struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

// The kind is read from the style each time rather than stored, so a BM_SETSTYLE that turns a push
// button into the default one takes effect with the next message or paint.
UINT kind(HWND h) { return UINT(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK); }

// Ordinary kinds are only invalidated and paint later in WM_PAINT. An owner-drawn button sends
// WM_DRAWITEM at once, because `action` (focus, selection or the whole) would be lost if the
// drawing waited for a paint message.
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

// ---- Painting: the face, the mark and the label of each kind, grey when disabled ----

constexpr int kMark = 13;  // check box and radio button mark, pixels

// BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask as well as a value; with
// neither bit set the caller's default applies, centred for push buttons and left for marks.
// DT_VCENTER goes only with DT_SINGLELINE, as DrawText ignores it for wrapped text.
UINT label_format(DWORD style, UINT horizontal_default) {
  UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  switch (style & BS_CENTER) {
    case BS_LEFT: return f | DT_LEFT;
    case BS_RIGHT: return f | DT_RIGHT;
    case BS_CENTER: return f | DT_CENTER;
  }
  return f | horizontal_default;
}

void paint_image(HDC dc, HANDLE image, DWORD style, RECT r) {
  if (style & BS_ICON) {
    // The position assumes a 32 by 32 icon: in a rectangle from 0 to 100 it starts at (100 - 32) /
    // 2 = 34.
    DrawIconEx(dc, (r.left + r.right - 32) / 2, (r.top + r.bottom - 32) / 2, static_cast<HICON>(image), 0, 0, 0,
               nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  if (!GetObjectW(image, sizeof bm, &bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, image);
  BitBlt(dc, (r.left + r.right - bm.bmWidth) / 2, (r.top + r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
         mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The parent's part in painting (NM_CUSTOMDRAW): the erase stage stands for the face, the paint stage for the
// label, image, mark and focus; CDRF_SKIPDEFAULT leaves that stage's default drawing out.
class CustomDraw {
 public:
  CustomDraw(HWND h, const ButtonState &s, HDC dc, bool is_default) : h_(h) {
    cd_.hdc = dc;
    GetClientRect(h, &cd_.rc);
    cd_.uItemState = (s.pushed ? CDIS_SELECTED : 0) | (s.focused ? CDIS_FOCUS : 0) |
                     (IsWindowEnabled(h) ? 0 : CDIS_DISABLED) | (s.check == BST_CHECKED ? CDIS_CHECKED : 0) |
                     (is_default ? CDIS_DEFAULT : 0);
  }
  // Offers a stage to the parent; false when the default drawing of the stage is to be left out.
  bool before(DWORD stage) {
    // The answer is kept for the matching `after`. The next `before` overwrites it, so a stage
    // must be closed before the following one is offered.
    answer_ = send(stage);
    return !(answer_ & CDRF_SKIPDEFAULT);
  }
  // The closing stage, when the parent asked for it in its answer to `before`.
  void after(DWORD stage, LRESULT wanted) {
    if (answer_ & wanted) send(stage);
  }

 private:
  LRESULT send(DWORD stage) {
    // Each stage sends a fresh copy, so what the parent writes into the structure does not reach
    // the next stage. Changes it makes to the device context do, since every copy holds the same
    // handle.
    NMCUSTOMDRAW cd = cd_;
    cd.dwDrawStage = stage;
    cd.hdr.hwndFrom = h_;
    cd.hdr.idFrom = UINT_PTR(GetDlgCtrlID(h_));
    cd.hdr.code = UINT(NM_CUSTOMDRAW);
    HWND parent = GetParent(h_);
    // Without a parent the answer is 0, which is CDRF_DODEFAULT: everything is drawn and no
    // closing stage is sent.
    return parent ? SendMessageW(parent, WM_NOTIFY, cd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd)) : 0;
  }
  HWND h_;
  NMCUSTOMDRAW cd_{};
  LRESULT answer_ = 0;
};

// Erase stage, then paint stage, each with its closing notification.
template <class Face, class Content>
void paint_stages(CustomDraw &cd, Face face, Content content) {
  // Skipping the face leaves the rest of the sequence running. Skipping the paint stage ends it,
  // and CDDS_POSTPAINT is then not sent even if the same answer asked for it.
  if (cd.before(CDDS_PREERASE)) face();
  cd.after(CDDS_POSTERASE, CDRF_NOTIFYPOSTERASE);
  if (!cd.before(CDDS_PREPAINT)) return;
  content();
  cd.after(CDDS_POSTPAINT, CDRF_NOTIFYPOSTPAINT);
}

void paint_push(HWND h, const ButtonState &s, HDC dc, bool pressed, bool is_default) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  bool enabled = IsWindowEnabled(h);
  RECT r;
  GetClientRect(h, &r);
  // The default button gives up one pixel all round for its dark frame. For a 75 by 23 client area
  // the face is 1,1 to 74,22 and the content 4,4 to 71,19; while pressed the content moves to 5,5
  // to 72,20 and the face stays put.
  if (is_default) InflateRect(&r, -1, -1);
  RECT inner = r;
  InflateRect(&inner, -3, -3);
  if (pressed) OffsetRect(&inner, 1, 1);
  CustomDraw cd(h, s, dc, is_default);
  paint_stages(
      cd,
      [&] {
        RECT outer;
        GetClientRect(h, &outer);
        if (is_default) FrameRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWFRAME));
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
      },
      [&] {
        // An image counts only while the style also has BS_ICON or BS_BITMAP; otherwise the text
        // is drawn, even if a handle was set.
        if (s.image && (style & (BS_ICON | BS_BITMAP))) paint_image(dc, s.image, style, inner);
        else draw_label(dc, window_text(h), inner, label_format(style, DT_CENTER), enabled);
        if (s.focused) DrawFocusRect(dc, &inner);
      });
}

void paint_mark_content(HWND h, const ButtonState &s, HDC dc, UINT k) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  bool enabled = IsWindowEnabled(h);
  RECT r;
  GetClientRect(h, &r);
  bool radio = k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
  bool mark_right = (style & BS_LEFTTEXT) != 0;
  // Centres the mark by default: in a client area 20 pixels high, (20 - 13) / 2 puts it from 3 to
  // 16.
  int top = (r.top + r.bottom - kMark) / 2;
  if (style & BS_TOP) top = r.top;
  if ((style & BS_VCENTER) == BS_BOTTOM) top = r.bottom - kMark;
  RECT mark{mark_right ? r.right - kMark : r.left, top, 0, top + kMark};
  mark.right = mark.left + kMark;
  UINT state = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s.check != BST_UNCHECKED) state |= DFCS_CHECKED;
  // The third state is drawn as a greyed tick, so BST_INDETERMINATE gets both DFCS_CHECKED from
  // the line above and DFCS_INACTIVE. A disabled or held button is greyed in the same way but
  // keeps its own mark.
  if (s.check == BST_INDETERMINATE || !enabled || s.pushed) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &mark, DFC_BUTTON, state);
  RECT label = r;
  if (mark_right) label.right -= kMark + 4;
  else label.left += kMark + 4;
  std::u16string text = window_text(h);
  draw_label(dc, text, label, label_format(style, DT_LEFT), enabled);
  // The focus rectangle is fitted to the measured text, not to the whole label area, and a button
  // without text gets none. With a label area 20 high and text 13 high the box runs from 3 to 16,
  // then grows by one pixel on each side.
  if (s.focused && !text.empty()) {
    RECT box = label;
    DrawTextW(dc, text.data(), int(text.size()), &box, DT_CALCRECT | DT_SINGLELINE);
    int height = box.bottom - box.top;
    box.top = (label.top + label.bottom - height) / 2;
    box.bottom = box.top + height;
    InflateRect(&box, 1, 1);
    DrawFocusRect(dc, &box);
  }
}

void paint_mark(HWND h, const ButtonState &s, HDC dc, UINT k, HBRUSH back) {
  CustomDraw cd(h, s, dc, false);
  paint_stages(
      cd,
      [&] {
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, back);
      },
      [&] { paint_mark_content(h, s, dc, k); });
}

void paint_group(HWND h, HDC dc, HBRUSH back) {
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, back);
  std::u16string text = window_text(h);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = r;
  // The frame starts half a text line down, so that its top edge runs through the middle of the
  // caption. The fill behind the text further down then has to come after DrawEdge, or the line
  // would cross the letters.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty()) return;
  RECT box{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
  DrawTextW(dc, text.data(), int(text.size()), &box, DT_CALCRECT | DT_SINGLELINE);
  // Leaves two pixels of gap on either side of the caption. In a box 100 wide, text 40 wide
  // measures 8 to 48 and clears 6 to 50; a caption that is too long is cut at 94, so the corner of
  // the frame remains.
  box.right = std::min(box.right + 2, r.right - 6);
  box.left -= 2;
  FillRect(dc, &box, back);
  box.left += 2;
  draw_label(dc, text, box, DT_SINGLELINE | DT_LEFT, IsWindowEnabled(h));
}

void paint(HWND h, const ButtonState &s, HDC dc) {
  UINT k = kind(h);
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  HFONT old_font = select_control_font(h, dc);
  if (k == BS_GROUPBOX) {
    paint_group(h, dc, control_brush(h, dc, WM_CTLCOLORSTATIC));
  } else if (k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_USERBUTTON || (style & BS_PUSHLIKE)) {
    // The returned brush is not used, since DrawFrameControl fills the face of a push button.
    control_brush(h, dc, WM_CTLCOLORBTN);
    // A push-like check box or radio button looks pressed for as long as it is checked, the third
    // state included, and not just while it is held down.
    paint_push(h, s, dc, s.pushed || ((style & BS_PUSHLIKE) && s.check), k == BS_DEFPUSHBUTTON);
  } else {
    paint_mark(h, s, dc, k, control_brush(h, dc, WM_CTLCOLORSTATIC));
  }
  SelectObject(dc, old_font);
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
  // The group is a ring, so the walk ends on coming back to `h`. The limit of 1024 steps ends it
  // when the ring never leads back there.
  for (int i = 0; i < 1024; ++i) {
    o = GetNextDlgGroupItem(parent, o, FALSE);
    if (!o || o == h) break;
    if ((GetWindowLongW(o, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(o, BM_SETCHECK, 0, 0);
  }
  SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
}

void released(HWND h) {
  // The check state changes before BN_CLICKED, so a handler that sends BM_GETCHECK reads the new
  // value. The three-state kind goes 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. Kinds without
  // "auto" keep their state and leave the change to the parent. The notification comes last, and
  // callers do not use the state after it, as a handler may destroy the button.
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
      // Two-state kinds turn any non-zero value into BST_CHECKED. Three-state kinds take 0 to 2
      // and treat a larger value as 0; all other kinds ignore the message.
      if (k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON)
        set_check(h, wp ? BST_CHECKED : BST_UNCHECKED);
      else if (k == BS_3STATE || k == BS_AUTO3STATE)
        set_check(h, UINT(wp > 2 ? 0 : wp));
      return 0;
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: set_pushed(h, wp != 0); return 0;
    case BM_SETSTYLE: {
      LONG st = GetWindowLongW(h, GWL_STYLE);
      // Only the low 16 bits, which hold the button styles, are replaced; the window styles above
      // them, such as WS_VISIBLE, are kept.
      SetWindowLongW(h, GWL_STYLE, LONG((st & ~0xFFFF) | (wp & 0xFFFF)));
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(h)) return 0;
      // A click from code takes the mouse path, so it also moves the focus and gives the same
      // notifications. A group box ignores the press, and the release then finds nothing pushed.
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    // The previous handle goes back to the caller, and the button deletes neither the old image
    // nor the new one.
    case BM_SETIMAGE: return reinterpret_cast<LRESULT>(std::exchange(s->image, reinterpret_cast<HANDLE>(lp)));
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click;
    // without this case it would not push the button.
    case WM_LBUTTONDBLCLK:
      if (k == BS_GROUPBOX) return 0;
      SetFocus(h);
      // With the capture held, the release arrives here even when the pointer has left the button.
      SetCapture(h);
      set_pushed(h, true);
      return 0;
    case WM_LBUTTONUP:
      // The capture is given up before the parent hears of the click, since its handler may open a
      // dialog that needs the mouse. A press that lost the focus meanwhile is no longer pushed and
      // produces no click.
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
      // Cleared before set_pushed, so that an owner asked to redraw the released button no longer
      // sees ODS_FOCUS. Clearing the push cancels a click or space press that is under way.
      s->focused = false;
      if (s->pushed) set_pushed(h, false);
      draw(h, ODA_FOCUS);
      if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notify_parent(h, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: draw(h, ODA_DRAWENTIRE); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      paint_message(h, msg, wp, [&](HDC dc) {
        if (k != BS_OWNERDRAW) return paint(h, *s, dc);
        UINT st = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        RECT r;
        GetClientRect(h, &r);
        send_draw_item(h, ODT_BUTTON, 0, ODA_DRAWENTIRE, st, r, 0);
      });
      return 0;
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
