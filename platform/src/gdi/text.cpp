// Text output and measurement: TextOutW, ExtTextOutW, the extent calls, and DrawTextW's layout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "gdi/bidi.h"
#include "gdi/font_impl.h"
#include "qv/text.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace qv::gdi {
namespace {

// Turns strings into glyph runs, measures them and paints them. make_run is the shared base: the
// extent calls divide its device widths back to logical units, and text_out aligns the run and
// paints it on a surface or sends it to a device. Because measuring and drawing add up the same
// rounded advances, their widths agree. DrawTextW builds on both: it splits text into lines,
// measures them through the extent call, then draws each with text_out under a temporary alignment
// and clip that it restores at the end.
struct Run {
  std::vector<FT_UInt> glyphs;
  std::vector<int> advances;  // device pixels
  std::vector<RealFont *> faces;  // the face of each glyph: the realisation's own or one standing in for it
  // Sum of the advances, in device pixels, so it is where the next glyph would start and not the
  // extent of the ink.
  int width = 0;
};

// Fills one entry per character in each list, so glyph, advance and face i belong together. With
// glyph_index set, s holds glyph numbers, and shaping, lookup and fallback are skipped. When dx is
// given it replaces both the font's advances and the DC's extra spacing.
Run make_run(Dc &dc, RealFont &rf, const WCHAR *s, UINT n, bool glyph_index, const INT *dx) {
  Run r;
  // Arabic letters are measured and drawn in their joined shapes.
  std::u16string shaped;
  // The shaped copy is declared outside this block because s points into it from here on. The
  // loops below still read n characters, so shaping must not shorten the text.
  if (!glyph_index && s && has_rtl(std::u16string_view(s, n))) {
    shaped = shape_arabic(std::u16string_view(s, n));
    s = shaped.data();
  }
  double sx = std::fabs(scale_x(dc.st));
  // Rounded once to whole pixels, so every character gets the same extra spacing.
  int extra = (int)std::lround(dc.st.char_extra * sx);
  if (rf.device_face && !dx) {
    // The driver is asked once for the run's glyphs.
    std::vector<UINT> all;
    for (UINT i = 0; i < n; ++i) all.push_back(glyph_index ? s[i] : qv::gdi::glyph_index(rf, s[i]));
    fetch_device_advances(rf, all);
  }
  r.glyphs.reserve(n);
  r.advances.reserve(n);
  r.faces.reserve(n);
  for (UINT i = 0; i < n; ++i) {
    FT_UInt g = glyph_index ? s[i] : qv::gdi::glyph_index(rf, s[i]);
    RealFont *face = &rf;
    // A character the face lacks comes from a face that has it, as on a screen; a printer gets its own faces.
    if (!g && !glyph_index && !dc.device)
      if (RealFont *other = fallback_font(rf, s[i])) {
        // Face and glyph number change together, since a glyph number means something only in the
        // face it came from.
        face = other;
        g = qv::gdi::glyph_index(*other, s[i]);
      }
    // Caller distances are logical and are scaled one by one: dx of 7 at scale 1.5 is 10.5 and
    // becomes 11 pixels.
    int adv = dx ? (int)std::lround(dx[i] * sx) : glyph_advance(*face, g) + extra;
    r.faces.push_back(face);
    r.glyphs.push_back(g);
    r.advances.push_back(adv);
    r.width += adv;
  }
  return r;
}

// Writes single pixels of one colour, converted beforehand to the surface's raw format, and drops
// those outside the visible rectangles.
struct Painter {
  Dc &dc;
  Surface &s;
  std::vector<RECT> vis;
  uint32_t raw;
  void plot(int x, int y) {
    for (const RECT &r : vis)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        s.set_raw(x, y, raw);
        // Stops at the first rectangle that holds the pixel, so it is written at most once.
        return;
      }
  }
};

