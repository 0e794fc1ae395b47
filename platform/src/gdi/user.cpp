// The user32 painting helpers: rectangles, focus rectangles, 3-D edges, frame controls, and icons.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_impl.h"
#include "qv/gdi_internal.h"
#include "win/user.h"

namespace qv::gdi {
namespace {

// FillRect and friends take a system colour index plus one in place of a brush.
std::shared_ptr<Brush> brush_arg(HBRUSH h) {
  auto v = (uintptr_t)h;
  // Values from 1 to COLOR_MENUBAR + 1 are taken as colour indexes, never looked up as handles.
  // COLOR_WINDOW is 5, so a brush argument of 6 gives the window brush. Zero falls through to the
  // ordinary lookup.
  if (v > 0 && v <= COLOR_MENUBAR + 1) return find<Brush>(GetSysColorBrush((int)v - 1), Kind::brush);
  return find<Brush>(h, Kind::brush);
}

// Maps two opposite corners to device units and sorts them, because a mapping may flip an axis.
// Corners that land at x = 10 and x = 2 give left 2 and right 10, which the loops and fills here
// rely on.
RECT dev_rect(Dc &dc, const RECT &r) {
  POINT a = to_device_pt(dc.st, r.left, r.top), b = to_device_pt(dc.st, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Flips the raw pixel bits, masked to those the surface format uses, so the same call made twice
// restores the picture. The dots fall where x + y is even in surface coordinates, not relative to
// the rectangle, so a repeat over the same area hits the same pixels.
void invert_pixels(Dc &dc, const RECT &d, bool dotted) {
  Surface *s = target(dc);
  if (!s) return;
  for (const RECT &vis : visible_rects(dc)) {
    RECT i = intersect(vis, d);
    for (int y = i.top; y < i.bottom; ++y)
      for (int x = i.left; x < i.right; ++x)
        if (!dotted || ((x + y) & 1) == 0) s->set_raw(x, y, ~s->raw(x, y) & s->raw_mask());
  }
}

// Fills a box whose x1 and y1 are exclusive; callers pass x0 + 1 or y0 + 1 to get a line one pixel
// thick.
void line_color(Dc &dc, int x0, int y0, int x1, int y1, COLORREF c) {
  fill_device_rect_color(dc, RECT{x0, y0, x1, y1}, c);
}

// One ring of a 3-D edge: top/left in one colour, bottom/right in the other.
void edge_ring(Dc &dc, RECT &r, COLORREF tl, COLORREF br, UINT sides) {
  if (sides & BF_TOP) line_color(dc, r.left, r.top, r.right, r.top + 1, tl);
  if (sides & BF_LEFT) line_color(dc, r.left, r.top, r.left + 1, r.bottom, tl);
  // Bottom and right come after top and left, so where they meet at the top-right and bottom-left
  // corners the second colour wins.
  if (sides & BF_BOTTOM) line_color(dc, r.left, r.bottom - 1, r.right, r.bottom, br);
  if (sides & BF_RIGHT) line_color(dc, r.right - 1, r.top, r.right, r.bottom, br);
  // Only the sides that were drawn move inwards. The caller's rectangle is changed, so the next
  // ring lands just inside this one.
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_BOTTOM) --r.bottom;
  if (sides & BF_RIGHT) --r.right;
}

void draw_edge_device(Dc &dc, RECT &r, UINT edge, UINT flags) {
  COLORREF outer_tl = 0, outer_br = 0, inner_tl = 0, inner_br = 0;
  bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  // BF_MONO wins over BF_FLAT when both are set. Either way both halves of a ring share one
  // colour, so the raised and sunken bits no longer change the look.
  if (flags & BF_MONO) {
    outer_tl = outer_br = GetSysColor(COLOR_WINDOWFRAME);
    inner_tl = inner_br = GetSysColor(COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    outer_tl = outer_br = GetSysColor(COLOR_BTNSHADOW);
    inner_tl = inner_br = GetSysColor(COLOR_BTNFACE);
  } else {
    if (edge & BDR_RAISEDOUTER) {
      outer_tl = GetSysColor(COLOR_3DLIGHT);
      outer_br = GetSysColor(COLOR_3DDKSHADOW);
    } else {
      outer_tl = GetSysColor(COLOR_BTNSHADOW);
      outer_br = GetSysColor(COLOR_BTNHIGHLIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
      inner_tl = GetSysColor(COLOR_BTNHIGHLIGHT);
      inner_br = GetSysColor(COLOR_BTNSHADOW);
    } else {
      inner_tl = GetSysColor(COLOR_3DDKSHADOW);
      inner_br = GetSysColor(COLOR_3DLIGHT);
    }
  }
  UINT sides = flags & BF_RECT;
  // The outer ring must go first, since each ring shrinks r. With both rings and all four sides,
  // 0,0,10,10 ends as 2,2,8,8, and that interior is what BF_MIDDLE fills and what the callers get
  // back.
  if (outer) edge_ring(dc, r, outer_tl, outer_br, sides);
  if (inner) edge_ring(dc, r, inner_tl, inner_br, sides);
  if ((flags & BF_MIDDLE) && !empty(r))
    fill_device_rect_color(dc, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
}

// Works in a square of side s centred in r, and builds the tick from columns three pixels tall.
// With s = 12 the first stroke goes down through columns 3 to 6, and the second starts at column 7
// and climbs one pixel per column.
void draw_check(Dc &dc, const RECT &r, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top, s = std::min(w, h);
  int x = r.left + (w - s) / 2, y = r.top + (h - s) / 2;
  // A tick: down from the left third to the bottom, then up to the right.
  for (int i = 0; i < s / 3; ++i) line_color(dc, x + s / 4 + i, y + s / 2 + i - 1, x + s / 4 + i + 1, y + s / 2 + i + 2, c);
  for (int i = 0; i < s / 2; ++i)
    line_color(dc, x + s / 4 + s / 3 + i, y + s / 2 + s / 3 - i - 2, x + s / 4 + s / 3 + i + 1, y + s / 2 + s / 3 - i + 1, c);
}

void fill_triangle(Dc &dc, const RECT &r, int dir, COLORREF c) {
  // dir: 0 up, 1 down, 2 left, 3 right
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The triangle is a quarter of the shorter side deep, but at least one line. Line i is 2i + 1
  // pixels long, counted from the tip, so a 16-pixel box gives lines of 1, 3, 5 and 7 pixels.
  int s = std::max(1, (int)std::min(r.right - r.left, r.bottom - r.top) / 4);
  for (int i = 0; i < s; ++i) {
    int half = i;
    switch (dir) {
      case 0: line_color(dc, cx - half, cy - s / 2 + i, cx + half + 1, cy - s / 2 + i + 1, c); break;
      case 1: line_color(dc, cx - half, cy + s / 2 - i, cx + half + 1, cy + s / 2 - i + 1, c); break;
      case 2: line_color(dc, cx - s / 2 + i, cy - half, cx - s / 2 + i + 1, cy + half + 1, c); break;
      default: line_color(dc, cx + s / 2 - i, cy - half, cx + s / 2 - i + 1, cy + half + 1, c); break;
    }
  }
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI int WINAPI FillRect(HDC hdc, const RECT *rc, HBRUSH hbr) {
  QV_GDI_DC(hdc, 0);
  auto b = brush_arg(hbr);
  // A missing rectangle or a brush that can't be found returns 0 before anything is recorded or
  // drawn.
  if (!rc || !b) return 0;
  record(dc, "FillRect", {rc->left, rc->top, rc->right, rc->bottom});
  fill_device_rect(dc, dev_rect(dc, *rc), b, false);
  return 1;
}

QVAPI int WINAPI FrameRect(HDC hdc, const RECT *rc, HBRUSH hbr) {
  QV_GDI_DC(hdc, 0);
  auto b = brush_arg(hbr);
  if (!rc || !b) return 0;
  record(dc, "FrameRect", {rc->left, rc->top, rc->right, rc->bottom});
  RECT d = dev_rect(dc, *rc);
  // An empty rectangle is not an error: nothing is drawn and the call still succeeds.
  if (empty(d)) return 1;
  fill_device_rect(dc, RECT{d.left, d.top, d.right, d.top + 1}, b);
  fill_device_rect(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, b);
  // The side lines leave out the top and bottom rows, which already cover the corners.
  fill_device_rect(dc, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1}, b);
  fill_device_rect(dc, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1}, b);
  return 1;
}

QVAPI BOOL WINAPI InvertRect(HDC hdc, const RECT *rc) {
  QV_GDI_DC(hdc, FALSE);
  if (!rc) return FALSE;
  record(dc, "InvertRect", {rc->left, rc->top, rc->right, rc->bottom});
  invert_pixels(dc, dev_rect(dc, *rc), false);
  return TRUE;
}

QVAPI BOOL WINAPI DrawFocusRect(HDC hdc, const RECT *rc) {
  QV_GDI_DC(hdc, FALSE);
  if (!rc) return FALSE;
  record(dc, "DrawFocusRect", {rc->left, rc->top, rc->right, rc->bottom});
  RECT d = dev_rect(dc, *rc);
  if (empty(d)) return TRUE;
  // Dotted and inverted, so a second call takes it away again.
  invert_pixels(dc, RECT{d.left, d.top, d.right, d.top + 1}, true);
  // In a rectangle one pixel high the top and bottom rows are the same row, and inverting it twice
  // would erase it. The right side is guarded in the same way for a width of one.
  if (d.bottom - 1 > d.top) invert_pixels(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, true);
  // The sides skip the corner rows for the same reason: a corner inverted twice would show no dot.
  invert_pixels(dc, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1}, true);
  if (d.right - 1 > d.left) invert_pixels(dc, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1}, true);
  return TRUE;
}

QVAPI BOOL WINAPI DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  QV_GDI_DC(hdc, FALSE);
  if (!rc) return FALSE;
  record(dc, "DrawEdge", {rc->left, rc->top, rc->right, rc->bottom, (long long)edge, (long long)flags});
  RECT d = dev_rect(dc, *rc);
  RECT inner = d;
  draw_edge_device(dc, inner, edge, flags);
  // Each side of the caller's rectangle moves by what the rings took from it. Under MM_TEXT,
  // EDGE_RAISED with BF_RECT turns 0,0,20,20 into 2,2,18,18; a side that was not drawn stays put.
  if (flags & BF_ADJUST) {
    *rc = RECT{rc->left + (inner.left - d.left), rc->top + (inner.top - d.top), rc->right - (d.right - inner.right),
               rc->bottom - (d.bottom - inner.bottom)};
  }
  return TRUE;
}

QVAPI BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
  QV_GDI_DC(hdc, FALSE);
  if (!rc) return FALSE;
  record(dc, "DrawFrameControl", {rc->left, rc->top, rc->right, rc->bottom, (long long)type, (long long)state});
  RECT d = dev_rect(dc, *rc);
  COLORREF text = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // Here DFCS_FLAT wins over DFCS_MONO, so draw_edge_device gets at most one of the two flags.
  UINT flat = (state & DFCS_FLAT) ? BF_FLAT : (state & DFCS_MONO) ? BF_MONO : 0;
  switch (type) {
    case DFC_BUTTON: {
      // The low five bits choose the kind of button. Whatever is neither a push button nor one of
      // the radio kinds falls to the last branch and is drawn as a check box.
      UINT kind = state & 0x1F;
      if (kind == DFCS_BUTTONPUSH) {
        UINT edge = (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
        RECT r = d;
        draw_edge_device(dc, r, edge, BF_RECT | BF_MIDDLE | flat);
      } else if (kind == DFCS_BUTTONRADIO || kind == DFCS_BUTTONRADIOIMAGE || kind == DFCS_BUTTONRADIOMASK) {
        int s = std::min(d.right - d.left, d.bottom - d.top);
        // The radio circle and the check box use a square at the top-left of the rectangle, not a
        // centred one.
        RECT box{d.left, d.top, d.left + s, d.top + s};
        HBRUSH face = GetSysColorBrush((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
        auto b = find<Brush>(face, Kind::brush);
        // Ellipse draws with whatever the DC has selected, so the pen and brush are swapped
        // directly in the DC state and have to be put back afterwards.
        auto saved_brush = dc.st.brush;
        auto saved_pen = dc.st.pen;
        auto pen = std::make_shared<Pen>();
        pen->color = GetSysColor(COLOR_BTNSHADOW);
        dc.st.brush = b;
        dc.st.pen = pen;
        // Drawn in device units: an identity mapping for the moment.
        DcState keep = dc.st;
        // The box is already in device units. With the caller's mapping still active, Ellipse
        // would transform it a second time, and a mirrored layout would move it.
        dc.st.map_mode = MM_TEXT;
        dc.st.window_org = dc.st.viewport_org = POINT{0, 0};
        dc.st.window_ext = dc.st.viewport_ext = SIZE{1, 1};
        dc.st.graphics_mode = GM_COMPATIBLE;
        dc.st.layout = 0;
        Ellipse(hdc, box.left, box.top, box.right, box.bottom);
        if (state & DFCS_CHECKED) {
          auto dot = std::make_shared<Brush>();
          dot->color = text;
          dc.st.brush = dot;
          // The null pen leaves the dot without an outline.
          auto np = std::static_pointer_cast<Pen>(stock(NULL_PEN));
          dc.st.pen = np;
          // The dot keeps a third of the circle clear on the left and top: for s = 13, q is 4 and
          // the dot's box runs from 4 to 10.
          int q = s / 3;
          Ellipse(hdc, box.left + q, box.top + q, box.right - q + 1, box.bottom - q + 1);
        }
        // The copy in keep was taken after the pen and brush were swapped, so it brings back the
        // mapping but not the caller's tools. The two lines after it must therefore follow this
        // one.
        dc.st = keep;
        dc.st.brush = saved_brush;
        dc.st.pen = saved_pen;
      } else {
        int s = std::min(d.right - d.left, d.bottom - d.top);
        RECT box{d.left, d.top, d.left + s, d.top + s};
        RECT r = box;
        draw_edge_device(dc, r, EDGE_SUNKEN, BF_RECT | flat);
        // draw_edge_device has shrunk r past the sunken rings, so this fill and the tick stay
        // inside the frame.
        fill_device_rect_color(dc, r, GetSysColor((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) draw_check(dc, r, text);
      }
      break;
    }
    case DFC_SCROLL:
    case DFC_CAPTION:
    case DFC_MENU:
    case DFC_POPUPMENU: {
      RECT r = d;
      // Scroll and caption buttons get a frame and face first, and r shrinks to the interior; menu
      // glyphs are drawn straight onto what is already there.
      if (type == DFC_SCROLL || type == DFC_CAPTION)
        draw_edge_device(dc, r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | flat);
      UINT kind = state & 0xFF;
      if (type == DFC_SCROLL) {
        // A scroll kind other than up, left or right gets the down arrow, which also serves the
        // combo box button.
        int dir = kind == DFCS_SCROLLUP ? 0 : kind == DFCS_SCROLLLEFT ? 2 : kind == DFCS_SCROLLRIGHT ? 3 : 1;
        fill_triangle(dc, r, dir, text);
      } else if (type == DFC_MENU && kind == DFCS_MENUCHECK) {
        draw_check(dc, r, text);
      } else if (type == DFC_MENU && kind == DFCS_MENUARROW) {
        fill_triangle(dc, r, 3, text);
      } else if (type == DFC_CAPTION && kind == DFCS_CAPTIONCLOSE) {
        int s = std::min(r.right - r.left, r.bottom - r.top) / 2;
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Draws the two diagonals of the cross pixel by pixel through the centre. With s = 8, i
        // runs from -4 to 4, so each diagonal has 9 pixels.
        for (int i = -s / 2; i <= s / 2; ++i) {
          line_color(dc, cx + i, cy + i, cx + i + 1, cy + i + 1, text);
          line_color(dc, cx + i, cy - i, cx + i + 1, cy - i + 1, text);
        }
      }
      break;
    }
    default: return FALSE;
  }
  return TRUE;
}

// ---- Icons ------------------------------------------------------------------------------------------------

namespace qv::gdi {
namespace {

// Hook that finds the image bytes behind an HICON that is not in the GDI object table. While it is
// null, only icons in the table can be resolved.
IconImageSource g_icon_source = nullptr;

std::shared_ptr<Bitmap> copy_bitmap(HBITMAP h) {
  auto src = find<Bitmap>(h, Kind::bitmap);
  return src ? copy_bitmap(*src) : nullptr;
}

// An RT_ICON image as GDI's own icon: the XOR image as the colour bitmap, the AND mask as a 1-bit one.
std::shared_ptr<Icon> icon_from_image(const void *image, size_t size) {
  if (!image || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, image, sizeof h);
  // The stored height covers the XOR image and the AND mask together, so it must be at least 2 and
  // may be twice the width limit. A 32x32 icon says 64 here.
  if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight <= 1 || h.biWidth > 1024 || h.biHeight > 2048) return nullptr;
  int w = h.biWidth, ht = h.biHeight / 2;
  BITMAPINFOHEADER xh = h;
  // The copied header gets the height of one image, so dib_view sees the XOR part alone.
  xh.biHeight = ht;
  xh.biCompression = BI_RGB;
  size_t table = packed_table_bytes(xh, DIB_RGB_COLORS);
  size_t xor_at = h.biSize + table, xor_size = (size_t)dib_stride(w, h.biBitCount) * ht;
  size_t and_at = xor_at + xor_size, and_size = (size_t)dib_stride(w, 1) * ht;
  // Both images must fit in the given bytes before anything past the header is read. A 32x32 icon
  // of 4 bits with a 64-byte table needs 40 + 64 + 512 + 128 = 744 bytes. This check also covers
  // the copy of header and table below.
  if (and_at + and_size > size) return nullptr;
  std::vector<BYTE> info(h.biSize + table + 8);
  std::memcpy(info.data(), image, h.biSize + table);
  // The corrected header goes over the start of the copied one, leaving the colour table as it
  // was; the caller's image is not changed.
  std::memcpy(info.data(), &xh, sizeof xh);
  Surface xs, ms;
  if (!dib_view((const BITMAPINFO *)info.data(), DIB_RGB_COLORS, (const BYTE *)image + xor_at, nullptr, xs)) return nullptr;
  // The AND mask has no header of its own in the image, so a one-bit black and white one is made
  // up for dib_view.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } mono{{sizeof(BITMAPINFOHEADER), w, ht, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  if (!dib_view((const BITMAPINFO *)&mono, DIB_RGB_COLORS, (const BYTE *)image + and_at, nullptr, ms)) return nullptr;
  auto icon = std::make_shared<Icon>();
  icon->color = copy_surface(xs, true);
  icon->mask = copy_surface(ms, true);
  if (!icon->color || !icon->mask) return nullptr;
  // With an alpha channel the mask is the alpha: opaque where it is at least half.
  if (h.biBitCount == 32) {
    bool has_alpha = false;
    for (int y = 0; y < ht && !has_alpha; ++y)
      for (int x = 0; x < w; ++x) has_alpha |= (xs.raw(x, y) >> 24) != 0;
    // If the top byte is zero in every pixel, the image carries no alpha and the stored AND mask
    // stays in force.
    if (has_alpha)
      for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
          bool opaque = (xs.raw(x, y) >> 24) >= 128;
          icon->mask->surf.set_raw(x, y, opaque ? 0 : 1);
          // DrawIconEx XORs the colour over the background, so a see-through pixel must be zero to
          // leave the screen unchanged.
          if (!opaque) icon->color->surf.set_raw(x, y, 0);
        }
  }
  // The hot spot is the centre. The bitmap handles stay null, as icon_info fills them in for each
  // caller.
  icon->info = ICONINFO{TRUE, (DWORD)(w / 2), (DWORD)(ht / 2), nullptr, nullptr};
  return icon;
}

// Looks in the object table first and then asks the hook. An icon from the hook is built anew on
// each call and is not added to the table.
std::shared_ptr<Icon> icon_of(HICON h) {
  if (auto icon = find<Icon>(h, Kind::icon)) return icon;
  const void *image = nullptr;
  size_t size = 0;
  if (g_icon_source && g_icon_source(h, &image, &size)) return icon_from_image(image, size);
  return nullptr;
}

}  // namespace

bool is_gdi_icon(HICON h) { return find<Icon>(h, Kind::icon) != nullptr; }

bool destroy_icon(HICON h) {
  auto icon = find<Icon>(h, Kind::icon);
  if (!icon) return false;
  std::lock_guard g(lock());
  // The pending flag and a selection count of one are set first, so that release_selection gives
  // up the last selection and the deletion goes through the usual path.
  icon->delete_pending = true;
  icon->selected = 1;
  release_selection(icon);
  return true;
}

bool icon_info(HICON h, ICONINFO *out) {
  auto icon = icon_of(h);  // a resource icon's bitmaps are made from its image
  if (!icon || !out) return false;
  std::lock_guard g(lock());
  *out = icon->info;
  // Each call hands out new bitmap handles holding copies, which the caller has to delete; the
  // icon's own bitmaps are not exposed. This also replaces any handles stored in info by
  // CreateIconIndirect.
  auto fresh = [](const std::shared_ptr<Bitmap> &b) -> HBITMAP {
    return b ? (HBITMAP)add_object(copy_bitmap(*b)) : nullptr;
  };
  out->hbmMask = fresh(icon->mask);
  out->hbmColor = fresh(icon->color);
  return true;
}

void set_icon_image_source(IconImageSource source) {
  std::lock_guard g(lock());
  g_icon_source = source;
}

}  // namespace qv::gdi

QVAPI HICON WINAPI CreateIconIndirect(struct tagICONINFO *info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard g(lock());
  auto icon = std::make_shared<Icon>();
  icon->info = *info;
  // The icon takes copies of the bitmaps, so the caller still owns the ones passed in. The mask is
  // required, the colour bitmap is optional.
  icon->mask = copy_bitmap(info->hbmMask);
  if (!icon->mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (info->hbmColor) icon->color = copy_bitmap(info->hbmColor);
  return (HICON)add_object(icon);
}

QVAPI BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  QV_GDI_DC(hdc, FALSE);
  auto icon = icon_of(h);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  record(dc, "DrawIconEx", {x, y, cx, cy, (long long)flags});
  const Surface &mask = icon->mask->surf;
  int w = mask.width;
  // A mask without a colour bitmap holds the AND mask over the XOR image, each half the height.
  int ih = icon->color ? mask.height : mask.height / 2;
  // A size of 0 means 32 with DI_DEFAULTSIZE and otherwise the icon's own size. It must be settled
  // before the loops, which divide by cx and cy.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : w;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : ih;
  // With neither DI_MASK nor DI_IMAGE given, both are used.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  if (flicker) {
    auto b = find<Brush>(flicker, Kind::brush);
    if (b) fill_device_rect(dc, dev_rect(dc, RECT{x, y, x + cx, y + cy}), b);
  }
  Surface *d = target(dc);
  if (!d) return TRUE;
  // In a mirrored DC the icon lands left of its point and is itself mirrored unless asked not to be.
  const RECT box = dev_rect(dc, RECT{x, y, x + cx, y + cy});
  const bool flip = mirrored(dc.st) && !(flags & DI_NOMIRROR);
  const Surface *color = icon->color ? &icon->color->surf : &mask;
  // For a mask without colour the XOR image starts at row ih: in a 32x64 mask, rows 0 to 31 are
  // the AND part and 32 to 63 the XOR part.
  int color_row0 = icon->color ? 0 : ih;
  for (const RECT &vis : visible_rects(dc)) {
    RECT r = intersect(vis, box);
    for (int py = r.top; py < r.bottom; ++py) {
      // Scaling picks the nearest earlier source row: 32 rows drawn 16 high take row 10 for offset
      // 5.
      int sy = (py - box.top) * ih / cy;
      for (int px = r.left; px < r.right; ++px) {
        // When flipped, columns are counted from the right edge, so the rightmost pixel shows
        // source column 0.
        int sx = (flip ? box.right - 1 - px : px - box.left) * w / cx;
        // With both flags, mask 0 gives the icon's colour, mask 1 with black keeps the background,
        // and mask 1 with white inverts it.
        uint32_t dv = d->raw(px, py);
        if (flags & DI_MASK) dv = mask.raw(sx, sy) ? dv : 0;  // AND: cleared where the icon is opaque
        if (flags & DI_IMAGE) {
          // The colour goes through a COLORREF because icon and target may store pixels in
          // different formats.
          uint32_t c = d->raw_of(color->color_of(color->raw(sx, sy + color_row0)));
          dv = (flags & DI_MASK) ? dv ^ c : c;  // XOR over the cleared pixels
        }
        d->set_raw(px, py, dv & d->raw_mask());
      }
    }
  }
  return TRUE;
}

// Zero sizes together with DI_DEFAULTSIZE make this draw at 32 by 32.
QVAPI BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON h) { return DrawIconEx(hdc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }
