// The page watermark, drawn by the UI driver on the page's device context with ordinary GDI calls: one stamp
// or a tiling of stamps, rotated, with an optional ellipse or rectangle frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "print_job.h"
#include "rotation_tables.h"
#include "settings_fixups.h"

namespace {

// cos and sin of the angle in ten-thousandths; any angle is taken modulo 360.
struct Turn {
  LONG c, s;
  explicit Turn(long degrees)
      : c(qv::rotation::CosMillionths(degrees) / 100), s(qv::rotation::SinMillionths(degrees) / 100) {}
  POINT About(LONG x, LONG y, LONG cx, LONG cy) const {
    LONG dx = x - cx, dy = y - cy;
    // y grows downward, so a positive angle turns counter-clockwise, as font escapement does: at
    // 90 degrees (c 0, s 10000) a point 100 right of the centre lands 100 above it.
    return POINT{cx + (dx * c + dy * s) / 10000, cy + (dy * c - dx * s) / 10000};
  }
};

struct FaceSearch {
  const WCHAR *face;
  bool italic;
  bool foundItalic = false, foundAny = false;
  LOGFONTW italicMatch{}, anyMatch{};
};

int CALLBACK NoteTrueTypeFace(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM param) {
  auto *s = reinterpret_cast<FaceSearch *>(param);
  if (!(type & TRUETYPE_FONTTYPE) || lstrcmpW(lf->lfFaceName, s->face) != 0) return 1;
  if (!s->foundAny) {
    s->foundAny = true;
    s->anyMatch = *lf;
  }
  // Despite its name, foundItalic marks the first face whose slant equals the wanted one, so it
  // can stand for an upright face.
  if ((lf->lfItalic != 0) == s->italic && !s->foundItalic) {
    s->foundItalic = true;
    s->italicMatch = *lf;
  }
  return 1;
}

// The face as a TrueType font of the DC, the wanted italic flag first; false when it is not installed so.
bool FindFace(HDC dc, const WCHAR *face, bool italic, LOGFONTW *out) {
  if (!IsFontAvailable(dc, face)) return false;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(query.lfFaceName, face, sizeof(WCHAR) * std::min<size_t>(lstrlenW(face), LF_FACESIZE - 1));
  FaceSearch search{face, italic};
  EnumFontFamiliesExW(dc, &query, NoteTrueTypeFace, reinterpret_cast<LPARAM>(&search), 0);
  if (!search.foundAny) return false;
  *out = search.foundItalic ? search.italicMatch : search.anyMatch;
  return true;
}

bool FontBox(HDC dc, HFONT font, RECT *box) {
  HGDIOBJ old = SelectObject(dc, font);
  OUTLINETEXTMETRICW otm{};
  otm.otmSize = sizeof otm;
  bool ok = GetOutlineTextMetricsW(dc, sizeof otm, &otm) != 0;
  SelectObject(dc, old);
  if (ok) *box = otm.otmrcFontBox;
  return ok;
}

struct Stamp {
  HDC dc;
  const WatermarkRecord &w;
  const WCHAR *text;
  int length;
  COLORREF colour;
  LONG cx, h, d, pen;
  bool pathBold;
  Turn turn;

  bool Text(POINT at) const {
    // A stamp that keeps failing costs ten tries with 50 ms pauses, about half a second, before it
    // gives up.
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (ExtTextOutW(dc, at.x, at.y, 0, nullptr, text, length, nullptr)) return true;
      Sleep(50);
    }
    return false;
  }

