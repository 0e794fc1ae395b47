// A graphics driver (and its own UI driver) for tests: every DDI call and document event it receives goes,
// one line each, to ddi-driver.log in the platform root, and its output goes to the job through the engine.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "qv/platform.h"
#include "winddi.h"
#include "winddiui.h"

namespace {

void log(const std::string &line) {
  std::ofstream(qv::platform::root() / "ddi-driver.log", std::ios::app) << line << '\n';
}

std::string narrow(LPCWSTR w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// ddi-driver.cfg in the platform root steers the UI side: "fail N" fails document event N, "copies N"
// hands back a DEVMODE with N copies from the CREATEDCPRE event.
int setting(const std::string &key) {
  std::ifstream in(qv::platform::root() / "ddi-driver.cfg");
  std::string k;
  int value = 0;
  while (in >> k >> value)
    if (k == key) return value;
  return 0;
}

struct Pdev {
  HANDLE printer;
  HDEV hdev;
  HSURF surface;
  int copies = 0;
  int band = 0;
};

void write(const Pdev *pdev, const std::string &text) {
  DWORD written = 0;
  EngWritePrinter(pdev->printer, const_cast<char *>(text.data()), static_cast<DWORD>(text.size()), &written);
}

Pdev *pdev_of(SURFOBJ *so) { return so ? reinterpret_cast<Pdev *>(so->dhpdev) : nullptr; }

DHPDEV WINAPI EnablePDEV(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo,
                         DEVINFO *pdi, HDEV hdev, LPWSTR device, HANDLE printer) {
  log("DrvEnablePDEV " + narrow(device) + " copies=" + std::to_string(pdm ? pdm->dmCopies : 0) +
      " caps=" + std::to_string(cjCaps) + " devinfo=" + std::to_string(cjDevInfo));
  auto *gdi = reinterpret_cast<GDIINFO *>(pdevcaps);
  gdi->ulVersion = GDI_DRIVER_VERSION;
  gdi->ulTechnology = DT_RASPRINTER;
  gdi->ulHorzRes = 4960;
  gdi->ulVertRes = 7016;
  gdi->cBitsPixel = 24;
  gdi->cPlanes = 1;
  gdi->ulLogPixelsX = gdi->ulLogPixelsY = 600;
  gdi->ulHorzSize = static_cast<ULONG>(-209973);  // micrometres
  gdi->ulVertSize = 0;                            // left to the engine
  gdi->szlPhysSize = SIZEL{5100, 7200};
  gdi->ptlPhysOffset = POINTL{70, 92};
  gdi->ulAspectX = gdi->ulAspectY = 600;
  gdi->ulAspectXY = 848;
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = 8;
  gdi->flRaster = 0x7E99;
  gdi->flTextCaps = 0x1F;
  gdi->ulNumColors = static_cast<ULONG>(-1);
  pdi->flGraphicsCaps = GCAPS_DONTJOURNAL;
  // A landscape DEVMODE turns the page.
  if (pdm && (pdm->dmFields & DM_ORIENTATION) && pdm->dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(gdi->ulHorzRes, gdi->ulVertRes);
  return reinterpret_cast<DHPDEV>(new Pdev{printer, hdev, nullptr, pdm ? pdm->dmCopies : 0});
}

VOID WINAPI CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  reinterpret_cast<Pdev *>(dhpdev)->hdev = hdev;
  log("DrvCompletePDEV");
}

HSURF WINAPI EnableSurface(DHPDEV dhpdev) {
  auto *pdev = reinterpret_cast<Pdev *>(dhpdev);
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4960, 7016}, BMF_24BPP);
  // "hooks N" in the settings picks the drawing calls the driver takes (decimal HOOK_* bits).
  FLONG hooks = setting("hooks") ? static_cast<FLONG>(setting("hooks")) : HOOK_BITBLT | HOOK_TEXTOUT;
  bool associated = EngAssociateSurface(pdev->surface, pdev->hdev, hooks);
  if (setting("bands") > 0) EngMarkBandingSurface(pdev->surface);
  log(std::string("DrvEnableSurface associated=") + (associated ? "yes" : "no"));
  return pdev->surface;
}