// The underline and strike-out bars of a run from (ox, oy), device pixels; horizontal text only.
std::vector<RECT> text_lines(const RealFont &rf, const Run &run, double ox, double oy) {
  std::vector<RECT> out;
  if (rf.escapement != 0 || !(rf.lf.lfUnderline || rf.lf.lfStrikeOut)) return out;
  FT_Face f = rf.face->unscaled;
  // Converts font design units to pixels. With 16 pixels per em and 2048 units per em, an
  // underline position of -200 is 1.56 pixels below the baseline.
  double scale = rf.ppem_y / f->units_per_EM;
  // FreeType returns null for a table the font does not have, so both pointers are tested before
  // use.
  auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(f, FT_SFNT_POST);
  auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
  auto line = [&](double pos, double thick) {
    // Thin lines on small fonts would round to nothing, so a bar is at least one pixel thick.
    int t = std::max(1, (int)std::lround(thick * scale));
    int y0 = (int)std::lround(oy - pos * scale), x0 = (int)std::lround(ox);
    out.push_back(RECT{x0, y0, x0 + run.width, y0 + t});
  };
  // The fallback values are divided by scale because the lambda multiplies by it again. At 20
  // pixels per em the underline then sits 2 pixels below the baseline and is 1 pixel thick.
  if (rf.lf.lfUnderline) line(post ? post->underlinePosition : -rf.ppem_y / 10 / scale, post ? post->underlineThickness : 1 / scale);
  if (rf.lf.lfStrikeOut) line(os2 ? os2->yStrikeoutPosition : rf.ppem_y / 3 / scale, os2 ? os2->yStrikeoutSize : 1 / scale);
  return out;
}

// A glyph as FreeType renders it in one bit per pixel, with the simulated styles.
bool render_glyph(RealFont &f, FT_UInt glyph, FT_Matrix *turn, RealFont::Bits &out) {
  FT_Set_Transform(f.ft, turn, nullptr);
  bool loaded = FT_Load_Glyph(f.ft, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0;
  // The transform stays set on the face, which is shared, so it is cleared right after loading and
  // before the failure check. Otherwise later glyphs from this face would come out turned.
  FT_Set_Transform(f.ft, nullptr, nullptr);
  if (!loaded) return false;
  FT_GlyphSlot slot = f.ft->glyph;
  // The simulated styles reshape outlines, so glyphs in other formats are left as they are.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // FreeType outline units are 1/64 pixel, so the added weight is 1/24 of the em: one pixel at
    // 24 pixels per em. Only the horizontal direction is thickened.
    if (f.synth_bold) FT_Outline_EmboldenXY(&slot->outline, (FT_Pos)(f.ppem_y * 64 / 24), 0);
    if (f.synth_italic) {
      // The values are 16.16 fixed point. 0x5800 is 0.34375, so a point 32 pixels above the
      // baseline moves 11 pixels to the right.
      FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return false;
  const FT_Bitmap &bm = slot->bitmap;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = bm.width;
  out.rows = bm.rows;
  // FreeType may report a negative pitch, so the stored row size uses its magnitude.
  out.pitch = (unsigned)std::abs(bm.pitch);
  out.rows_bits.resize((size_t)out.pitch * out.rows);
  for (unsigned y = 0; y < bm.rows; ++y)
    std::memcpy(out.rows_bits.data() + (size_t)y * out.pitch, bm.buffer + (ptrdiff_t)y * bm.pitch, out.pitch);
  return true;
}

// Paints the glyphs with their origins along the baseline from (ox, oy), device pixels.
void paint_run(Dc &dc, RealFont &rf, const Run &run, double ox, double oy, const RECT *clip) {
  Surface *s = target(dc);
  if (!s) return;
  Painter p{dc, *s, visible_rects(dc), s->raw_of(resolve_color(dc, dc.st.text_color))};
  // The caller's clip is already in device pixels and narrows the visible area for this run only;
  // the DC's own clip is not changed.
  if (clip) {
    std::vector<RECT> v;
    for (const RECT &r : p.vis) {
      RECT i = intersect(r, *clip);
      if (!empty(i)) v.push_back(i);
    }
    p.vis = v;
  }
  if (p.vis.empty()) return;
  double c = std::cos(rf.escapement), sn = std::sin(rf.escapement);
  // Rotation matrix in 16.16 fixed point, where 65536 is 1. FreeType's y axis points up while
  // device y points down, which is why the pen position below subtracts the sine term.
  FT_Matrix rot{(FT_Fixed)std::lround(c * 65536), (FT_Fixed)std::lround(-sn * 65536), (FT_Fixed)std::lround(sn * 65536),
                (FT_Fixed)std::lround(c * 65536)};
  bool rotated = rf.escapement != 0;
  double pen = 0;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    double gx = ox + pen * c, gy = oy - pen * sn;
    // The pen moves on before anything is drawn, so a glyph that fails to render still takes up
    // its space.
    pen += run.advances[i];
    RealFont &f = *run.faces[i];
    RealFont::Bits turned;
    // Upright bitmaps are kept with the face and reused. Rotated ones go into a local that is
    // rendered afresh for each glyph, so they never enter the cache under the same glyph number.
    RealFont::Bits &b = rotated ? turned : f.bitmaps[run.glyphs[i]];
    if (!b.tried) {
      // Set before rendering, so that a cached glyph which fails is not tried again on each use.
      b.tried = true;
      b.ok = render_glyph(f, run.glyphs[i], rotated ? &rot : nullptr, b);
    }
    if (!b.ok) continue;
    // The bitmap's left is measured rightwards and its top upwards from the glyph origin, hence
    // one is added and the other subtracted.
    int bx = (int)std::lround(gx) + b.left, by = (int)std::lround(gy) - b.top;
    for (unsigned y = 0; y < b.rows; ++y) {
      const unsigned char *row = b.rows_bits.data() + (size_t)y * b.pitch;
      // Bits are packed with the leftmost pixel highest: x = 10 is tested in byte 1 with mask
      // 0x20.
      for (unsigned x = 0; x < b.width; ++x)
        if (row[x >> 3] & (0x80 >> (x & 7))) p.plot(bx + (int)x, by + (int)y);
    }
  }
  for (const RECT &r : text_lines(rf, run, ox, oy))
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) p.plot(x, y);
}

