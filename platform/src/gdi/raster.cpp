// The rasteriser: shapes become coverage masks (cairo without anti-aliasing for fills and wide strokes,
// Bresenham for one-pixel lines), and masks are painted onto surface pixels through the clip with the
// brush and the DC's binary raster operation.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {

// Paints figures, rectangles and lines into a DC's surface, working on raw pixel values rather
// than colours. brush_paint first resolves a brush into raw values for the target. Fills and wide
// strokes then become a cairo mask, which paint_mask cuts by the visible rectangles into runs for
// paint_span; fill_device_rect feeds paint_span directly. Thin lines skip masks and brushes and
// set single pixels. rop2_apply works on full 32-bit words, so the painters AND its result with
// raw_mask before storing it.
uint32_t rop3_apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  // These cases are shortcuts that agree with the general loop. Code 0x88, for instance, has bits
  // 3 and 7 set, which cover source and destination both on with the pattern off and on, and so
  // reduces to s & d.
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0xEE: return s | d;
    case 0x44: return s & ~d;
    case 0x33: return ~s;
    case 0x11: return ~(s | d);
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0xAA: return d;
    default: break;
  }
  // Each set bit of the code is one minterm of (pattern, source, destination).
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

uint32_t rop2_apply(int rop2, uint32_t p, uint32_t d) {
  if (rop2 == R2_COPYPEN) return p;
  // The R2 codes start at 1. R2_XORPEN is 7, giving code 6: bit 1 adds ~p & d and bit 2 adds p &
  // ~d, which together are p ^ d.
  int code = rop2 - 1;  // bit (2*pen + dest) of the code is the result
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Right and bottom are exclusive. Rectangles that do not overlap give all zeros rather than an
// inverted one, so loops over the result simply do not run.
RECT intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
  return r;
}

bool empty(const RECT &r) { return r.left >= r.right || r.top >= r.bottom; }

// Cuts each clip rectangle to the surface, which lets the painters index pixels without further
// bounds checks. No clip means the whole surface; a clip with an empty list means nothing is
// visible.
std::vector<RECT> visible_rects(Dc &dc) {
  Surface *s = target(dc);
  if (!s) return {};
  RECT all{0, 0, s->width, s->height};
  if (!dc.st.clip) return {all};
  std::vector<RECT> out;
  for (const RECT &r : *dc.st.clip) {
    RECT i = intersect(r, all);
    if (!empty(i)) out.push_back(i);
  }
  return out;
}

