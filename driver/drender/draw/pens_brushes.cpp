// Pens, brushes and hatch patterns. Engine values reach 16-bit printer fields only saturated: a huge pen
// width or dash value prints as the widest the printer takes, never as a wrapped small one.
#include "draw/pens_brushes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/pattern_brush.h"
#include "xl_encoder.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

// Fractions are cut, not rounded, so 12.9 gives 12. The test is written as not greater than zero
// because any comparison with NaN is false.
uint16_t Saturate16(double v) {
  if (!(v > 0)) return 0;  // NaN too
  return v >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(v);
}

// Clamping comes before the narrowing cast: 70000 gives 65535, where a bare cast would wrap it to
// 4464.
uint16_t Saturate16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

uint8_t ColorSpaceOf(const XLWriterState &dev) { return dev.settings.color_mode == 1 ? 1 : 2; }

// Applies only in colour mode 1 and never while ui_drawing is set. Setting 1 looks at the fill
// bit, which text carries as well, so it blackens fills and text; setting 2 blackens text alone.
// Lines carry neither bit and keep their grey.
bool PrintsInBlack(const XLWriterState &dev, uint32_t paint_bits) {
  if (dev.settings.color_mode != 1 || dev.settings.ui_drawing) return false;
  if (dev.settings.print_black == 1) return (paint_bits & kPaintFill) != 0;
  if (dev.settings.print_black == 2) return (paint_bits & kPaintText) != 0;
  return false;
}

// An iSolidColor of 0xFFFFFFFF is the engine's mark for a brush that is not solid. Asking for its
// realization can make the engine call back into the driver to build one, and a failure there
// comes back as null.
RealizedBrush *RealizationOf(BRUSHOBJ *brush) {
  if (brush == nullptr || brush->iSolidColor != 0xFFFFFFFF) return nullptr;
  return static_cast<RealizedBrush *>(BRUSHOBJ_pvGetRbrush(brush));
}

// Makes the realized pattern current; it must be defined again when it differs from the pattern in force.
void SelectRealizedPattern(XLWriterState &dev, DrawState &ds, const RealizedBrush &rb) {
  // The state holds the id unsigned and the record holds it signed, so the cast is needed for -2,
  // stored as 65534, to compare equal.
  bool same = ds.pattern_known && static_cast<int16_t>(dev.gs.pattern_id) == rb.pattern_id &&
              ds.pattern_color_a == rb.color_a && ds.pattern_color_b == rb.color_b &&
              ds.pattern_style == rb.hatch_style;
  // A definition that is still pending stays pending even when the pattern is the same, since the
  // flag says it has yet to be written.
  if (same && !dev.gs.define_pattern_first) return;
  dev.gs.define_pattern_first = true;
  // An id of 0 leaves the id in force as it is; the colours and the style are still taken over.
  if (rb.pattern_id != 0) dev.gs.pattern_id = static_cast<uint16_t>(rb.pattern_id);
  ds.pattern_color_a = rb.color_a;
  ds.pattern_color_b = rb.color_b;
  ds.pattern_style = rb.hatch_style;
  ds.pattern_known = true;
}

}  // namespace