VOID WINAPI DisableSurface(DHPDEV dhpdev) {
  auto *pdev = reinterpret_cast<Pdev *>(dhpdev);
  EngDeleteSurface(pdev->surface);
  log("DrvDisableSurface");
}

VOID WINAPI DisablePDEV(DHPDEV dhpdev) {
  delete reinterpret_cast<Pdev *>(dhpdev);
  log("DrvDisablePDEV");
}

VOID WINAPI DisableDriver() { log("DrvDisableDriver"); }

// "failreset 1" in ddi-driver.cfg refuses the new PDEV.
BOOL WINAPI ResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev) {
  log("DrvResetPDEV copies " + std::to_string(reinterpret_cast<Pdev *>(old_pdev)->copies) + " to " +
      std::to_string(reinterpret_cast<Pdev *>(new_pdev)->copies));
  return setting("failreset") ? FALSE : TRUE;
}

// "bands N" in ddi-driver.cfg marks the surface for banding: N bands of 1000 rows a page.
BOOL WINAPI StartBanding(SURFOBJ *so, POINTL *origin) {
  pdev_of(so)->band = 0;
  *origin = POINTL{0, 0};
  log("DrvStartBanding");
  return TRUE;
}

BOOL WINAPI NextBand(SURFOBJ *so, POINTL *origin) {
  Pdev *pdev = pdev_of(so);
  *origin = ++pdev->band >= setting("bands") ? POINTL{-1, -1} : POINTL{0, pdev->band * 1000};
  log("DrvNextBand " + std::to_string(origin->x) + "," + std::to_string(origin->y));
  return TRUE;
}

BOOL WINAPI StartDoc(SURFOBJ *so, LPWSTR doc, DWORD job) {
  log("DrvStartDoc " + narrow(doc) + " job=" + std::to_string(job) + (pdev_of(so) ? "" : " no-surface"));
  write(pdev_of(so), "<doc>");
  return TRUE;
}

BOOL WINAPI StartPage(SURFOBJ *so) {
  log("DrvStartPage");
  write(pdev_of(so), "<page>");
  return TRUE;
}

BOOL WINAPI SendPage(SURFOBJ *so) {
  log("DrvSendPage");
  write(pdev_of(so), "</page>");
  return TRUE;
}

// "failenddoc 1" in ddi-driver.cfg makes DrvEndDoc report a failure.
BOOL WINAPI EndDoc(SURFOBJ *so, FLONG fl) {
  log("DrvEndDoc " + std::to_string(fl));
  write(pdev_of(so), "</doc>");
  return setting("failenddoc") ? FALSE : TRUE;
}

// "escapes 1" in ddi-driver.cfg records the escapes of a UI driver instead: each one's code, sizes and call number
// a line, its input kept as escape-<code in hex>-<call number>.bin, and the answer taken from
// answer-<code in hex>-<k>.bin for the k-th call of that code, else answer-<code in hex>.bin (copied into the
// output, the escape then answering 1; without a file 1 for an escape without output, else 0).
ULONG RecordEscape(ULONG esc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  static int calls = 0;
  static std::map<ULONG, int> per_code;
  char code[16];
  std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(esc));
  const std::string hex_code = code;
  const int call = ++calls, nth = ++per_code[esc];
  log("DrvEscape 0x" + hex_code + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut) + " #" +
      std::to_string(call));
  std::ofstream(qv::platform::root() / ("escape-" + hex_code + "-" + std::to_string(call) + ".bin"), std::ios::binary)
      .write(static_cast<const char *>(pvIn), pvIn ? cjIn : 0);
  std::ifstream answer(qv::platform::root() / ("answer-" + hex_code + "-" + std::to_string(nth) + ".bin"),
                       std::ios::binary);
  if (!answer) answer.open(qv::platform::root() / ("answer-" + hex_code + ".bin"), std::ios::binary);
  if (!answer) return cjOut == 0 ? 1 : 0;
  std::string bytes((std::istreambuf_iterator<char>(answer)), std::istreambuf_iterator<char>());
  if (pvOut) std::memcpy(pvOut, bytes.data(), std::min<size_t>(bytes.size(), cjOut));
  return 1;
}