// With TA_UPDATECP the current position moves past the run.
void advance_current_position(Dc &dc, const Run &run, UINT align) {
  if (!(align & TA_UPDATECP)) return;
  int w = (int)std::lround(run.width / scale_x(dc.st));
  // TA_CENTER contains the TA_RIGHT bit, so both are masked out together and compared as one
  // value. Centred text matches neither line and leaves the position alone.
  if ((align & (TA_CENTER | TA_RIGHT)) == TA_LEFT) dc.st.cur.x += w;
  if ((align & (TA_CENTER | TA_RIGHT)) == TA_RIGHT) dc.st.cur.x -= w;
}

// A run on a device: glyphs with their origins, the opaque box and the clip go to the device in one call.
BOOL text_to_device(Dc &dc, const std::shared_ptr<RealFont> &rf, const Run &run, const WCHAR *s, UINT n, double ox,
                    double oy, UINT options, const RECT *opaque_rect, const RECT *clip_rect, bool default_placement) {
  DeviceText t;
  t.chars.assign(s, n);
  t.glyphs.assign(run.glyphs.begin(), run.glyphs.end());
  t.advances = run.advances;
  double c = std::cos(rf->escapement), sn = std::sin(rf->escapement), pen = 0;
  // Places the origins by the same formula as paint_run, but rounds each one here because the
  // device gets whole coordinates.
  for (int adv : run.advances) {
    t.origins.push_back(POINT{(LONG)std::lround(ox + pen * c), (LONG)std::lround(oy - pen * sn)});
    pen += adv;
  }
  t.color = resolve_color(dc, dc.st.text_color);
  t.bk_color = resolve_color(dc, dc.st.bk_color);
  // An explicit opaque rectangle takes precedence. Otherwise an opaque background mode fills the
  // text cell from ascent to descent, for unrotated text only.
  if ((options & ETO_OPAQUE) && opaque_rect) {
    t.opaque = true;
    t.background = *opaque_rect;
  } else if (dc.st.bk_mode == OPAQUE && rf->escapement == 0) {
    t.opaque = true;
    t.background = RECT{(LONG)ox, (LONG)oy - rf->tm.tmAscent, (LONG)ox + run.width, (LONG)oy + rf->tm.tmDescent};
    if (clip_rect) t.background = intersect(t.background, *clip_rect);
  }
  t.font = device_font(rf);
  t.extra = text_lines(*rf, run, ox, oy);
  t.default_placement = default_placement;
  DeviceClip clip = device_clip(dc);
  if (clip_rect) {
    // A whole clip carries no list to intersect with, so the rectangle becomes the list. In the
    // other case the list may end up empty, which then means nothing is shown.
    if (clip.whole) {
      clip.whole = false;
      clip.rects = {*clip_rect};
    } else {
      std::vector<RECT> kept;
      for (const RECT &r : clip.rects)
        if (RECT i = intersect(r, *clip_rect); !empty(i)) kept.push_back(i);
      clip.rects = kept;
    }
  }
  return dc.device->text(t, clip) ? TRUE : FALSE;
}

