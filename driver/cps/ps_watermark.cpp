// The watermark of a 2012 job: a matrix `wmsetup` from the plug-in's device pixels onto the page, defined in
// the setup (and again after a device reset), and at each page end a block that fills the watermark's glyph
// outlines with a pattern in its colour. The short operator names are the PostScript driver's own.
#include <algorithm>
#include <cstdio>

#include "layout_geometry.h"
#include "ps_job_paper.h"
#include "ps_outlines.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

LONG LengthPoints(LONG tenths) { return (tenths * 72 + 127) / 254; }

// "0.29": a channel 0..255 as a fraction with two decimals, cut rather than rounded.
std::string Channel(LONG c) {
  const LONG v = c * 100 / 255;
  char b[16];
  std::snprintf(b, sizeof b, "%ld.%02ld", static_cast<long>(v / 100), static_cast<long>(v % 100));
  return b;
}

}  // namespace

std::string PaperMatrixText(const char *name, const PaperGeometry &g, const OEMDEV &b, bool portrait) {
  LONG x = 0, y = 0;
  if (g.found) {
    // A form's size is cut to points, a model paper's rounded.
    const LONG width = g.form ? g.size[0] * 72 / 254 : LengthPoints(g.size[0]);
    const LONG length = g.form ? g.size[1] * 72 / 254 : LengthPoints(g.size[1]);
    // The platform's driver lays a landscape page out on the turned sheet: its length is the paper's width.
    x = g.margins_pt[0];
    y = (portrait ? length : width) - g.margins_pt[3];
  }
  char line[160];
  std::snprintf(line, sizeof line, "/%s [ 72 %d V 0 0 -72 %d V %ld %ld ] def\n", name, +b.nResoH, +b.nResoV,
                static_cast<long>(x), static_cast<long>(y));
  return line;
}

std::string WatermarkMatrixText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub) {
  return PaperMatrixText("wmsetup", DocumentPaperGeometry(model, b, pub), b, b.nOrientation == 1);
}

std::string WatermarkPatternText(const OEMDEV &b, int32_t nup_code) {
  std::string out;
  const LONG c = b.WmkInfo.crColor;
  LONG red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  if (b.nColorMode == 1) red = green = blue = (green * 59 + blue * 11 + red * 30) / 100;
  const uint32_t factor = OemPsNupFactor(nup_code);
  const int cell = b.nColorMode != 1 ? 32 : factor == 1 ? (b.nScale < 30 ? 16 : 32) : factor == 16 ? 16
                                                                                 : b.nScale < 30 ? 16 : 8;
  out += "/SetPt{/ph ~ d/pw ~ d/ps ~ d/bBkGrnd ~ d/blue ~ d/green ~ d/red ~ d/paintproc{\r\n"
         "red green blue setrgbcolor 32 32 +S bBkGrnd{8 8}{32 32}? T [8 0 0 -8 0 8] {ps}\r\n"
         "imagemask}d/pd 20 dict d pd `/PaintType 1 d/PatternType 1 d/TilingType 1 d\r\n"
         "/BBox [0 0 pw ph] d/XStep pw d/YStep ph d/PaintProc{` paintproc E}bd E\r\n"
         "pd [-1 0 0 1 0 0] makepattern setpattern}d\r\n";
  char line[200];
  std::snprintf(line, sizeof line, "%s %s %s %s @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? %d %d SetPt\r\n\r\n",
                Channel(red).c_str(), Channel(green).c_str(), Channel(blue).c_str(),
                b.WmkInfo.bBkGrnd ? "true" : "false", cell, cell);
  return out + line;
}

namespace {

bool WriteWatermarkMatrix(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  if (!b) return true;
  return WriteSpool(obj, driver, WatermarkMatrixText(Tables().model, *b, obj->pPublicDM));
}

bool WriteWatermarkBlock(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  const OemPsPdev *p = PdevOf(obj);
  const ModelInfo *model = Tables().model;
  if (!b || !p || !b->bWmk || CreationWrap(obj)) return true;
  if (IsBookletDuplex(*b) && model && model->BookletPrint) return true;
  if (b->WmkInfo.bFstPg && p->nPagesStarted != 1) return true;
  HDC dc = GetDC(nullptr);
  if (!dc) return true;
  std::string head = "\r\n\r\n:\r\n/definenup where {pop}{mysetup matrix invertmatrix concat}ifelse\r\nwmsetup concat\r\n";
  if (OemPsNupFactor(p->nNupCode) != 1) {
    head += "/definenup where {begin nupimageshift end} if\n";
    // The binding reduction the sheet's cells were made with.
    if (b->bBinding && b->nBindingMode == 1) {
      const std::string rate = FixedRateText(BindingReductionRate(model, *b, obj->pPublicDM, *p));
      head += rate + " " + rate + " scale\n";
    }
  }
  if (!b->bScaleAuto) {
    char line[120];
    std::snprintf(line, sizeof line, "/definenup where {pop %d.%02d rate div %d.%02d rate div scale}if\n",
                  b->nScale / 100, b->nScale % 100, b->nScale / 100, b->nScale % 100);
    head += line;
  }
  head += WatermarkPatternText(*b, p->nNupCode);
  bool ok = WriteSpool(obj, driver, head);
  const int width = p->szlPhysSize[0] - 2 * p->ptlPhysOffset[0], height = p->szlPhysSize[1] - 2 * p->ptlPhysOffset[1];
  // Outlines that cannot be drawn leave the pattern set inside the block's own gsave: nothing shows.
  if (ok) DrawTextAsOutlines(obj, driver, dc, *b, width, height);
  ok = ok && WriteSpool(obj, driver, ";\r\n\r\n");
  ReleaseDC(nullptr, dc);
  return ok;
}

}  // namespace

bool WriteWatermarkAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  OemPsPdev *p = PdevOf(obj);
  switch (index) {
    case PSINJECT_ENDSETUP: return WriteWatermarkMatrix(obj, driver);
    case PSINJECT_BEGINPAGESETUP: {
      // A reset brings a new page geometry: the matrix again (the page's placement then ends the pending reset).
      if (!p || !p->bResetPending) return true;
      return WriteWatermarkMatrix(obj, driver);
    }
    case PSINJECT_SHOWPAGE: return WriteWatermarkBlock(obj, driver);
    default: return true;
  }
}

}  // namespace qv::ps
