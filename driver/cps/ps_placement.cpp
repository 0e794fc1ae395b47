// Page placement in a 2012 job. The PostScript driver lays each page out on the imageable area it knows; the
// lines written here move it onto the model's printable area (the page fit at a sheet start), turn it by 180
// degrees, shift it for image shift and binding, reduce it to make room for a binding margin, zoom it and clip
// all drawing to the printable rectangle (at the end of the page setup, in the page's device pixels). The
// integer arithmetic is part of the output: the lines carry its results as the printers expect them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "layout_geometry.h"
#include "ps_job_paper.h"
#include "ps_plugin.h"

namespace qv::ps {
namespace {

constexpr long long kOne = 1000000;  // fixed point: 1.0

std::string Line(const char *format, auto... values) {
  char b[256];
  std::snprintf(b, sizeof b, format, values...);
  return b;
}

bool NupJob(const OemPsPdev &pdev) { return OemPsNupFactor(pdev.nNupCode) != 1; }

// The page's orientation: an N-up sheet's first page, else the block's.
bool LandscapePage(const OEMDEV &b, const OemPsPdev &pdev) {
  return (NupJob(pdev) ? pdev.nFirstOrientation : b.nOrientation) == 2;
}

// Resolutions along the page's x and y.
LONG ResX(const OEMDEV &b, const OemPsPdev &pdev) { return LandscapePage(b, pdev) ? b.nResoV : b.nResoH; }
LONG ResY(const OEMDEV &b, const OemPsPdev &pdev) { return LandscapePage(b, pdev) ? b.nResoH : b.nResoV; }

// The device's printable extent along the paper's width and length.
struct Extent {
  LONG x = 0, y = 0;
};
Extent DeviceExtent(const OemPsPdev &pdev, const DEVMODEW *pub) {
  const LONG w = pdev.szlPhysSize[0] - 2 * pdev.ptlPhysOffset[0], h = pdev.szlPhysSize[1] - 2 * pdev.ptlPhysOffset[1];
  if (pub && pub->dmOrientation == DMORIENT_LANDSCAPE) return {h, w};
  return {w, h};
}

// The printable part of a paper length in pixels: (resolution x (size - margins) + 127) / 254.
LONG PrintablePixels(LONG res, LONG size, LONG margin_a, LONG margin_b) {
  return static_cast<LONG>((static_cast<long long>(res) * (size - margin_a - margin_b) + 127) / 254);
}

bool Booklet(const OEMDEV &b) { return b.nDuplex == 3 || b.nDuplex == 4; }

enum class Edge { none, left, right, top, bottom };

// The binding edge of the sheet face being printed: a back side binds on the opposite edge.
Edge BindingEdgeOf(const ModelInfo *model, const OEMDEV &b, const OemPsPdev &pdev) {
  const LONG at = GetBindingPosition(model, b.nOrientation, b);
  Edge e = Edge::none;
  if (at == 0 || at == 4 || at == 15) e = Edge::left;
  else if (at == 1 || at == 5 || at == 16) e = Edge::right;
  else if (at == 2 || at == 6 || at == 17) e = Edge::top;
  else if (at == 3 || at == 7) e = Edge::bottom;
  if (pdev.bFrontSide == 1) return e;
  switch (e) {
    case Edge::left: return Edge::right;
    case Edge::right: return Edge::left;
    case Edge::top: return Edge::bottom;
    case Edge::bottom: return Edge::top;
    case Edge::none: break;
  }
  return e;
}

LONG BindingWidth(const OEMDEV &b, const OemPsPdev &pdev) {
  return pdev.bFrontSide == 1 ? b.nBindingUp : b.nBindingDown;
}

struct Reduction {
  long long rate = kOne;  // of the page fit onto the printable area
  long long reduce = kOne;
  LONG px_w = 0, px_l = 0, sx = 0, sy = 0, bind_x = 0, bind_y = 0;
};

Reduction ReductionOf(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  Reduction r;
  const PaperGeometry g = OutputPaperGeometry(model, b, pub);
  const Extent e = DeviceExtent(pdev, pub);
  if (!g.found || e.x <= 0 || e.y <= 0) return r;
  const LONG rx = ResX(b, pdev), ry = ResY(b, pdev);
  r.px_w = PrintablePixels(rx, g.size[0], g.margins[0], g.margins[2]);
  r.px_l = PrintablePixels(ry, g.size[1], g.margins[1], g.margins[3]);
  r.rate = std::min((r.px_w * kOne + e.x / 2) / e.x, (r.px_l * kOne + e.y / 2) / e.y);
  const Edge edge = BindingEdgeOf(model, b, pdev);
  const long long width = BindingWidth(b, pdev) * 10LL;
  if (edge == Edge::left || edge == Edge::right) r.bind_x = static_cast<LONG>((width * rx + 127) / 254);
  if (edge == Edge::top || edge == Edge::bottom) r.bind_y = static_cast<LONG>((width * ry + 127) / 254);
  r.sx = static_cast<LONG>((e.x * r.rate + kOne / 2) / kOne);
  r.sy = static_cast<LONG>((e.y * r.rate + kOne / 2) / kOne);
  auto along = [](LONG printable, LONG bind, LONG scaled) {
    if (scaled <= 0 || scaled < printable - bind) return kOne;
    return ((printable - bind) * kOne + scaled / 2) / scaled;
  };
  r.reduce = std::min({along(r.px_w, r.bind_x, r.sx), along(r.px_l, r.bind_y, r.sy), kOne});
  return r;
}

bool ReducesForBinding(const OEMDEV &b) { return b.bBinding && b.nBindingMode == 1; }

// The page fit is left out where the driver already scales the page onto another output paper.
bool WritesPageFit(const ModelInfo *model, const OEMDEV &b) {
  return !(OutputPaperDiffers(model, b) && !IsPaperOverModelMaximum(model, b) && b.bScaleAuto);
}

std::string ZoomText(const OEMDEV &b) { return Line("%d.%02d", b.nScale / 100, b.nScale % 100); }

// The printable rectangle in device pixels; an N-up sheet without binding reduction takes the device's own.
Extent PrintableRect(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  if (NupJob(pdev) && !ReducesForBinding(b)) return DeviceExtent(pdev, pub);
  const PaperGeometry g = OutputPaperGeometry(model, b, pub);
  return {PrintablePixels(ResX(b, pdev), g.size[0], g.margins[0], g.margins[2]),
          PrintablePixels(ResY(b, pdev), g.size[1], g.margins[1], g.margins[3])};
}

std::string RectClipLine(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  const Extent r = PrintableRect(model, b, pub, pdev);
  const std::string zoom = ZoomText(b);
  if (NupJob(pdev) && !ReducesForBinding(b))
    return Line("0 0 %ld divrate mul %s div %ld divrate mul %s div realrectclip\n", static_cast<long>(r.x),
                zoom.c_str(), static_cast<long>(r.y), zoom.c_str());
  return Line("0 0 %ld %s div %ld %s div realrectclip\n", static_cast<long>(r.x), zoom.c_str(),
              static_cast<long>(r.y), zoom.c_str());
}

constexpr std::pair<const char *, const char *> kClipOperators[] = {
    {"clippath", "realclippath"}, {"initclip", "realinitclip"}, {"clip", "realclip"}, {"eoclip", "realeoclip"}};

}  // namespace

PlacementShift ImageShiftOf(const ModelInfo *model, const OEMDEV &b, const OemPsPdev &pdev) {
  if (!model || !model->ImageShiftPrint || !b.bImgShift) return {};
  const bool front = pdev.bFrontSide == 1;
  const LONG x = front ? b.nFrontImgShiftX : b.nBackImgShiftX, y = front ? b.nFrontImgShiftY : b.nBackImgShiftY;
  return {MulDiv(x, ResX(b, pdev), 254), -MulDiv(y, ResY(b, pdev), 254)};
}

PlacementShift BindingShiftOf(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  if (!b.bBinding) return {};
  const Edge edge = BindingEdgeOf(model, b, pdev);
  if (ReducesForBinding(b)) {
    // Centred in the printable area after the reduction, moved by the margin on the binding edge.
    const Reduction r = ReductionOf(model, b, pub, pdev);
    auto centre = [&](LONG printable, LONG bind, LONG scaled) {
      return static_cast<LONG>((printable - bind - scaled * r.reduce / kOne) / 2);
    };
    LONG x = centre(r.px_w, r.bind_x, r.sx), y = centre(r.px_l, r.bind_y, r.sy);
    if (edge == Edge::left) x += r.bind_x;
    if (edge == Edge::top) y += r.bind_y;
    return {x, y};
  }
  const LONG width = BindingWidth(b, pdev) * 10;
  const LONG dx = MulDiv(width, ResX(b, pdev), 254), dy = MulDiv(width, ResY(b, pdev), 254);
  switch (edge) {
    case Edge::left: return {dx, 0};
    case Edge::right: return {-dx, 0};
    case Edge::top: return {0, dy};
    case Edge::bottom: return {0, -dy};
    case Edge::none: break;
  }
  return {};
}

LONG BindingReductionRate(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  if (!ReducesForBinding(b)) return static_cast<LONG>(kOne);
  return static_cast<LONG>(ReductionOf(model, b, pub, pdev).reduce);
}

std::string FixedRateText(LONG rate) {
  return Line("%ld.%06ld", static_cast<long>(rate / kOne), static_cast<long>(rate % kOne));
}

std::string PageFitText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  if (!WritesPageFit(model, b)) return {};
  const PaperGeometry g = OutputPaperGeometry(model, b, pub);
  auto points = [&](LONG tenths) { return g.custom ? (tenths * 72 + 127) / 254 : tenths * 72 / 254; };
  const LONG *m = g.margins_pt;  // left, top, right, bottom
  const LONG width = points(g.size[0]), length = points(g.size[1]);
  LONG wp = width - m[2] - m[0], lp = length - m[1] - m[3];
  if (Booklet(b)) --wp, --lp;
  const Extent e = DeviceExtent(pdev, pub);
  std::string out = Line("/rateX %ld %d mul 72 div round %ld div def\n", static_cast<long>(wp), +b.nResoH,
                         static_cast<long>(e.x)) +
                    Line("/rateY %ld %d mul 72 div round %ld div def\n", static_cast<long>(lp), +b.nResoV,
                         static_cast<long>(e.y)) +
                    "/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n";
  if (Booklet(b) && model && model->BookletPrint) {
    out += Line("%ld %ld rate mul sub 0 translate\n", static_cast<long>(m[0]), static_cast<long>(m[2]));
    out += Line("%ld %ld 72 mul %d div round rate mul sub 2 div 0 translate\n", static_cast<long>(wp),
                static_cast<long>(e.x), +b.nResoH);
    out += Line("0 %ld %ld rate mul sub translate\n", static_cast<long>(m[1]), static_cast<long>(m[3]));
    out += Line("0 %ld %ld 72 mul %d div round rate mul sub 2 div translate\n", static_cast<long>(lp),
                static_cast<long>(e.y), +b.nResoV);
  } else {
    out += Line("%ld %ld rate mul sub 0 translate\n", static_cast<long>(m[0]), static_cast<long>(m[2]));
    if (pub && pub->dmOrientation == DMORIENT_LANDSCAPE) {
      out += Line("0 %ld %ld rate mul sub translate\n", static_cast<long>(m[1]), static_cast<long>(m[3]));
    } else {
      // The page's top (the driver's top offset below the device's top) onto the paper's top margin.
      const LONG res = b.nResoV > 0 ? b.nResoV : 1;
      const LONG top_offset = (pdev.ptlPhysOffset[1] * 72 + res / 2) / res;
      out += Line("0 %ld %ld sub %d 72 mul %d div round %ld sub rate mul sub translate\n", static_cast<long>(length),
                  static_cast<long>(m[1]), pdev.szlPhysSize[1], +b.nResoV, static_cast<long>(top_offset));
    }
  }
  return out + "rate rate scale\n";
}

