// The Watermark Setting preview (control 1693): one sheet of the job's paper in the paper's own points, mapped
// onto a frame that keeps its proportions, with the stamp in its font, colour, angle and frame, at its place or
// repeated over the page, and the overlay's corner marks. Angles come from the whole-degree tables; products
// are taken in ten-thousandths, (value / 100) * length / 10000.
#include <algorithm>
#include <cmath>
#include <vector>

#include "preview_internal.h"
#include "rotation_tables.h"

namespace {

using qv::rotation::CosMillionths;
using qv::rotation::SinMillionths;

// value (millionths) times length, through ten-thousandths.
long Times(long millionths, long length) { return (millionths / 100) * length / 10000; }

// Enumeration callback: returning 1 goes on to the next font, 0 stops. Clearing found->first is
// how FindFontOnDc learns that the output was filled.
int FontFamilyFound(const LOGFONTW *lf, const TEXTMETRICW *, DWORD, LPARAM data) {
  auto *found = reinterpret_cast<std::pair<const WCHAR *, LOGFONTW *> *>(data);
  if (lstrcmpW(lf->lfFaceName, found->first) != 0) return 1;
  *found->second = *lf;
  found->first = nullptr;  // found
  return 0;
}

// Lightening comes before the grey conversion. Pure red as a background stamp becomes (252, 125,
// 125) and then, in grey, 16310 / 100 = 163. Halving and adding 125 cannot pass 252, so the parts
// stay within a byte.
COLORREF StampColour(COLORREF c, const OEMDEV &b) {
  int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
  if (b.WmkInfo.bBkGrnd) r = r / 2 + 125, g = g / 2 + 125, bl = bl / 2 + 125;
  if (b.nColorMode == 1) r = g = bl = (30 * r + 59 * g + 11 * bl) / 100;
  return RGB(r, g, bl);
}

// The block's watermark text, terminated inside its field.
std::vector<WCHAR> StampText(const OEMDEV &b) {
  const auto &s = b.WmkInfo.szWmkStr;
  // If the field has no terminator, find returns its end and the whole field is taken. The zero
  // pushed afterwards makes size() - 1 the number of characters.
  const std::size_t n = std::find(std::begin(s), std::end(s), u'\0') - std::begin(s);
  std::vector<WCHAR> text(s, s + n);
  text.push_back(0);
  return text;
}

}  // namespace

// Takes over the DC and deletes it, so the caller must pass one made with CreateDC and not use it
// again.
void FindFontOnDc(const WCHAR *face, LOGFONTW *out, HDC dc) {
  if (!out) return;
  std::pair<const WCHAR *, LOGFONTW *> found{face ? face : u"", out};
  if (dc) {
    LOGFONTW want{};
    want.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(want.lfFaceName, found.first, LF_FACESIZE);
    EnumFontFamiliesExW(dc, &want, reinterpret_cast<FONTENUMPROCW>(&FontFamilyFound),
                        reinterpret_cast<LPARAM>(&found), 0);
    DeleteDC(dc);
  }
  // A name still in place means that no face matched or there was no DC; the output then gets the
  // stock dialog font, so it is filled either way.
  if (found.first) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), out);
}

// Styles 1 to 4 set weight and slant together; any other number leaves the font as it was found.
void SetPreviewFontStyle(WatermarkPreviewRecord *record, LONG style) {
  if (!record) return;
  switch (style) {
    case 1: record->font.lfWeight = FW_NORMAL, record->font.lfItalic = 0; break;
    case 2: record->font.lfWeight = FW_NORMAL, record->font.lfItalic = 1; break;
    case 3: record->font.lfWeight = FW_BOLD, record->font.lfItalic = 0; break;
    case 4: record->font.lfWeight = FW_BOLD, record->font.lfItalic = 1; break;
    default: break;
  }
}