ULONG WINAPI Escape(SURFOBJ *, ULONG esc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (setting("escapes")) return RecordEscape(esc, cjIn, pvIn, cjOut, pvOut);
  log("DrvEscape " + std::to_string(esc) + " in=" + std::string(static_cast<char *>(pvIn), cjIn));
  if (pvOut && cjOut >= 2) std::memcpy(pvOut, "ok", 2);
  return 7;
}


// ---- Drawing: each call logs its objects as the driver reads them ---------------------------------------

std::string hex(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", v);
  return b;
}

std::string rect(const RECTL &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Path records: M/L/B points in 28.4, Z after a closed figure.
std::string path_text(PATHOBJ *ppo) {
  std::string out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    for (ULONG i = 0; i < pd.count; ++i) {
      char kind = (pd.flags & PD_BEGINSUBPATH) && i == 0 ? 'M' : (pd.flags & PD_BEZIERS) ? 'B' : 'L';
      out += std::string(out.empty() ? "" : " ") + kind + std::to_string(pd.pptfx[i].x) + "," +
             std::to_string(pd.pptfx[i].y);
    }
    if (pd.flags & PD_CLOSEFIGURE) out += " Z";
  } while (more);
  return out;
}

std::string clip_text(CLIPOBJ *pco) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return "all";
  std::string out;
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL arcl[8];
  } batch;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG *>(&batch));
    for (ULONG i = 0; i < batch.c && i < 8; ++i) out += (out.empty() ? "" : ";") + rect(batch.arcl[i]);
  } while (more);
  return out;
}

// A solid brush's colour, or the first pixel of the pattern the driver realized.
std::string brush_text(BRUSHOBJ *pbo) {
  if (!pbo) return "none";
  if (pbo->iSolidColor != 0xFFFFFFFF) return hex(pbo->iSolidColor);
  auto *r = static_cast<ULONG *>(BRUSHOBJ_pvGetRbrush(pbo));
  return r ? "pattern:" + std::to_string(r[0]) + ":" + hex(r[1]) : "unrealized";
}

ULONG source_bits(const SURFOBJ &so) {
  switch (so.iBitmapFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    default: return 32;
  }
}

// One pixel's value as the source holds it.
ULONG raw_pixel(const SURFOBJ &so, LONG x, LONG y) {
  const BYTE *row = static_cast<BYTE *>(so.pvScan0) + y * so.lDelta;
  ULONG bpp = source_bits(so);
  if (bpp < 8) return (row[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1);
  ULONG v = 0;
  for (ULONG i = 0; i < bpp / 8; ++i) v |= ULONG(row[x * (bpp / 8) + i]) << (8 * i);
  return v;
}

// The first pixels of a source, translated to device colours. With "sources 1" in the settings, also the
// source's format, row step, translation (flXlate/iSrcType, palette size) and the pixels' raw values.
std::string bits_text(SURFOBJ *src, XLATEOBJ *pxlo, const POINTL *from, LONG count) {
  if (!src || !src->pvScan0) return "none";
  std::string out = std::to_string(src->sizlBitmap.cx) + "x" + std::to_string(src->sizlBitmap.cy) + ":";
  LONG x0 = from ? from->x : 0, y0 = from ? from->y : 0;
  std::string raw;
  for (LONG i = 0; i < count && x0 + i < src->sizlBitmap.cx; ++i) {
    ULONG v = raw_pixel(*src, x0 + i, y0);
    out += (i ? " " : "") + hex(XLATEOBJ_iXlate(pxlo, v));
    raw += (i ? " " : "") + hex(v);
  }
  if (!setting("sources")) return out;
  ULONG entries = pxlo ? XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 0, nullptr) : 0;
  return out + " bpp=" + std::to_string(source_bits(*src)) + " delta=" + std::to_string(src->lDelta) +
         " xo=" + std::to_string(pxlo ? pxlo->flXlate : 0) + "/" + std::to_string(pxlo ? pxlo->iSrcType : 0) +
         " table=" + std::to_string(pxlo && (pxlo->flXlate & XO_TABLE) ? pxlo->cEntries : 0) +
         " palette=" + std::to_string(entries) + " raw=" + raw;
}

