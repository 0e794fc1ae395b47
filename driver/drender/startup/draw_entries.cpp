// The drawing, font and escape entry points. Their device output comes with the drawing and text code; until
// then a call on a checked record only marks its page drawn (the engine cannot draw on the device's own
// surface: it would hand the call straight back), and a record that fails its check goes to the engine.
#include "entry_points.h"
#include "render_job.h"

namespace qv::render {
namespace {

template <typename... Params, typename... Args>
BOOL Draw(SURFOBJ *so, BOOL(WINAPI *engine)(Params...), Args... args) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return engine(args...);
  pdev->bPageHasDrawing = 1;
  return TRUE;
}

}  // namespace

BOOL WINAPI DrvBitBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                      POINTL *srcPoint, POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop) {
  return Draw(dst, EngBitBlt, dst, src, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush, brushOrigin,
              rop);
}

BOOL WINAPI DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                          COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                          POINTL *maskPoint, ULONG mode) {
  return Draw(dst, EngStretchBlt, dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect,
              maskPoint, mode);
}

BOOL WINAPI DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                        POINTL *srcPoint) {
  // The engine copies into and out of the device surface: the record may sit on either side.
  SURFOBJ *device = RecordOfSurface(dst) != nullptr ? dst : src;
  return Draw(device, EngCopyBits, dst, src, clip, xlate, dstRect, srcPoint);
}

BOOL WINAPI DrvGradientFill(SURFOBJ *dst, CLIPOBJ *clip, XLATEOBJ *xlate, TRIVERTEX *vertices, ULONG nVertices,
                            PVOID mesh, ULONG nMesh, RECTL *bounds, POINTL *ditherOrigin, ULONG mode) {
  return Draw(dst, EngGradientFill, dst, clip, xlate, vertices, nVertices, mesh, nMesh, bounds, ditherOrigin,
              mode);
}

BOOL WINAPI DrvStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                             COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                             POINTL *maskPoint, ULONG mode, BRUSHOBJ *brush, DWORD rop4) {
  return Draw(dst, EngStretchBltROP, dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect,
              maskPoint, mode, brush, rop4);
}

BOOL WINAPI DrvRealizeBrush(BRUSHOBJ *, SURFOBJ *target, SURFOBJ *, SURFOBJ *, XLATEOBJ *, ULONG) {
  // No device brushes yet: the engine keeps the brush itself.
  if (!CheckRenderPDEV(RecordOfSurface(target))) SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI DrvPaint(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix) {
  return Draw(so, EngPaint, so, clip, brush, brushOrigin, mix);
}

BOOL WINAPI DrvFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix,
                        FLONG options) {
  return Draw(so, EngFillPath, so, path, clip, brush, brushOrigin, mix, options);
}

BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *stroke,
                                 LINEATTRS *line, BRUSHOBJ *fill, POINTL *brushOrigin, MIX mix, FLONG options) {
  return Draw(so, EngStrokeAndFillPath, so, path, clip, xform, stroke, line, fill, brushOrigin, mix, options);
}

BOOL WINAPI DrvLineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL *bounds, MIX mix) {
  return Draw(so, EngLineTo, so, clip, brush, x1, y1, x2, y2, bounds, mix);
}

BOOL WINAPI DrvStrokePath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *brush,
                          POINTL *brushOrigin, LINEATTRS *line, MIX mix) {
  return Draw(so, EngStrokePath, so, path, clip, xform, brush, brushOrigin, line, mix);
}

// No device fonts yet: the engine's own fonts are used.
PIFIMETRICS WINAPI DrvQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR *) { return nullptr; }
PVOID WINAPI DrvQueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR *) { return nullptr; }
LONG WINAPI DrvQueryFontData(DHPDEV, FONTOBJ *, ULONG, HGLYPH, GLYPHDATA *, PVOID, ULONG) { return -1; }
VOID WINAPI DrvDestroyFont(FONTOBJ *) {}
BOOL WINAPI DrvQueryTrueTypeOutline(DHPDEV, FONTOBJ *, HGLYPH, BOOL, GLYPHDATA *, ULONG, TTPOLYGONHEADER *) {
  return FALSE;
}

ULONG WINAPI DrvEscape(SURFOBJ *so, ULONG, ULONG, PVOID, ULONG, PVOID) {
  if (!CheckRenderPDEV(RecordOfSurface(so))) SetLastError(ERROR_INVALID_PARAMETER);
  return 0;  // the private escapes come with the UI driver's protocol
}

}  // namespace qv::render