// Common path of the text calls and DrawTextW. The order is: fill the opaque rectangle, build the
// run, map and align the reference point, then hand over to the device or paint the background and
// glyphs. The current position moves last, and on a device only if the device accepted the text.
BOOL text_out(Dc &dc, int x, int y, UINT options, const RECT *rect, const WCHAR *s, UINT n, const INT *dx) {
  auto rf = realize(dc);
  if (!rf) return FALSE;
  RECT drect{};
  if (rect) {
    POINT a = to_device_pt(dc.st, rect->left, rect->top), b = to_device_pt(dc.st, rect->right, rect->bottom);
    drect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // A device gets the opaque rectangle with the text it goes with.
    bool with_text = dc.device && s && n > 0;
    if ((options & ETO_OPAQUE) && !with_text) fill_device_rect_color(dc, drect, resolve_color(dc, dc.st.bk_color));
  }
  // Comes after the fill above, so a call without text can still be used to paint the rectangle.
  if (!s || n == 0) return TRUE;
  UINT align = dc.st.text_align;
  // Right-to-left runs go to the device in the order they show; a mirrored DC reads right to left.
  std::u16string visual;
  // Reordering is skipped when dx is given, because its entries follow the caller's character
  // order, and for glyph numbers, which are not characters.
  if (!(options & ETO_GLYPH_INDEX) && !dx && has_rtl(std::u16string_view(s, n))) {
    const bool rtl_base = (options & ETO_RTLREADING) || (align & TA_RTLREADING) || mirrored(dc.st);
    visual = visual_order(shape_arabic(std::u16string_view(s, n)), rtl_base);
    s = visual.data();
  }
  Run run = make_run(dc, *rf, s, n, options & ETO_GLYPH_INDEX, dx);
  // With TA_UPDATECP the x and y arguments are ignored in favour of the current position.
  POINT ref = (align & TA_UPDATECP) ? dc.st.cur : POINT{x, y};
  DPoint o = to_device(dc.st, ref.x, ref.y);
  double c = std::cos(rf->escapement), sn = std::sin(rf->escapement);
  // Move from the reference point to the baseline origin of the first glyph.
  double along = 0, up = 0;
  // along is the distance from the reference point to the run's start, measured on the baseline. A
  // 40 pixel run starts 40 back for TA_RIGHT and 20 back for TA_CENTER.
  switch (align & (TA_CENTER | TA_RIGHT)) {
    case TA_RIGHT: along = -run.width; break;
    case TA_CENTER: along = -run.width / 2.0; break;
  }
  // A mirrored DC keeps the glyphs readable: the run still goes rightwards on the device, so it ends where the
  // mirrored reference point is (TA_LEFT) or starts there (TA_RIGHT).
  if (mirrored(dc.st) && (align & TA_CENTER) != TA_CENTER) along = (align & TA_RIGHT) ? 0 : -run.width;
  // TA_BASELINE contains the TA_BOTTOM bit, so masking with it separates all three cases. up is
  // measured away from the baseline: with top alignment and an ascent of 12 it is -12, which puts
  // the baseline 12 pixels below the reference point.
  switch (align & TA_BASELINE) {
    case TA_BASELINE: up = 0; break;
    case TA_BOTTOM: up = rf->tm.tmDescent; break;
    default: up = -rf->tm.tmAscent; break;
  }
  // Turns both offsets by the text angle. Unrotated, this is simply o.x + along and o.y - up.
  double ox = o.x + along * c + up * sn, oy = o.y - along * sn - up * c;
  // Rounded here, once, so that background, glyphs and lines all start from the same whole pixel.
  ox = std::round(ox);
  oy = std::round(oy);
  if (dc.device) {
    // The last argument tells the device whether the advances are the font's own, with neither dx
    // nor extra character spacing changing them.
    BOOL ok = text_to_device(dc, rf, run, s, n, ox, oy, options, rect ? &drect : nullptr,
                             (options & ETO_CLIPPED) && rect ? &drect : nullptr, !dx && dc.st.char_extra == 0);
    if (ok) advance_current_position(dc, run, align);
    return ok;
  }
  // Painted before the glyphs, which it would otherwise cover.
  if (dc.st.bk_mode == OPAQUE && !(options & ETO_OPAQUE) && rf->escapement == 0) {
    RECT bg{(LONG)ox, (LONG)oy - rf->tm.tmAscent, (LONG)ox + run.width, (LONG)oy + rf->tm.tmDescent};
    if (options & ETO_CLIPPED) bg = intersect(bg, drect);
    fill_device_rect_color(dc, bg, resolve_color(dc, dc.st.bk_color));
  }
  paint_run(dc, *rf, run, ox, oy, (options & ETO_CLIPPED) && rect ? &drect : nullptr);
  advance_current_position(dc, run, align);
  return TRUE;
}