std::string line_text(const LINEATTRS *la) {
  if (!la) return "none";
  std::string w = (la->fl & LA_GEOMETRIC) ? std::to_string(static_cast<int>(la->elWidth.e)) + "g"
                                          : std::to_string(la->elWidth.l);
  return w + (la->cstyle ? " styled" : "");
}

BOOL WINAPI StrokePath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo, POINTL *, LINEATTRS *la,
                       MIX mix) {
  log("DrvStrokePath " + path_text(ppo) + " clip=" + clip_text(pco) + " pen=" + brush_text(pbo) +
      " width=" + line_text(la) + " mix=" + std::to_string(mix));
  return TRUE;
}

BOOL WINAPI FillPath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *, MIX mix, FLONG options) {
  log("DrvFillPath " + path_text(ppo) + " clip=" + clip_text(pco) + " brush=" + brush_text(pbo) +
      " mode=" + std::to_string(options) + " mix=" + std::to_string(mix));
  return TRUE;
}

BOOL WINAPI StrokeAndFillPath(SURFOBJ *, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *stroke, LINEATTRS *la,
                              BRUSHOBJ *fill, POINTL *, MIX mix, FLONG options) {
  log("DrvStrokeAndFillPath " + path_text(ppo) + " clip=" + clip_text(pco) + " pen=" + brush_text(stroke) +
      " width=" + line_text(la) + " brush=" + brush_text(fill) + " mode=" + std::to_string(options) +
      " mix=" + std::to_string(mix));
  return TRUE;
}

BOOL WINAPI BitBlt(SURFOBJ *, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *dst, POINTL *from,
                   POINTL *, BRUSHOBJ *pbo, POINTL *, ROP4 rop4) {
  log("DrvBitBlt " + rect(*dst) + " rop=" + hex(rop4) + " src=" + bits_text(src, pxlo, from, 2) +
      " brush=" + brush_text(pbo) + " clip=" + clip_text(pco));
  return TRUE;
}

// With "punt 1" in the settings it hands the copy back to the engine, as drivers do with surfaces not theirs.
BOOL WINAPI CopyBits(SURFOBJ *dst_so, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *dst, POINTL *from) {
  log("DrvCopyBits " + rect(*dst) + " src=" + bits_text(src, pxlo, from, 4) + " clip=" + clip_text(pco));
  if (setting("punt")) return EngCopyBits(dst_so, src, pco, pxlo, dst, from);
  return TRUE;
}

BOOL WINAPI StretchBlt(SURFOBJ *, SURFOBJ *src, SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, COLORADJUSTMENT *,
                       POINTL *, RECTL *dst, RECTL *from, POINTL *, ULONG mode) {
  log("DrvStretchBlt " + rect(*dst) + " from=" + rect(*from) + " src=" + bits_text(src, pxlo, nullptr, 2) +
      " mode=" + std::to_string(mode) + " clip=" + clip_text(pco));
  return TRUE;
}