COLORREF resolve_color(Dc &dc, COLORREF c) {
  // A high byte of 1 marks a palette index, so 0x01000005 picks entry 5; a missing palette or
  // entry gives black. Other values just lose their high byte and are read as RGB.
  if ((c >> 24) == 0x01) {
    WORD i = (WORD)(c & 0xFFFF);
    if (dc.st.palette && i < dc.st.palette->entries.size()) {
      const PALETTEENTRY &e = dc.st.palette->entries[i];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return 0;
  }
  return c & 0xFFFFFF;
}

bool hatch_on(int style, int x, int y) {
  // The remainder of a negative number is negative in C++, so 8 is added first: x = -1 gives 7,
  // and the pattern runs on evenly left of and above the origin.
  int u = ((x % 8) + 8) % 8, v = ((y % 8) + 8) % 8;
  switch (style) {
    case HS_HORIZONTAL: return v == 7;
    case HS_VERTICAL: return u == 7;
    // Here u equals v, a line falling to the right; the next case has u + v equal to 7, a line
    // rising to the right.
    case HS_FDIAGONAL: return ((u - v) & 7) == 0;
    case HS_BDIAGONAL: return ((u + v) & 7) == 7;
    case HS_CROSS: return u == 7 || v == 7;
    case HS_DIAGCROSS: return ((u - v) & 7) == 0 || ((u + v) & 7) == 7;
    default: return false;
  }
}

// Returns false for a pixel that must be left alone, in which case out is not written. That
// happens only in the gaps of a hatch with a transparent background.
bool BrushPaint::at(int x, int y, uint32_t &out) const {
  if (solid) {
    out = raw;
    return true;
  }
  if (brush->style == BS_HATCHED) {
    if (hatch_on(brush->hatch, x - org.x, y - org.y)) {
      out = fg_raw;
      return true;
    }
    if (bg_transparent) return false;
    out = bg_raw;
    return true;
  }
  const Surface &p = brush->pattern->surf;
  // Measured from the brush origin and wrapped to stay non-negative, so the tiles line up across
  // separate paint calls.
  int u = ((x - org.x) % p.width + p.width) % p.width, v = ((y - org.y) % p.height + p.height) % p.height;
  uint32_t pv = p.raw(u, v);
  // A monochrome pattern has no colours of its own: 0 bits take the DC's text colour and 1 bits
  // its background colour.
  if (p.mono_ddb) {
    out = pv ? bg_raw : fg_raw;
    return true;
  }
  out = pattern_colors(pv);
  return true;
}

void BrushPaint::row(int x0, int y, int n, uint32_t *out, uint8_t *painted) const {
  if (solid) {
    std::fill(out, out + n, raw);
    std::fill(painted, painted + n, uint8_t{1});
    return;
  }
  // Hatches repeat every 8 pixels along a row, patterns every pattern width.
  const int period = brush->style == BS_HATCHED ? 8 : brush->pattern->surf.width;
  for (int i = 0; i < n; ++i) {
    // After the first period, values are copied from one period back and at is no longer called.
    // The painted flag has to be copied too, because out means nothing where it is 0.
    if (period > 0 && i >= period) {
      out[i] = out[i - period];
      painted[i] = painted[i - period];
      continue;
    }
    painted[i] = at(x0 + i, y, out[i]) ? 1 : 0;
  }
}

RawConverter::RawConverter(const Surface *src, const Surface *dst, bool to_mono, COLORREF mono_bk)
    : src_(src), dst_(dst), to_mono_(to_mono), bk_(mono_bk) {
  // Shallow sources have few possible values, so each gets a slot that is filled on first use.
  // known_ is kept apart because 0 is a valid result. Both surfaces are held by pointer and must
  // outlive the converter.
  if (src->bpp <= 8) {
    table_.resize((size_t)1 << src->bpp);
    known_.resize(table_.size());
  }
}

uint32_t RawConverter::convert(uint32_t v) const {
  COLORREF c = src_->color_of(v);
  // For a monochrome target only an exact match with the background colour becomes 1; otherwise
  // raw_of chooses the value.
  return to_mono_ ? (c == bk_ ? 1u : 0u) : dst_->raw_of(c);
}

uint32_t RawConverter::slow(uint32_t v) {
  if (!table_.empty() && v < table_.size()) {
    if (!known_[v]) {
      table_[v] = convert(v);
      known_[v] = 1;
    }
    return table_[v];
  }
  // Deep sources try the previous value first, since neighbouring pixels often repeat, and then
  // the map.
  if (have_last_ && v == last_in_) return last_out_;
  uint32_t out;
  if (auto it = cache_.find(v); it != cache_.end()) {
    out = it->second;
  } else {
    out = convert(v);
    // The cap bounds memory on images with many colours; further new values are converted each
    // time they miss.
    if (cache_.size() < 4096) cache_.emplace(v, out);
  }
  have_last_ = true;
  last_in_ = v;
  last_out_ = out;
  return out;
}

// Reads the DC's colours, background mode and brush origin now, so the result does not follow
// later changes to the DC. With no brush, no surface or BS_NULL it comes back marked null.
BrushPaint brush_paint(Dc &dc, const std::shared_ptr<Brush> &b) {
  BrushPaint bp;
  Surface *s = target(dc);
  bp.dst = s;
  if (!b || !s || b->style == BS_NULL) {
    bp.null = true;
    return bp;
  }
  // Holding the shared pointer keeps the pattern surface alive while pattern_colors refers to it.
  bp.brush = b;
  bp.org = dc.st.brush_org;
  if (b->style == BS_SOLID) {
    bp.raw = s->raw_of(resolve_color(dc, b->dc_brush ? dc.st.dc_brush_color : b->color));
    return bp;
  }
  bp.solid = false;
  if (b->style == BS_HATCHED) {
    bp.fg_raw = s->raw_of(resolve_color(dc, b->color));
    bp.bg_raw = s->raw_of(resolve_color(dc, dc.st.bk_color));
    bp.bg_transparent = dc.st.bk_mode == TRANSPARENT;
  } else {
    bp.fg_raw = s->raw_of(resolve_color(dc, dc.st.text_color));
    bp.bg_raw = s->raw_of(resolve_color(dc, dc.st.bk_color));
    if (b->pattern) bp.pattern_colors = RawConverter(&b->pattern->surf, s);
  }
  return bp;
}

// One byte per pixel, all uncovered at first. An inverted rectangle becomes an empty mask.
Mask make_mask(const RECT &b) {
  Mask m;
  m.x0 = b.left;
  m.y0 = b.top;
  m.w = std::max(0L, (long)b.right - b.left);
  m.h = std::max(0L, (long)b.bottom - b.top);
  m.a.assign((size_t)m.w * (size_t)m.h, 0);
  return m;
}

namespace {

// Paints pixels x0..x1-1 of row y with the brush and the binary raster operation.
struct SpanBuffers {
  // Shared by all spans of one paint call, so that the vectors are not allocated afresh for each
  // run.
  std::vector<uint32_t> dst, brush;
  std::vector<uint8_t> painted;
};

// Takes the cheapest of three routes: a plain fill for a solid copy, a write without reading for
// an opaque copy, and read, combine and write for the rest. x0 to x1 must already be clipped.
void paint_span(const Surface &s, int y, int x0, int x1, const BrushPaint &paint, int rop, uint32_t keep,
                SpanBuffers &buf) {
  const int n = x1 - x0;
  if (n <= 0) return;
  if (paint.solid && rop == R2_COPYPEN) {
    s.fill_span(x0, y, n, paint.raw & keep);
    return;
  }
  buf.dst.resize((size_t)n);
  buf.brush.resize((size_t)n);
  buf.painted.resize((size_t)n);
  if (rop == R2_COPYPEN && paint.opaque()) {
    paint.row(x0, y, n, buf.dst.data(), buf.painted.data());
    for (uint32_t &v : buf.dst) v &= keep;
    s.write_span(x0, y, n, buf.dst.data());
    return;
  }
  s.read_span(x0, y, n, buf.dst.data());
  paint.row(x0, y, n, buf.brush.data(), buf.painted.data());
  for (size_t i = 0; i < (size_t)n; ++i) {
    // Unpainted pixels keep the value just read, so writing the span back leaves them unchanged.
    if (!buf.painted[i]) continue;
    const uint32_t p = buf.brush[i];
    // An inverting operation also sets the bits above the depth; keep removes them.
    buf.dst[i] = (rop == R2_COPYPEN ? p : rop2_apply(rop, p, buf.dst[i])) & keep;
  }
  s.write_span(x0, y, n, buf.dst.data());
}

}  // namespace

// paint has to come from brush_paint on the same DC: the clip is taken from dc while the pixels go
// to paint.dst. Without use_rop2 the DC's raster operation is ignored and the brush is copied.
void paint_mask(Dc &dc, const Mask &m, const BrushPaint &paint, bool use_rop2) {
  if (paint.null || !paint.dst) return;
  const Surface &s = *paint.dst;
  RECT box{m.x0, m.y0, m.x0 + m.w, m.y0 + m.h};
  uint32_t keep = s.raw_mask();
  int rop = use_rop2 ? dc.st.rop2 : R2_COPYPEN;
  SpanBuffers buf;
  for (const RECT &vis : visible_rects(dc)) {
    RECT r = intersect(vis, box);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t *mrow = m.a.data() + (size_t)(y - m.y0) * m.w;
      // Runs of covered pixels.
      for (int x = r.left; x < r.right;) {
        if (!mrow[x - m.x0]) {
          ++x;
          continue;
        }
        int end = x + 1;
        while (end < r.right && mrow[end - m.x0]) ++end;
        paint_span(s, y, x, end, paint, rop, keep, buf);
        x = end;
      }
    }
  }
}