// The height is that of the font, whatever the characters are. Absolute scales keep the extents
// positive on flipped axes: a width of 45 pixels at scale 1.5 gives 30.
SIZE extent(Dc &dc, RealFont &rf, const WCHAR *s, int n, bool glyphs) {
  Run run = make_run(dc, rf, s, (UINT)n, glyphs, nullptr);
  return SIZE{(LONG)std::lround(run.width / std::fabs(scale_x(dc.st))),
              (LONG)std::lround(rf.tm.tmHeight / std::fabs(scale_y(dc.st)))};
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCWSTR s, UINT n, const INT *dx) {
  QV_GDI_DC(hdc, FALSE);
  // A null string is accepted with a count of zero, which allows a call that only fills its
  // rectangle.
  if (n > 0 && !s) return FALSE;
  record(dc, "ExtTextOutW", {x, y, (long long)options}, s ? std::u16string(s, n) : std::u16string());
  return text_out(dc, x, y, options, rect, s, n, dx);
}

QVAPI BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR s, int n) {
  QV_GDI_DC(hdc, FALSE);
  if (n < 0 || (n > 0 && !s)) return FALSE;
  record(dc, "TextOutW", {x, y}, s ? std::u16string(s, (size_t)n) : std::u16string());
  return text_out(dc, x, y, 0, nullptr, s, (UINT)n, nullptr);
}

QVAPI BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int n, LPSIZE out) {
  QV_GDI_DC(hdc, FALSE);
  if (!out || n < 0 || (n > 0 && !s)) return FALSE;
  auto rf = realize(dc);
  if (!rf) return FALSE;
  *out = extent(dc, *rf, s, n, false);
  return TRUE;
}

QVAPI BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR s, int n, LPSIZE out) {
  return GetTextExtentPoint32W(hdc, s, n, out);
}

QVAPI BOOL WINAPI GetTextExtentPointI(HDC hdc, LPWORD gi, int n, LPSIZE out) {
  QV_GDI_DC(hdc, FALSE);
  if (!out || n < 0 || (n > 0 && !gi)) return FALSE;
  auto rf = realize(dc);
  if (!rf) return FALSE;
  // Copies the glyph numbers into 16-bit characters because extent takes a character pointer; the
  // flag passed below makes make_run read them as glyph numbers again.
  std::u16string glyphs(gi, gi + n);
  *out = extent(dc, *rf, glyphs.data(), n, true);
  return TRUE;
}

// Reports the running extent after each character in dx and the number that fit in fit, either of
// which may be null. out receives the size of the whole string, not just of the part that fits.
QVAPI BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR s, int n, int max_extent, LPINT fit, LPINT dx, LPSIZE out) {
  QV_GDI_DC(hdc, FALSE);
  if (!out || n < 0 || (n > 0 && !s)) return FALSE;
  auto rf = realize(dc);
  if (!rf) return FALSE;
  Run run = make_run(dc, *rf, s, (UINT)n, false, nullptr);
  double sx = std::fabs(scale_x(dc.st));
  int sum = 0, fitted = 0;
  for (int i = 0; i < n; ++i) {
    sum += run.advances[(size_t)i];
    // The running sum is rounded, not each advance, so errors do not pile up. Three advances of 3
    // pixels at scale 2 give 2, 3 and 5; rounding each one first would end at 6.
    int logical = (int)std::lround(sum / sx);
    if (dx) dx[i] = logical;
    if (logical <= max_extent) fitted = i + 1;
  }
  if (fit) *fit = fitted;
  *out = extent(dc, *rf, s, n, false);
  return TRUE;
}