// The found font is copied whole first, then the fields the block decides are written over it. Any
// change of angle, size, position or frame in the block needs this call again before drawing,
// because the drawing code reads those from the record.
void ResolveDisplayFontFace(WatermarkPreviewRecord *record, const OEMDEV *block) {
  if (!record || !block) return;
  const auto &w = block->WmkInfo;
  lstrcpynW(record->text, w.szWmkStr, 64);
  WCHAR face[LF_FACESIZE];
  lstrcpynW(face, w.szFontName, LF_FACESIZE);
  LOGFONTW lf{};
  if (HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr)) FindFontOnDc(face, &lf, dc);
  record->font = lf;
  record->font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  // Courier is a raster face, which does not go with the TrueType-only precision set above, so its
  // TrueType counterpart is named instead.
  lstrcpynW(record->font.lfFaceName, lstrcmpW(face, u"Courier") == 0 ? u"Courier New" : face, LF_FACESIZE);
  SetPreviewFontStyle(record, w.nStyle);
  record->font.lfHeight = w.wSize;
  record->font.lfWidth = 0;
  // GDI counts escapement in tenths of a degree, so 45 degrees becomes 450.
  record->font.lfEscapement = w.nAngle * 10;
  record->colour = static_cast<COLORREF>(w.crColor);
  record->posX = w.ptWmkPos.x;
  record->posY = w.ptWmkPos.y;
  record->frameKind = w.wFrame;
}

void ComputeWatermarkPreviewFrame(WatermarkPreviewRecord *record, HWND control) {
  if (!record || !control) return;
  RECT client{};
  GetClientRect(control, &client);
  const double W = client.right, H = client.bottom;
  const double w = record->paperTenthMm[2], l = record->paperTenthMm[3];
  if (w <= 0 || l <= 0) return;
  // The longer side of the paper takes 8/10 of the control. A 1000 by 2000 sheet in a 200 by 200
  // control gets a scale of 160 / 2000 = 0.08 and the centred frame {60, 20, 140, 180}. With no
  // paper size the frame keeps its earlier value.
  const double scale = w < l ? (H * 8 / 10) / l : (W * 8 / 10) / w;
  const int sw = static_cast<int>(w * scale), sl = static_cast<int>(l * scale);
  const int left = (client.right - sw) / 2, top = (client.bottom - sl) / 2;
  record->frame = {left, top, left + sw, top + sl};
}

// Plots one point per whole degree and turns each about the centre. Point 360 repeats point 0,
// which closes the outline. Since y grows downwards, subtracting the sine term makes positive
// angles turn counter-clockwise, as lfEscapement does.
void DrawRotatedEllipse(HDC dc, int cx, int cy, int rx, int ry, LONG angle, COLORREF colour) {
  const long ca = CosMillionths(angle), sa = SinMillionths(angle);
  POINT points[361];
  for (int i = 0; i <= 360; ++i) {
    const long px = Times(CosMillionths(i), rx), py = Times(SinMillionths(i), ry);
    points[i] = {static_cast<LONG>(cx + Times(ca, px) + Times(sa, py)), static_cast<LONG>(cy + Times(ca, py) - Times(sa, px))};
  }
  SaveDC(dc);
  HPEN pen = CreatePen(PS_SOLID, 10, colour);
  SelectObject(dc, pen);
  Polyline(dc, points, 361);
  // Restoring the DC deselects the pen, which has to happen before it can be deleted.
  RestoreDC(dc, -1);
  DeleteObject(pen);
}

// dx and dy are half sides measured from the centre. The first corner is listed again at the end
// because Polyline does not close a figure by itself.
void DrawRotatedRectangle(HDC dc, int cx, int cy, int dx, int dy, LONG angle, COLORREF colour, int penWidth) {
  const long ca = CosMillionths(angle), sa = SinMillionths(angle);
  const long corners[5][2] = {{-dx, dy}, {dx, dy}, {dx, -dy}, {-dx, -dy}, {-dx, dy}};
  POINT points[5];
  for (int i = 0; i < 5; ++i) {
    const long px = corners[i][0], py = corners[i][1];
    points[i] = {static_cast<LONG>(cx + Times(ca, px) + Times(sa, py)), static_cast<LONG>(cy + Times(ca, py) - Times(sa, px))};
  }
  SaveDC(dc);
  HPEN pen = CreatePen(PS_SOLID, penWidth, colour);
  SelectObject(dc, pen);
  Polyline(dc, points, 5);
  RestoreDC(dc, -1);
  DeleteObject(pen);
}