BOOL WINAPI StretchBltROP(SURFOBJ *, SURFOBJ *src, SURFOBJ *, CLIPOBJ *, XLATEOBJ *pxlo, COLORADJUSTMENT *, POINTL *,
                          RECTL *dst, RECTL *from, POINTL *, ULONG mode, BRUSHOBJ *pbo, DWORD rop4) {
  log("DrvStretchBltROP " + rect(*dst) + " from=" + rect(*from) + " src=" + bits_text(src, pxlo, nullptr, 2) +
      " mode=" + std::to_string(mode) + " rop=" + hex(rop4) + " brush=" + brush_text(pbo));
  return TRUE;
}

// The underline and strike-out rectangles, up to the empty one that ends them.
std::string extra_text(const RECTL *extra) {
  std::string out;
  for (; extra && (extra->left | extra->top | extra->right | extra->bottom); ++extra)
    out += (out.empty() ? " extra=" : ";") + rect(*extra);
  return out;
}

// Glyph handles with their positions, the first glyph's advance (28.4) and what the font object offers.
BOOL WINAPI TextOut(SURFOBJ *, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *extra, RECTL *opaque, BRUSHOBJ *fore,
                    BRUSHOBJ *back, POINTL *, MIX mix) {
  std::string glyphs;
  ULONG count = 0;
  GLYPHPOS *pos = nullptr;
  STROBJ_vEnumStart(pstro);
  STROBJ_bEnum(pstro, &count, &pos);
  for (ULONG i = 0; i < count; ++i)
    glyphs += (i ? ";" : "") + std::to_string(pos[i].hg) + "@" + std::to_string(pos[i].ptl.x) + "," +
              std::to_string(pos[i].ptl.y);
  if (pfo->flFontType & FO_TYPE_DEVICE) {
    // A face of its own: its number, the family of the metrics it is handed and whether a file comes along.
    IFIMETRICS *ifi = FONTOBJ_pifi(pfo);
    ULONG size = 0;
    FONTOBJ_pvTrueTypeFontFile(pfo, &size);
    std::string family = ifi ? narrow(reinterpret_cast<LPCWSTR>(reinterpret_cast<BYTE *>(ifi) + ifi->dpwszFamilyName))
                             : "none";
    std::string chars;
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) chars += static_cast<char>(pstro->pwszOrg[i]);
    log("DrvTextOut device face=" + std::to_string(pfo->iFace) + " " + family + " \"" + chars + "\" " + glyphs +
        " ttf=" + (size > 0 ? "yes" : "no"));
    return TRUE;
  }
  std::string advance = "none";
  if (count > 0) {
    HGLYPH hg = pos[0].hg;
    GLYPHDATA *gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&gd)) == 1)
      advance = std::to_string(gd->fxD) + (gd->gdf.pgb && gd->gdf.pgb->sizlBitmap.cx > 0 ? " bits" : " nobits");
  }
  ULONG file_size = 0;
  FONTOBJ_pvTrueTypeFontFile(pfo, &file_size);
  IFIMETRICS *ifi = FONTOBJ_pifi(pfo);
  std::string chars;
  for (ULONG i = 0; i < pstro->cGlyphs; ++i) chars += static_cast<char>(pstro->pwszOrg[i]);
  log("DrvTextOut \"" + chars + "\" " + glyphs + " fxD=" + advance + " ttf=" + (file_size > 0 ? "yes" : "no") +
      " upem=" + std::to_string(ifi ? ifi->fwdUnitsPerEm : 0) + " opaque=" + (opaque ? rect(*opaque) : "none") +
      " fore=" + brush_text(fore) + " back=" + brush_text(back) + " clip=" + clip_text(pco) +
      " mix=" + std::to_string(mix) + extra_text(extra));
  return TRUE;
}

// "devicefonts 1" in ddi-driver.cfg gives the printer two faces of its own: "Fixie" (fixed pitch, 600 units
// a character) and "Propo" (400 units and 10 more for each letter after 'A'), both on a 1000-unit em, each
// character from ' ' to '~' under the glyph handle 1000 + its code.
constexpr ULONG kDeviceFaces = 2;
constexpr WCHAR kFirst = 0x20, kLast = 0x7E;

