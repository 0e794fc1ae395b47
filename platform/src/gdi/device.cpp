// Drawing on a DC that has a device: the DC's pen, brush, clip and mapping are resolved here into plain
// device-space descriptions, and the device draws them its own way.
#include <algorithm>
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

// Translates draws on a device DC into calls on its output object. device_path and device_blit
// build their pen, brush, image and clip descriptions afresh from the current state for each call,
// with colours already resolved, so the device needs no GDI objects. A pen or brush that paints
// nothing is an empty optional here and a null pointer to the device. set_device_output is what
// connects a DC to its output; create_pixels_dc goes the other way and makes an ordinary memory DC
// over the caller's pixels.
DeviceImage image_of(const Surface &s, COLORREF zero, COLORREF one) {
  DeviceImage img;
  img.width = s.width;
  img.height = s.height;
  img.pixels.reserve((size_t)s.width * (size_t)s.height);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = s.raw(x, y);
      COLORREF c = s.mono_ddb ? (v ? one : zero) : s.color_of(v);
      img.pixels.push_back((uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c));
    }
  return img;
}

// COLORREF keeps red in the low byte, while device images want it in the high one: RGB(255, 128,
// 0) is 0x0080FF and becomes 0xFF8000.
uint32_t pixel_of(COLORREF c) { return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c); }

// NULL for the null brush.
std::optional<DeviceBrush> brush_of(Dc &dc, const std::shared_ptr<Brush> &b) {
  if (!b || b->style == BS_NULL) return std::nullopt;
  DeviceBrush out;
  out.origin = dc.st.brush_org;
  out.bk_color = resolve_color(dc, dc.st.bk_color);
  out.bk_transparent = dc.st.bk_mode == TRANSPARENT;
  if (b->style == BS_SOLID) {
    out.style = BS_SOLID;
    // The DC brush has no colour of its own; it takes whatever SetDCBrushColor last stored.
    out.color = resolve_color(dc, b->dc_brush ? dc.st.dc_brush_color : b->color);
    return out;
  }
  if (b->style == BS_HATCHED) {
    out.style = BS_HATCHED;
    out.color = resolve_color(dc, b->color);
    out.hatch = b->hatch;
    // The device gets both the hatch number and an 8 by 8 cell to tile. The cell's gaps hold the
    // background colour even in transparent mode, so bk_transparent must be consulted as well.
    out.pattern.width = out.pattern.height = 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) out.pattern.pixels.push_back(pixel_of(hatch_on(b->hatch, x, y) ? out.color : out.bk_color));
    return out;
  }
  if (!b->pattern) return std::nullopt;
  out.style = BS_PATTERN;
  // A monochrome pattern takes the text colour for 0 bits and the background colour for 1 bits.
  out.pattern = image_of(b->pattern->surf, resolve_color(dc, dc.st.text_color), resolve_color(dc, dc.st.bk_color));
  return out;
}

std::optional<DevicePen> pen_of(Dc &dc) {
  auto p = dc.st.pen;
  if (!p || p->line_style() == PS_NULL) return std::nullopt;
  DevicePen out;
  out.style = p->style;
  // A cosmetic pen that comes out wider than one device pixel is passed on as geometric.
  out.geometric = p->geometric() || pen_device_width(dc, *p) > 1;
  out.width = pen_device_width(dc, *p);
  out.color = resolve_color(dc, p->dc_pen ? dc.st.dc_pen_color : p->color);
  // Dashes have one length for both directions, so the two scales are averaged: 2 across and 4
  // down turn a dash of 10 into 30. Cosmetic dashes stay unscaled.
  double scale = (std::fabs(scale_x(dc.st)) + std::fabs(scale_y(dc.st))) / 2;
  for (DWORD d : p->user_style) out.user_style.push_back((DWORD)std::lround(d * (out.geometric ? scale : 1)));
  return out;
}

}  // namespace

DeviceClip device_clip(Dc &dc) {
  DeviceClip clip;
  if (!dc.st.clip) return clip;
  SIZE size = surface_size(dc);
  RECT all{0, 0, size.cx, size.cy};
  // Set even if no rectangle survives below: an empty list with whole false means everything is
  // clipped away, unlike having no clip at all.
  clip.whole = false;
  for (const RECT &r : *dc.st.clip) {
    RECT i = intersect(r, all);
    if (!empty(i)) clip.rects.push_back(i);
  }
  return clip;
}

