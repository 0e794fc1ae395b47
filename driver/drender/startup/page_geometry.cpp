// Page geometry from the working record, and the device's GDIINFO and DEVINFO.
#include "page_geometry.h"

#include <algorithm>
#include <cstring>

#include "job_devmode.h"

namespace qv::render {
namespace {

constexpr FLONG kGraphicsCaps = 0x11D;  // Bezier, alternate and winding fill, halftone, opaque rectangles
constexpr FLONG kDontJournal = 0x2000;

bool Landscape(LONG orientation) { return orientation == 2; }

}  // namespace

// Landscape swaps the paper sizes, the margin sums and the two resolutions, and these must move in
// step. Lengths are in tenths of a millimetre, 254 to the inch, so portrait paper 2100 wide at 600
// dpi gives 600 * 2100 / 254 = 4960 pixels, the fraction dropped.
PageGeometry BuildPageGeometry(const FullDevModeLayout &record, LONG orientation) {
  const OEMDEV &b = record.oem;
  bool landscape = Landscape(orientation);
  LONG w = b.sizPaper.cx, h = b.sizPaper.cy;
  LONG ml = b.rcMargin.left, mt = b.rcMargin.top, mr = b.rcMargin.right, mb = b.rcMargin.bottom;
  LONG acrossMargins = ml + mr, alongMargins = mt + mb;
  if (landscape) {
    std::swap(w, h);
    std::swap(acrossMargins, alongMargins);
  }
  LONG resoAcross = landscape ? b.nResoV : b.nResoH;
  LONG resoAlong = landscape ? b.nResoH : b.nResoV;
  LONG pl = MarginToPixels(ml, b.nResoH), pt = MarginToPixels(mt, b.nResoH);
  LONG pr = MarginToPixels(mr, b.nResoH), pb = MarginToPixels(mb, b.nResoH);
  PageGeometry g{};
  g.paperWidth = w;
  g.paperHeight = h;
  // Margins larger than the paper give an empty printable area, not a negative one that would turn
  // huge when FillGdiInfo casts it to ULONG.
  g.printableWidth = std::max<LONG>(0, w - acrossMargins);
  g.printableHeight = std::max<LONG>(0, h - alongMargins);
  // The product is taken in 64 bits, so a long sheet at a high resolution cannot overflow before
  // the division.
  g.paperWidthPx = static_cast<LONG>(int64_t{resoAcross} * w / 254);
  g.paperHeightPx = static_cast<LONG>(int64_t{resoAlong} * h / 254);
  LONG pxAcross = landscape ? pt + pb : pl + pr;
  LONG pxAlong = landscape ? pl + pr : pt + pb;
  g.printableWidthPx = std::max<LONG>(0, g.paperWidthPx - pxAcross);
  g.printableHeightPx = std::max<LONG>(0, g.paperHeightPx - pxAlong);
  if (!landscape) {
    g.leftMarginPx = pl;
    g.topMarginPx = pt;
  } else if (!b.bLandscape270) {
    // Here the sheet's bottom edge becomes the page's left and its left edge the page's top; the
    // 270-degree case below takes the opposite pair, top and right.
    g.leftMarginPx = pb;
    g.topMarginPx = pl;
  } else {
    g.leftMarginPx = pt;
    g.topMarginPx = pr;
  }
  return g;
}

// Takes the sizes and margins of referenceGeometry as already turned; only the resolutions still
// have to be swapped here for landscape.
ULONG FillGdiInfo(const RenderPDEV &pdev, ULONG *buffer, ULONG size) {
  if (buffer == nullptr) return 0;
  const OEMDEV &b = pdev.pDevMode->oem;
  const PageGeometry &g = pdev.referenceGeometry;
  bool landscape = Landscape(pdev.nOrientation);
  bool mono = b.nBitsPixel == 1;
  GDIINFO gi{};
  gi.ulVersion = 0x400;
  gi.ulTechnology = DT_RASPRINTER;
  gi.ulHorzSize = static_cast<ULONG>(g.printableWidth / 10);
  gi.ulVertSize = static_cast<ULONG>(g.printableHeight / 10);
  gi.ulHorzRes = static_cast<ULONG>(g.printableWidthPx);
  gi.ulVertRes = static_cast<ULONG>(g.printableHeightPx);
  gi.cBitsPixel = mono ? 1 : 24;
  gi.ulNumColors = mono ? 256 : 0xFFFFFF;
  gi.cPlanes = 1;
  gi.ulLogPixelsX = static_cast<ULONG>(landscape ? pdev.nResoV : pdev.nResoH);
  gi.ulLogPixelsY = static_cast<ULONG>(landscape ? pdev.nResoH : pdev.nResoV);
  gi.flTextCaps = 0x419;
  gi.ulAspectX = gi.ulLogPixelsX;
  gi.ulAspectY = gi.ulLogPixelsY;
  gi.ulAspectXY = static_cast<ULONG>(pdev.nResoHV);
  gi.xStyleStep = 1;
  gi.yStyleStep = 1;
  gi.denStyleStep = static_cast<LONG>(gi.ulLogPixelsX / 50);
  gi.ptlPhysOffset = {g.leftMarginPx, g.topMarginPx};
  gi.szlPhysSize = {g.paperWidthPx, g.paperHeightPx};
  gi.ciDevice = pdev.devHalftone.ColorInfo;
  gi.ulDevicePelsDPI = pdev.devHalftone.DevPelsDPI;
  gi.ulHTPatternSize = pdev.devHalftone.HTPatternSize;
  gi.ulHTOutputFormat = mono ? HT_FORMAT_1BPP : HT_FORMAT_24BPP;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  // A caller with a shorter GDIINFO gets just the leading part, so the copy stays inside its
  // buffer.
  ULONG n = std::min<ULONG>(size, sizeof gi);
  std::memcpy(buffer, &gi, n);
  return n;
}

ULONG FillDevInfo(const RenderPDEV &pdev, DEVINFO *buffer, ULONG size) {
  if (buffer == nullptr) return 0;
  const OEMDEV &b = pdev.pDevMode->oem;
  DEVINFO di{};
  // Journaling is refused while EMF spooling is off; the device-option lookup comes with the model tables.
  di.flGraphicsCaps = kGraphicsCaps | kDontJournal;
  // Either overlay setting counts; the separator needs both its switch and a non-zero mode.
  bool overlay = b.bWmk || (b.CoverPrinter.bSeparator && b.CoverPrinter.nSeparatorMode);
  // The low byte of GetVersion is the major version, so from Windows Vista (6) on an overlay job
  // drops the no-journal bit.
  if (overlay && (GetVersion() & 0xFF) >= 6) di.flGraphicsCaps &= ~kDontJournal;
  di.lfDefaultFont = pdev.lfDefault;
  di.lfAnsiVarFont = pdev.lfAnsiVar;
  di.lfAnsiFixFont = pdev.lfAnsiFixed;
  di.cFonts = 0;
  di.iDitherFormat = BMF_24BPP;
  di.hpalDefault = pdev.hpalDefault;
  ULONG n = std::min<ULONG>(size, sizeof di);
  std::memcpy(buffer, &di, n);
  return n;
}

}  // namespace qv::render