// ---- DrawTextW -----------------------------------------------------------------------------------------------

namespace {

struct Line {
  std::u16string text;
  int prefix_at = -1;  // character shown underlined for a '&' prefix
};

// Logical width of a string. The size starts at zero, so empty text or a failed measurement counts
// as 0.
int width_of(HDC hdc, const std::u16string &s) {
  SIZE sz{0, 0};
  if (!s.empty()) GetTextExtentPoint32W(hdc, s.data(), (int)s.size(), &sz);
  return sz.cx;
}

// Takes out '&' prefixes: "&&" is one ampersand, "&x" underlines x.
Line strip_prefix(const std::u16string &s, bool keep) {
  Line l;
  if (keep) {
    l.text = s;
    return l;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      if (s[i + 1] != u'&') l.prefix_at = (int)l.text.size();
      l.text.push_back(s[++i]);
    } else if (s[i] != u'&') {
      l.text.push_back(s[i]);
    }
  }
  return l;
}

std::u16string expand_tabs(HDC hdc, const std::u16string &s, int avg_width) {
  std::u16string out;
  int tab = avg_width * 8;
  for (char16_t c : s) {
    if (c != u'\t') {
      out.push_back(c);
      continue;
    }
    int w = width_of(hdc, out);
    // Tab stops lie every eight average widths, and the next stop is always beyond the current
    // width. With an average of 7 the stops are 56 apart, so text 60 wide is padded to 112. If the
    // spacing is not positive, the tab just disappears.
    int next = tab > 0 ? (w / tab + 1) * tab : w;
    while (width_of(hdc, out) < next) out.push_back(u' ');
  }
  return out;
}

// Greedy wrapping: a word joins the current line if the result still fits. A word wider than the
// box gets a line of its own and is not split. Runs of spaces shrink to one, and leading and
// trailing spaces are lost.
std::vector<std::u16string> break_words(HDC hdc, const std::u16string &line, int width) {
  std::vector<std::u16string> out;
  std::u16string cur;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = i;
    while (j < line.size() && line[j] != u' ') ++j;
    std::u16string word = line.substr(i, j - i);
    std::u16string trial = cur.empty() ? word : cur + u" " + word;
    if (!cur.empty() && width_of(hdc, trial) > width) {
      out.push_back(cur);
      cur = word;
    } else {
      cur = trial;
    }
    i = j;
    while (i < line.size() && line[i] == u' ') ++i;
  }
  out.push_back(cur);
  return out;
}

// Removes characters from the end until the rest fits together with the dots. If not even the dots
// fit, they are returned alone.
std::u16string end_ellipsis(HDC hdc, std::u16string s, int width) {
  if (width_of(hdc, s) <= width) return s;
  while (!s.empty() && width_of(hdc, s + u"...") > width) s.pop_back();
  return s + u"...";
}

}  // namespace

