// The handler types of the DDI functions the graphics entry stub forwards, with the graphics engine's
// documented signatures. The engine header carries some of them; the rest are declared here.
#pragma once

#include <windows.h>
#include <winddi.h>

// Types the forwarders only pass on by pointer or value.
typedef ULONG MIX;
typedef ULONG ROP4;
struct _TRIVERTEX;
typedef struct _TRIVERTEX TRIVERTEX;
struct tagCOLORADJUSTMENT;
typedef struct tagCOLORADJUSTMENT COLORADJUSTMENT;

typedef BOOL(WINAPI *PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef BOOL(WINAPI *PFN_DrvBitBlt)(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                    RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo,
                                    POINTL *pptlBrush, ROP4 rop4);
typedef BOOL(WINAPI *PFN_DrvStretchBlt)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                        XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                        RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
typedef BOOL(WINAPI *PFN_DrvCopyBits)(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                      RECTL *prclDest, POINTL *pptlSrc);
typedef BOOL(WINAPI *PFN_DrvGradientFill)(SURFOBJ *psoDest, CLIPOBJ *pco, XLATEOBJ *pxlo, TRIVERTEX *pVertex,
                                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL *prclExtents,
                                          POINTL *pptlDitherOrg, ULONG ulMode);
typedef BOOL(WINAPI *PFN_DrvStretchBltROP)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                           XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg,
                                           RECTL *prclDest, RECTL *prclSrc, POINTL *pptlMask, ULONG iMode,
                                           BRUSHOBJ *pbo, DWORD rop4);
typedef BOOL(WINAPI *PFN_DrvTextOut)(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                                     RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg,
                                     MIX mix);
typedef ULONG(WINAPI *PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ *pfo);
typedef BOOL(WINAPI *PFN_DrvPaint)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
typedef BOOL(WINAPI *PFN_DrvFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo,
                                      POINTL *pptlBrushOrg, MIX mix, FLONG flOptions);
typedef BOOL(WINAPI *PFN_DrvStrokeAndFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                               BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                               POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(WINAPI *PFN_DrvLineTo)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                    RECTL *prclBounds, MIX mix);
typedef BOOL(WINAPI *PFN_DrvStrokePath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                        POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
typedef BOOL(WINAPI *PFN_DrvStartBanding)(SURFOBJ *pso, POINTL *pptl);
typedef BOOL(WINAPI *PFN_DrvNextBand)(SURFOBJ *pso, POINTL *pptl);
typedef PIFIMETRICS(WINAPI *PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR *pid);
typedef PVOID(WINAPI *PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                            ULONG_PTR *pid);
typedef LONG(WINAPI *PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ *pfo, ULONG iMode, HGLYPH hg, GLYPHDATA *pgd,
                                           PVOID pv, ULONG cjSize);
typedef VOID(WINAPI *PFN_DrvDestroyFont)(FONTOBJ *pfo);

// Handlers travel in DRVFN entries as the engine's generic PFN; the cast goes through void (*)() so the
// compiler sees it is meant.
template <typename F>
inline PFN AsPfn(F handler) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(handler));
}
template <typename F>
inline F FromPfn(PFN entry) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(entry));
}
