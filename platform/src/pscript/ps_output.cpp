// The job as DSC PostScript: comments, the prolog with the job's short names, setup, pages, trailer; every
// byte leaves through the first plug-in's WritePrinter, or straight to the spooler without one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pscript/ps_host.h"
#include "qv/text.h"

namespace qv::pscript {

const char *const kProlog =
    "/QVPSDict 80 dict def QVPSDict begin\n"
    "/bd {bind def} bind def\n"
    "/m {moveto} bd /l {lineto} bd /c {curveto} bd /h {closepath} bd /n {newpath} bd\n"
    "/f {fill} bd /ef {eofill} bd /s {stroke} bd /W {clip} bd /eW {eoclip} bd\n"
    "/q {gsave} bd /Q {grestore} bd /rg {setrgbcolor} bd /g {setgray} bd /w {setlinewidth} bd\n"
    "/J {setlinecap} bd /j {setlinejoin} bd /ML {setmiterlimit} bd /cm {concat} bd /d /def load def\n"
    "/re {4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath} bd\n"
    "/rf {re fill} bd /Tr {translate} bd /Sc {scale} bd /R {rotate} bd\n"
    // A page ends by looking showpage up, so that a procedure set laying pages out on sheets can answer it.
    "/sv {save} bd /rs {restore} bd /sp {showpage} def\n"
    // The names the plug-ins' inserts draw glyph outlines and frames with (they define "-rc" themselves).
    "/M {moveto} bd /I {lineto} bd /- {rlineto} bd /C {closepath} bd /K {stroke} bd /L {fill} bd /N {newpath} bd\n"
    "/Lw {setlinewidth} bd /Lc {setlinecap} bd /Lj {setlinejoin} bd /: {gsave} bd /; {grestore} bd\n"
    "/ld {load def} bd\n"
    // The short names the plug-ins' page-end inserts use, as the system's PostScript driver defines them. A
    // page's own matrix lives inside its save: at its end, where they come, the space is the sheet's default.
    "/V /div ld /~ /exch ld /@ /dup ld /? /ifelse ld /` /begin ld /E /end ld /+S /scale ld /T /true ld\n"
    "/mysetup matrix def\n"
    // A replayed overlay form refreshes the colour space the page set; this driver's pages leave it as it is.
    "/colspRefresh {} bd\n"
    "end\n";

void emit(PsPdev &p, std::string_view bytes) {
  if (p.keeping && !p.kept.empty()) {
    p.kept.back().bytes.append(bytes);
    return;
  }
  p.out.append(bytes);
  if (p.out.size() >= 64 * 1024) flush(p);
}

bool flush(PsPdev &p) {
  if (p.out.empty() || p.failed) {
    p.out.clear();
    return !p.failed;
  }
  DWORD n = static_cast<DWORD>(p.out.size()), written = 0;
  bool done = false;
  for (auto &pl : p.plugins) {
    if (!pl.has_ps2) continue;
    HRESULT hr = pl.ps2->WritePrinter(&p.devobj, p.out.data(), n, &written);
    if (hr == E_NOTIMPL) break;
    done = true;
    if (FAILED(hr) || written != n) p.failed = true;
    break;
  }
  if (!done && (!WritePrinter(p.printer, p.out.data(), n, &written) || written != n)) p.failed = true;
  p.out.clear();
  return !p.failed;
}

void inject(PsPdev &p, DWORD index) {
  for (auto &pl : p.plugins) {
    DWORD result = 0;
    pl.ps2->Command(&p.devobj, index, nullptr, 0, &result);
  }
}

namespace {

std::string fmt(const char *f, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

std::string ps_string(std::u16string_view text) {
  std::string out = "(";
  for (char c : qv::to_utf8(text)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') out += '\\', out += c;
    else if (u < 32 || u > 126) {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", u);
      out += b;
    } else out += c;
  }
  return out + ")";
}

double points(int pixels, int dpi) { return pixels * 72.0 / dpi; }

// The page as the engine draws it, in whole points: a landscape page is the turned (wide) sheet.
SIZEL sheet_of(const PsPdev &p) {
  return SIZEL{static_cast<LONG>(std::lround(points(p.page.cx, p.resolution))),
               static_cast<LONG>(std::lround(points(p.page.cy, p.resolution)))};
}

std::string box(const char *comment, SIZEL s) {
  return std::string(comment) + ": 0 0 " + std::to_string(s.cx) + " " + std::to_string(s.cy) + "\n";
}

bool same(SIZEL a, SIZEL b) { return a.cx == b.cx && a.cy == b.cy; }

std::string page_size(const PsPdev &p) {
  return fmt("<< /PageSize [%.2f %.2f] >> setpagedevice\n", points(p.page.cx, p.resolution),
             points(p.page.cy, p.resolution));
}

const char *orientation(const PsPdev &p) { return p.landscape ? "Landscape\n" : "Portrait\n"; }

// ---- Booklets ------------------------------------------------------------------------------------------------
// Left and right bindings put the halves side by side, top and bottom one above the other.
bool side_by_side(const PsPdev &p) { return p.booklet_edge == kEdgeLeft || p.booklet_edge == kEdgeRight; }

// The booklet's sheet in points: the job's paper turned so that the fold runs across its longer side.
SIZEL booklet_sheet(const PsPdev &p) {
  const SIZEL s = sheet_of(p);
  const LONG lo = std::min(s.cx, s.cy), hi = std::max(s.cx, s.cy);
  return side_by_side(p) ? SIZEL{hi, lo} : SIZEL{lo, hi};
}

// The page numbers (from 1; above the count: a blank half) of each side, first half then second: sheet by
// sheet the outer side, then the inner one. Bound on the left (or the top) the first half of the outer side
// takes the last page; bound on the right (or the bottom) the halves swap.
std::vector<std::pair<int, int>> booklet_sides(int pages, WORD edge) {
  const int slots = (pages + 3) / 4 * 4;
  std::vector<std::pair<int, int>> sides;
  for (int sheet = 0; sheet < slots / 4; ++sheet) {
    std::pair<int, int> outer{slots - 2 * sheet, 2 * sheet + 1}, inner{2 * sheet + 2, slots - 2 * sheet - 1};
    if (edge == kEdgeRight || edge == kEdgeBottom) {
      std::swap(outer.first, outer.second);
      std::swap(inner.first, inner.second);
    }
    sides.push_back(outer);
    sides.push_back(inner);
  }
  return sides;
}

// One kept page reduced into its half of the side, centred, and clipped to the half.
std::string booklet_half(const PsPdev &p, const PsPdev::KeptPage &page, int half) {
  const SIZEL sheet = booklet_sheet(p);
  double hx = 0, hy = 0, hw = sheet.cx, hh = sheet.cy;
  if (side_by_side(p)) {
    hw = sheet.cx / 2.0;
    hx = half == 0 ? 0 : hw;
  } else {
    hh = sheet.cy / 2.0;
    hy = half == 0 ? hh : 0;  // the first half is the upper one
  }
  const double k = std::min(hw / std::max<LONG>(page.size.cx, 1), hh / std::max<LONG>(page.size.cy, 1));
  const double tx = hx + (hw - page.size.cx * k) / 2, ty = hy + (hh - page.size.cy * k) / 2;
  char head[200];
  std::snprintf(head, sizeof head, "gsave\n%.3f %.3f %.3f %.3f rectclip\n%.3f %.3f translate %.6f %.6f scale\n", hx,
                hy, hw, hh, tx, ty, k, k);
  return head + page.bytes + "grestore\n";
}

// The kept pages as the booklet's sides: each side a page of the job holding two of them.
void write_booklet(PsPdev &p) {
  const SIZEL sheet = booklet_sheet(p);
  const int count = static_cast<int>(p.kept.size());
  int side = 0;
  for (const auto &[first, second] : booklet_sides(count, p.booklet_edge)) {
    ++side;
    emit(p, "%%Page: " + std::to_string(side) + " " + std::to_string(side) + "\n");
    emit(p, box("%%PageBoundingBox", sheet));
    emit(p, std::string("%%PageOrientation: ") + (sheet.cx > sheet.cy ? "Landscape\n" : "Portrait\n"));
    emit(p, "%%BeginPageSetup\n%%EndPageSetup\n");
    int half = 0;
    for (int page : {first, second}) {
      if (page <= count) emit(p, booklet_half(p, p.kept[static_cast<size_t>(page - 1)], half));
      ++half;
    }
    emit(p, "sp\n(%%[Page: " + std::to_string(side) + "]%%) = flush\n%%PageTrailer\n");
  }
  p.kept.clear();
  p.pages = side;
}

}  // namespace

void begin_job(PsPdev &p) {
  inject(p, PSINJECT_BEGINSTREAM);
  emit(p, "%!PS-Adobe-3.0\n%%Title: " + ps_string(p.title) + "\n%%Creator: qvplatform PostScript host\n");
  // Pages may change size on the way (ResetDC): the box enclosing them all comes in the trailer.
  emit(p, "%%BoundingBox: (atend)\n%%Pages: (atend)\n%%PageOrder: Ascend\n%%DocumentData: Clean7Bit\n");
  const SIZEL sheet = p.booklet ? booklet_sheet(p) : sheet_of(p);
  emit(p, std::string("%%Orientation: ") +
              (p.booklet ? (sheet.cx > sheet.cy ? "Landscape\n" : "Portrait\n") : orientation(p)));
  emit(p, "%%EndComments\n%%BeginProlog\n");
  inject(p, PSINJECT_BEGINPROLOG);
  emit(p, kProlog);
  inject(p, PSINJECT_ENDPROLOG);
  emit(p, "%%EndProlog\n%%BeginSetup\n");
  inject(p, PSINJECT_BEGINSETUP);
  emit(p, "QVPSDict begin\n");
  if (p.booklet) {
    // Both sides of each sheet, turned over on the fold: on the side of the sheet (no tumble) when the halves lie
    // side by side, at its top when they lie one above the other.
    emit(p, fmt("<< /PageSize [%.0f %.0f] /Duplex true", sheet.cx, sheet.cy) +
                (side_by_side(p) ? " /Tumble false >> setpagedevice\n" : " /Tumble true >> setpagedevice\n"));
  } else {
    emit(p, page_size(p));
  }
  p.sheet = p.job_sheet = sheet;
  inject(p, PSINJECT_ENDSETUP);
  emit(p, "%%EndSetup\n");
}

void begin_page(PsPdev &p) {
  if (p.booklet) {
    // Kept whole, from the plug-ins' page setup to their page end, for its place in the booklet.
    p.kept.push_back({std::string(), sheet_of(p)});
    p.keeping = true;
    inject(p, PSINJECT_BEGINPAGESETUP);
    const double s = 72.0 / p.resolution;
    emit(p, "sv\n");
    emit(p, fmt("[%.6f 0 0 %.6f ", s, -s) +
                fmt("%.3f %.3f] cm\n", p.imageable.left * s, (p.page.cy - p.imageable.top) * s));
    inject(p, PSINJECT_ENDPAGESETUP);
    return;
  }
  ++p.pages;
  const SIZEL sheet = sheet_of(p);
  p.extent = SIZEL{std::max(p.extent.cx, sheet.cx), std::max(p.extent.cy, sheet.cy)};
  emit(p, "%%Page: " + std::to_string(p.pages) + " " + std::to_string(p.pages) + "\n");
  emit(p, box("%%PageBoundingBox", sheet));
  emit(p, std::string("%%PageOrientation: ") + orientation(p) + "%%BeginPageSetup\n");
  inject(p, PSINJECT_BEGINPAGESETUP);
  // A page of another size than the device's (or the job's) sets its own, outside the page's save: the
  // restore before showpage would otherwise take the size back.
  if (!same(sheet, p.sheet) || !same(sheet, p.job_sheet)) {
    emit(p, page_size(p));
    p.sheet = sheet;
  }
  // Device pixels from the imageable corner, y down, onto the page's points; a landscape page is the wide sheet.
  const double s = 72.0 / p.resolution;
  emit(p, "sv\n");
  emit(p, fmt("[%.6f 0 0 %.6f ", s, -s) +
              fmt("%.3f %.3f] cm\n", p.imageable.left * s, (p.page.cy - p.imageable.top) * s));
  inject(p, PSINJECT_ENDPAGESETUP);
  emit(p, "%%EndPageSetup\n");
}

void end_page(PsPdev &p) {
  emit(p, "rs\n");
  inject(p, PSINJECT_SHOWPAGE);  // before the page's showpage, after its restore
  if (p.booklet) {
    p.keeping = false;
    return;
  }
  emit(p, "sp\n(%%[Page: " + std::to_string(p.pages) + "]%%) = flush\n%%PageTrailer\n");
}

void end_job(PsPdev &p) {
  if (p.booklet) {
    p.keeping = false;
    write_booklet(p);
    p.extent = booklet_sheet(p);
  }
  emit(p, "%%Trailer\n");
  inject(p, PSINJECT_TRAILER);
  emit(p, box("%%BoundingBox", p.extent));
  emit(p, "end\n%%Pages: " + std::to_string(p.pages) + "\n%%EOF\n");
  inject(p, PSINJECT_EOF);
  inject(p, PSINJECT_ENDSTREAM);
}

// ---- Drawing -------------------------------------------------------------------------------------------

std::string colour_op(ULONG c) {
  // The device palette is PAL_RGB: red in the low byte.
  char b[64];
  std::snprintf(b, sizeof b, "%.4g %.4g %.4g rg\n", (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                ((c >> 16) & 0xFF) / 255.0);
  return b;
}

namespace {

std::string path_ops(PATHOBJ *ppo, double dx = 0, double dy = 0) {
  std::string out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  BOOL more;
  char b[128];
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    ULONG i = 0;
    auto x = [&](ULONG k) { return pd.pptfx[k].x / 16.0 + dx; };
    auto y = [&](ULONG k) { return pd.pptfx[k].y / 16.0 + dy; };
    if ((pd.flags & PD_BEGINSUBPATH) && pd.count) {
      std::snprintf(b, sizeof b, "%.2f %.2f m\n", x(0), y(0));
      out += b;
      i = 1;
    }
    if (pd.flags & PD_BEZIERS) {
      for (; i + 2 < pd.count; i += 3) {
        std::snprintf(b, sizeof b, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", x(i), y(i), x(i + 1), y(i + 1), x(i + 2),
                      y(i + 2));
        out += b;
      }
    } else {
      for (; i < pd.count; ++i) {
        std::snprintf(b, sizeof b, "%.2f %.2f l\n", x(i), y(i));
        out += b;
      }
    }
    if (pd.flags & PD_CLOSEFIGURE) out += "h\n";
  } while (more);
  return out;
}

// A clip other than the whole page: its rectangles, inside a gsave the caller ends.
bool begin_clip(PsPdev &p, CLIPOBJ *pco) {
  emit(p, "q\n");
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return true;
  std::string rects;
  char b[96];
  auto add = [&](const RECTL &r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    std::snprintf(b, sizeof b, "%ld %ld %ld %ld re\n", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    rects += b;
  };
  if (pco->iDComplexity == DC_RECT) {
    add(pco->rclBounds);
  } else {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    struct {
      ULONG c;
      RECTL arcl[16];
    } batch;
    BOOL more;
    do {
      more = CLIPOBJ_bEnum(pco, sizeof batch, reinterpret_cast<ULONG *>(&batch));
      for (ULONG i = 0; i < batch.c && i < 16; ++i) add(batch.arcl[i]);
    } while (more);
  }
  if (rects.empty()) {
    emit(p, "Q\n");
    return false;  // nothing of the drawing is visible
  }
  emit(p, "n\n" + rects + "W n\n");
  return true;
}

ULONG solid(BRUSHOBJ *pbo) {
  if (!pbo) return 0;
  return pbo->iSolidColor == 0xFFFFFFFF ? BRUSHOBJ_ulGetBrushColor(pbo) : pbo->iSolidColor;
}

}  // namespace

BOOL draw_path(PsPdev &p, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *stroke, LINEATTRS *la,
               BRUSHOBJ *fill, FLONG fill_mode) {
  if (!ppo) return FALSE;
  if (!begin_clip(p, pco)) return TRUE;
  std::string path = path_ops(ppo);
  if (fill) {
    emit(p, colour_op(solid(fill)) + "n\n" + path + (fill_mode & FP_WINDINGMODE ? "f\n" : "ef\n"));
  }
  if (stroke) {
    double width = 1;
    int cap = 2, join = 1;
    if (la) {
      if (la->fl & LA_GEOMETRIC) {
        width = la->elWidth.e;
        XFORML xf{};
        if (pxo && XFORMOBJ_iGetXform(pxo, &xf)) width *= std::sqrt(std::fabs(xf.eM11 * xf.eM22 - xf.eM12 * xf.eM21));
        cap = la->iEndCap == ENDCAP_BUTT ? 0 : la->iEndCap == ENDCAP_SQUARE ? 2 : 1;
        join = la->iJoin == JOIN_MITER ? 0 : la->iJoin == JOIN_BEVEL ? 2 : 1;
      }
    }
    char b[96];
    std::snprintf(b, sizeof b, "%.3f w %d J %d j\n", width < 0 ? -width : width, cap, join);
    emit(p, colour_op(solid(stroke)) + b + "n\n" + path + "s\n");
  }
  emit(p, "Q\n");
  return TRUE;
}

BOOL fill_rect(PsPdev &p, CLIPOBJ *pco, const RECTL &r, ULONG colour) {
  if (!begin_clip(p, pco)) return TRUE;
  char b[96];
  std::snprintf(b, sizeof b, "%ld %ld %ld %ld rf\n", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
  emit(p, colour_op(colour) + b + "Q\n");
  return TRUE;
}

namespace {

ULONG source_pixel(SURFOBJ *src, LONG x, LONG y) {
  const BYTE *row = static_cast<const BYTE *>(src->pvScan0) + static_cast<ptrdiff_t>(y) * src->lDelta;
  switch (src->iBitmapFormat) {
    case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1;
    case BMF_4BPP: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[2 * x] | row[2 * x + 1] << 8;
    case BMF_24BPP: return row[3 * x] | row[3 * x + 1] << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
    default: return row[4 * x] | row[4 * x + 1] << 8 | static_cast<ULONG>(row[4 * x + 2]) << 16;
  }
}

}  // namespace

BOOL draw_image(PsPdev &p, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, const RECTL &dest, const RECTL &sr) {
  if (!src || !src->pvScan0) return FALSE;
  RECTL s = sr;
  s.left = std::max<LONG>(0, s.left), s.top = std::max<LONG>(0, s.top);
  s.right = std::min<LONG>(src->sizlBitmap.cx, s.right), s.bottom = std::min<LONG>(src->sizlBitmap.cy, s.bottom);
  const LONG w = s.right - s.left, h = s.bottom - s.top;
  if (w <= 0 || h <= 0 || dest.right == dest.left || dest.bottom == dest.top) return TRUE;
  if (!begin_clip(p, pco)) return TRUE;
  char b[512];
  std::snprintf(b, sizeof b,
                "%ld %ld Tr %ld %ld Sc\n/DeviceRGB setcolorspace\n<< /ImageType 1 /Width %ld /Height %ld "
                "/BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [%ld 0 0 %ld 0 0] /DataSource currentfile "
                "/ASCIIHexDecode filter >> image\n",
                static_cast<long>(dest.left), static_cast<long>(dest.top), static_cast<long>(dest.right - dest.left),
                static_cast<long>(dest.bottom - dest.top), static_cast<long>(w), static_cast<long>(h),
                static_cast<long>(w), static_cast<long>(h));
  emit(p, b);
  static const char kHex[] = "0123456789ABCDEF";
  std::string line;
  for (LONG y = s.top; y < s.bottom; ++y) {
    line.clear();
    for (LONG x = s.left; x < s.right; ++x) {
      ULONG c = XLATEOBJ_iXlate(pxlo, source_pixel(src, x, y));  // to the device palette: red low
      for (int k = 0; k < 3; ++k) {
        BYTE v = static_cast<BYTE>(c >> (8 * k));
        line += kHex[v >> 4];
        line += kHex[v & 15];
      }
      if (line.size() >= 240 && x + 1 < s.right) {
        emit(p, line + "\n");
        line.clear();
      }
    }
    emit(p, line + "\n");
  }
  emit(p, ">\nQ\n");
  return TRUE;
}

BOOL draw_text(PsPdev &p, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
               BRUSHOBJ *fore, BRUSHOBJ *opaque) {
  if (!pstro) return FALSE;
  if (prclOpaque && opaque) fill_rect(p, pco, *prclOpaque, solid(opaque));
  if (!begin_clip(p, pco)) return TRUE;
  // Glyphs as outlines: each glyph's path at its origin, all filled at once with the text colour.
  std::string paths;
  STROBJ_vEnumStart(pstro);
  ULONG count = 0;
  GLYPHPOS *gp = nullptr;
  BOOL more;
  do {
    more = STROBJ_bEnum(pstro, &count, &gp);
    for (ULONG i = 0; gp && i < count; ++i) {
      HGLYPH hg = gp[i].hg;
      GLYPHDATA *gd = nullptr;
      if (!pfo || FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID *>(&gd)) != 1 || !gd ||
          !gd->gdf.ppo)
        continue;
      paths += path_ops(gd->gdf.ppo, gp[i].ptl.x, gp[i].ptl.y);
    }
  } while (more);
  if (!paths.empty()) emit(p, colour_op(solid(fore)) + "n\n" + paths + "f\n");
  for (RECTL *r = prclExtra; r && (r->left || r->top || r->right || r->bottom); ++r) {
    char b[96];
    std::snprintf(b, sizeof b, "%ld %ld %ld %ld rf\n", static_cast<long>(r->left), static_cast<long>(r->top),
                  static_cast<long>(r->right - r->left), static_cast<long>(r->bottom - r->top));
    emit(p, colour_op(solid(fore)) + b);
  }
  emit(p, "Q\n");
  return TRUE;
}

}  // namespace qv::pscript