BOOL device_path(Dc &dc, const std::vector<PathPoint> &points, bool stroke, bool fill) {
  if (points.empty()) return TRUE;
  std::vector<DevicePathPoint> pts;
  pts.reserve(points.size());
  for (const PathPoint &p : points) pts.push_back(DevicePathPoint{p.x, p.y, p.type});
  std::optional<DevicePen> pen = stroke ? pen_of(dc) : std::nullopt;
  std::optional<DeviceBrush> brush = fill ? brush_of(dc, dc.st.brush) : std::nullopt;
  // Nothing to draw counts as success.
  if (!pen && !brush) return TRUE;
  return dc.device->path(pts, pen ? &*pen : nullptr, brush ? &*brush : nullptr, dc.st.fill_mode, dc.st.rop2,
                         device_clip(dc))
             ? TRUE
             : FALSE;
}

BOOL device_blit(Dc &dc, const RECT &dst, const DeviceImage *src, DWORD rop, const std::shared_ptr<Brush> &brush) {
  // The device gets an ordered box; mirroring is already in the pixel order of the image from
  // blit_to_device.
  RECT box{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
           std::max(dst.top, dst.bottom)};
  if (empty(box)) return TRUE;
  uint8_t code = (uint8_t)(rop >> 16);
  // True when the result depends on the pattern: 0xF0 (PATCOPY) gives 0x0F, 0xCC (SRCCOPY) gives
  // 0.
  bool need_pat = (((code >> 4) ^ code) & 0x0F) != 0;
  std::optional<DeviceBrush> b = need_pat ? brush_of(dc, brush) : std::nullopt;
  if (need_pat && !b) return TRUE;  // a null brush paints nothing
  return dc.device->blit(box, src, rop, b ? &*b : nullptr, dc.st.stretch_mode, device_clip(dc)) ? TRUE : FALSE;
}

bool set_device_output(HDC hdc, std::shared_ptr<DeviceOutput> output, SIZE size, int dpi) {
  auto dc = find_dc(hdc);
  if (!dc) return false;
  std::lock_guard g(lock());
  dc->device = std::move(output);
  // Detaching with a null output leaves the last size and dpi in place.
  if (dc->device) {
    dc->horz_res = size.cx;
    dc->vert_res = size.cy;
    dc->dpi = dpi > 0 ? dpi : dc->dpi;
  }
  return true;
}

HDC create_pixels_dc(int width, int height, int bpp, int stride, void *bits, const std::vector<RGBQUAD> &colors,
                     const DWORD masks[3]) {
  static constexpr std::array<int, 6> kDepths = {1, 4, 8, 16, 24, 32};
  // Rows need only hold their pixels, without 4-byte alignment: 10 pixels at 1 bpp need 2 bytes.
  if (width <= 0 || height <= 0 || !bits || std::find(kDepths.begin(), kDepths.end(), bpp) == kDepths.end() ||
      std::abs(stride) < (width * bpp + 7) / 8)
    return nullptr;
  bool bottom_up = stride < 0;
  if (bottom_up) {
    // A negative stride means bits points at the top row, last in memory. With height 3 and stride
    // -8 it moves back 16 bytes to the lowest address, as Surface wants a positive stride.
    bits = static_cast<uint8_t *>(bits) + (ptrdiff_t)(height - 1) * stride;
    stride = -stride;
  }
  auto b = std::make_shared<Bitmap>();
  b->dib = true;
  b->surf.bottom_up = bottom_up;
  b->surf.width = width;
  b->surf.height = height;
  b->surf.bpp = bpp;
  b->surf.stride = stride;
  // The pixels aren't copied, so the caller's memory must stay valid as long as the DC is used.
  b->surf.bits = static_cast<uint8_t *>(bits);
  if (bpp <= 8) {
    b->surf.colors = colors.empty() ? default_palette(bpp) : colors;
    // Gives every possible index an entry: a short table is padded with zeros, a long one cut.
    b->surf.colors.resize((size_t)1 << bpp);
  }
  fill_default_masks(b->surf);
  if (masks && (masks[0] | masks[1] | masks[2])) std::copy(masks, masks + 3, b->surf.masks);
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc) return nullptr;
  HGDIOBJ hb = add_object(b);
  SelectObject(hdc, hb);
  DeleteObject(hb);  // goes with the DC
  return hdc;
}

}  // namespace qv::gdi