  bool BoldPath(POINT at) const {
    LOGBRUSH lb{BS_SOLID, colour, 0};
    HPEN outline = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_SOLID, std::max<LONG>((h - d) * 2 / 100, 1), &lb, 0,
                                nullptr);
    // With bBkGrnd set no brush is made, and the path is filled with the brush already selected in
    // the DC.
    HBRUSH fill = w.bBkGrnd ? nullptr : CreateSolidBrush(colour);
    HGDIOBJ oldPen = outline ? SelectObject(dc, outline) : nullptr;
    HGDIOBJ oldBrush = fill ? SelectObject(dc, fill) : nullptr;
    int oldMode = SetPolyFillMode(dc, WINDING);
    // Between BeginPath and EndPath the text becomes outlines instead of ink. This relies on the
    // transparent background mode set in DrawPageWatermark; an opaque one would bring the text's
    // background box into the path.
    bool ok = BeginPath(dc) && Text(at) && EndPath(dc) && StrokeAndFillPath(dc);
    if (oldMode) SetPolyFillMode(dc, oldMode);
    if (oldBrush) SelectObject(dc, oldBrush);
    if (oldPen) SelectObject(dc, oldPen);
    if (fill) DeleteObject(fill);
    if (outline) DeleteObject(outline);
    return ok;
  }

  bool Frame(LONG x, LONG y) const {
    if (w.wFrame != 2 && w.wFrame != 3) return true;
    // The frame is at least as wide as it is high: h 100 and cx 60 give ry 75 and rx 75, not 45.
    const LONG ry = static_cast<LONG>(0.75 * h), rx = std::max(static_cast<LONG>(0.75 * cx), ry);
    POINT points[361];
    int n = 0;
    if (w.wFrame == 2) {
      // Both -180 and 180 are visited, which makes 361 points with the last on the first, because
      // Polyline does not close a figure itself.
      for (int i = 0; i <= 360; ++i) {
        LONG px = (qv::rotation::CosMillionths(i - 180) / 100 * rx) / 10000;
        LONG py = (qv::rotation::SinMillionths(i - 180) / 100 * ry) / 10000;
        points[n++] = turn.About(x + px, y + py, x, y);
      }
    } else {
      const POINT corners[5] = {{-rx, ry}, {rx, ry}, {rx, -ry}, {-rx, -ry}, {-rx, ry}};
      for (const POINT &p : corners) points[n++] = turn.About(x + p.x, y + p.y, x, y);
    }
    HPEN framePen = CreatePen(PS_SOLID, pen, colour);
    HGDIOBJ old = framePen ? SelectObject(dc, framePen) : nullptr;
    bool ok = Polyline(dc, points, n);
    if (old) SelectObject(dc, old);
    if (framePen) DeleteObject(framePen);
    return ok;
  }

  bool At(LONG x, LONG y) const {
    // The left end of the baseline, worked out for level text and then turned about the centre: at
    // (500, 500) with cx 200, h 40 and d 10 it is (400, 510) before turning.
    POINT base = turn.About(x - cx / 2, y + h / 2 - d, x, y);
    bool ok = pathBold ? BoldPath(base) : Text(base);
    return Frame(x, y) && ok;
  }
};

bool Tile(const Stamp &stamp, const WatermarkRecord &w, LONG resoH, LONG resoV, int width, int height) {
  LONG hw, v;
  if (w.wFrame == 2 || w.wFrame == 3) {
    hw = static_cast<LONG>((stamp.cx + stamp.pen / 2) * 0.75);
    v = static_cast<LONG>((stamp.h + stamp.pen / 2) * 0.75);
  } else {
    hw = stamp.cx / 2;
    v = stamp.h / 2;
  }
  hw = std::max(hw, v);
  const POINT corners[4] = {{-hw, v}, {hw, v}, {hw, -v}, {-hw, -v}};
  POINT r[4];
  for (int i = 0; i < 4; ++i) r[i] = stamp.turn.About(corners[i].x, corners[i].y, 0, 0);
  // Corners 0 and 2, and 1 and 3, are diagonal pairs, so the larger difference is the side of the
  // upright box around the turned stamp. At 90 degrees, hw 100 and v 20 give spanX 40 and spanY
  // 200.
  LONG spanX = std::max(std::labs(r[2].x - r[0].x), std::labs(r[3].x - r[1].x));
  LONG spanY = std::max(std::labs(r[2].y - r[0].y), std::labs(r[3].y - r[1].y));
  LONG pitchX = spanX + 2 * static_cast<LONG>(std::floor(resoH * 0.167 + 0.5));
  LONG pitchY = spanY + 2 * static_cast<LONG>(std::floor(resoV * 0.167 + 0.5));
  // The pitches are divisors and loop steps below, so zero would divide by zero and a negative one
  // would never reach the page's end.
  if (pitchX <= 0 || pitchY <= 0) return false;
  // Finds the first row at or above the top edge while keeping a row on the chosen position:
  // height 1000, pitchY 300 and offset 0 give 800 % 300 = 200, then -100, so rows fall at -100,
  // 200, 500, 800 and 1100.
  LONG y0 = (height / 2 - (pitchY * w.ptWmkPos.y) / 100 + pitchY) % pitchY;
  if (y0 > 0) y0 -= pitchY;
  LONG x0 = (width / 2 + (pitchX * w.ptWmkPos.x) / 100 + pitchX) % pitchX;
  if (x0 > 0) x0 -= pitchX;
  for (LONG y = y0; y - pitchY / 2 < height; y += pitchY)
    for (LONG x = x0; x - pitchX / 2 < width; x += pitchX)
      if (!stamp.At(x, y)) return false;
  return true;
}

}  // namespace