QVAPI int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int n, LPRECT rc, UINT fmt) {
  QV_GDI_DC(hdc, 0);
  if (!text || !rc) return 0;
  // A negative count means the text runs up to its terminator.
  std::u16string all = n < 0 ? std::u16string(qv::wview(text)) : std::u16string(text, (size_t)n);
  record(dc, "DrawTextW", {rc->left, rc->top, rc->right, rc->bottom, (long long)fmt}, all);
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(hdc, &tm)) return 0;
  int line_h = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  int box_w = rc->right - rc->left;
  std::vector<std::u16string> raw_lines;
  if (fmt & DT_SINGLELINE) {
    std::u16string one;
    // Line breaks are removed, not replaced by spaces, so the text on either side is joined
    // directly.
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') one.push_back(c);
    raw_lines.push_back(one);
  } else {
    std::u16string cur;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == u'\r' || all[i] == u'\n') {
        raw_lines.push_back(cur);
        cur.clear();
        // A carriage return followed by a line feed is one break; either of them alone is a break
        // too.
        if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
      } else {
        cur.push_back(all[i]);
      }
    }
    // The text after the last break is always added, so text ending in a break has a final empty
    // line that counts towards the height.
    raw_lines.push_back(cur);
  }
  std::vector<Line> lines;
  for (auto &rl : raw_lines) {
    Line l = strip_prefix(rl, fmt & DT_NOPREFIX);
    if (fmt & DT_EXPANDTABS) l.text = expand_tabs(hdc, l.text, tm.tmAveCharWidth);
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && width_of(hdc, l.text) > box_w) {
      int at = l.prefix_at;
      for (auto &w : break_words(hdc, l.text, box_w)) {
        Line part{w, -1};
        if (at >= 0 && at < (int)w.size()) part.prefix_at = at;
        // Carries the mark's index over to the next part, with one more for the space dropped at
        // the break. In "open the file" with the mark at 9, the first part "open the" takes 8 + 1,
        // which leaves 0, the f of "file". Once passed, the index is negative and no later part is
        // marked.
        at -= (int)w.size() + 1;
        lines.push_back(part);
      }
    } else {
      lines.push_back(l);
    }
  }
  // Done before measuring, so max_w and the alignment below use the shortened text.
  if (fmt & DT_END_ELLIPSIS)
    for (auto &l : lines) l.text = end_ellipsis(hdc, l.text, box_w);
  int total_h = line_h * (int)lines.size();
  int max_w = 0;
  for (auto &l : lines) max_w = std::max(max_w, width_of(hdc, l.text));
  // Measuring only: right and bottom are set from the text, left and top stay as they are, and
  // nothing is drawn.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + max_w;
    rc->bottom = rc->top + total_h;
    return total_h;
  }
  int y = rc->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - line_h) / 2;
    else if (fmt & DT_BOTTOM) y = rc->bottom - line_h;
  }
  int first_y = y;
  DcState keep = dc.st;
  // Makes text_out treat x and y as the top left corner of each line. It also clears TA_UPDATECP,
  // which would make it ignore them.
  dc.st.text_align = TA_LEFT | TA_TOP | ((fmt & DT_RTLREADING) ? TA_RTLREADING : 0);
  bool was = dc.recording;
  // The call is already recorded as DrawTextW, so recording is paused to keep the
  // IntersectClipRect below from adding an entry of its own.
  dc.recording = false;
  // Kept as an optional, so a DC that had no clip gets none back instead of a full-surface
  // rectangle.
  std::optional<std::vector<RECT>> saved_clip = dc.st.clip;
  if (!(fmt & DT_NOCLIP)) IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
  for (auto &l : lines) {
    int w = width_of(hdc, l.text);
    int x = rc->left;
    if (fmt & DT_CENTER) x = rc->left + (box_w - w) / 2;
    else if (fmt & DT_RIGHT) x = rc->right - w;
    text_out(dc, x, y, 0, nullptr, l.text.data(), (UINT)l.text.size(), nullptr);
    if (l.prefix_at >= 0 && !(fmt & DT_HIDEPREFIX)) {
      // The mark spans the difference between the text's width before and after the marked
      // character. On a mirrored DC the pair is reflected within the line: with x = 10 and w = 40,
      // the span 10 to 18 becomes 32 to 50.
      int x0 = x + width_of(hdc, l.text.substr(0, (size_t)l.prefix_at));
      int x1 = x + width_of(hdc, l.text.substr(0, (size_t)l.prefix_at + 1));
      // The glyphs of a mirrored line are not mirrored: neither is the mark's place inside the line.
      if (mirrored(dc.st)) std::tie(x0, x1) = std::pair{2 * x + w - x1, 2 * x + w - x0};
      POINT a = to_device_pt(dc.st, x0, y + tm.tmAscent + 1), b = to_device_pt(dc.st, x1, y + tm.tmAscent + 2);
      fill_device_rect_color(dc, RECT{std::min(a.x, b.x), a.y, std::max(a.x, b.x), b.y},
                             resolve_color(dc, dc.st.text_color));
    }
    y += line_h;
  }
  // These three must be undone on the way out, or later calls on the DC would inherit the
  // temporary clip, alignment and paused recording.
  dc.st.clip = saved_clip;
  dc.st.text_align = keep.text_align;
  dc.recording = was;
  // For a single line placed at the centre or bottom, the result is the distance from the top of
  // the rectangle to the bottom of the text: a 16 high line centred in a 30 high box starts at 7
  // and returns 23.
  return (fmt & (DT_VCENTER | DT_BOTTOM)) && (fmt & DT_SINGLELINE) ? first_y - rc->top + line_h : total_h;
}
