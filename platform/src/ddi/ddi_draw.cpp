// A printer DC's drawing: paths, block transfers and text become the driver's Drv* calls with engine
// objects when the driver hooks them on its surface and has the entry point, else the engine's Eng* calls.
#include "ddi_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "eng_pixels.h"

namespace qv::ddi {
namespace {

// Pixels to 28.4 fixed point, rounded to the nearest sixteenth: 2.5 becomes 40, 1.03 becomes 16.
FIX fix_of(double v) { return static_cast<FIX>(std::lround(v * 16)); }

// One drawing call: the device as it is now, its surface locked for the call.
class Call {
 public:
  // With no target or no surface so_ stays null; the draw_ methods test surface() first and report
  // success without drawing.
  explicit Call(HDC hdc) {
    if (!printer_draw_target(hdc, t_) || !t_.surface) return;
    surface_info(t_.surface, info_);
    so_ = EngLockSurface(t_.surface);
  }
  ~Call() {
    if (so_) EngUnlockSurface(so_);
  }
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;
  SURFOBJ *surface() const { return so_; }
  const DrawTarget &target() const { return t_; }
  // Gives the driver's function only if the surface has the hook bit set and the entry exists.
  // Null sends the caller to the matching Eng* call.
  template <class F>
  F hooked(FLONG hook, ULONG index) const {
    auto it = t_.entries.find(index);
    return (info_.hooks & hook) && it != t_.entries.end() ? function_cast<F>(it->second) : nullptr;
  }
  // Looks at the entry table alone, for functions such as DrvRealizeBrush that have no hook bit.
  template <class F>
  F entry(ULONG index) const {
    auto it = t_.entries.find(index);
    return it == t_.entries.end() ? nullptr : function_cast<F>(it->second);
  }