LONG device_width(ULONG face, HGLYPH hg) {
  if (face == 1) return 600;
  LONG ch = static_cast<LONG>(hg) - 1000;
  return 400 + (ch >= 'A' && ch <= 'Z' ? (ch - 'A') * 10 : 0);
}

struct DeviceFace {
  IFIMETRICS ifi{};
  char16_t family[8] = {};
};

DeviceFace *device_face(ULONG n) {
  static DeviceFace faces[kDeviceFaces];
  if (n < 1 || n > kDeviceFaces) return nullptr;
  DeviceFace &f = faces[n - 1];
  IFIMETRICS &m = f.ifi;
  m.cjThis = sizeof(DeviceFace);
  m.dpwszFamilyName = m.dpwszFaceName = m.dpwszUniqueName = offsetof(DeviceFace, family);
  std::memcpy(f.family, n == 1 ? u"Fixie" : u"Propo", 12);
  m.jWinCharSet = ANSI_CHARSET;
  m.jWinPitchAndFamily = n == 1 ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
  m.usWinWeight = FW_NORMAL;
  m.flInfo = FM_INFO_TECH_BITMAP | FM_INFO_1BPP;
  m.fwdUnitsPerEm = 1000;
  m.fwdWinAscender = 800;
  m.fwdWinDescender = 250;
  m.fwdAveCharWidth = n == 1 ? 600 : 500;
  m.fwdMaxCharInc = n == 1 ? 600 : 650;
  m.chFirstChar = kFirst;
  m.chLastChar = kLast;
  m.wcFirstChar = kFirst;
  m.wcLastChar = kLast;
  m.wcDefaultChar = m.wcBreakChar = u' ';
  return &f;
}

PIFIMETRICS WINAPI QueryFont(DHPDEV, ULONG_PTR, ULONG face, ULONG_PTR *id) {
  if (id) *id = 0;
  if (!setting("devicefonts")) return nullptr;
  if (face == 0) return reinterpret_cast<PIFIMETRICS>(static_cast<ULONG_PTR>(kDeviceFaces));
  DeviceFace *f = device_face(face);
  return f ? &f->ifi : nullptr;
}

PVOID WINAPI QueryFontTree(DHPDEV, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR *id) {
  if (id) *id = 0;
  if (!setting("devicefonts") || mode != QFT_GLYPHSET || !device_face(face)) return nullptr;
  struct Set {
    FD_GLYPHSET head;
    HGLYPH handles[kLast - kFirst + 1];
  };
  static Set set = [] {
    Set s{};
    s.head.cjThis = sizeof(Set);
    s.head.cGlyphsSupported = kLast - kFirst + 1;
    s.head.cRuns = 1;
    s.head.awcrun[0] = WCRUN{kFirst, kLast - kFirst + 1, nullptr};
    for (WCHAR c = kFirst; c <= kLast; ++c) s.handles[c - kFirst] = 1000 + c;
    return s;
  }();
  set.head.awcrun[0].phg = set.handles;
  return &set.head;
}

// The advance of a glyph: its width in notional units through the font's transform.
LONG WINAPI QueryFontData(DHPDEV, FONTOBJ *pfo, ULONG mode, HGLYPH hg, GLYPHDATA *gd, PVOID, ULONG) {
  if (!pfo || !(pfo->flFontType & FO_TYPE_DEVICE) || mode != QFD_GLYPHANDBITMAP || !device_face(pfo->iFace))
    return static_cast<LONG>(FD_ERROR);
  XFORMOBJ *xo = FONTOBJ_pxoGetXform(pfo);
  POINTL in{device_width(pfo->iFace, hg), 0};
  POINTFIX out{};
  if (!xo || !XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &in, &out)) return static_cast<LONG>(FD_ERROR);
  if (gd) {
    *gd = GLYPHDATA{};
    gd->hg = hg;
    gd->fxD = out.x;
  }
  return 0;
}