// Centres the text on (cx, cy). The DC must already hold a font with this same angle as its
// escapement, the text colour and a transparent background; the colour argument serves the frame
// alone.
void DrawRotatedText(HDC dc, int cx, int cy, const TEXTMETRICW *tm, COLORREF colour, const WCHAR *text, LONG angle,
                     LONG frameKind, LONG, SIZE extent, int framePen) {
  if (!dc || !tm || !text) return;
  const long ca = CosMillionths(angle), sa = SinMillionths(angle);
  const long th = tm->tmHeight, tw = extent.cx;
  // TextOut starts at the top left of the turned text, so half its height and width are stepped
  // back along the turned axes. For text 200 by 40 that is (cx - 100, cy - 20) at 0 degrees and
  // (cx - 20, cy + 100) at 90.
  const long x = cx - Times(sa, th / 2) - Times(ca, tw / 2), y = cy - Times(ca, th / 2) + Times(sa, tw / 2);
  TextOutW(dc, static_cast<int>(x), static_cast<int>(y), text, lstrlenW(text));
  const int ry = static_cast<int>(0.65 * th);
  // The frame is 1.3 times the text box, and its half width is kept at least as large as its half
  // height. Text 20 wide and 40 high would give 13, which is raised to 26.
  const int rx = std::max(static_cast<int>(0.65 * tw), ry);
  if (frameKind == 2) DrawRotatedEllipse(dc, cx, cy, rx, ry, angle, colour);
  if (frameKind == 3) DrawRotatedRectangle(dc, cx, cy, rx, ry, angle, colour, framePen);
}

// Tiles the page with a pitch taken from the bounding box of the turned stamp plus 20 units. The
// half sizes m and l grow when a frame is drawn, so that neighbours leave room for it.
void DrawRepeatedWatermark(HDC dc, const TEXTMETRICW *tm, SIZE extent, COLORREF colour, const WCHAR *text, LONG angle,
                           LONG frameKind, LONG size, LONG posX, LONG posY, LONG pageWidth, LONG pageLength,
                           int framePen) {
  if (!tm) return;
  const double th = tm->tmHeight, tw = extent.cx;
  double m, l;
  if (frameKind == 2 || frameKind == 3) {
    m = (th + size / 2.0) * 0.65;
    l = (tw + size / 2.0) * 0.65;
  } else {
    m = th / 2;
    l = tw / 2;
  }
  const long across = static_cast<long>(std::max(l, m)), up = static_cast<long>(m);
  const long ca = CosMillionths(angle), sa = SinMillionths(angle);
  const long box[4][2] = {{-across, up}, {across, up}, {across, -up}, {-across, -up}};
  long px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    px[i] = Times(ca, box[i][0]) + Times(sa, box[i][1]);
    py[i] = Times(ca, box[i][1]) - Times(sa, box[i][0]);
  }
  // Opposite corners give the box's height and width. Unframed text of 200 by 40 at 0 degrees
  // yields a row pitch E of 60 and a column pitch H of 220. The added 20 also keeps both above
  // zero, which the remainders and the loop steps need.
  const long E = std::max(std::labs(py[0] - py[2]), std::labs(py[1] - py[3])) + 20;
  const long H = std::max(std::labs(px[0] - px[2]), std::labs(px[1] - px[3])) + 20;
  // The position shifts the grid by a percentage of one pitch, and the remainder finds the first
  // row at or above the page top. With length 800, E 60 and posY 0, 460 % 60 = 40 becomes -20, and
  // the rows then pass through the middle at 400.
  long F = (pageLength / 2 + E - posY * E / 100) % E;
  if (F > 0) F -= E;
  for (; F - E / 2 < pageLength; F += E) {
    long c = (pageWidth / 2 + posX * H / 100 + H) % H;
    if (c > 0) c -= H;
    for (; c - H / 2 < pageWidth; c += H)
      DrawRotatedText(dc, static_cast<int>(c), static_cast<int>(F), tm, colour, text, angle, frameKind, size, extent,
                      framePen);
  }
}

