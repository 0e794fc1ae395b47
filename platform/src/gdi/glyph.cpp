// GetGlyphOutlineW: a glyph's metrics, its bitmap (1-bit or 65 grey levels), or its outline as
// TTPOLYGONHEADER/TTPOLYCURVE records in 16.16 fixed point, quadratic (native) or cubic (Bézier).
#include <cmath>
#include <cstring>

#include "gdi/font_impl.h"

#include FT_OUTLINE_H
#include FT_BITMAP_H

namespace qv::gdi {
namespace {

struct Pt {
  FT_Pos x, y;  // 26.6
};

// A pixel is 64 units in 26.6 and 65536 in 16.16, hence the factor 1024: 96 (1.5 pixels) becomes
// 98304, which is 0x18000.
LONG fixed_of(FT_Pos v) { return (LONG)(v * 1024); }  // 26.6 to 16.16

// Appends one POINTFX, x then y. On a little-endian machine the low half of each LONG lands in
// FIXED's fract and the high half in its value.
void put_point(std::vector<BYTE> &out, Pt p) {
  LONG x = fixed_of(p.x), y = fixed_of(p.y);
  BYTE b[8];
  std::memcpy(b, &x, 4);
  std::memcpy(b + 4, &y, 4);
  out.insert(out.end(), b, b + 8);
}

// Records of one contour: runs of lines, and quadratic splines whose last point is on the curve.
struct Record {
  WORD type;
  std::vector<Pt> pts;
};

// Expects at least one point, since the all-off-curve case reads pts[n - 1]. A contour of a single
// on-curve point gives no records, only `start`.
std::vector<Record> contour_records(const std::vector<Pt> &pts, const std::vector<bool> &on, Pt &start) {
  size_t n = pts.size();
  // Start on an on-curve point; with none, at the midpoint of the last and first points.
  size_t first = n;
  for (size_t i = 0; i < n; ++i)
    if (on[i]) {
      first = i;
      break;
    }
  std::vector<Pt> p;
  std::vector<bool> o;
  if (first < n) {
    start = pts[first];
    // Runs to k == n so that the starting point comes last: with four points and first = 1 the
    // order is 2, 3, 0, 1.
    for (size_t k = 1; k <= n; ++k) {
      p.push_back(pts[(first + k) % n]);
      o.push_back(on[(first + k) % n]);
    }
  } else {
    start = Pt{(pts[n - 1].x + pts[0].x) / 2, (pts[n - 1].y + pts[0].y) / 2};
    p = pts;
    o = on;
    p.push_back(start);
    o.push_back(true);
  }
  // The last point is the start again: a closing line is implied, a closing curve is written out.
  if (!p.empty() && o.back() && (first < n)) {
    p.pop_back();
    o.pop_back();
  }
  std::vector<Record> recs;
  size_t i = 0;
  // Each pass takes one maximal run. From A on, B off, C off, D on, the start is A and the single
  // record is a spline of B, C, D; the line from D back to A stays implied.
  while (i < p.size()) {
    if (o[i]) {
      Record r{TT_PRIM_LINE, {}};
      while (i < p.size() && o[i]) r.pts.push_back(p[i++]);
      recs.push_back(r);
    } else {
      Record r{TT_PRIM_QSPLINE, {}};
      while (i < p.size() && !o[i]) r.pts.push_back(p[i++]);
      // A run that reaches the end of the list curves back to the starting point, so every spline
      // record has at least two points.
      r.pts.push_back(i < p.size() ? p[i++] : start);
      recs.push_back(r);
    }
  }
  return recs;
}

// A quadratic spline record becomes cubic segments: each quadratic piece q0-c-q1 is q0, q0+2/3(c-q0),
// q1+2/3(c-q1), q1.
Record to_cubic(Pt from, const Record &q) {
  // A record of m points gives m - 1 pieces and 3(m - 1) cubic points. For q0 (0,0), control
  // (30,60) and q1 (60,0) the new controls are (20,40) and (40,40).
  Record c{TT_PRIM_CSPLINE, {}};
  Pt q0 = from;
  for (size_t k = 0; k + 1 < q.pts.size(); ++k) {
    Pt ctrl = q.pts[k];
    // Two neighbouring off-curve points imply an on-curve point halfway between them; only the
    // last piece ends on a stored point.
    Pt q1 = (k + 2 < q.pts.size()) ? Pt{(ctrl.x + q.pts[k + 1].x) / 2, (ctrl.y + q.pts[k + 1].y) / 2} : q.pts[k + 1];
    c.pts.push_back(Pt{q0.x + (ctrl.x - q0.x) * 2 / 3, q0.y + (ctrl.y - q0.y) * 2 / 3});
    c.pts.push_back(Pt{q1.x + (ctrl.x - q1.x) * 2 / 3, q1.y + (ctrl.y - q1.y) * 2 / 3});
    c.pts.push_back(q1);
    q0 = q1;
  }
  return c;
}

std::vector<BYTE> outline_records(const FT_Outline &ol, bool cubic) {
  std::vector<BYTE> out;
  int start_idx = 0;
  for (int c = 0; c < ol.n_contours; ++c) {
    int end = ol.contours[c];
    std::vector<Pt> pts;
    std::vector<bool> on;
    for (int i = start_idx; i <= end; ++i) {
      pts.push_back(Pt{ol.points[i].x, ol.points[i].y});
      on.push_back(FT_CURVE_TAG(ol.tags[i]) == FT_CURVE_TAG_ON);
    }
    start_idx = end + 1;
    // A contour without points must not reach contour_records, which indexes its last point.
    if (pts.empty()) continue;
    Pt start{};
    std::vector<Record> recs = contour_records(pts, on, start);
    // The header's size field is known only after the records are written, so its room is reserved
    // here and filled in below. It is kept as an offset because growing the vector can move its
    // storage.
    size_t header_at = out.size();
    out.resize(out.size() + sizeof(TTPOLYGONHEADER));
    Pt cur = start;
    for (const Record &r0 : recs) {
      Record r = (cubic && r0.type == TT_PRIM_QSPLINE) ? to_cubic(cur, r0) : r0;
      WORD type = r.type, count = (WORD)r.pts.size();
      out.insert(out.end(), (BYTE *)&type, (BYTE *)&type + 2);
      out.insert(out.end(), (BYTE *)&count, (BYTE *)&count + 2);
      for (const Pt &p : r.pts) put_point(out, p);
      // The next spline starts where this record ended, and to_cubic needs that point because
      // records don't store it.
      cur = r.pts.back();
    }
    TTPOLYGONHEADER h{};
    // Covers the header and its records: a square of four on-curve points takes 16 + 4 + 3 * 8 =
    // 44 bytes.
    h.cb = (DWORD)(out.size() - header_at);
    h.dwType = TT_POLYGON_TYPE;
    LONG sx = fixed_of(start.x), sy = fixed_of(start.y);
    std::memcpy(&h.pfxStart.x, &sx, 4);
    std::memcpy(&h.pfxStart.y, &sy, 4);
    std::memcpy(out.data() + header_at, &h, sizeof h);
  }
  return out;
}

// The integer part is signed and the fraction always adds to it: value -1 with fract 0x8000 is
// -0.5.
FT_Fixed fixed16(const FIXED &f) { return (FT_Fixed)(((int32_t)f.value << 16) | f.fract); }

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD cb, LPVOID buf,
                                    const MAT2 *mat) {
  QV_GDI_DC(hdc, GDI_ERROR);
  if (!mat || !gm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  auto rf = realize(dc);
  if (!rf) return GDI_ERROR;
  // The modifier flags are removed so that the switch below compares the bare format.
  UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
  FT_UInt glyph = (format & GGO_GLYPH_INDEX) ? ch : glyph_index(*rf, ch);
  FT_Int32 load = FT_LOAD_NO_BITMAP | ((format & GGO_UNHINTED) ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(rf->ft, glyph, load)) return GDI_ERROR;
  FT_GlyphSlot slot = rf->ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return GDI_ERROR;
  FT_Outline &ol = slot->outline;
  // Widens horizontally only, by one pixel at 24 ppem and in proportion at other sizes. The slot's
  // outline is edited in place; the load above renews it on each call, so the changes don't add
  // up.
  if (rf->synth_bold) FT_Outline_EmboldenXY(&ol, (FT_Pos)(rf->ppem_y * 64 / 24), 0);
  // FT_Matrix takes xx, xy, yx, yy, so eM21 comes before eM12: x' = x * eM11 + y * eM21. It is
  // applied after the slant, so the caller's transform acts on the finished glyph.
  FT_Matrix m{fixed16(mat->eM11), fixed16(mat->eM21), fixed16(mat->eM12), fixed16(mat->eM22)};
  if (rf->synth_italic) {
    FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};  // about 19 degrees, as synthesised italics lean
    FT_Outline_Transform(&ol, &shear);
  }
  FT_Outline_Transform(&ol, &m);
  FT_Vector adv{slot->advance.x + (rf->synth_bold ? 64 : 0), 0};
  FT_Vector_Transform(&adv, &m);
  FT_BBox bb;
  // The control box also encloses off-curve points, so it can be larger than the ink. Rounding
  // outwards keeps partly covered pixels: x from -10 to 130 gives -1 to 3, four columns.
  FT_Outline_Get_CBox(&ol, &bb);
  LONG x0 = (LONG)std::floor(bb.xMin / 64.0), y0 = (LONG)std::floor(bb.yMin / 64.0);
  LONG x1 = (LONG)std::ceil(bb.xMax / 64.0), y1 = (LONG)std::ceil(bb.yMax / 64.0);
  // A glyph with no points, such as a space, reports a 1 by 1 box at the origin but keeps its
  // advance.
  bool blank = ol.n_points == 0;
  GLYPHMETRICS g{};
  g.gmBlackBoxX = blank ? 1 : (UINT)std::max(1L, (long)x1 - x0);
  g.gmBlackBoxY = blank ? 1 : (UINT)std::max(1L, (long)y1 - y0);
  g.gmptGlyphOrigin = blank ? POINT{0, 0} : POINT{x0, y1};
  g.gmCellIncX = (SHORT)((adv.x + 32) >> 6);
  // Negated because the outline's y grows upwards and device y downwards.
  g.gmCellIncY = (SHORT)(-((adv.y + 32) >> 6));
  *gm = g;

  std::vector<BYTE> data;
  switch (kind) {
    case GGO_METRICS: return 1;
    case GGO_NATIVE:
    case GGO_BEZIER: data = outline_records(ol, kind == GGO_BEZIER); break;
    case GGO_BITMAP:
    case GGO_GRAY2_BITMAP:
    case GGO_GRAY4_BITMAP:
    case GGO_GRAY8_BITMAP: {
      if (blank) return 0;
      bool mono = kind == GGO_BITMAP;
      // The highest value, not the number of values: cover 255 maps to 4, 16 or 64, and cover 128
      // to 32 in the 64-step format.
      int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
      int w = (int)g.gmBlackBoxX, h = (int)g.gmBlackBoxY;
      // Rows are padded to 4 bytes: a width of 10 takes 4 bytes in mono and 12 in grey.
      int pitch = mono ? ((w + 31) / 32) * 4 : ((w + 3) / 4) * 4;
      data.assign((size_t)pitch * h, 0);
      std::vector<unsigned char> grey((size_t)w * h, 0);
      FT_Bitmap bm;
      FT_Bitmap_Init(&bm);
      bm.width = (unsigned)w;
      bm.rows = (unsigned)h;
      bm.pitch = w;
      bm.buffer = grey.data();
      bm.num_grays = 256;
      bm.pixel_mode = FT_PIXEL_MODE_GRAY;
      // Moves the box's lower left corner to (0, 0), where the bitmap begins. The metrics have
      // already been taken from the unmoved outline.
      FT_Outline_Translate(&ol, -x0 * 64, -y0 * 64);
      FT_Raster_Params params{};
      params.target = &bm;
      params.source = &ol;
      params.flags = FT_RASTER_FLAG_AA;
      FT_Outline_Render(ft_library(), &ol, &params);
      for (int y = 0; y < h; ++y) {
        // A positive pitch makes row 0 the top row, as GDI's glyph bitmaps have it; mono is cut at half cover.
        const unsigned char *src = grey.data() + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
          if (mono) {
            // The leftmost pixel is the high bit: x = 10 sets 0x20 in the row's second byte.
            if (src[x] >= 128) data[(size_t)y * pitch + x / 8] |= (BYTE)(0x80 >> (x % 8));
          } else {
            data[(size_t)y * pitch + x] = (BYTE)((src[x] * levels + 127) / 255);
          }
        }
      }
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return GDI_ERROR;
  }
  // Without a buffer the call answers with the size needed. One that is too small fails with
  // nothing copied, though `gm` is already filled.
  if (!buf || cb == 0) return (DWORD)data.size();
  if (cb < data.size()) return GDI_ERROR;
  std::memcpy(buf, data.data(), data.size());
  return (DWORD)data.size();
}
