// Watermark text as vector paths: each glyph's TrueType outline becomes path operators at the pen position,
// the text turned about its start, framed, and tiled over the printable area when asked. Integer arithmetic
// on the whole-degree tables; device pixels with y growing down the page.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ps_outlines.h"
#include "rotation_tables.h"

namespace qv::ps {
namespace {

constexpr int kMaxChars = 128;

// Appends formatted PostScript straight to the caller's string, so text written before a failure
// stays there. Each format must take exactly the longs passed with it.
struct Out {
  std::string &s;
  void op(const char *f, long a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    s += b;
  }
  void op(const char *f, long a, long b2) {
    char b[96];
    std::snprintf(b, sizeof b, f, a, b2);
    s += b;
  }
  void curve(long a, long b, long c, long d, long e, long f) {
    char t[160];
    std::snprintf(t, sizeof t, "%ld %ld %ld %ld %ld %ld -rc\n", a, b, c, d, e, f);
    s += t;
  }
};

// The fraction is dropped, which rounds down rather than toward zero: 2.75 gives 2, but -0.25 is
// stored as value -1 with fraction 0xC000 and gives -1.
long Fix(const FIXED &f) { return f.value; }  // integer part, as the outline is written
long TwoThirds(long v) { return 2 * v / 3; }  // toward zero

MAT2 Turn(long degrees) {
  // The outline comes turned by the angle; the pen positions are turned by RotatePoint.
  auto fixed = [](long millionths) {
    // The product needs 64 bits: 1000000 * 65536 does not fit a 32-bit long. The split below also
    // holds for negatives: -500000 becomes -32768, that is value -1 and fraction 0x8000, together
    // -0.5.
    const long v = static_cast<long>(static_cast<long long>(millionths) * 65536 / 1000000);
    FIXED f;
    f.value = static_cast<short>(v >> 16);
    f.fract = static_cast<WORD>(v & 0xFFFF);
    return f;
  };
  const long c = qv::rotation::CosMillionths(degrees), s = qv::rotation::SinMillionths(degrees);
  return MAT2{fixed(c), fixed(s), fixed(-s), fixed(c)};
}

// Walks the GGO_NATIVE buffer contour by contour. The origin enters only at each contour's start
// point; lines and curves are written as differences from the current point, tracked in sx and sy.
// Returns false when a record's size does not fit the buffer, with the operators written so far
// left in the string.
bool WriteGlyphOutline(const std::vector<BYTE> &buf, Pt origin, long line_width, Out &out) {
  out.s += "N /-rc/rcurveto ld\n";
  out.op("%ld Lw\n", line_width);
  out.op("%ld Lj\n", 0);
  size_t at = 0;
  while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
    TTPOLYGONHEADER head;
    std::memcpy(&head, buf.data() + at, sizeof head);
    // Besides guarding the reads, this guarantees progress: a size of 0 would leave the loop at
    // the same contour for ever.
    if (head.cb < sizeof head || at + head.cb > buf.size()) return false;
    const size_t end = at + head.cb;
    long sx = Fix(head.pfxStart.x), sy = -Fix(head.pfxStart.y);
    out.op("%ld %ld M\n", origin.x + sx, origin.y + sy);
    size_t c = at + sizeof head;
    bool last_spline = false;
    while (c + 4 <= end) {
      WORD type, count;
      std::memcpy(&type, buf.data() + c, 2);
      std::memcpy(&count, buf.data() + c + 2, 2);
      // The point count is checked against the contour's end before any point is read; three
      // points, for example, need 4 + 3 * 8 = 28 bytes.
      if (c + 4 + static_cast<size_t>(count) * sizeof(POINTFX) > end) return false;
      std::vector<Pt> pts(count);
      for (WORD i = 0; i < count; ++i) {
        POINTFX p;
        std::memcpy(&p, buf.data() + c + 4 + i * sizeof(POINTFX), sizeof p);
        // Glyph outlines have y growing upwards, the page has it growing downwards, hence the
        // sign.
        pts[i] = Pt{Fix(p.x), -Fix(p.y)};
      }
      if (type == TT_PRIM_LINE) {
        for (const Pt &p : pts) {
          out.op("%ld %ld -\n", p.x - sx, p.y - sy);
          sx = p.x, sy = p.y;
        }
        last_spline = false;
      } else if (count >= 2) {
        // Quadratic spline: n - 1 cubic curves; each end is the midpoint of two off-curve points, the last Q.
        for (WORD i = 0; i + 1 < count; ++i) {
          const Pt p = pts[i], q = pts[i + 1];
          const Pt e = i + 2 == count ? q : Pt{(p.x + q.x) / 2, (p.y + q.y) / 2};
          // A quadratic curve becomes a cubic one by placing each control point two thirds of the
          // way from an end to the off-curve point. From (0,0) with p (30,60) and e (90,60) the
          // line reads 20 40 50 60 90 60.
          const long c1x = TwoThirds(p.x - sx), c1y = TwoThirds(p.y - sy);
          const long c2x = e.x - sx + TwoThirds(p.x - e.x), c2y = e.y - sy + TwoThirds(p.y - e.y);
          out.curve(c1x, c1y, c2x, c2y, e.x - sx, e.y - sy);
          sx = e.x, sy = e.y;
        }
        last_spline = true;
      }
      c += 4 + static_cast<size_t>(count) * sizeof(POINTFX);
    }
    if (last_spline) out.s += "C\n";
    at = end;
  }
  out.s += "\n:\nK\n;\nL\n";
  return true;
}

// Owns the font and its selection into the DC, so every early return cleans up. The old font goes
// back first, because a font should not be deleted while it is selected.
struct Font {
  HDC dc;
  HFONT font = nullptr, old = nullptr;
  TEXTMETRICW tm{};
  ~Font() {
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
  }
};

// Keeps the first match and ends the enumeration; the 0 returned here is also what
// EnumFontFamiliesExW then returns, which the caller takes as found.
int CALLBACK FoundFace(const LOGFONTW *lf, const TEXTMETRICW *, DWORD, LPARAM found) {
  *reinterpret_cast<LOGFONTW *>(found) = *lf;
  return 0;
}

bool BoxOf(HDC dc, HFONT f, RECT &box) {
  HGDIOBJ old = SelectObject(dc, f);
  OUTLINETEXTMETRICW otm{};
  otm.otmSize = sizeof otm;
  bool ok = GetOutlineTextMetricsW(dc, sizeof otm, &otm) != 0;
  SelectObject(dc, old);
  box = otm.otmrcFontBox;
  return ok;
}

}  // namespace