void DrawWatermarkText(const WatermarkPreviewRecord *record, HDC dc, const RECT *paper, const OEMDEV *block) {
  if (!record || !dc || !paper || !block) return;
  LOGFONTW lf = record->font;
  // A negative height asks GDI for the character height, a positive one for the cell height.
  if (lf.lfHeight > 0) lf.lfHeight = -lf.lfHeight;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  SaveDC(dc);
  SelectObject(dc, font);
  const COLORREF colour = StampColour(record->colour, *block);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  const int framePen = lf.lfHeight / 16;
  // What is measured is what is drawn: the whole text of the block.
  const std::vector<WCHAR> text = StampText(*block);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size() - 1), &extent);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The frame turns by the block's angle while the letters turn by the record's lfEscapement. Both
  // agree as long as the record was filled from this block.
  const LONG angle = block->WmkInfo.nAngle;
  const LONG w = paper->right - paper->left, l = paper->bottom - paper->top;
  if (block->WmkInfo.bMultiStamp) {
    DrawRepeatedWatermark(dc, &tm, extent, colour, text.data(), angle, record->frameKind, block->WmkInfo.wSize,
                          record->posX, record->posY, w, l, framePen);
  } else {
    // Positions are percentages of half the page from its centre, with positive posY going up. On
    // a 600 by 800 page, 50 and 50 give (450, 200).
    const int cx = static_cast<int>(w / 2 + (w / 2) * record->posX / 100);
    const int cy = static_cast<int>(l / 2 - (l / 2) * record->posY / 100);
    DrawRotatedText(dc, cx, cy, &tm, colour, text.data(), angle, record->frameKind, block->WmkInfo.wSize, extent,
                    framePen);
  }
  RestoreDC(dc, -1);
  DeleteObject(font);
}