std::string Rotate180Text(const OEMDEV &b, const OemPsPdev &pdev) {
  if (NupJob(pdev)) {
    // A 2-up or 6-up sheet of portrait pages is itself turned: the setting and that turn cancel.
    const bool turned = (pdev.nNupCode == 1 || pdev.nNupCode == 3) && pdev.nFirstOrientation != 2;
    if ((b.bRotate180 != 0) == turned) return {};
    return "/definenup where {pop currentpagedevice /PageSize get aload pop translate 180 rotate} if\n";
  }
  return b.bRotate180 ? "currentpagedevice /PageSize get aload pop translate 180 rotate\n" : "";
}

std::string ClipSaveText() {
  std::string out = "userdict begin /realrectclip /rectclip load def end\n";
  for (const auto &[name, saved] : kClipOperators) out += Line("userdict begin /%s /%s load def end\n", saved, name);
  return out;
}

std::string PageShiftText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  std::string out;
  const bool direct = OutputPaperDiffers(model, b) && b.bScaleAuto;
  if (!NupJob(pdev)) {
    const PlacementShift image = ImageShiftOf(model, b, pdev), bind = BindingShiftOf(model, b, pub, pdev);
    const LONG x = image.x + bind.x, y = image.y + bind.y;
    if (x || y)
      out += Line(direct ? "%ld %ld translate\n" : "%ld rate div %ld rate div translate\n", static_cast<long>(x),
                  static_cast<long>(y));
  }
  if (!OutputPaperDiffers(model, b) && b.bScaleAuto && !ReducesForBinding(b) && !NupJob(pdev)) {
    // Fit to paper: the page centred in the printable area.
    const Extent e = DeviceExtent(pdev, pub);
    const Extent p = PrintableRect(model, b, pub, pdev);
    if (e.x > 0 && e.y > 0) {
      const long long r = std::min((p.x * kOne + e.x / 2) / e.x, (p.y * kOne + e.y / 2) / e.y);
      const long long x = (p.x - (e.x * r + kOne / 2) / kOne) / 2, y = (p.y - (e.y * r + kOne / 2) / kOne) / 2;
      out += Line("%lld rate div %lld rate div translate\n", x, y);
    }
  }
  if (!b.bScaleAuto) {
    const std::string rect = RectClipLine(model, b, pub, pdev);
    for (const auto &[name, saved] : kClipOperators)
      out += Line("userdict begin /%s {\n%s\n", name, saved) +
             "/insideform where {begin insideform not end}{true} ifelse {\n" + rect + "} if\n}bind def end\n";
  }
  return out;
}