BOOL DrawPageWatermark(HDC hdc, HMODULE, const OEMDEV *settings, int width, int height) {
  if (!settings) return FALSE;
  const int saved = SaveDC(hdc);
  if (!saved) return FALSE;
  // A world transform can be changed only in advanced mode. With it reset and MM_TEXT set, one
  // unit is one device pixel and y runs down, as the stamp geometry assumes.
  if (GetGraphicsMode(hdc) == GM_ADVANCED) ModifyWorldTransform(hdc, nullptr, MWT_IDENTITY);
  SetMapMode(hdc, MM_TEXT);
  const WatermarkRecord &w = settings->WmkInfo;
  // Both texts come from outside: each ends within its field.
  WCHAR face[33] = {}, text[130] = {};
  std::memcpy(face, w.szFontName, sizeof w.szFontName);
  std::memcpy(text, w.szWmkStr, sizeof w.szWmkStr);
  const bool italic = w.nStyle == 2 || w.nStyle == 4, bold = w.nStyle == 3 || w.nStyle == 4;
  LOGFONTW lf{};
  if (!FindFace(hdc, face, italic, &lf)) {
    RestoreDC(hdc, saved);
    return FALSE;
  }
  lf.lfWidth = 0;
  lf.lfWeight = 0;
  lf.lfItalic = italic ? 1 : 0;
  // A negative height asks for the character height without internal leading, here points turned
  // into pixels: 36 points at 600 dpi give -300.
  lf.lfHeight = -MulDiv(w.wSize, settings->nResoV, 72);
  lf.lfEscapement = lf.lfOrientation = w.nAngle * 10;
  bool pathBold = false;
  if (bold) {
    RECT normalBox{}, boldBox{};
    HFONT normal = CreateFontIndirectW(&lf);
    bool a = normal && FontBox(hdc, normal, &normalBox);
    LOGFONTW heavy = lf;
    heavy.lfWeight = FW_BOLD;
    HFONT strong = CreateFontIndirectW(&heavy);
    bool b = strong && FontBox(hdc, strong, &boldBox);
    if (normal) DeleteObject(normal);
    if (strong) DeleteObject(strong);
    // Different font boxes are taken to mean that bold has a face of its own. If they are equal,
    // or either could not be read, the normal weight is kept and BoldPath thickens the glyphs with
    // an outline.
    if (a && b && std::memcmp(&normalBox, &boldBox, sizeof normalBox) != 0) {
      lf.lfWeight = FW_BOLD;
    } else {
      lf.lfWeight = FW_NORMAL;
      pathBold = true;
    }
  }
  COLORREF colour = static_cast<COLORREF>(w.crColor) & 0x00FFFFFF;
  if (settings->nColorMode == 1) {
    // Weighted grey in whole numbers: pure red, 255 * 30 / 100, becomes 76.
    UINT g = (GetRValue(colour) * 30 + GetGValue(colour) * 59 + GetBValue(colour) * 11) / 100;
    colour = RGB(g, g, g);
  }
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) {
    RestoreDC(hdc, saved);
    return FALSE;
  }
  HGDIOBJ oldFont = SelectObject(hdc, font);
  COLORREF oldColour = SetTextColor(hdc, colour);
  int oldBk = SetBkMode(hdc, TRANSPARENT);
  UINT oldAlign = GetTextAlign(hdc);
  // The bits of TA_CENTER include those of TA_RIGHT, so clearing them leaves left alignment, which
  // the base point computed in Stamp::At needs.
  SetTextAlign(hdc, (oldAlign & ~TA_CENTER) | TA_BASELINE);
  TEXTMETRICW tm{};
  SIZE extent{};
  const int length = lstrlenW(text);
  BOOL result = FALSE;
  if (GetTextMetricsW(hdc, &tm) && GetTextExtentPoint32W(hdc, text, length, &extent)) {
    const LONG pen = static_cast<LONG>(std::floor(settings->nResoH * 0.00167 * w.wSize + 0.5));
    Stamp stamp{hdc, w, text, length, colour, extent.cx, tm.tmHeight, tm.tmDescent, pen, pathBold, Turn(w.nAngle)};
    bool ok;
    if (!w.bMultiStamp) {
      // The position is a percentage of half the page, positive to the right and upward: width
      // 4000 and ptWmkPos.x 50 give 2000 + 1000 = 3000.
      LONG x = width / 2 + w.ptWmkPos.x * (width / 2) / 100;
      LONG y = height / 2 - (height / 2) * w.ptWmkPos.y / 100;
      ok = stamp.At(x, y);
    } else {
      ok = Tile(stamp, w, settings->nResoH, settings->nResoV, width, height);
    }
    if (ok) {
      SetTextColor(hdc, oldColour);
      ExtTextOutW(hdc, 0, 0, 0, nullptr, u" ", 1, nullptr);
      result = TRUE;
    }
  }
  SetTextAlign(hdc, oldAlign);
  SetBkMode(hdc, oldBk);
  SetTextColor(hdc, oldColour);
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  RestoreDC(hdc, saved);
  return result;
}