void fill_device_rect(Dc &dc, const RECT &rc, const std::shared_ptr<Brush> &b, bool use_rop2) {
  // The corners may come in either order; sorting them keeps a flipped rectangle from counting as
  // empty.
  RECT r{std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
         std::max(rc.top, rc.bottom)};
  if (empty(r)) return;
  // A DC with a device hands the fill over as a PATCOPY, and no surface is touched here.
  if (dc.device) {
    device_blit(dc, r, nullptr, PATCOPY, b);
    return;
  }
  BrushPaint paint = brush_paint(dc, b);
  if (paint.null) return;
  const Surface &s = *paint.dst;
  uint32_t keep = s.raw_mask();
  int rop = use_rop2 ? dc.st.rop2 : R2_COPYPEN;
  SpanBuffers buf;
  // Straight over the rectangle: pages are large and a mask of them would be too.
  for (const RECT &vis : visible_rects(dc)) {
    RECT i = intersect(vis, r);
    for (int y = i.top; y < i.bottom; ++y) paint_span(s, y, i.left, i.right, paint, rop, keep, buf);
  }
}

// Passing false makes the colour land as given, whatever raster operation the DC has selected.
void fill_device_rect_color(Dc &dc, const RECT &r, COLORREF c) {
  auto b = std::make_shared<Brush>();
  b->color = c;
  fill_device_rect(dc, r, b, false);
}

