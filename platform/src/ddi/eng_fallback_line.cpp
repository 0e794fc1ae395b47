// EngLineTo and EngPaint: the engine's cosmetic line and clip-region fill, built on its path stroke and blit
// so that they draw wherever those do.
#include <windows.h>

#include "eng_pixels.h"
#include "qv/ddi.h"
#include "winddi.h"

using qv::ddi::PathObject;

QVAPI BOOL WINAPI EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                            RECTL *, MIX mix) {
  if (!pso || !pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PathObject path;
  path.move_to(POINTFIX{x1 * 16, y1 * 16});
  path.line_to(POINTFIX{x2 * 16, y2 * 16});
  LINEATTRS line{};  // cosmetic, solid, one pixel wide
  line.elWidth.l = 1;
  return EngStrokePath(pso, &path, pco, nullptr, pbo, nullptr, &line, mix);
}

QVAPI BOOL WINAPI EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix) {
  if (!pso || !pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without a clip, or with a trivial one, the whole surface is the region.
  bool whole = !pco || pco->iDComplexity == DC_TRIVIAL;
  RECTL area = whole ? RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy} : pco->rclBounds;
  ROP4 rop = qv::ddi::rop3_of_mix(mix & 0xFF) | static_cast<ROP4>(qv::ddi::rop3_of_mix((mix >> 8) & 0xFF)) << 8;
  return EngBitBlt(pso, nullptr, nullptr, whole ? nullptr : pco, nullptr, &area, nullptr, nullptr, pbo,
                   pptlBrushOrg, rop);
}