// The weights add up to 100, so white gives exactly 255 and only white does. Pure red, 0x0000FF,
// gives 255 x 30 / 100 = 76.
uint8_t GreyOfColor(ULONG color) {
  uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

// Returns how many bytes of out were set, 1 or 3. In grey mode the other two bytes are left
// untouched.
size_t ColorBytes(const XLWriterState &dev, ULONG color, uint32_t paint_bits, uint8_t out[3]) {
  if (dev.settings.color_mode == 1) {
    uint8_t g = GreyOfColor(color);
    // White is exempt from print-in-black, so white areas stay paper while each other grey, even
    // 254, becomes 0.
    if (g != 255 && PrintsInBlack(dev, paint_bits)) g = 0;
    out[0] = g;
    return 1;
  }
  out[0] = color & 0xFF;
  out[1] = (color >> 8) & 0xFF;
  out[2] = (color >> 16) & 0xFF;
  return 3;
}

// The lines of a hatch are the zero bits, two pixels thick: the horizontal style has two zero rows
// out of eight. A style outside 1 to 6 gets the horizontal rows.
const std::array<uint8_t, 8> &HatchRows(uint16_t style) {
  static constexpr std::array<std::array<uint8_t, 8>, 6> kRows{{
      {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // horizontal
      {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // vertical
      {0x7E, 0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F},  // backward diagonal
      {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},  // forward diagonal
      {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // cross
      {0x7E, 0x3C, 0x99, 0xC3, 0xC3, 0x99, 0x3C, 0x7E},  // diagonal cross
  }};
  return kRows[style >= 1 && style <= 6 ? style - 1 : 0];
}

// The two diagonals change places between the engine's order and the style numbers: index 2 gives
// style 4 and index 3 gives style 3. An unknown index becomes horizontal.
uint16_t HatchStyleOfIndex(ULONG hatch) {
  static constexpr uint16_t kStyles[] = {1, 2, 4, 3, 5, 6};  // HS_HORIZONTAL .. HS_DIAGCROSS
  return hatch < 6 ? kStyles[hatch] : uint16_t{1};
}

// Returns 0 only when there is nowhere to write. Without line attributes the defaults stand: a
// solid pen of width 1.
int PenAttributesFromLineAttrs(const XLWriterState &dev, const LINEATTRS *line, XFORMOBJ *xform,
                               PenAttributes *out) {
  if (out == nullptr) return 0;
  *out = PenAttributes{};
  if (line == nullptr) return 1;
  bool geometric = (line->fl & LA_GEOMETRIC) != 0;
  int64_t width = 0;
  if (geometric) {
    double w = std::trunc(static_cast<double>(line->elWidth.e));
    XFORML m{};
    if (xform != nullptr) {
      ULONG kind = XFORMOBJ_iGetXform(xform, &m);
      // The width is scaled only when the transform has no rotation or shear, because then eM11
      // alone is the horizontal scale. The product is cut to 1/256 steps: width 10 at a scale of
      // 0.5 gives 5. If the transform can't be read, the width stays unscaled.
      if (kind != DDI_ERROR_XFORM && m.eM12 == 0 && m.eM21 == 0) w = std::trunc(w * 256 * m.eM11) / 256;
    }
    // Infinity and NaN are settled before the integer cast, which would be undefined for them.
    // Negative infinity joins the negative widths, the others take the maximum.
    if (!std::isfinite(w)) w = w < 0 ? -1 : 65535;
    width = w < 0 ? -1 : static_cast<int64_t>(std::min(w, 65535.0));
  } else {
    width = line->elWidth.l;
  }
  // A negative width stands for no usable width and takes a default that depends on the
  // resolution. Zero is not negative and stays 0.
  if (width < 0) width = dev.settings.x_dpi == 300 ? 4 : 8;
  out->width = Saturate16(width);
  // The engine's style count may be anything: the printer takes a bounded dash array.
  uint32_t count = line->pstyle == nullptr ? 0 : static_cast<uint32_t>(std::min<ULONG>(line->cstyle, kMaxDashValues));
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Geometric dash lengths are used as they come, without the transform. Cosmetic ones are
    // multiplied by 12 in 64 bits, so 6000 becomes 72000 and saturates to 65535 rather than
    // overflowing first.
    uint16_t v = geometric ? Saturate16(std::trunc(static_cast<double>(line->pstyle[i].e)))
                           : Saturate16(int64_t{line->pstyle[i].l} * 12);
    out->dash[i] = v;
    any = any || v != 0;
  }
  // A dash array of nothing but zeros is treated as a solid line.
  if (any) {
    out->dash_kind = 7;
    out->dash_count = count;
  }
  return 1;
}

// Clears the whole record first, so fields a kind does not use read as zero. A plain brush returns
// before SelectRealizedPattern and leaves the pattern in force alone; a hatch or bitmap pattern
// becomes the current one already at realization.
int FillRealizedBrush(XLWriterState &dev, DrawState &ds, const BrushDescription &desc, RealizedBrush *out) {
  if (out == nullptr) return 0;
  std::memset(out, 0, sizeof *out);
  out->present = 1;
  out->pattern_id = desc.pattern_id;
  out->color_a = desc.color_a;
  out->color_b = desc.color_b;
  if (desc.kind == 2) {
    out->kind = kRealizedHatch;
    out->cell_width = out->cell_height = 32;
    out->hatch_style = HatchStyleOfIndex(desc.hatch);
  } else if (desc.kind == 3) {
    out->kind = kRealizedPattern;
    out->cell_width = out->cell_height = 16;
  } else {
    out->kind = kRealizedPlain;
    return 1;
  }
  SelectRealizedPattern(dev, ds, *out);
  return 1;
}

int GetRealizedBrushKind(BRUSHOBJ *brush) {
  RealizedBrush *rb = RealizationOf(brush);
  return rb == nullptr ? -1 : rb->kind;
}

bool IsBrushDrawable(BRUSHOBJ *brush) {
  if (brush == nullptr) return false;
  if (brush->iSolidColor != 0xFFFFFFFF) return true;
  RealizedBrush *rb = RealizationOf(brush);
  // A brush whose realization failed counts as drawable; only a record that is not present or has
  // an unknown kind is refused.
  if (rb == nullptr) return true;
  if (rb->present == 0) return false;
  return rb->kind == 1 || rb->kind == 11 || rb->kind == kRealizedHatch || rb->kind == kRealizedPattern;
}

void WritePenSource(XLWriterState &dev, DrawState &ds, const LINEATTRS *line, BRUSHOBJ *brush, XFORMOBJ *xform,
                    uint32_t paint_bits) {
  if (line == nullptr || brush == nullptr) {
    XLSetPen(dev, {}, true);
    return;
  }
  XLSetColorSpace(dev, ColorSpaceOf(dev), nullptr, 0);
  ULONG color = brush->iSolidColor;
  // A pen is always a single colour: a patterned brush lends its first colour, and one without a
  // realization draws in black.
  if (color == 0xFFFFFFFF) {
    RealizedBrush *rb = RealizationOf(brush);
    color = rb != nullptr ? rb->color_a : 0;
  }
  uint8_t bytes[3];
  ColorBytes(dev, color, paint_bits, bytes);
  XLSetPen(dev, bytes, false);
  PenAttributes pen;
  PenAttributesFromLineAttrs(dev, line, xform, &pen);
  XLSetPenWidth(dev, pen.width);
  // Cap and join are the same for each pen, so they are written once and again only after the flag
  // in the draw state has been cleared.
  if (!ds.cap_join_sent) {
    WriteStreamBytes(dev, XLBytes().ubyte(1).attr(xl::kLineCapStyle).op(xl::kSetLineCap));    // round
    WriteStreamBytes(dev, XLBytes().ubyte(1).attr(xl::kLineJoinStyle).op(xl::kSetLineJoin));  // round
    ds.cap_join_sent = true;
  }
  if (pen.dash_kind == 7) {
    XLSetLineDash(dev, pen.dash.data(), static_cast<int>(pen.dash_count));
  } else {
    XLSetLineDash(dev, nullptr, -1);
  }
}

// Returns 0 for the null brush. The colour space is written before the brush, because the brush's
// colour bytes or palette indices are read in it.
int WriteBrushSource(XLWriterState &dev, DrawState &ds, BRUSHOBJ *brush, uint32_t paint_bits) {
  if (brush == nullptr) {
    XLSetBrush(dev, {}, 0, 0, 0, 0, true);
    return 0;
  }
  if (brush->iSolidColor != 0xFFFFFFFF) {
    // This comes before the colour is worked out, so the brush's own colour plays no part in this
    // case.
    if (dev.settings.ui_drawing && dev.settings.watermark_behind) return XLSetWatermarkScreenBrush(dev);
    uint8_t bytes[3];
    ColorBytes(dev, brush->iSolidColor, paint_bits, bytes);
    XLSetColorSpace(dev, ColorSpaceOf(dev), nullptr, 0);
    XLSetBrush(dev, bytes, 0, 0, 0, 0, false);
    return 1;
  }
  RealizedBrush *rb = RealizationOf(brush);
  if (rb == nullptr || rb->present == 0) return 1;
  if (rb->kind == kRealizedPattern) return WriteBitmapPatternBrush(dev, ds, *rb, paint_bits);
  if (rb->kind != kRealizedHatch) return 1;
  // Room for two colours of 3 bytes. In grey mode n is 1 and the palette takes 2 bytes; in RGB n
  // is 3 and it takes 6. color_a comes first, matching the zero bits that draw the hatch lines.
  uint8_t palette[6];
  size_t n = ColorBytes(dev, rb->color_a, paint_bits, palette);
  ColorBytes(dev, rb->color_b, paint_bits, palette + n);
  XLSetColorSpace(dev, ColorSpaceOf(dev), palette, 2 * n);
  // Must run before XLSetBrush, because it sets the pattern id that is passed there and the flag
  // that asks for a definition.
  SelectRealizedPattern(dev, ds, *rb);
  const std::array<uint8_t, 8> &rows = HatchRows(rb->hatch_style);
  XLSetBrush(dev, rows, 8, 8, rows.size(), static_cast<int16_t>(dev.gs.pattern_id), false);
  return 1;
}

}  // namespace qv::render