std::shared_ptr<Pen> current_pen(Dc &dc) { return dc.st.pen; }
std::shared_ptr<Brush> current_brush(Dc &dc) { return dc.st.brush; }

// A result of 1 sends stroke_figures to the thin-line path. Extended pens that are not geometric
// are always 1, and so are other non-geometric pens of width 0 or 1.
double pen_device_width(Dc &dc, const Pen &pen) {
  if (pen.ext && !pen.geometric()) return 1;
  if (pen.width <= 1 && !pen.geometric()) return 1;
  double sx = std::fabs(scale_x(dc.st)), sy = std::fabs(scale_y(dc.st));
  // The two axis scales are averaged: a width of 4 under scales 2 and 3 becomes 10.
  double w = pen.width * (sx + sy) / 2;
  if (dc.st.graphics_mode == GM_ADVANCED) {
    const XFORM &x = dc.st.world;
    // The root of the determinant is the transform's mean linear scale: doubling both axes gives a
    // determinant of 4 and a factor of 2, while a pure rotation leaves the width alone.
    w *= std::sqrt(std::fabs((double)x.eM11 * x.eM22 - (double)x.eM12 * x.eM21));
  }
  return std::max(1.0, std::round(w));
}

std::vector<DPoint> flatten_bezier(DPoint p0, DPoint p1, DPoint p2, DPoint p3) {
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  // The control polygon is at least as long as the curve, so segments come to about 2 pixels or
  // less until the cap of 1000 is reached; a length of 100 gives 50.
  int n = std::clamp((int)std::ceil(len / 2), 2, 1000);
  std::vector<DPoint> out;
  // Starts at 1, so p0 is not in the result and the caller must already have it. The last step has
  // t = 1 and lands exactly on p3.
  for (int i = 1; i <= n; ++i) {
    double t = (double)i / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(DPoint{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  return out;
}

namespace {

RECT figures_box(const std::vector<Figure> &figs, double pad, const Surface &s) {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const Figure &f : figs)
    for (const DPoint &p : f.pts) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  // Still inverted from the starting values, which means that no figure had a point.
  if (x0 > x1) return RECT{0, 0, 0, 0};
  // Clamping before the cast keeps far-off coordinates within LONG, with room for the added 1.
  auto clampl = [](double v) { return (LONG)std::clamp(v, -1e9, 1e9); };
  // For x from 2.5 to 7.2 with pad 1, left is 1 and right is 10, exclusive. Cutting to the surface
  // then limits how large the mask can get.
  RECT r{clampl(std::floor(x0 - pad)), clampl(std::floor(y0 - pad)), clampl(std::ceil(x1 + pad)) + 1,
         clampl(std::ceil(y1 + pad)) + 1};
  return intersect(r, RECT{0, 0, s.width, s.height});
}

// Runs cairo on an 8-bit alpha surface the size of the mask and reads the coverage back.
template <class Draw>
Mask cairo_mask(const RECT &box, Draw draw) {
  Mask m = make_mask(box);
  if (m.w == 0 || m.h == 0) return m;
  cairo_surface_t *cs = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
  cairo_t *cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Moves the box corner to the mask's origin, so draw can use surface coordinates.
  cairo_translate(cr, -box.left, -box.top);
  draw(cr);
  cairo_destroy(cr);
  // Cairo requires pending drawing to be flushed before the pixel data is read directly.
  cairo_surface_flush(cs);
  const unsigned char *data = cairo_image_surface_get_data(cs);
  // Cairo pads its rows, so its stride can exceed the mask width and the two buffers are indexed
  // separately.
  int stride = cairo_image_surface_get_stride(cs);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.a[(size_t)y * m.w + x] = data[y * stride + x] >= 128;
  cairo_surface_destroy(cs);
  return m;
}

// Open figures stay open for strokes, while cairo_fill closes each subpath by itself.
void add_path(cairo_t *cr, const std::vector<Figure> &figs, double offset) {
  for (const Figure &f : figs) {
    if (f.pts.empty()) continue;
    cairo_move_to(cr, f.pts[0].x + offset, f.pts[0].y + offset);
    for (size_t i = 1; i < f.pts.size(); ++i) cairo_line_to(cr, f.pts[i].x + offset, f.pts[i].y + offset);
    if (f.closed) cairo_close_path(cr);
  }
}

// Lengths alternate between dash and gap, starting with a dash; an empty list means a solid line.
std::vector<int> style_pattern(const Pen &pen) {
  switch (pen.line_style()) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
      std::vector<int> v;
      // A length of at least 1 keeps the total above zero, which both the dash walk and cairo rely
      // on.
      for (DWORD d : pen.user_style) v.push_back(std::max(1, (int)d));
      return v;
    }
    default: return {};
  }
}

COLORREF pen_color(Dc &dc, const Pen &pen) { return resolve_color(dc, pen.dc_pen ? dc.st.dc_pen_color : pen.color); }

}  // namespace