// Turns counter-clockwise as seen on the page: (10,0) about (0,0) by 90 degrees gives (0,-10),
// which is upwards. The table values are cut to ten-thousandths so that the products fit a 32-bit
// long for offsets adding up to about 214,000 pixels.
Pt RotatePoint(Pt p, Pt centre, long degrees) {
  const long c = qv::rotation::CosMillionths(degrees) / 100, s = qv::rotation::SinMillionths(degrees) / 100;
  const long dx = p.x - centre.x, dy = p.y - centre.y;
  return Pt{centre.x + (c * dx + s * dy) / 10000, centre.y + (c * dy - s * dx) / 10000};
}

bool TextOutlines(HDC dc, const WatermarkRecord &w, int reso_h, int reso_v, int width, int height, std::string &ps) {
  Out out{ps};
  // The text is read inside its field: at most 128 characters, whether or not a terminator follows.
  WCHAR text[kMaxChars + 1] = {};
  for (size_t i = 0; i < kMaxChars && w.szWmkStr[i]; ++i) text[i] = w.szWmkStr[i];
  const int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  LOGFONTW lf{};
  // One character less than the field is copied, so the zeroed last one always ends the name.
  std::memcpy(lf.lfFaceName, w.szFontName, sizeof lf.lfFaceName - sizeof(WCHAR));
  lf.lfCharSet = DEFAULT_CHARSET;
  LOGFONTW found{};
  if (!lf.lfFaceName[0] || EnumFontFamiliesExW(dc, &lf, &FoundFace, reinterpret_cast<LPARAM>(&found), 0) != 0 ||
      !found.lfFaceName[0])
    return false;
  // The turn is the outline matrix's, so the font itself stays upright.
  found.lfHeight = -MulDiv(w.wSize, reso_v, 72);
  // Width 0 lets GDI keep the face's own proportions at the height set above.
  found.lfWidth = 0;
  found.lfEscapement = found.lfOrientation = 0;
  found.lfItalic = w.nStyle == 2 || w.nStyle == 4;
  found.lfWeight = FW_NORMAL;
  bool outline = false;
  if (w.nStyle == 3 || w.nStyle == 4) {
    LOGFONTW bold = found;
    bold.lfWeight = FW_BOLD;
    HFONT a = CreateFontIndirectW(&found), b = CreateFontIndirectW(&bold);
    RECT ra{}, rb{};
    // Bold is taken only when both weights report a font box and the boxes differ. Otherwise the
    // weight stays normal and the glyph line width 0.
    if (a && b && BoxOf(dc, a, ra) && BoxOf(dc, b, rb) && std::memcmp(&ra, &rb, sizeof ra) != 0) {
      found.lfWeight = FW_BOLD;
      outline = true;
    }
    if (a) DeleteObject(a);
    if (b) DeleteObject(b);
  }
  Font font{dc};
  font.font = CreateFontIndirectW(&found);
  if (!font.font) return false;
  font.old = static_cast<HFONT>(SelectObject(dc, font.font));
  SIZE extent{};
  if (!font.old || !GetTextMetricsW(dc, &font.tm) || !GetTextExtentPointW(dc, text, n, &extent)) return false;
  const TEXTMETRICW &tm = font.tm;
  const long frame_width = static_cast<long>(reso_h * 0.00167 * w.wSize + 0.5);
  const long angle = w.nAngle;
  const MAT2 turn = Turn(angle);

  // Draws one text with its frame around the given centre, using the font selected above. The
  // start is the left end of the baseline: with an extent of 400, height 100 and descent 20 it
  // lies 200 left of and 30 below the centre before the turn.
  auto stamp = [&](Pt centre) {
    const long outline_width = outline ? (tm.tmHeight - tm.tmDescent) * 2 / 100 : 0;
    const Pt start = RotatePoint(Pt{centre.x - extent.cx / 2, centre.y + tm.tmHeight / 2 - tm.tmDescent},
                                    centre, angle);
    // The pen advances along the unturned baseline and each position is turned afresh, so rounding
    // does not add up from glyph to glyph.
    long pen = 0;
    for (int i = 0; i < n; ++i) {
      if (text[i] > 32) {
        GLYPHMETRICS gm{};
        // The first call asks for the size. A glyph without an outline draws nothing but still
        // moves the pen below.
        DWORD size = GetGlyphOutlineW(dc, text[i], GGO_NATIVE, &gm, 0, nullptr, &turn);
        if (size != GDI_ERROR && size > 0) {
          std::vector<BYTE> buf(size);
          if (GetGlyphOutlineW(dc, text[i], GGO_NATIVE, &gm, size, buf.data(), &turn) != GDI_ERROR &&
              !WriteGlyphOutline(buf, RotatePoint(Pt{start.x + pen, start.y}, start, angle), outline_width, out))
            return false;
        }
      }
      ABC abc{};
      // The A and C widths can be negative, and B is unsigned, so B is cast to keep the sum
      // signed.
      if (!GetCharABCWidthsW(dc, text[i], text[i], &abc)) return false;
      pen += abc.abcA + static_cast<long>(abc.abcB) + abc.abcC;
    }
    // These are half sizes: a text of 400 by 100 gets a frame of 600 by 150. The height is the
    // lower limit for the width, so a very short text gets a circle or a square.
    const long hx = std::max<long>(extent.cx * 0.75, tm.tmHeight * 0.75), hy = static_cast<long>(tm.tmHeight * 0.75);
    auto begin_frame = [&] {
      out.op("%ld Lw\n", frame_width);
      out.op("%ld Lc\n", 1);
      out.op("%ld Lj\n", 1);
    };
    if (w.wFrame == 2) {
      begin_frame();
      // Degree 360 repeats the first point and so closes the ellipse.
      for (int d = 0; d <= 360; ++d) {
        const long x = hx * (qv::rotation::CosMillionths(d) / 100) / 10000;
        const long y = hy * (qv::rotation::SinMillionths(d) / 100) / 10000;
        const Pt p = RotatePoint(Pt{centre.x + x, centre.y + y}, centre, angle);
        out.op(d == 0 ? "%ld %ld M\n" : "%ld %ld I\n", p.x, p.y);
      }
      out.s += "K\n";
    } else if (w.wFrame == 3) {
      begin_frame();
      const Pt corners[] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}, {-hx, hy}};
      for (int k = 0; k < 5; ++k) {
        const Pt p = RotatePoint(Pt{centre.x + corners[k].x, centre.y + corners[k].y}, centre, angle);
        out.op(k == 0 ? "%ld %ld M\n" : "%ld %ld I\n", p.x, p.y);
      }
      out.s += "K\n";
    }
    return true;
  };

  // The position is a percentage of the half page from its centre, y upwards: at width 4000, x =
  // 50 gives 3000.
  if (!w.bMultiStamp)
    return stamp(Pt{width / 2 + w.ptWmkPos.x * (width / 2) / 100, height / 2 - (height / 2) * w.ptWmkPos.y / 100});

  // Tiles: the turned box of one stamp plus a margin of 0.167 inch on each side gives the pitches.
  const bool framed = w.wFrame == 2 || w.wFrame == 3;
  const long u = framed ? static_cast<long>((extent.cx + frame_width / 2) * 0.75) : extent.cx / 2;
  const long t = framed ? static_cast<long>((tm.tmHeight + frame_width / 2) * 0.75) : tm.tmHeight / 2;
  const long m = std::max(u, t);
  Pt box[4] = {{-m, t}, {m, t}, {m, -t}, {-m, -t}};
  for (Pt &p : box) p = RotatePoint(p, Pt{0, 0}, angle);
  // The two diagonals of the turned box give its full width and height on the page.
  const long span_x = std::max(std::labs(box[0].x - box[2].x), std::labs(box[1].x - box[3].x));
  const long span_y = std::max(std::labs(box[0].y - box[2].y), std::labs(box[1].y - box[3].y));
  const long J = span_x + 2 * static_cast<long>(reso_h * 0.167 + 0.5);
  const long B = span_y + 2 * static_cast<long>(reso_v * 0.167 + 0.5);
  if (J <= 0 || B <= 0) return false;  // no pitch: nothing could end the tiling
  // Brings the first centre into the range above -B up to 0 while keeping the grid in phase with
  // the page centre. The same for x: width 4000, pitch 800 and position 25 give 3000 % 800 = 600,
  // then -200, and the tiles run 600, 1400, 2200, the last being the centre plus a quarter pitch.
  long y0 = (height / 2 + B - w.ptWmkPos.y * B / 100) % B;
  if (y0 > 0) y0 -= B;
  long x0 = (J + w.ptWmkPos.x * J / 100 + width / 2) % J;
  if (x0 > 0) x0 -= J;
  // Runs until a tile's near edge passes the page, so tiles cut by the border are drawn too.
  for (long y = y0; y - B / 2 < height; y += B)
    for (long x = x0; x - J / 2 < width; x += J)
      if (!stamp(Pt{x, y})) return false;
  return true;
}

// The whole text is built before anything is written, so a failure in TextOutlines sends nothing
// to the spool. An empty result, such as blanks without a frame, and a short write both return
// FALSE.
BOOL DrawTextAsOutlines(PDEVOBJ obj, IPrintOemDriverPS *writer, HDC dc, const OEMDEV &block, int width, int height) {
  if (!obj || !writer || !dc) return FALSE;
  std::string ps;
  if (!TextOutlines(dc, block.WmkInfo, block.nResoH, block.nResoV, width, height, ps) || ps.empty()) return FALSE;
  DWORD done = 0;
  return SUCCEEDED(writer->DrvWriteSpoolBuf(obj, ps.data(), static_cast<DWORD>(ps.size()), &done)) &&
         done == ps.size();
}

}  // namespace qv::ps
