// Static controls: text, icons and bitmaps (an SS_ICON whose title is an ordinal loads that icon from the
// dialog's module), WM_CTLCOLORSTATIC when painting, STN_CLICKED with SS_NOTIFY.
#include "qv/window_classes.h"
#include "user/controls.h"

namespace qv::user {
namespace {

struct StaticState : ControlState {
  HANDLE image = nullptr;
};

LRESULT CALLBACK static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<StaticState>(h);
  if (!s) return 0;
  DWORD type = DWORD(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK;
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] == 0xFFFF) {
        LPCWSTR id = MAKEINTRESOURCEW(cs->lpszName[1]);
        if (type == SS_ICON) s->image = LoadIconW(cs->hInstance, id);
        if (type == SS_BITMAP) s->image = LoadBitmapW(cs->hInstance, id);
      } else if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName &&
                 (type == SS_ICON || type == SS_BITMAP)) {
        s->image = type == SS_ICON ? static_cast<HANDLE>(LoadIconW(cs->hInstance, cs->lpszName))
                                   : static_cast<HANDLE>(LoadBitmapW(cs->hInstance, cs->lpszName));
      }
      return 0;
    }
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      if (type == SS_ICON || type == SS_BITMAP) {
        CREATESTRUCTW copy = *cs;
        copy.lpszName = nullptr;
        return DefWindowProcW(h, msg, wp, reinterpret_cast<LPARAM>(&copy));
      }
      return DefWindowProcW(h, msg, wp, lp);
    }
    case STM_SETICON: {
      HANDLE old = std::exchange(s->image, reinterpret_cast<HANDLE>(wp));
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    case STM_SETIMAGE: {
      HANDLE old = std::exchange(s->image, reinterpret_cast<HANDLE>(lp));
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notify_parent(h, STN_CLICKED);
      return 0;
    case WM_SETTEXT: InvalidateRect(h, nullptr, TRUE); break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      if (type == SS_OWNERDRAW) {
        RECT r;
        GetClientRect(h, &r);
        send_draw_item(h, ODT_STATIC, 0, ODA_DRAWENTIRE, 0, r, 0);
      } else if (HWND p = GetParent(h)) {
        SendMessageW(p, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(ps.hdc), reinterpret_cast<LPARAM>(h));
      }
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void register_static_class() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = static_proc;
  wc.lpszClassName = u"Static";
  register_system_class(wc);
}

}  // namespace qv::user