 private:
  DrawTarget t_;
  SurfaceInfo info_;
  SURFOBJ *so_ = nullptr;
};

// Engine palettes for the colours GDI hands over: COLORREFs, and 0x00RRGGBB image pixels.
HPALETTE colorref_palette() {
  // Created on the first call and shared by all later ones, so a user must not delete it. The same
  // holds for image_palette().
  static HPALETTE p = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  return p;
}
HPALETTE image_palette() {
  static HPALETTE p = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  return p;
}

// A device without a default palette gets the RGB value unchanged. The mask drops the COLORREF's
// top byte, which holds flags and no colour.
ULONG device_color(const Call &c, COLORREF rgb) {
  if (!c.target().dev.hpalDefault) return rgb & 0xFFFFFF;
  return XlateObject(colorref_palette(), c.target().dev.hpalDefault).translate(rgb & 0xFFFFFF);
}

// An engine bitmap holding an image, deleted with the holder.
void copy_pixels(SURFOBJ *so, const gdi::DeviceImage &img) {
  if (!so) return;
  // Source rows are packed at width * 4 bytes, while the surface's rows are lDelta apart, so each
  // row is copied by itself. The surface must be 32 bits per pixel and at least as large as the
  // image.
  for (int y = 0; y < img.height; ++y)
    std::memcpy(static_cast<BYTE *>(so->pvScan0) + ptrdiff_t(y) * so->lDelta,
                img.pixels.data() + size_t(y) * size_t(img.width), size_t(img.width) * 4);
}

// If the bitmap can't be created, get() is null and nothing is copied; users test get() before
// drawing.
class ImageSurface : public TempBitmap {
 public:
  explicit ImageSurface(const gdi::DeviceImage &img) : TempBitmap(img.width, img.height, BMF_32BPP) {
    copy_pixels(get(), img);
  }
};

ULONG bitmap_format(int bpp) {
  switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    // Zero tells SourceImage that the depth has no engine format, and it falls back to the
    // 0x00RRGGBB pixels.
    default: return 0;
  }
}

// The palette an image's values are read in: its colour table, or its channels.
HPALETTE source_palette(const gdi::DeviceImage &img) {
  if (img.bpp <= 8) {
    std::vector<ULONG> entries;  // palette entries hold red in the low byte
    // Swaps red and blue: 0x112233 becomes 0x332211.
    for (uint32_t c : img.colors) entries.push_back((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
    if (entries.empty()) return nullptr;
    return EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(entries.size()), entries.data(), 0, 0, 0);
  }
  const uint32_t *m = img.masks;
  // 24-bit pixels, and 32-bit ones with the usual masks, have blue in the low byte, which PAL_BGR
  // describes without masks. Other layouts go through PAL_BITFIELDS.
  bool bgr = img.bpp == 24 || (img.bpp == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF);
  if (bgr) return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  // Without masks the channels are unknown; null makes SourceImage use the converted pixels.
  if ((m[0] | m[1] | m[2]) == 0) return nullptr;
  return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, m[0], m[1], m[2]);
}

// The source of an image transfer as the driver gets it: an engine bitmap in the image's own format with
// the XLATEOBJ from its palette to the device's; images without one arrive as 0x00RRGGBB.
class SourceImage {
 public:
  // Picks one of two forms. If the format is known, the bits are complete and a palette can be
  // made, the driver sees the image's own bits; otherwise it sees a 32-bit copy of img.pixels. The
  // translation's source palette must match the form chosen, which is why palette_ decides both.
  SourceImage(const gdi::DeviceImage &img, HPALETTE device_palette) {
    HPALETTE target = device_palette ? device_palette : image_palette();
    ULONG format = bitmap_format(img.bpp);
    // The bits must cover stride * height bytes, as the bitmap is described with exactly that
    // size; a shorter buffer leaves palette_ null and takes the fallback.
    if (format && img.bits.size() >= size_t(img.stride) * size_t(img.height)) palette_ = source_palette(img);
    if (palette_) {
      // The bitmap takes a writable pointer, so it gets this object's own copy and the caller's
      // image stays untouched. bits_ must not be resized while the bitmap exists.
      bits_ = img.bits;
      bitmap_.emplace(img.width, img.height, format, img.stride, !img.bottom_up, bits_.data());
    } else {
      bitmap_.emplace(img.width, img.height, BMF_32BPP);
      copy_pixels(bitmap_->get(), img);
    }
    xlo_.emplace(palette_ ? palette_ : image_palette(), target);
  }
  ~SourceImage() {
    // Members would be destroyed only after this body, so the translation and the bitmap are
    // released by hand before the palette goes. The shared image_palette() isn't held in palette_
    // and so survives.
    xlo_.reset();
    bitmap_.reset();
    if (palette_) EngDeletePalette(palette_);
  }
  SourceImage(const SourceImage &) = delete;
  SourceImage &operator=(const SourceImage &) = delete;
  SURFOBJ *get() const { return bitmap_->get(); }
  XlateObject *xlate() { return &*xlo_; }

