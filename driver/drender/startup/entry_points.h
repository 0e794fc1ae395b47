// The graphics-driver entry points of the render core, as the function table hands them to the stub.
#pragma once

#include <windows.h>
#include <winddi.h>

// The engine's raster-operation and mix codes (the same typedefs as the engine's own, so both may be seen).
typedef ULONG MIX;
// Holds two raster operations, the foreground one in the low byte and the background one in the
// byte above. 0xCCCC is a plain source copy in both.
typedef ULONG ROP4;

namespace qv::render {

VOID WINAPI DrvDisableDriver();
// The function table casts each of these functions to a plain PFN, so the compiler cannot notice a
// signature that no longer fits the DDI. Change parameters or the WINAPI convention only together
// with the caller's side.
DHPDEV WINAPI DrvEnablePDEV(DEVMODEW *pdm, LPWSTR port, ULONG cPat, HSURF *patterns, ULONG cjGdiInfo,
                            ULONG *gdiInfo, ULONG cjDevInfo, DEVINFO *devInfo, HDEV hdev, LPWSTR device,
                            HANDLE printer);
BOOL WINAPI DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
VOID WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
VOID WINAPI DrvDisablePDEV(DHPDEV dhpdev);
HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev);
VOID WINAPI DrvDisableSurface(DHPDEV dhpdev);
ULONG WINAPI DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ *font);
// A TRUE from the drawing calls does not prove that output was written: a suppressed job or an
// empty band answers TRUE too.
BOOL WINAPI DrvTextOut(SURFOBJ *so, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                       BRUSHOBJ *fore, BRUSHOBJ *back, POINTL *origin, MIX mix);

BOOL WINAPI DrvStartDoc(SURFOBJ *so, LPWSTR docName, DWORD jobId);
BOOL WINAPI DrvStartPage(SURFOBJ *so);
BOOL WINAPI DrvSendPage(SURFOBJ *so);
BOOL WINAPI DrvEndDoc(SURFOBJ *so, FLONG flags);
BOOL WINAPI DrvStartBanding(SURFOBJ *so, POINTL *origin);
BOOL WINAPI DrvNextBand(SURFOBJ *so, POINTL *origin);

BOOL WINAPI DrvBitBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                      POINTL *srcPoint, POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop);
BOOL WINAPI DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                          COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                          POINTL *maskPoint, ULONG mode);
// Works in one direction: a device source just whitens the target, and a memory bitmap as target
// is answered with FALSE.
BOOL WINAPI DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                        POINTL *srcPoint);
BOOL WINAPI DrvGradientFill(SURFOBJ *dst, CLIPOBJ *clip, XLATEOBJ *xlate, TRIVERTEX *vertices, ULONG nVertices,
                            PVOID mesh, ULONG nMesh, RECTL *bounds, POINTL *ditherOrigin, ULONG mode);
// Of rop4 the low 16 bits count. A null mask, or equal operations in both bytes, makes this an
// ordinary stretch.
BOOL WINAPI DrvStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                             COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                             POINTL *maskPoint, ULONG mode, BRUSHOBJ *brush, DWORD rop4);
// A hatch below HS_DDI_MAX takes precedence over the pattern; at or above it the pattern decides,
// and without one the brush is a plain one.
BOOL WINAPI DrvRealizeBrush(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *mask, XLATEOBJ *xlate,
                            ULONG hatch);
// A bad record gives FALSE here, as in DrvFillPath, DrvLineTo and DrvStrokePath, whereas
// DrvStrokeAndFillPath hands it to the engine.
BOOL WINAPI DrvPaint(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix);
BOOL WINAPI DrvFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix,
                        FLONG options);
BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *stroke,
                                 LINEATTRS *line, BRUSHOBJ *fill, POINTL *brushOrigin, MIX mix, FLONG options);
BOOL WINAPI DrvLineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL *bounds, MIX mix);
BOOL WINAPI DrvStrokePath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *brush,
                          POINTL *brushOrigin, LINEATTRS *line, MIX mix);
// Face 0 asks for the number of fonts, which comes back in place of the pointer.
PIFIMETRICS WINAPI DrvQueryFont(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG_PTR *id);
// Answers QFT_GLYPHSET and gives null for other modes.
PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR *id);
LONG WINAPI DrvQueryFontData(DHPDEV dhpdev, FONTOBJ *font, ULONG mode, HGLYPH glyph, GLYPHDATA *data, PVOID out,
                             ULONG cjSize);
VOID WINAPI DrvDestroyFont(FONTOBJ *font);
// Answers FALSE for any font, so no outlines come from here.
BOOL WINAPI DrvQueryTrueTypeOutline(DHPDEV dhpdev, FONTOBJ *font, HGLYPH glyph, BOOL metricsOnly,
                                    GLYPHDATA *data, ULONG cjBuf, TTPOLYGONHEADER *polygons);
// A bad record gives 0 with ERROR_INVALID_PARAMETER.
ULONG WINAPI DrvEscape(SURFOBJ *so, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out);

}  // namespace qv::render
