// The handler types of the DDI functions the graphics entry stub forwards, with the graphics engine's
// documented signatures. The engine header carries some of them; the rest are declared here.
#pragma once

#include <windows.h>
#include <winddi.h>

typedef ULONG(WINAPI *PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ *pfo);
typedef BOOL(WINAPI *PFN_DrvPaint)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
typedef BOOL(WINAPI *PFN_DrvLineTo)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                                    RECTL *prclBounds, MIX mix);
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