 private:
  HPALETTE palette_ = nullptr;
  std::vector<uint8_t> bits_;
  std::optional<TempBitmap> bitmap_;
  std::optional<XlateObject> xlo_;
};

// A solid brush is finished here. Any other one carries a callback that runs later, from inside
// the driver's drawing call, when it asks for the realization. The callback holds the locked
// surface's pointer, so the brush must not outlive the Call it was made with.
BrushObject brush_object(const Call &c, const gdi::DeviceBrush &b) {
  if (b.style == BS_SOLID) return BrushObject::solid(device_color(c, b.color), b.color);
  auto realize_brush = c.entry<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  SURFOBJ *target = c.surface();
  HPALETTE device_palette = c.target().dev.hpalDefault;
  gdi::DeviceImage pattern = b.pattern;
  // A hatch number below HS_DDI_MAX lets the driver use its own hatch; HS_DDI_MAX itself means
  // that only the pattern bitmap counts.
  ULONG hatch = b.style == BS_HATCHED ? static_cast<ULONG>(b.hatch) : HS_DDI_MAX;
  // The driver realizes a pattern the first time it asks for the brush's realization.
  BrushObject out = BrushObject::pattern([=](BrushObject &self) {
    // Each false here makes BrushObject::realization() return null to the driver.
    if (!realize_brush) return false;
    // The pattern surface and its translation live only for this call, so the driver has to keep
    // what it needs in the memory it gets from BRUSHOBJ_pvAllocRbrush.
    ImageSurface ps(pattern);
    if (!ps.get()) return false;
    XlateObject xlo(image_palette(), device_palette);
    return realize_brush(&self, target, ps.get(), nullptr, &xlo, hatch) != FALSE;
  });
  return out;
}

// The clip of one call, its bounds within `within` (the page, or a transfer's target: drivers place images
// by the bounds); none when nothing of the call is visible.
std::optional<ClipObject> clip_object(const gdi::DeviceClip &clip, const SURFOBJ &so, const RECTL *within = nullptr) {
  RECTL page{0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy};
  RECTL limit = within ? *within : page;
  auto cut = [](const RECTL &a, const RECTL &b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
  };
  // An unrestricted clip stays DC_TRIVIAL; only its bounds shrink from the huge defaults to the
  // part of the limit on the page.
  if (clip.whole) {
    ClipObject co;
    co.rclBounds = cut(limit, page);
    return co;
  }
  std::vector<RECTL> rects;
  for (const RECT &r : clip.rects) {
    // With limit 0,0,100,100 the rectangle 80,50,200,60 becomes 80,50,100,60. One that lies wholly
    // outside turns empty or inverted and is dropped.
    RECTL c = cut(RECTL{r.left, r.top, r.right, r.bottom}, limit);
    if (c.left < c.right && c.top < c.bottom) rects.push_back(c);
  }
  if (rects.empty()) return std::nullopt;  // nothing visible
  return ClipObject(std::move(rects));
}

PathObject path_object(const std::vector<gdi::DevicePathPoint> &pts) {
  PathObject po;
  for (size_t i = 0; i < pts.size(); ++i) {
    // The close flag can be combined with a line or Bezier type, so it's removed before the
    // comparison and tested separately at the end of the loop.
    BYTE t = pts[i].type & ~PT_CLOSEFIGURE;
    POINTFIX p{fix_of(pts[i].x), fix_of(pts[i].y)};
    // The first point starts a figure whatever its type says, so the path never draws from an
    // undefined position.
    if (t == PT_MOVETO || i == 0) {
      po.move_to(p);
    } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
      po.bezier_to(p, POINTFIX{fix_of(pts[i + 1].x), fix_of(pts[i + 1].y)},
                   POINTFIX{fix_of(pts[i + 2].x), fix_of(pts[i + 2].y)});
      // A Bezier uses three points. From i = 1 it takes 1, 2 and 3 and leaves i at 3, so the close
      // flag below is read from the curve's last point and the loop goes on at 4. With fewer than
      // three points left, each becomes a line.
      i += 2;
    } else {
      po.line_to(p);
    }
    if (pts[i].type & PT_CLOSEFIGURE) po.close_figure();
  }
  return po;
}