// Works in pixels of the frame, so it must be called before the page's own mapping is set on the
// DC.
void DrawOverlayCornerMarks(HDC dc, const OEMDEV *block, const RECT *frame) {
  if (!dc || !block || !frame || !preview::OverlayOn(*block)) return;
  HPEN pen = CreatePen(PS_SOLID, 1, block->nColorMode == 1 ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  const RECT &f = *frame;
  // An L at each corner: strokes of 12 pixels, 5 in from the side and 8 from the top or bottom.
  const int xs[2][2] = {{f.left + 5, f.left + 17}, {f.right - 5, f.right - 17}};
  const int ys[2][2] = {{f.top + 8, f.top + 20}, {f.bottom - 8, f.bottom - 20}};
  for (const auto &x : xs)
    for (const auto &y : ys) {
      MoveToEx(dc, x[1], y[0], nullptr);
      LineTo(dc, x[0], y[0]);
      LineTo(dc, x[0], y[1]);
    }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Slots 0 to 252 come from the system palette, or stay black without a display. The last three
// hold white, the stamp colour and its lightened form, made with the same halving and 125 as in
// StampColour.
void BuildWatermarkPalette(HDC display, COLORREF colour, PALETTEENTRY entries[256]) {
  std::fill(entries, entries + 256, PALETTEENTRY{0, 0, 0, 0});
  if (display) GetSystemPaletteEntries(display, 0, 253, entries);
  entries[253] = {255, 255, 255, 0};
  const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  entries[254] = {r, g, b, 0};
  entries[255] = {BYTE(r / 2 + 125), BYTE(g / 2 + 125), BYTE(b / 2 + 125), 0};
}

namespace {

// A 24-bit DIB section of the size, selected into a memory DC; null dc() when either cannot be made.
class DibCanvas24 {
 public:
  DibCanvas24(HDC target, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The negative height makes the rows run from top to bottom, matching the coordinates of the
    // memory DC.
    info_.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(target);
    bitmap_ = dc_ ? CreateDIBSection(dc_, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0) : nullptr;
    if (!bitmap_) {
      if (dc_) DeleteDC(dc_);
      dc_ = nullptr;
      return;
    }
    old_ = SelectObject(dc_, bitmap_);
  }
  ~DibCanvas24() {
    if (!dc_) return;
    // The bitmap must leave the DC before it can be deleted. Copying is forbidden below because
    // two owners would delete the same handles.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DibCanvas24(const DibCanvas24 &) = delete;
  DibCanvas24 &operator=(const DibCanvas24 &) = delete;
  HDC dc() const { return dc_; }
  const BITMAPINFO &info() const { return info_; }
  const void *bits() const { return bits_; }

 private:
  BITMAPINFO info_{};
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void *bits_ = nullptr;
};

// Copies the canvas to the control: on a palette display through a palette of the system's colours, white and
// the stamp's two colours; otherwise as it is.
void ShowCanvas(HDC target, const DibCanvas24 &canvas, int width, int height, COLORREF stamp) {
  if (!(GetDeviceCaps(target, RASTERCAPS) & RC_PALETTE)) {
    BitBlt(target, 0, 0, width, height, canvas.dc(), 0, 0, SRCCOPY);
    return;
  }
  // Has the layout of LOGPALETTE, with room for 256 entries instead of the one that type declares.
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } log{0x300, 256, {}};
  BuildWatermarkPalette(target, stamp, log.entries);
  HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE *>(&log));
  // Without a palette the control stays unpainted.
  if (!palette) return;
  HPALETTE old = SelectPalette(target, palette, FALSE);
  RealizePalette(target);
  // GDI may batch its drawing, and canvas.bits() is about to be read directly, so pending drawing
  // must reach the memory first.
  GdiFlush();
  SetStretchBltMode(target, COLORONCOLOR);
  StretchDIBits(target, 0, 0, width, height, 0, 0, width, height, canvas.bits(), &canvas.info(), DIB_RGB_COLORS,
                SRCCOPY);
  SelectPalette(target, old, FALSE);
  DeleteObject(palette);
}

}  // namespace

void DrawWatermarkPreview(WatermarkPreviewRecord *record, HWND dialog, const OEMDEV *block, const SheetContext *) {
  HWND control = dialog ? GetDlgItem(dialog, kIdWatermarkPreview) : nullptr;
  if (!record || !control || !block) return;
  ComputeWatermarkPreviewFrame(record, control);
  RECT client{};
  GetClientRect(control, &client);
  HDC target = GetDC(control);
  if (!target) return;
  {
    DibCanvas24 canvas(target, client.right, client.bottom);
    if (HDC m = canvas.dc()) {
      preview::NotifyCanvas(m, false);
      FillRect(m, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawPreviewFrame(m, &client);
      const RECT &f = record->frame;
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      SaveDC(m);
      SelectObject(m, pen);
      SelectObject(m, GetStockObject(WHITE_BRUSH));
      Rectangle(m, f.left, f.top, f.right, f.bottom);
      RestoreDC(m, -1);
      DeleteObject(pen);
      DrawOverlayCornerMarks(m, block, &f);
      SaveDC(m);
      const RECT paper{0, 0, record->paperPoints[2], record->paperPoints[3]};
      // From here one logical unit is one unit of paperPoints, scaled onto the frame: 600 by 800
      // units on 120 by 160 pixels is 5 units a pixel. The mode must be set first, since the fixed
      // mapping modes ignore the extent calls.
      SetMapMode(m, MM_ANISOTROPIC);
      SetWindowExtEx(m, paper.right, paper.bottom, nullptr);
      SetViewportExtEx(m, f.right - f.left, f.bottom - f.top, nullptr);
      SetViewportOrgEx(m, f.left, f.top, nullptr);
      // Given in page units after the mapping, this keeps a stamp near or over the edge within 10
      // units of the paper's border.
      IntersectClipRect(m, 10, 10, paper.right - 10, paper.bottom - 10);
      DrawWatermarkText(record, m, &paper, block);
      // Puts pixel mapping and the clip back; ShowCanvas copies from this DC and needs plain
      // pixels.
      RestoreDC(m, -1);
      preview::NotifyCanvas(m, true);
      ShowCanvas(target, canvas, client.right, client.bottom, record->colour);
    }
  }
  ReleaseDC(control, target);
}
