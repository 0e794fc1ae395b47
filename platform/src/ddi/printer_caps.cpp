// GetDeviceCaps on a printer DC: the engine answers from the GDIINFO the driver filled in DrvEnablePDEV
// (or DrvResetPDEV's new PDEV), as Windows does. The engine draws what the driver does not, so the curve,
// line and polygon capabilities are the engine's own.
#include <cmath>

#include "printer_dc.h"
#include "printer_device.h"

namespace qv::ddi {
namespace {

// ulHorzSize/ulVertSize: millimetres when positive, micrometres when negative; 0 leaves GDI to work the
// size out from the resolution.
int size_mm(LONG size, ULONG pixels, ULONG dpi) {
  if (size > 0) return size;
  if (size < 0) return static_cast<int>(std::lround(-static_cast<double>(size) / 1000.0));
  return dpi ? static_cast<int>(std::lround(pixels * 25.4 / dpi)) : 0;
}

int cap_of(const GDIINFO &g, int index) {
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(g.ulVersion);
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return size_mm(static_cast<LONG>(g.ulHorzSize), g.ulHorzRes, g.ulLogPixelsX);
    case VERTSIZE: return size_mm(static_cast<LONG>(g.ulVertSize), g.ulVertRes, g.ulLogPixelsY);
    case HORZRES:
    case DESKTOPHORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES:
    case DESKTOPVERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case PLANES: return static_cast<int>(g.cPlanes);
    case NUMCOLORS: return static_cast<int>(g.ulNumColors);
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case RASTERCAPS: return static_cast<int>(g.flRaster);
    case TEXTCAPS: return static_cast<int>(g.flTextCaps);
    case CURVECAPS: return 511;
    case LINECAPS: return 254;
    case POLYGONALCAPS: return 255;
    case CLIPCAPS: return 1;
    case ASPECTX: return static_cast<int>(g.ulAspectX);
    case ASPECTY: return static_cast<int>(g.ulAspectY);
    case ASPECTXY: return static_cast<int>(g.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case SIZEPALETTE: return static_cast<int>(g.ulNumPalReg);
    case COLORRES: return static_cast<int>(g.ulDACRed + g.ulDACGreen + g.ulDACBlue);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    case VREFRESH: return static_cast<int>(g.ulVRefresh);
    case BLTALIGNMENT: return static_cast<int>(g.ulBltAlignment);
    case SHADEBLENDCAPS: return static_cast<int>(g.flShadeBlend);
    default: return 0;
  }
}

}  // namespace

bool printer_device_cap(HDC hdc, int index, int &value) {
  auto d = device_of(hdc);
  if (!d) return false;
  value = cap_of(d->gdi, index);
  return true;
}

}  // namespace qv::ddi