// Dash patterns of the stock line styles, in multiples of the pen width (geometric) or pixels (cosmetic).
std::vector<DWORD> stock_style(DWORD style) {
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// la.pstyle points into style, so the two stay together for the whole driver call; a copy's pstyle
// would still point at the first object's data.
struct LineAttrs {
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
};

// Turns a GDI pen into LINEATTRS. Width and dashes are unions: geometric pens fill the float
// member, cosmetic ones the integer member, and LA_GEOMETRIC tells the driver which to read.
void line_attrs(const gdi::DevicePen &pen, LineAttrs &out) {
  LINEATTRS &la = out.la;
  std::vector<DWORD> dashes = (pen.style & PS_STYLE_MASK) == PS_USERSTYLE ? pen.user_style : stock_style(pen.style);
  if (pen.geometric) {
    la.fl = LA_GEOMETRIC;
    switch (pen.style & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: la.iJoin = JOIN_BEVEL; break;
      case PS_JOIN_MITER: la.iJoin = JOIN_MITER; break;
      // PS_JOIN_ROUND and PS_ENDCAP_ROUND are zero, so round is the natural default in both
      // switches.
      default: la.iJoin = JOIN_ROUND;
    }
    switch (pen.style & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: la.iEndCap = ENDCAP_SQUARE; break;
      case PS_ENDCAP_FLAT: la.iEndCap = ENDCAP_BUTT; break;
      default: la.iEndCap = ENDCAP_ROUND;
    }
    la.elWidth.e = static_cast<FLOATL>(pen.width);
    for (DWORD d : dashes) out.style.push_back(FLOAT_LONG{static_cast<FLOATL>(d)});
  } else {
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    la.elWidth.l = 1;
    for (DWORD d : dashes) {
      FLOAT_LONG v;
      v.l = static_cast<LONG>(d);
      out.style.push_back(v);
    }
  }
  la.eMiterLimit = 10.0f;
  // Solid lines have no dash entries, so LA_STYLED stays clear and pstyle null.
  if (!out.style.empty()) la.fl |= LA_STYLED;
  la.cstyle = static_cast<ULONG>(out.style.size());
  // Taken only now that the vector is complete, since push_back may move its storage.
  la.pstyle = out.style.empty() ? nullptr : out.style.data();
}

// The low byte is the foreground mix and the high byte the background mix; both get the same ROP2,
// so R2_COPYPEN (13) gives 0x0D0D.
MIX mix_of(int rop2) { return static_cast<MIX>(rop2 | (rop2 << 8)); }

// The public drawing methods copy their arguments into a closure and hand it to route(), which
// plays it now or for each band. The draw_ methods then build the engine objects and call the
// driver. Only the HDC is stored; the target is looked up anew for each call.
class PrinterOutput : public gdi::DeviceOutput {
 public:
  explicit PrinterOutput(HDC hdc) : hdc_(hdc) {}
  bool path(const std::vector<gdi::DevicePathPoint> &points, const gdi::DevicePen *pen, const gdi::DeviceBrush *brush,
            int fill_mode, int rop2, const gdi::DeviceClip &clip) override;
  bool blit(const RECT &dst, const gdi::DeviceImage *src, DWORD rop, const gdi::DeviceBrush *brush, int stretch_mode,
            const gdi::DeviceClip &clip) override;
  bool text(const gdi::DeviceText &run, const gdi::DeviceClip &clip) override;
  bool gradient(const std::vector<TRIVERTEX> &vertices, const std::vector<ULONG> &mesh, ULONG mode,
                const gdi::DeviceClip &clip) override;
  std::vector<std::shared_ptr<const gdi::DeviceFaceInfo>> device_faces() override {
    auto d = device_of(hdc_);
    return d ? device_faces_of(*d) : std::vector<std::shared_ptr<const gdi::DeviceFaceInfo>>{};
  }
  bool device_advances(const std::shared_ptr<const gdi::DeviceFont> &font, const std::vector<UINT> &glyphs,
                       std::vector<int> &out) override {
    auto d = device_of(hdc_);
    return d && device_glyph_advances(*d, font, glyphs, out);
  }

 private:
  bool draw_path(const std::vector<gdi::DevicePathPoint> &points, const gdi::DevicePen *pen,
                 const gdi::DeviceBrush *brush, int fill_mode, int rop2, const gdi::DeviceClip &clip);
  bool draw_blit(const RECT &dst, const gdi::DeviceImage *src, DWORD rop, const gdi::DeviceBrush *brush,
                 int stretch_mode, const gdi::DeviceClip &clip);
  bool draw_text(const gdi::DeviceText &run, const gdi::DeviceClip &clip);
  bool draw_gradient(const std::vector<TRIVERTEX> &vertices, const std::vector<ULONG> &mesh, ULONG mode,
                     const gdi::DeviceClip &clip);
  // Outside a page nothing is drawn; on a banding surface the call is kept and played for each band, moved by
  // the band's origin (`play` gets the origin and an output to draw with).
  template <class Play>
  bool route(Play play);
  HDC hdc_;
};

// Moving a call's geometry by a band's origin.
RECT moved(RECT r, POINTL o) { return RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }
// A point at y = 1200 in a band starting at 1000 lands at 200 on the band's surface.
POINT moved(POINT p, POINTL o) { return POINT{p.x - o.x, p.y - o.y}; }
// Works on its own copy, so the kept clip can be moved again for the next band. An unrestricted
// clip has nothing to move and is cut to the band's surface later.
gdi::DeviceClip moved(gdi::DeviceClip clip, POINTL o) {
  for (RECT &r : clip.rects) r = moved(r, o);
  return clip;
}
// Keeps "no brush" as an empty optional. With a zero offset it simply makes an owned copy, which
// path() and blit() use.
std::optional<gdi::DeviceBrush> moved(const gdi::DeviceBrush *b, POINTL o) {
  if (!b) return std::nullopt;
  gdi::DeviceBrush out = *b;
  out.origin = moved(out.origin, o);
  return out;
}
// The result is valid only as long as the optional. For a temporary passed as an argument that is
// the end of the full expression, which covers the draw_ call it's made for.
template <class T>
const T *pointer(const std::optional<T> &v) {
  return v ? &*v : nullptr;
}

template <class Play>
bool PrinterOutput::route(Play play) {
  DrawTarget t;
  // Drawing outside a page counts as success, so the caller sees no error.
  if (!printer_draw_target(hdc_, t) || !t.in_page) return true;
  HDC hdc = hdc_;
  // The closure may run after this method has returned, so it captures the HDC and `play` by value
  // and makes a fresh PrinterOutput instead of using `this`. The results of the played calls are
  // not reported; keeping the call is the success.
  if (journal_drawing(hdc, [hdc, play](POINTL origin) {
        PrinterOutput out(hdc);
        play(out, origin);
      }))
    return true;
  // Not journaled: drawn at once on the page's surface, with nothing to move.
  return play(*this, POINTL{0, 0});
}

bool PrinterOutput::path(const std::vector<gdi::DevicePathPoint> &points, const gdi::DevicePen *pen,
                         const gdi::DeviceBrush *brush, int fill_mode, int rop2, const gdi::DeviceClip &clip) {
  // The pen and brush pointers belong to the caller and may be gone when a band is played, so the
  // closure gets copies of what they point to.
  std::optional<gdi::DevicePen> p = pen ? std::optional(*pen) : std::nullopt;
  std::optional<gdi::DeviceBrush> b = moved(brush, POINTL{0, 0});
  return route([=](PrinterOutput &out, POINTL o) {
    std::vector<gdi::DevicePathPoint> pts = points;
    // Shifts a copy made for this playing; changing the captured points would add up the origins
    // from band to band.
    for (auto &pt : pts) pt.x -= o.x, pt.y -= o.y;
    return out.draw_path(pts, pointer(p), pointer(moved(pointer(b), o)), fill_mode, rop2, moved(clip, o));
  });
}

bool PrinterOutput::blit(const RECT &dst, const gdi::DeviceImage *src, DWORD rop, const gdi::DeviceBrush *brush,
                         int stretch_mode, const gdi::DeviceClip &clip) {
  // The whole image is copied for the same reason: a kept transfer needs its pixels until the last
  // band.
  std::optional<gdi::DeviceImage> image = src ? std::optional(*src) : std::nullopt;
  std::optional<gdi::DeviceBrush> b = moved(brush, POINTL{0, 0});
  return route([=](PrinterOutput &out, POINTL o) {
    return out.draw_blit(moved(dst, o), pointer(image), rop, pointer(moved(pointer(b), o)), stretch_mode,
                         moved(clip, o));
  });
}

bool PrinterOutput::text(const gdi::DeviceText &run, const gdi::DeviceClip &clip) {
  return route([=](PrinterOutput &out, POINTL o) {
    gdi::DeviceText t = run;
    // Only absolute positions move: glyph origins, bars and background. Advances are distances and
    // stay as they are.
    for (POINT &p : t.origins) p = moved(p, o);
    for (RECT &r : t.extra) r = moved(r, o);
    t.background = moved(t.background, o);
    return out.draw_text(t, moved(clip, o));
  });
}

bool PrinterOutput::gradient(const std::vector<TRIVERTEX> &vertices, const std::vector<ULONG> &mesh, ULONG mode,
                             const gdi::DeviceClip &clip) {
  return route([=](PrinterOutput &out, POINTL o) {
    std::vector<TRIVERTEX> v = vertices;
    for (TRIVERTEX &t : v) t.x -= o.x, t.y -= o.y;
    return out.draw_gradient(v, mesh, mode, moved(clip, o));
  });
}

bool PrinterOutput::draw_path(const std::vector<gdi::DevicePathPoint> &points, const gdi::DevicePen *pen,
                         const gdi::DeviceBrush *brush, int fill_mode, int rop2, const gdi::DeviceClip &clip) {
  Call c(hdc_);
  if (!c.surface()) return true;
  std::optional<ClipObject> co = clip_object(clip, *c.surface());
  // An empty clip is a finished drawing, not a failure.
  if (!co) return true;
  PathObject po = path_object(points);
  XFORML identity{1, 0, 0, 1, 0, 0};
  XformObject xo(identity);
  POINTL org = brush ? POINTL{brush->origin.x, brush->origin.y} : POINTL{0, 0};
  FLONG options = fill_mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  MIX mix = mix_of(rop2);
  std::optional<BrushObject> fill, stroke;
  if (brush) fill.emplace(brush_object(c, *brush));
  LineAttrs la;
  if (pen) {
    stroke.emplace(BrushObject::solid(device_color(c, pen->color), pen->color));
    line_attrs(*pen, la);
  }
  SURFOBJ *so = c.surface();
  // The combined entry is used only when both parts are wanted and the driver hooks it. Otherwise
  // the fill comes first and the stroke second, so the outline lies on top of the interior.
  if (fill && stroke) {
    if (auto f = c.hooked<PFN_DrvStrokeAndFillPath>(HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath))
      return f(so, &po, &*co, &xo, &*stroke, &la.la, &*fill, &org, mix, options);
  }
  bool ok = true;
  if (fill) {
    if (auto f = c.hooked<PFN_DrvFillPath>(HOOK_FILLPATH, INDEX_DrvFillPath))
      ok = f(so, &po, &*co, &*fill, &org, mix, options);
    else
      ok = EngFillPath(so, &po, &*co, &*fill, &org, mix, options);
  }
  if (stroke) {
    // The fill may have read the path to its end, so the enumeration goes back to the start;
    // otherwise the stroke could find no points. The stroke is drawn even after a failed fill, and
    // `ok` remembers either failure.
    PATHOBJ_vEnumStart(&po);
    if (auto f = c.hooked<PFN_DrvStrokePath>(HOOK_STROKEPATH, INDEX_DrvStrokePath))
      ok = f(so, &po, &*co, &xo, &*stroke, &org, &la.la, mix) && ok;
    else
      ok = EngStrokePath(so, &po, &*co, &xo, &*stroke, &org, &la.la, mix) && ok;
  }
  return ok;
}

bool PrinterOutput::draw_blit(const RECT &dst, const gdi::DeviceImage *src, DWORD rop, const gdi::DeviceBrush *brush,
                         int stretch_mode, const gdi::DeviceClip &clip) {
  Call c(hdc_);
  if (!c.surface()) return true;
  RECTL d{dst.left, dst.top, dst.right, dst.bottom};
  std::optional<ClipObject> co = clip_object(clip, *c.surface(), &d);
  if (!co) return true;
  // The ROP3 code is in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC and the ROP4 0xCCCC. Both
  // halves are equal because no mask is ever passed.
  BYTE code = static_cast<BYTE>(rop >> 16);
  ROP4 rop4 = static_cast<ROP4>(code) << 8 | code;
  POINTL org = brush ? POINTL{brush->origin.x, brush->origin.y} : POINTL{0, 0};
  std::optional<BrushObject> bo;
  if (brush) bo.emplace(brush_object(c, *brush));
  BRUSHOBJ *pbo = bo ? &*bo : nullptr;
  SURFOBJ *so = c.surface();
  // Without a source there is nothing to scale or translate, so pattern and plain fills need only
  // the BitBlt entry.
  if (!src) {
    if (auto f = c.hooked<PFN_DrvBitBlt>(HOOK_BITBLT, INDEX_DrvBitBlt))
      return f(so, nullptr, nullptr, &*co, nullptr, &d, nullptr, nullptr, pbo, &org, rop4);
    return EngBitBlt(so, nullptr, nullptr, &*co, nullptr, &d, nullptr, nullptr, pbo, &org, rop4);
  }
  SourceImage image(*src, c.target().dev.hpalDefault);
  // Unlike an empty clip, a source bitmap that couldn't be made is a real failure.
  if (!image.get()) return false;
  XlateObject &xlo = *image.xlate();
  POINTL from{0, 0};
  RECTL s{0, 0, src->width, src->height};
  bool copy = code == 0xCC;
  // At equal size no scaling is needed. DrvCopyBits takes no raster operation, so it's tried only
  // for SRCCOPY; DrvBitBlt is next and serves any code, and the engine comes last.
  if (d.right - d.left == src->width && d.bottom - d.top == src->height) {
    if (auto f = copy ? c.hooked<PFN_DrvCopyBits>(HOOK_COPYBITS, INDEX_DrvCopyBits) : nullptr)
      return f(so, image.get(), &*co, &xlo, &d, &from);
    if (auto f = c.hooked<PFN_DrvBitBlt>(HOOK_BITBLT, INDEX_DrvBitBlt))
      return f(so, image.get(), nullptr, &*co, &xlo, &d, &from, nullptr, pbo, &org, rop4);
    return copy ? EngCopyBits(so, image.get(), &*co, &xlo, &d, &from)
                : EngBitBlt(so, image.get(), nullptr, &*co, &xlo, &d, &from, nullptr, pbo, &org, rop4);
  }
  ULONG mode = static_cast<ULONG>(stretch_mode);
  // DrvStretchBlt has no raster operation parameter either, so other codes skip it. A plain copy
  // may still reach DrvStretchBltROP if only that one is hooked.
  if (auto f = copy ? c.hooked<PFN_DrvStretchBlt>(HOOK_STRETCHBLT, INDEX_DrvStretchBlt) : nullptr)
    return f(so, image.get(), nullptr, &*co, &xlo, nullptr, &org, &d, &s, nullptr, mode);
  if (auto f = c.hooked<PFN_DrvStretchBltROP>(HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP))
    return f(so, image.get(), nullptr, &*co, &xlo, nullptr, &org, &d, &s, nullptr, mode, pbo, rop4);
  return copy ? EngStretchBlt(so, image.get(), nullptr, &*co, &xlo, nullptr, &org, &d, &s, nullptr, mode)
              : EngStretchBltROP(so, image.get(), nullptr, &*co, &xlo, nullptr, &org, &d, &s, nullptr, mode, pbo, rop4);
}

bool PrinterOutput::draw_text(const gdi::DeviceText &run, const gdi::DeviceClip &clip) {
  Call c(hdc_);
  if (!c.surface() || !run.font) return true;
  std::optional<ClipObject> co = clip_object(clip, *c.surface());
  if (!co) return true;
  FontObject fo(run.font, c.target().dpi);
  std::vector<GLYPHPOS> glyphs;
  const TEXTMETRICW &tm = run.font->metrics();
  RECTL box{0, 0, 0, 0};
  // Collects the glyph positions and the box around all cells. Origins and advances are read by
  // glyph index, so each needs an entry for every glyph.
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    POINT o = run.origins[i];
    glyphs.push_back(GLYPHPOS{run.glyphs[i], nullptr, POINTL{o.x, o.y}});
    // With origin 100,200, ascent 30, descent 8 and advance 20 the cell is 100,170,120,208.
    RECTL cell{o.x, o.y - tm.tmAscent, o.x + run.advances[i], o.y + tm.tmDescent};
    // The first cell replaces the zero box; otherwise the box would always reach to 0,0.
    if (i == 0) box = cell;
    box = RECTL{std::min(box.left, cell.left), std::min(box.top, cell.top), std::max(box.right, cell.right),
                std::max(box.bottom, cell.bottom)};
  }
  // The accelerator flags are hints about layout: an unrotated font sets SO_HORIZONTAL, and
  // default placement is passed on from the run.
  FLONG accel = (run.font->escapement() == 0 ? SO_HORIZONTAL : 0) |
                (run.default_placement ? SO_FLAG_DEFAULT_PLACEMENT : 0);
  // Holds a pointer to fo, which is declared earlier and therefore destroyed later. The glyph
  // vector is moved in and is not used here again.
  StrObject so(run.chars, std::move(glyphs), text_code_page(*run.font), accel, box, &fo);
  BrushObject fore = BrushObject::solid(device_color(c, run.color), run.color);
  BrushObject back = BrushObject::solid(device_color(c, run.bk_color), run.bk_color);
  RECTL opaque{run.background.left, run.background.top, run.background.right, run.background.bottom};
  POINTL org{0, 0};
  MIX mix = mix_of(R2_COPYPEN);
  // Underline and strike-out bars, ended by an empty rectangle.
  std::vector<RECTL> extra;
  for (const RECT &r : run.extra) extra.push_back(RECTL{r.left, r.top, r.right, r.bottom});
  if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
  RECTL *pextra = extra.empty() ? nullptr : extra.data();
  if (auto f = c.hooked<PFN_DrvTextOut>(HOOK_TEXTOUT, INDEX_DrvTextOut))
    return f(c.surface(), &so, &fo, &*co, pextra, run.opaque ? &opaque : nullptr, &fore, &back, &org, mix);
  return EngTextOut(c.surface(), &so, &fo, &*co, pextra, run.opaque ? &opaque : nullptr, &fore, &back, &org, mix);
}

