// Static controls: text, icons and bitmaps (an SS_ICON whose title is an ordinal loads that icon from the
// dialog's module), WM_CTLCOLORSTATIC when painting, STN_CLICKED with SS_NOTIFY.
#include "qv/window_classes.h"
#include "user/controls.h"
#include "user/paint.h"

namespace qv::user {
namespace {

// Implements the "Static" window class with one window procedure that draws text, icons, bitmaps,
// rectangles or frames, chosen by the type bits of the window style. The state holds a single
// image handle, which WM_CREATE loads from the title or an STM_ message swaps, and which painting
// only reads. WM_PAINT and WM_PRINTCLIENT reach paint(), which passes images to paint_image and
// text to draw_label; owner-drawn controls go to send_draw_item instead.
struct StaticState : ControlState {
  HANDLE image = nullptr;
};

// Frames and rectangles are drawn in system colours; text in the parent's colours, grey when disabled.
void paint_image(HDC dc, DWORD type, HANDLE image) {
  if (!image) return;
  if (type == SS_ICON) {
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, not stretched to
    // the control.
    DrawIconEx(dc, 0, 0, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  // A handle that is not a bitmap gives zero here, so the function leaves before there is a DC to
  // release.
  if (!GetObjectW(image, sizeof bm, &bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, image);
  BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before the DC goes, since a bitmap can be selected into
  // only one DC at a time and the next paint selects it again.
  SelectObject(mem, old);
  DeleteDC(mem);
}

UINT text_format(DWORD style, DWORD type) {
  UINT f = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
  switch (type) {
    case SS_CENTER: f |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: f |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: f |= DT_SINGLELINE; break;
    default: f |= DT_WORDBREAK; break;
  }
  // DT_VCENTER works only with DT_SINGLELINE, so word breaking has to go: SS_CENTER with
  // SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
  if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  return f;
}

void paint(HWND h, const StaticState &s, HDC dc) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  DWORD type = style & SS_TYPEMASK;
  RECT r;
  GetClientRect(h, &r);
  auto fill = [&](int color) { FillRect(dc, &r, GetSysColorBrush(color)); };
  auto frame = [&](int color) { FrameRect(dc, &r, GetSysColorBrush(color)); };
  switch (type) {
    case SS_BLACKRECT: fill(COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: fill(COLOR_BTNSHADOW); break;
    case SS_WHITERECT: fill(COLOR_BTNHIGHLIGHT); break;
    case SS_BLACKFRAME: frame(COLOR_WINDOWFRAME); break;
    case SS_GRAYFRAME: frame(COLOR_BTNSHADOW); break;
    case SS_WHITEFRAME: frame(COLOR_BTNHIGHLIGHT); break;
    case SS_ETCHEDHORZ: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
    case SS_ICON:
    case SS_BITMAP:
      FillRect(dc, &r, control_brush(h, dc, WM_CTLCOLORSTATIC));
      paint_image(dc, type, s.image);
      break;
    default: {
      HFONT old = select_control_font(h, dc);
      // The background goes down before the text, which it would otherwise cover.
      FillRect(dc, &r, control_brush(h, dc, WM_CTLCOLORSTATIC));
      draw_label(dc, window_text(h), r, text_format(style, type), IsWindowEnabled(h));
      SelectObject(dc, old);
    }
  }
  if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT CALLBACK static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = control_state<StaticState>(h);
  if (!s) return 0;
  DWORD type = DWORD(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK;
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
      // IS_INTRESOURCE comes first because such a pointer is a number and must not be
      // dereferenced. A title of 0xFFFF followed by 101 on an SS_ICON control loads icon 101 from
      // the creating module.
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
      // The title names a resource here, so the default handler gets a copy without it and the
      // name does not become window text. The caller's structure stays unchanged.
      if (type == SS_ICON || type == SS_BITMAP) {
        CREATESTRUCTW copy = *cs;
        copy.lpszName = nullptr;
        return DefWindowProcW(h, msg, wp, reinterpret_cast<LPARAM>(&copy));
      }
      return DefWindowProcW(h, msg, wp, lp);
    }
    case STM_SETICON: {
      // The previous image goes back to the sender and is not destroyed here, so its release is
      // the sender's business.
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
    // Without SS_NOTIFY the control is transparent to the mouse, and a click goes to the window
    // beneath it.
    case WM_NCHITTEST: return GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notify_parent(h, STN_CLICKED);
      return 0;
    // This case breaks instead of returning because DefWindowProcW still has to store the new
    // text.
    case WM_SETTEXT: InvalidateRect(h, nullptr, TRUE); break;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      paint_message(h, msg, wp, [&](HDC dc) {
        if (type != SS_OWNERDRAW) return paint(h, *s, dc);
        RECT r;
        GetClientRect(h, &r);
        send_draw_item(h, ODT_STATIC, 0, ODA_DRAWENTIRE, 0, r, 0);
      });
      return 0;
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