// Vertices as x,y=colour (device colour of the 8-bit channels), then the mesh.
BOOL WINAPI GradientFill(SURFOBJ *, CLIPOBJ *pco, XLATEOBJ *pxlo, TRIVERTEX *v, ULONG n, PVOID mesh, ULONG nmesh,
                         RECTL *extents, POINTL *, ULONG mode) {
  std::string out = "DrvGradientFill mode=" + std::to_string(mode);
  for (ULONG i = 0; i < n; ++i)
    out += " " + std::to_string(v[i].x) + "," + std::to_string(v[i].y) + "=" +
           hex(XLATEOBJ_iXlate(pxlo, ULONG(v[i].Red >> 8) | ULONG(v[i].Green >> 8) << 8 | ULONG(v[i].Blue >> 8) << 16));
  ULONG words = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
  out += " mesh=";
  for (ULONG i = 0; i < nmesh * words; ++i) out += (i ? "," : "") + std::to_string(static_cast<ULONG *>(mesh)[i]);
  log(out + " extents=" + rect(*extents) + " clip=" + clip_text(pco));
  return TRUE;
}

// Realizes a brush as its hatch index and the first pattern pixel in device colours.
BOOL WINAPI RealizeBrush(BRUSHOBJ *pbo, SURFOBJ *, SURFOBJ *pattern, SURFOBJ *, XLATEOBJ *pxlo, ULONG hatch) {
  auto *r = static_cast<ULONG *>(BRUSHOBJ_pvAllocRbrush(pbo, 2 * sizeof(ULONG)));
  if (!r || !pattern || !pattern->pvScan0) return FALSE;
  r[0] = hatch;
  r[1] = XLATEOBJ_iXlate(pxlo, *static_cast<ULONG *>(pattern->pvScan0));
  log("DrvRealizeBrush hatch=" + std::to_string(hatch) + " pattern=" + std::to_string(pattern->sizlBitmap.cx) + "x" +
      std::to_string(pattern->sizlBitmap.cy));
  return TRUE;
}

template <class F>
PFN entry(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

DRVFN table[] = {
    {INDEX_DrvEnablePDEV, entry(EnablePDEV)},
    {INDEX_DrvCompletePDEV, entry(CompletePDEV)},
    {INDEX_DrvEnableSurface, entry(EnableSurface)},
    {INDEX_DrvDisableSurface, entry(DisableSurface)},
    {INDEX_DrvDisablePDEV, entry(DisablePDEV)},
    {INDEX_DrvDisableDriver, entry(DisableDriver)},
    {INDEX_DrvStartDoc, entry(StartDoc)},
    {INDEX_DrvStartPage, entry(StartPage)},
    {INDEX_DrvSendPage, entry(SendPage)},
    {INDEX_DrvEndDoc, entry(EndDoc)},
    {INDEX_DrvEscape, entry(Escape)},
    {INDEX_DrvStrokePath, entry(StrokePath)},
    {INDEX_DrvFillPath, entry(FillPath)},
    {INDEX_DrvStrokeAndFillPath, entry(StrokeAndFillPath)},
    {INDEX_DrvBitBlt, entry(BitBlt)},
    {INDEX_DrvCopyBits, entry(CopyBits)},
    {INDEX_DrvStretchBlt, entry(StretchBlt)},
    {INDEX_DrvStretchBltROP, entry(StretchBltROP)},
    {INDEX_DrvTextOut, entry(TextOut)},
    {INDEX_DrvRealizeBrush, entry(RealizeBrush)},
    {INDEX_DrvGradientFill, entry(GradientFill)},
    {INDEX_DrvQueryFont, entry(QueryFont)},
    {INDEX_DrvQueryFontTree, entry(QueryFontTree)},
    {INDEX_DrvQueryFontData, entry(QueryFontData)},
    {INDEX_DrvResetPDEV, entry(ResetPDEV)},
    {INDEX_DrvStartBanding, entry(StartBanding)},
    {INDEX_DrvNextBand, entry(NextBand)},
};

}  // namespace