bool PrinterOutput::draw_gradient(const std::vector<TRIVERTEX> &vertices, const std::vector<ULONG> &mesh, ULONG mode,
                             const gdi::DeviceClip &clip) {
  Call c(hdc_);
  if (!c.surface() || vertices.empty() || mesh.empty()) return true;
  // The driver's entry takes writable pointers, so it works on copies.
  std::vector<TRIVERTEX> v = vertices;
  std::vector<ULONG> m = mesh;
  // Starts from the first vertex, which exists because empty input has returned above.
  RECTL extents{v[0].x, v[0].y, v[0].x, v[0].y};
  for (const TRIVERTEX &t : v)
    extents = RECTL{std::min(extents.left, t.x), std::min(extents.top, t.y), std::max(extents.right, t.x),
                    std::max(extents.bottom, t.y)};
  // Clip bounds exclude their right and bottom edges, so one is added: vertices from 0 to 99 give
  // a bound of 100 and the last column stays inside.
  RECTL within{extents.left, extents.top, extents.right + 1, extents.bottom + 1};
  std::optional<ClipObject> co = clip_object(clip, *c.surface(), &within);
  if (!co) return true;
  // A triangle takes three indices and a rectangle two, so 12 indices are 4 triangles or 6
  // rectangles; an incomplete group at the end isn't counted.
  ULONG count = static_cast<ULONG>(m.size() / (mode == GRADIENT_FILL_TRIANGLE ? 3 : 2));
  XlateObject xlo(colorref_palette(), c.target().dev.hpalDefault);
  POINTL dither{0, 0};
  auto n = static_cast<ULONG>(v.size());
  if (auto f = c.hooked<PFN_DrvGradientFill>(HOOK_GRADIENTFILL, INDEX_DrvGradientFill))
    return f(c.surface(), &*co, &xlo, v.data(), n, m.data(), count, &extents, &dither, mode);
  return EngGradientFill(c.surface(), &*co, &xlo, v.data(), n, m.data(), count, &extents, &dither, mode);
}

}  // namespace

std::shared_ptr<gdi::DeviceOutput> make_printer_output(HDC hdc) { return std::make_shared<PrinterOutput>(hdc); }

}  // namespace qv::ddi