Mask fill_mask(Dc &dc, const std::vector<Figure> &figs, int fill_mode) {
  Surface *s = target(dc);
  if (!s) return Mask{};
  return cairo_mask(figures_box(figs, 1, *s), [&](cairo_t *cr) {
    // No offset here: integer coordinates are pixel corners, so a figure from 2 to 5 covers the
    // centres of pixels 2, 3 and 4.
    add_path(cr, figs, 0);
    cairo_set_fill_rule(cr, fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  });
}

Mask stroke_mask(Dc &dc, const std::vector<Figure> &figs, const Pen &pen, double width) {
  Surface *s = target(dc);
  if (!s) return Mask{};
  // The padding makes room for the pen's reach beyond the points themselves.
  return cairo_mask(figures_box(figs, width + 2, *s), [&](cairo_t *cr) {
    // Pixel centres sit at half coordinates: a pen centred on integer points covers them symmetrically.
    add_path(cr, figs, 0.5);
    cairo_set_line_width(cr, width);
    DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                           : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                    : CAIRO_LINE_JOIN_ROUND);
    // Dash lengths scale with the pen: PS_DASH at width 3 draws 54 and skips 18.
    std::vector<int> pat = pen.geometric() ? style_pattern(pen) : std::vector<int>{};
    if (!pat.empty()) {
      std::vector<double> d;
      for (int v : pat) d.push_back(v * width);
      cairo_set_dash(cr, d.data(), (int)d.size(), 0);
    }
    cairo_stroke(cr);
  });
}