QV_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engine, ULONG cj, DRVENABLEDATA *ded) {
  log("DrvEnableDriver " + std::to_string(engine));
  if (cj < sizeof(DRVENABLEDATA)) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  ded->c = sizeof(table) / sizeof(table[0]);
  ded->pdrvfn = table;
  return TRUE;
}

// "kernel 1" in ddi-driver.cfg makes the driver say it is no user-mode driver.
QV_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD mode, PVOID buffer, DWORD cb, PDWORD needed) {
  log("DrvQueryDriverInfo " + std::to_string(mode));
  if (needed) *needed = sizeof(DWORD);
  if (mode != DRVQUERY_USERMODE || !buffer || cb < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD *>(buffer) = setting("kernel") ? 0 : 1;
  return TRUE;
}

// "filter 1" in ddi-driver.cfg answers DOCUMENTEVENT_QUERYFILTER with the four events the PostScript
// plug-in asks for; "filter 2" answers success and leaves the record as it is, as a driver does that
// answers success to every event; without either the query is not understood.
INT answer_filter(ULONG cbOut, PVOID pvOut) {
  constexpr DWORD kWanted[] = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE,
                               DOCUMENTEVENT_RESETDCPRE};
  auto *filter = static_cast<DOCEVENT_FILTER *>(pvOut);
  if (setting("filter") == 2) return DOCUMENTEVENT_SUCCESS;
  if (!setting("filter") || !filter || cbOut < sizeof(DOCEVENT_FILTER)) return DOCUMENTEVENT_UNSUPPORTED;
  filter->cElementsNeeded = 4;
  if (filter->cElementsAllocated < 4) return DOCUMENTEVENT_SUCCESS;
  std::memcpy(filter->aDocEventCall, kWanted, sizeof(kWanted));
  filter->cElementsReturned = 4;
  return DOCUMENTEVENT_SUCCESS;
}

QV_EXPORT INT WINAPI DrvDocumentEvent(HANDLE, HDC hdc, INT esc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  std::string line = "event " + std::to_string(esc) + (hdc ? " dc" : " no-dc");
  if (esc == DOCUMENTEVENT_CREATEDCPRE && cbIn >= sizeof(DOCEVENT_CREATEDCPRE)) {
    auto *pre = static_cast<DOCEVENT_CREATEDCPRE *>(pvIn);
    line += " " + narrow(pre->pszDriver) + " " + narrow(pre->pszDevice) + (pre->bIC ? " ic" : "");
  }
  if (esc == DOCUMENTEVENT_STARTDOCPRE && pvIn) line += " " + narrow((*static_cast<DOCINFOW **>(pvIn))->lpszDocName);
  if (esc == DOCUMENTEVENT_STARTDOCPOST && pvIn) line += " job=" + std::to_string(*static_cast<DWORD *>(pvIn));
  if (esc == DOCUMENTEVENT_ESCAPE && pvIn) line += " esc=" + std::to_string(static_cast<DOCEVENT_ESCAPE *>(pvIn)->iEscape);
  if ((esc == DOCUMENTEVENT_RESETDCPRE || esc == DOCUMENTEVENT_RESETDCPOST) && pvIn) {
    PDEVMODEW dm = *static_cast<PDEVMODEW *>(pvIn);
    line += " copies=" + std::to_string(dm ? dm->dmCopies : 0);
  }
  log(line);
  if (esc == DOCUMENTEVENT_QUERYFILTER) return answer_filter(cbOut, pvOut);
  static DEVMODEW chosen{};
  if (esc == DOCUMENTEVENT_CREATEDCPRE && setting("copies") && pvOut && cbOut >= sizeof(PDEVMODEW)) {
    chosen.dmSize = sizeof(chosen);
    chosen.dmFields = DM_COPIES;
    chosen.dmCopies = static_cast<short>(setting("copies"));
    *static_cast<PDEVMODEW *>(pvOut) = &chosen;
  }
  return setting("fail") == esc ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}