std::string PageScaleText(const ModelInfo *model, const OEMDEV &b, const DEVMODEW *pub, const OemPsPdev &pdev) {
  std::string out;
  if (ReducesForBinding(b) && !NupJob(pdev)) {
    const std::string rate = FixedRateText(BindingReductionRate(model, b, pub, pdev));
    out += rate + " " + rate + " scale\n";
  }
  if (!b.bScaleAuto) {
    const std::string zoom = ZoomText(b);
    out += zoom + " rate div " + zoom + " rate div scale\n" + RectClipLine(model, b, pub, pdev);
  }
  return out;
}

bool WritePlacementAt(PDEVOBJ obj, IPrintOemDriverPS *driver, DWORD index) {
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  const OemPsPdev *pdev = PdevOf(obj);
  const ModelInfo *model = Tables().model;
  if (!b || !pdev || !model) return true;
  switch (index) {
    case PSINJECT_ENDSETUP: return WriteSpool(obj, driver, ClipSaveText());
    case PSINJECT_BEGINPAGESETUP: {
      OemPsPdev *state = PdevOf(obj);
      if (!NupSheetStart(*pdev)) {
        state->bResetPending = 0;
        return true;
      }
      // After a reset the sheet gets the job's device commands again and, when the settings changed with it, a
      // separator start page still owed.
      if (state->bResetPending == 1) {
        bool ok = WriteFeatureCommands(obj, driver);
        if (state->nSettingsChanged == -1) ok = WriteSeparatorStartPage(obj, driver) && ok;
        if (!ok) return false;
      }
      state->bResetPending = 0;
      std::string text = Rotate180Text(*b, *pdev);
      if (b->bRotate180) text += "userdict begin /rotate180 true def end\r\n";
      text += PageFitText(model, *b, obj->pPublicDM, *pdev);
      return text.empty() || WriteSpool(obj, driver, text);
    }
    case PSINJECT_ENDPAGESETUP: {
      const std::string text = PageShiftText(model, *b, obj->pPublicDM, *pdev);
      return text.empty() || WriteSpool(obj, driver, text);
    }
    default: return true;
  }
}

bool WritePageScale(PDEVOBJ obj, IPrintOemDriverPS *driver) {
  const auto *b = static_cast<const OEMDEV *>(obj->pOEMDM);
  const OemPsPdev *pdev = PdevOf(obj);
  if (!b || !pdev || !Tables().model) return true;
  const std::string text = PageScaleText(Tables().model, *b, obj->pPublicDM, *pdev);
  return text.empty() || WriteSpool(obj, driver, text);
}

}  // namespace qv::ps