void draw_thin_lines(Dc &dc, const std::vector<Figure> &figs, const Pen &pen) {
  Surface *s = target(dc);
  if (!s) return;
  std::vector<RECT> vis = visible_rects(dc);
  if (vis.empty()) return;
  uint32_t fg = s->raw_of(pen_color(dc, pen)), bg = s->raw_of(resolve_color(dc, dc.st.bk_color));
  bool opaque_gaps = dc.st.bk_mode == OPAQUE;
  std::vector<int> pat = style_pattern(pen);
  int total = 0;
  for (int v : pat) total += v;
  // Counts pixels over all segments and figures of the call, so the dash pattern carries on around
  // corners instead of restarting.
  long step = 0;
  uint32_t keep = s->raw_mask();
  auto plot = [&](int x, int y) {
    bool on = true;
    if (total > 0) {
      // With PS_DASH the total is 24: step 20 lies past the dash of 18, so k is 1 and the pixel is
      // a gap, and step 24 starts a new dash.
      long pos = step % total;
      int acc = 0;
      size_t k = 0;
      while (k < pat.size() && pos >= acc + pat[k]) acc += pat[k++];
      on = (k % 2) == 0;
    }
    // Advances before the gap and clip tests, so hidden pixels still use up the pattern.
    ++step;
    if (!on && !opaque_gaps) return;
    for (const RECT &r : vis) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        uint32_t p = on ? fg : bg;
        s->set_raw(x, y, rop2_apply(dc.st.rop2, p, s->raw(x, y)) & keep);
        // Stops at the first rectangle that holds the pixel, so it is drawn once even if
        // rectangles overlap; a second XOR would erase it.
        return;
      }
    }
  };
  for (const Figure &f : figs) {
    std::vector<POINT> pts;
    // A mirrored DC's pixel sits left of the mirrored point.
    const int shift = mirrored(dc.st) ? -1 : 0;
    for (const DPoint &p : f.pts) pts.push_back(POINT{round_half_up(p.x) + shift, round_half_up(p.y)});
    // Repeating the first point adds the closing edge.
    if (f.closed && !pts.empty()) pts.push_back(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) {
      // Bresenham from the start point up to, not including, the end point.
      int x = pts[i - 1].x, y = pts[i - 1].y, x1 = pts[i].x, y1 = pts[i].y;
      int dx = std::abs(x1 - x), dy = -std::abs(y1 - y), sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
      int err = dx + dy;
      // Leaving out the end point means a shared corner is plotted once, by the next segment. The
      // final point of an open figure stays unpainted, and a segment of zero length draws nothing.
      while (x != x1 || y != y1) {
        plot(x, y);
        // From (0,0) to (4,2), dx is 4, dy is -2 and err starts at 2; the pixels drawn are (0,0),
        // (1,1), (2,1) and (3,2). Both tests use the same e2, so one step can move diagonally.
        int e2 = 2 * err;
        if (e2 >= dy) {
          err += dy;
          x += sx;
        }
        if (e2 <= dx) {
          err += dx;
          y += sy;
        }
      }
    }
  }
}

void stroke_figures(Dc &dc, const std::vector<Figure> &figs) {
  auto pen = current_pen(dc);
  if (!pen || pen->line_style() == PS_NULL) return;
  double w = pen_device_width(dc, *pen);
  if (w <= 1) {
    draw_thin_lines(dc, figs, *pen);
    return;
  }
  // Collecting the whole stroke in one mask paints each pixel once, so crossing segments do not
  // cancel under an XOR operation.
  Mask m = stroke_mask(dc, figs, *pen, w);
  auto b = std::make_shared<Brush>();
  b->color = pen_color(dc, *pen);
  // The temporary brush takes over the pen's hatch, whose gaps then follow the DC's background
  // mode in brush_paint.
  if (pen->ext && pen->brush.lbStyle == BS_HATCHED) {
    b->style = BS_HATCHED;
    b->hatch = (int)pen->brush.lbHatch;
  }
  paint_mask(dc, m, brush_paint(dc, b), true);
}

void fill_figures(Dc &dc, const std::vector<Figure> &figs, int fill_mode) {
  auto b = current_brush(dc);
  // Leaves before the mask is built, since a null brush would paint nothing.
  if (!b || b->style == BS_NULL) return;
  paint_mask(dc, fill_mask(dc, figs, fill_mode), brush_paint(dc, b), true);
}

}  // namespace qv::gdi
