// The paper view: the printed sheet built layer by layer from the image library's pictures into a memory
// bitmap the pane's size, then copied in one blit. Every value of the block selects a picture only through a
// bounded table; a value outside one leaves its layer out.
#include <algorithm>
#include <array>
#include <vector>

#include "devmode.h"
#include "layout_geometry.h"
#include "preview_internal.h"
#include "rotation_tables.h"
#include "settings_helpers.h"

namespace preview {
namespace {

RECT Shrink(RECT r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }
int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }
// A picture larger than the area overhangs it on both sides instead of being cut.
RECT CentredIn(const RECT &area, SIZE s) {
  const int x = area.left + (Width(area) - s.cx) / 2, y = area.top + (Height(area) - s.cy) / 2;
  return {x, y, x + s.cx, y + s.cy};
}

// What the layers share once the sheet is known.
struct Sheet {
  // Held by reference, so the block must outlive the Sheet.
  const OEMDEV &b;
  const ModelInfo *model;
  const SheetContext *ctx;
  RECT inner{};
  bool has = false;        // a sheet picture applies
  bool landscape = false;  // the printed sheet's orientation
  // DrawSheet sets sheet and paper, and DrawFrames sets pageArea. Layers that read them must come
  // later.
  RECT sheet{}, paper{}, pageArea{};
  LONG kind = 0;           // N-up kind
  bool poster = false, booklet = false, glued = false, twoHalves = false;
  bool bookletPrint() const { return model && model->BookletPrint; }
  bool bindingEdge() const { return model && model->BindingEdge; }
};

// These are the kinds whose grid has unequal sides, 2 and 6 cells in Grid, so their sheet lies
// crosswise to its pages.
bool Kind13(LONG kind) { return kind == 1 || kind == 3; }

// Whether the sheet is landscape; false in *has when no sheet applies.
bool SheetLandscape(const Sheet &s, bool *has) {
  // The 2012 library draws a square paper as portrait.
  const BYTE o = IsEffectivePortrait(s.b) ? 1 : s.b.nOrientation;
  const bool portraitDoc = o == 1;
  *has = true;
  // The order of the tests matters: poster wins over booklet, and booklet over the layout modes.
  if (s.poster) return !portraitDoc;
  if (s.booklet) {
    if (o != 1 && o != 2) *has = false;
    // Two portrait pages side by side need a landscape sheet; a 2-up or 6-up grid in each half
    // turns it back to portrait.
    return portraitDoc != Kind13(s.kind);
  }
  if (s.b.bLayout && s.b.nLayoutMode <= 5) return portraitDoc != Kind13(s.kind);
  if (o != 1 && o != 2) *has = false;
  return (o == 2) != Kind13(s.kind);
}

struct SheetPicture {
  int image = 0, mask = 0;
  RECT margins{0, 0, 4, 4};
};

// An image of 0 means that no sheet can be drawn. The margins are the strips of the picture that
// lie outside the paper, 4 pixels at the right and bottom unless a glued picture sets its own.
// Landscape must be settled before the call.
SheetPicture ChooseSheetPicture(const Sheet &s) {
  SheetPicture p;
  const BYTE nb = s.b.nBinding;
  if (s.glued) {
    if (!s.landscape) {
      if (nb == 1 || nb == 3 || nb == 5 || nb == 7 || nb == 16) return {9974, 9975, {0, 0, 10, 30}};
      if (nb == 0 || nb == 2 || nb == 4 || nb == 6 || nb == 10 || nb == 14 || nb == 15 || nb == 17)
        return {9972, 9973, {0, 0, 0, 30}};
      return {};
    }
    if (nb <= 7 || nb == 11 || (nb >= 14 && nb <= 17)) return {9968, 9969, {0, 0, 30, 0}};
    return {};
  }
  if (s.poster) {
    const int k = s.b.nNup - 7;  // 0 to 2
    if (s.b.nPosterMarginLine) {
      // The poster pictures are stored with the mask just before the image, unlike the plain
      // sheets below. A landscape sheet with nNup 8 and margin lines has k = 1, so image 532 and
      // mask 531.
      p.image = (s.landscape ? 530 : 536) + 2 * k;
      p.mask = p.image - 1;
    } else {
      p.image = (s.landscape ? 9977 : 9983) + 2 * k;
      p.mask = p.image - 1;
    }
    return p;
  }
  p.image = s.landscape ? 215 : 213;
  p.mask = p.image + 1;
  return p;
}

// Layer 1: the tiled background and the two-colour badge.
void DrawBackground(HDC dc, const Sheet &s) {
  const SIZE tile = PictureSize(204);
  // A size of 0 must not reach the loops, as their steps would then be 0 and they would not end.
  if (tile.cx > 0 && tile.cy > 0) {
    // Tiles are drawn whole, so the last row and column would run over the inner area without the
    // clip.
    HRGN clip = CreateRectRgnIndirect(&s.inner);
    SaveDC(dc);
    SelectClipRgn(dc, clip);
    for (int y = s.inner.top; y < s.inner.bottom; y += tile.cy)
      for (int x = s.inner.left; x < s.inner.right; x += tile.cx) DrawSingle(dc, x, y, 204, SRCCOPY);
    RestoreDC(dc, -1);
    DeleteObject(clip);
  }
  int image, mask;
  if (s.b.nColorMode != 2 || !s.has || !TwoColourBadge(s.b, &image, &mask)) return;
  const int e = (s.b.nOrientation == 1 && !s.landscape && !s.booklet) ? 0 : 4;
  // The top 27 pixels, where the paper label begins, are left out of the centring here and in
  // DrawSheet.
  DrawPair(dc, 15, s.inner.top + 27 + (Height(s.inner) - 27 + e) / 2, image, mask);
}

// Layer 2: the sheet, its rectangle and the paper area.
void DrawSheet(HDC dc, Sheet &s) {
  const SheetPicture p = ChooseSheetPicture(s);
  const SIZE size = p.image ? PictureSize(p.image) : SIZE{0, 0};
  if (!p.image || size.cx == 0) {
    // Clearing has makes DrawLayers skip all the sheet's layers, while the label and frame are
    // still drawn.
    s.has = false;
    return;
  }
  const RECT &m = p.margins;
  // The margin terms centre the paper and not the whole picture: a picture with 4 spare pixels at
  // the right moves 2 pixels to the right.
  const int x = s.inner.left + (Width(s.inner) + m.right - size.cx - m.left) / 2;
  const int y = s.inner.top + 27 + (Height(s.inner) + m.bottom - size.cy - m.top - 27) / 2;
  s.sheet = {x, y, x + size.cx, y + size.cy};
  s.paper = {x + m.left, y + m.top, x + size.cx - m.right, y + size.cy - m.bottom};
  DrawPair(dc, x, y, p.image, p.mask);
}

// Layer 3: the printed page.
int PageRow(const Sheet &s) {
  if (s.booklet) return s.landscape ? 2 : 3;
  if (s.b.bLayout) {
    switch (s.b.nLayoutMode) {
      case 0:
      case 1: return s.landscape ? 2 : 3;
      case 2: if (s.landscape) return 4; break;
      case 3: if (s.landscape) return 5; break;
      case 4: if (!s.landscape) return 6; break;
      case 5: if (!s.landscape) return 7; break;
      default: break;
    }
  }
  return s.landscape ? 0 : 1;
}

// Column 0 is a page at the fitting scale, 1 a larger one and 2 a smaller one. Without a DEVMODE
// the block's own scale serves as the fit, which gives column 0.
int PageColumn(const Sheet &s) {
  if (s.b.bScaleAuto) return 0;
  DEVMODEW *dm = GetSheetDevMode(s.ctx);
  const LONG fit = dm ? GetAutoZoomRatio(dm, &s.b, 0) : s.b.nScale;
  return s.b.nScale > fit ? 1 : s.b.nScale < fit ? 2 : 0;
}

// Indexed by kind (plus 6 without colour pictures), then page row, then scale column. The kind
// must be 0 to 5, which DrawLayers checks before it calls DrawPage.
constexpr int kPageRows01[12][2][3] = {
    {{219, 247, 231}, {217, 246, 230}}, {{221, 249, 237}, {220, 248, 236}}, {{223, 251, 239}, {222, 250, 238}},
    {{225, 253, 241}, {224, 252, 240}}, {{227, 255, 243}, {226, 254, 242}}, {{229, 258, 245}, {228, 256, 244}},
    {{259, 283, 271}, {260, 284, 272}}, {{261, 285, 273}, {262, 286, 274}}, {{263, 287, 275}, {264, 288, 276}},
    {{265, 289, 277}, {266, 290, 278}}, {{267, 291, 279}, {268, 292, 280}}, {{269, 293, 281}, {270, 294, 282}},
};

int PagePicture(const Sheet &s) {
  const int t = static_cast<int>(s.kind) + (UsesColourPictures(s.b) ? 0 : 6);
  const int row = PageRow(s), column = PageColumn(s);
  if (row < 2) return kPageRows01[t][row][column];
  // The pictures for rows 2 to 7 are numbered in sequence, 6 rows of 3 columns for each t. Kind 1
  // in colour at row 3, column 2 gives 551 + 18 + 3 + 2 = 574.
  return 551 + 18 * t + 3 * (row - 2) + column;
}

void DrawPage(HDC dc, const Sheet &s) {
  const int id = PagePicture(s);
  const RECT r = CentredIn(s.paper, PictureSize(id));
  // Combining with AND on a poster keeps the dark lines of the sheet picture visible through the
  // page.
  DrawSingle(dc, r.left, r.top, id, s.poster ? SRCAND : SRCCOPY);
}

// Layer 4: the overlay mark.
void DrawOverlay(HDC dc, const Sheet &s) {
  if (!OverlayOn(s.b)) return;
  if (!s.booklet) {
    const int id = s.landscape ? 331 : 332;
    const RECT r = CentredIn(s.paper, PictureSize(id));
    DrawSingle(dc, r.left, r.top, id, SRCAND);
    return;
  }
  const int image = s.landscape ? 11020 : 11018;
  RECT r = CentredIn(s.paper, PictureSize(image));
  const int w = Width(s.paper), h = Height(s.paper);
  if (!s.landscape) {
    // A quarter of the height leads from the paper's centre to the centre of one half, less 4
    // pixels. The mark goes to the lower half, or to the upper one for booklet order 4.
    const int dy = (s.bookletPrint() && s.b.nBookletOrder == 4) ? -(h / 4 - 4) : h / 4 - 4;
    OffsetRect(&r, 0, dy);
  } else {
    const bool left = s.bookletPrint() ? s.b.nBookletOrder == 2 : s.b.nBinding == 16;
    OffsetRect(&r, left ? -(w / 4 - 4) : w / 4 - 4, 0);
  }
  DrawPair(dc, r.left, r.top, image, image + 1);
}

// Layer 5: the page frame and the N-up dividers; sets the page area.
void DrawFrames(HDC dc, Sheet &s) {
  const int frame = s.twoHalves ? (s.landscape ? 348 : 350) : (s.landscape ? 295 : 296);
  // Set even if no frame is drawn, because the page numbers and watermark marks are laid out on
  // it.
  s.pageArea = CentredIn(s.paper, PictureSize(frame));
  const bool draw = (s.kind != 0 && s.b.bNupBorder_ui && s.b.bPageBorder == 1) ||
                    (s.booklet && s.bookletPrint() && s.b.bBookletBorder);
  if (draw) DrawSingle(dc, s.pageArea.left, s.pageArea.top, frame, SRCAND);
  if (!s.b.bNupBorder_ui || s.kind < 1 || s.kind > 5) return;
  static constexpr int kHalves[5][2] = {{334, 337}, {339, 340}, {341, 342}, {343, 344}, {345, 346}};
  static constexpr int kSingle[5][2] = {{297, 298}, {299, 300}, {301, 302}, {303, 304}, {305, 306}};
  const int id = (s.twoHalves ? kHalves : kSingle)[s.kind - 1][s.landscape ? 0 : 1];
  const SIZE size = PictureSize(id);
  RECT r = CentredIn(s.paper, size);
  if (s.kind == 1 && !s.twoHalves) {
    const int cx = (s.paper.left + s.paper.right) / 2, cy = (s.paper.top + s.paper.bottom) / 2;
    // The 2-up divider starts at the paper's middle line instead of being centred. DrawSingle
    // takes just the left and top, so the other two edges need no update.
    if (s.landscape) r.left = cx; else r.top = cy;
  }
  DrawSingle(dc, r.left, r.top, id, SRCAND);
}

// ---- Layer 6: page numbers ----

int UprightNumber(int n) {
  static constexpr std::array<std::pair<int, int>, 19> kUp = {{{1, 307}, {2, 309}, {3, 311}, {4, 313}, {5, 315},
      {6, 317}, {7, 319}, {8, 491}, {9, 321}, {10, 493}, {11, 495}, {12, 497}, {13, 323}, {16, 325}, {17, 499},
      {18, 501}, {20, 503}, {29, 505}, {32, 507}}};
  for (const auto &[k, id] : kUp)
    if (k == n) return id;
  return 0;
}
// Shorter than the upright table because the modes that turn a half do not count on into the
// second one.
int TurnedNumber(int n) {
  static constexpr std::array<std::pair<int, int>, 10> kDown = {
      {{1, 509}, {2, 511}, {3, 513}, {4, 515}, {5, 517}, {6, 519}, {7, 521}, {9, 523}, {13, 525}, {16, 527}}};
  for (const auto &[k, id] : kDown)
    if (k == n) return id;
  return 0;
}

// Columns and rows of the N-up grid on an area.
void Grid(LONG kind, bool landscapeArea, int *cols, int *rows) {
  switch (kind) {
    case 1: *cols = landscapeArea ? 2 : 1; *rows = landscapeArea ? 1 : 2; break;
    case 2: *cols = *rows = 2; break;
    case 3: *cols = landscapeArea ? 3 : 2; *rows = landscapeArea ? 2 : 3; break;
    case 4: *cols = *rows = 3; break;
    case 5: *cols = *rows = 4; break;
    default: *cols = *rows = 1; break;
  }
}

// The page number of cell (r, c) by nPageLayout 4 to 7; 0 for other orders.
int CellNumber(int order, int r, int c, int cols, int rows) {
  switch (order) {
    case 4: return r * cols + c + 1;
    case 5: return c * rows + r + 1;
    case 6: return r * cols + (cols - 1 - c) + 1;
    case 7: return (cols - 1 - c) * rows + r + 1;
    default: return 0;
  }
}

struct NumberCell {
  RECT cell;
  int number;
  int corner;  // 9- and 16-up in two halves: 1 to 4 for the corner the number sits in, else 0
};

// The numbered cells of one area, in reading order (top-left first).
std::vector<NumberCell> AreaNumbers(LONG kind, bool landscapeArea, int order, bool reverse2up, const RECT &a) {
  int cols, rows;
  Grid(kind, landscapeArea, &cols, &rows);
  std::vector<NumberCell> out;
  const auto cell = [&](int r, int c) {
    // Both edges are computed from the area's origin, so neighbouring cells share an edge and
    // rounding errors do not add up: a width of 100 in 3 columns is cut at 33 and 67.
    return RECT{a.left + MulDiv(Width(a), c, cols), a.top + MulDiv(Height(a), r, rows),
                a.left + MulDiv(Width(a), c + 1, cols), a.top + MulDiv(Height(a), r + 1, rows)};
  };
  if (kind == 0) {
    out.push_back({a, 1, 0});
  } else if (kind == 1) {
    out.push_back({cell(0, 0), reverse2up ? 2 : 1, 0});
    out.push_back({landscapeArea ? cell(0, 1) : cell(1, 0), reverse2up ? 1 : 2, 0});
  } else {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const bool corner = (r == 0 || r == rows - 1) && (c == 0 || c == cols - 1);
        // Grids above 4-up number just their four corner cells, which DrawNumbers relies on when
        // it assigns the corners.
        if (kind != 2 && !corner) continue;
        out.push_back({cell(r, c), CellNumber(order, r, c, cols, rows), 0});
      }
  }
  return out;
}

void DrawNumber(HDC dc, const NumberCell &n, bool turned) {
  const int id = turned ? TurnedNumber(n.number) : UprightNumber(n.number);
  if (!id) return;
  const SIZE s = PictureSize(id);
  const RECT &c = n.cell;
  int x = c.left + (Width(c) - s.cx) / 2;
  // The foot of a turned page is at the top of its cell, so its number goes there.
  int y = turned ? c.top + 1 : c.bottom - 1 - s.cy;
  switch (n.corner) {
    case 1: x = c.left + 1; y = c.top + 1; break;
    case 2: x = c.right - 1 - s.cx; y = c.top + 1; break;
    case 3: x = c.left + 1; y = c.bottom - 1 - s.cy; break;
    case 4: x = c.right - 1 - s.cx; y = c.bottom - 1 - s.cy; break;
    default: break;
  }
  DrawPair(dc, x, y, id, id + 1);
}

// The two halves of the page area, a gap of two pixels at the dividing line.
void Halves(const Sheet &s, RECT *first, RECT *second) {
  const RECT &a = s.pageArea;
  *first = *second = a;
  if (s.landscape) {
    const int mid = (a.left + a.right) / 2;
    first->right = mid - 1;
    second->left = mid + 1;
  } else {
    const int mid = (a.top + a.bottom) / 2;
    first->bottom = mid - 1;
    second->top = mid + 1;
  }
}

// Tells whether the page order suits numbering by halves. If not, DrawNumbers treats the page area
// as one undivided sheet.
bool TwoHalfNumbering(const Sheet &s) {
  const int order = s.b.nPageLayout;
  switch (s.kind) {
    case 0: return true;
    case 1:
      if (s.booklet) return order <= 3;
      return s.landscape ? (order == 2 || order == 3) : (order == 0 || order == 1);
    default: return order >= 4 && order <= 7;
  }
}

void DrawNumbers(HDC dc, const Sheet &s) {
  const int order = s.b.nPageLayout;
  if (!s.twoHalves || !TwoHalfNumbering(s)) {
    if (s.kind >= 2 && (order < 4 || order > 7)) return;
    const bool reverse = s.landscape ? (order == 1 || order == 3) : order == 3;
    for (const NumberCell &n : AreaNumbers(s.kind, s.landscape, order, reverse, s.pageArea)) DrawNumber(dc, n, false);
    return;
  }
  RECT first, second;
  Halves(s, &first, &second);
  // Half of a landscape sheet is portrait and the other way round, so the grid is asked for with
  // the opposite orientation.
  const bool halfLandscape = !s.landscape;
  const bool reverse = s.booklet ? (order == 1 || order == 3) : (halfLandscape ? (order == 1 || order == 3) : order == 3);
  auto one = AreaNumbers(s.kind, halfLandscape, order, reverse, first);
  auto two = AreaNumbers(s.kind, halfLandscape, order, reverse, second);
  // AreaNumbers returns the corner cells as top left, top right, bottom left, bottom right, the
  // same order as DrawNumber's corner values 1 to 4.
  if ((s.kind == 4 || s.kind == 5) && one.size() == 4)
    for (int i = 0; i < 4; ++i) one[i].corner = two[i].corner = i + 1;
  // A booklet is handled as mode 1: neither half is turned, and both show the same numbers.
  const LONG mode = s.booklet ? 1 : s.b.nLayoutMode;
  int cols, rows;
  Grid(s.kind, halfLandscape, &cols, &rows);
  bool firstTurned = false, secondTurned = false;
  if (mode == 0) {
    // In mode 0 the second half counts on from the first: with 4-up halves it shows 5 to 8.
    for (NumberCell &n : two) n.number += cols * rows;
  } else if (mode == 2 || mode == 4) {
    firstTurned = true;
  } else if (mode == 3 || mode == 5) {
    secondTurned = true;
  }
  // The cells are taken by value, so renumbering a turned half leaves the original list alone.
  const auto draw = [&](std::vector<NumberCell> cells, bool turned) {
    if (turned) {
      // Turned by 180 degrees: the numbers run from the far cell back.
      std::vector<int> numbers;
      for (const NumberCell &n : cells) numbers.push_back(n.number);
      // Numbers 1, 2, 3, 4 become 4, 3, 2, 1, which puts page 1 at the lower right, where a turned
      // page begins.
      std::reverse(numbers.begin(), numbers.end());
      for (std::size_t i = 0; i < cells.size(); ++i) cells[i].number = numbers[i];
    }
    for (const NumberCell &n : cells) DrawNumber(dc, n, turned);
  };
  draw(one, firstTurned);
  draw(two, secondTurned);
}

// ---- Layer 7: watermark marks ----

struct Region {
  RECT r;
  bool turned;
};

void DrawWatermarkMarks(HDC dc, HDC target, const Sheet &s) {
  if (!s.b.bWmk) return;
  if (s.booklet && s.bookletPrint() && !HostedByUiDriver(s.ctx)) return;
  const LONG mode = s.b.nLayoutMode;
  const bool halves = s.booklet || (s.b.bLayout && (s.landscape ? mode <= 3 : (mode <= 1 || mode == 4 || mode == 5)));
  std::vector<Region> regions;
  if (halves) {
    RECT a, b;
    Halves(s, &a, &b);
    // A booklet ignores the layout mode, so neither of its halves is turned.
    const bool turnFirst = !s.booklet && (mode == 2 || mode == 4), turnSecond = !s.booklet && (mode == 3 || mode == 5);
    regions = {{a, turnFirst}, {b, turnSecond}};
  } else {
    regions = {{s.pageArea, false}};
  }
  static constexpr int kPoints[6][2] = {{10, 6}, {6, 4}, {4, 3}, {4, 2}, {3, 1}, {2, 1}};
  // The index rests on DrawLayers calling this for kinds 0 to 5 alone. The more cells there are,
  // the smaller the type.
  const int points = kPoints[s.kind][halves ? 1 : 0];
  // Columns first on a landscape sheet with one region and on a portrait sheet with two halves.
  const bool wide = s.landscape != halves;
  int cols, rows;
  Grid(s.kind, wide, &cols, &rows);
  COLORREF c = static_cast<COLORREF>(s.b.WmkInfo.crColor);
  int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
  if (s.b.WmkInfo.bBkGrnd) {
    // Halving and adding 125 pales the colour without overflow: 0 becomes 125 and 255 becomes 252.
    red = red / 2 + 125;
    green = green / 2 + 125;
    blue = blue / 2 + 125;
  }
  // The weights add up to 100, so the grey stays within 0 to 255; pure red gives 76.
  if (s.b.nColorMode == 1) red = green = blue = (30 * red + 59 * green + 11 * blue) / 100;
  LONG tenths = static_cast<LONG>(s.b.WmkInfo.nAngle) * 10;
  const int index = qv::rotation::TenthsIndex(tenths);
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points, GetDeviceCaps(target, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The same index turns the font and reads the sine and cosine tables, which keeps the placement
  // below in step with the angle.
  lf.lfEscapement = lf.lfOrientation = index;
  lstrcpynW(lf.lfFaceName, u"Times New Roman", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  SaveDC(dc);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(red, green, blue));
  static const WCHAR kStars[] = u"********";
  SIZE ext{};
  GetTextExtentPoint32W(dc, kStars, 8, &ext);
  const int sn = qv::rotation::kSinThousandths[index], cs = qv::rotation::kCosThousandths[index];
  const LONG px = s.b.WmkInfo.ptWmkPos.x, py = s.b.WmkInfo.ptWmkPos.y;
  for (const Region &region : regions) {
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k) {
        const RECT &a = region.r;
        RECT cell{a.left + MulDiv(Width(a), k, cols), a.top + MulDiv(Height(a), r, rows),
                  a.left + MulDiv(Width(a), k + 1, cols), a.top + MulDiv(Height(a), r + 1, rows)};
        // Moves the text's starting corner so that its middle falls on the cell's middle at any
        // angle. Unturned, this takes off half the width and half the height; at 90 degrees x
        // loses half the text's height and y gains half its width.
        int x = (cell.left + cell.right) / 2 - (cs * ext.cx / 2 + sn * ext.cy / 2) / 1000;
        int y = (cell.top + cell.bottom) / 2 - (cs * ext.cy / 2 - sn * ext.cx / 2) / 1000;
        int dx = 0, dy = 0;
        // Positions from 34 to 100 on either side shift the text by a third of the cell; anything
        // else stays centred. A positive y moves up, against the direction of screen coordinates.
        if (px >= -100 && px <= -34) dx = -Width(cell) / 3;
        if (px >= 34 && px <= 100) dx = Width(cell) / 3;
        if (py >= 34 && py <= 100) dy = -Height(cell) / 3;
        if (py >= -100 && py <= -34) dy = Height(cell) / 3;
        if (region.turned) {
          // In a turned half, the page's right and top lie at the opposite sides on screen.
          dx = -dx;
          dy = -dy;
        }
        ExtTextOutW(dc, x + dx, y + dy, ETO_CLIPPED, &cell, kStars, 8, nullptr);
      }
  }
  RestoreDC(dc, -1);
  DeleteObject(font);
}

// Layer 8: booklet sheet marks.
void DrawBookletMarks(HDC dc, const Sheet &s) {
  const RECT &r = s.sheet;
  const int w = Width(r), h = Height(r);
  if (s.landscape) {
    // Order 2, or binding 16 on models without BookletPrint, moves the mark from the left edge to
    // the middle of the sheet.
    if (s.bookletPrint() ? s.b.nBookletOrder == 2 : s.b.nBinding == 16)
      DrawPair(dc, r.left + w / 2 - 3, r.top - 2, 11014, 11015);
    else
      DrawPair(dc, r.left, r.top - 2, 11012, 11013);
  } else if (s.bookletPrint() && s.b.nBookletOrder == 4) {
    DrawPair(dc, r.left - 2, r.top + h / 2 - 3, 11052, 11053);
  } else {
    DrawPair(dc, r.left - 2, r.top, 11016, 11017);
  }
}

// Places a picture at an edge of the area: 0 top-left, 1 against the right edge (top), 2 against the bottom.
void PlacePair(HDC dc, const RECT &a, int image, int edge) {
  const SIZE s = PictureSize(image);
  const int x = edge == 1 ? a.right - s.cx : a.left, y = edge == 2 ? a.bottom - s.cy : a.top;
  DrawPair(dc, x, y, image, image + 1);
}

// Layer 9: the binding band.
void DrawBindingBand(HDC dc, const Sheet &s) {
  // A glued sheet already has pictures of its own from ChooseSheetPicture.
  if (s.glued) return;
  const RECT a = Shrink(s.paper, 1);
  if (s.booklet) {
    const int id = s.b.bBinding ? (s.landscape ? 11023 : 11022) : (s.landscape ? 11063 : 11062);
    RECT r = CentredIn(a, PictureSize(id));
    if (s.landscape) {
      const bool right = s.bookletPrint() ? s.b.nBookletOrder == 2 : s.b.nBinding == 16;
      OffsetRect(&r, right ? 4 : -4, -2);
    } else {
      OffsetRect(&r, -2, (s.bookletPrint() && s.b.nBookletOrder == 4) ? 4 : -4);
    }
    DrawSingle(dc, r.left, r.top, id, SRCAND);
    return;
  }
  // Each picture takes two numbers, image and mask, so adding 2 selects the next pair: 437 becomes
  // 439.
  const int wide = s.b.bBinding ? 2 : 0;
  // Models with BindingEdge go by the block's binding value directly; the others go through
  // GetBindingPosition below.
  if (s.bindingEdge()) {
    int id = 0, edge = 0;
    switch (s.b.nBinding) {
      case 0: id = 437; break;
      case 1: id = 437; edge = 1; break;
      case 2: id = 433; break;
      case 3: id = 433; edge = 2; break;
      case 4: id = 445; break;
      case 5: id = 445; edge = 1; break;
      case 6: id = 441; break;
      case 7: id = 441; edge = 2; break;
      case 10: id = s.landscape ? 433 : 437; break;
      case 11: id = s.landscape ? 445 : 441; break;
      default: return;
    }
    PlacePair(dc, a, id + wide, edge);
    return;
  }
  const LONG resolved = GetBindingPosition(s.model, s.b.nOrientation, s.b);
  int id;
  if (resolved >= 14 && resolved <= 16) id = s.landscape ? 445 : 437;
  else if (resolved == 17) id = s.landscape ? 433 : 441;
  else return;
  // The resolved position chose the picture, but the band is drawn for the stored values 14 to 17
  // alone, and the stored 16 puts it at the right edge.
  if (s.b.nBinding != 14 && s.b.nBinding != 15 && s.b.nBinding != 16 && s.b.nBinding != 17) return;
  PlacePair(dc, a, id + wide, s.b.nBinding == 16 ? 1 : 0);
}

// Layer 10: punch holes.
void DrawPunches(HDC dc, const Sheet &s) {
  if (!s.b.bPunch || s.booklet || s.glued || s.bindingEdge()) return;
  const LONG resolved = GetBindingPosition(s.model, s.b.nOrientation, s.b);
  const BYTE n = s.b.nPunchNum;
  int id, add;
  if (resolved >= 14 && resolved <= 16) {
    id = s.landscape ? 10022 : 10010;
    // Picks the offset by the number of holes for this side; -1 marks a punch value that does not
    // belong to it. On a portrait sheet, value 2 gives 10010 + 4, so image 10014 with mask 10015.
    add = (n == 1 || n == 4 || n == 5) ? 0 : (n == 2 || n == 7 || n == 8) ? 4 : (n == 3 || n == 10 || n == 11) ? 8 : -1;
  } else if (resolved == 17) {
    id = s.landscape ? 10008 : 10020;
    add = (n == 1 || n == 6) ? 0 : (n == 2 || n == 9) ? 4 : (n == 3 || n == 12) ? 8 : -1;
  } else {
    return;
  }
  if (add < 0) return;
  if (s.b.nBinding < 14 || s.b.nBinding > 17) return;
  PlacePair(dc, Shrink(s.paper, 1), id + add, s.b.nBinding == 16 ? 1 : 0);
}

// Layer 11: staples.
void DrawStaples(HDC dc, const Sheet &s) {
  // The centre staple with fold counts on its own, without bStaple.
  if (s.glued || (!s.b.bStaple && !s.b.bCenterStapleFold)) return;
  const RECT a = Shrink(s.paper, 1);
  const POINT c{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
  const auto centredOn = [&](int image, int x, int y) {
    const SIZE z = PictureSize(image);
    DrawPair(dc, x - z.cx / 2, y - z.cy / 2, image, image + 1);
  };
  const BYTE mode = s.b.nStapleMode;
  if (s.booklet) {
    if (s.landscape) {
      bool second;
      if (s.bookletPrint()) {
        second = s.b.nBookletOrder == 2;
      } else {
        const LONG resolved = GetBindingPosition(s.model, s.b.nOrientation, s.b);
        if (resolved == 16) second = true;
        else if (resolved == 14 || resolved == 15 || resolved == 17) second = false;
        else return;
      }
      // Booklet staples sit by the fold, 4 or 5 pixels off the centre towards the half they belong
      // to.
      if (second) centredOn(10006, c.x + 5, c.y); else centredOn(10004, c.x - 4, c.y);
    } else if (s.bookletPrint() && s.b.nBookletOrder == 4) {
      centredOn(11064, c.x, c.y + 5);
    } else {
      centredOn(10002, c.x, c.y - 4);
    }
    return;
  }
  // Staples in the middle of an undivided sheet: at the top edge in landscape, at the left edge in
  // portrait.
  if ((s.b.bCenterStapleFold && !s.b.bStaple) || mode == 8) {
    if (s.landscape) {
      const SIZE z = PictureSize(10004);
      DrawPair(dc, c.x - z.cx / 2, a.top, 10004, 10005);
    } else {
      const SIZE z = PictureSize(10002);
      DrawPair(dc, a.left, c.y - z.cy / 2, 10002, 10003);
    }
    return;
  }
  const LONG b = GetBindingPosition(s.model, s.b.nOrientation, s.b);
  const bool L = s.landscape;
  // An id of 0 stays when the staple mode does not fit the binding edge, and nothing is drawn
  // then.
  int id = 0, edge = 0;
  if (b == 0 || b == 14 || b == 15) {
    if (mode == 1 || mode == 3) id = L ? 9988 : 9990;
    else if (mode == 2 || mode == 5) id = L ? 10004 : 9998;
  } else if (b == 2) {
    // The comma keeps both assignments under the one condition, here and in the last branch for
    // position 17.
    if (L && mode == 4) id = 9992, edge = 1;
  } else if (b == 5 || b == 16) {
    edge = 1;
    if (mode == 1 || mode == 4) id = L ? 9992 : 9994;
    else if (mode == 2 || mode == 6) id = L ? 10006 : 10000;
  } else if (b == 6) {
    if (!L && mode == 3) id = 9988;
  } else if (b == 17) {
    if (mode == 1 || mode == 3) id = L ? 9988 : 9990;
    else if (mode == 2 || mode == 7) id = L ? 9996 : 10002;
    else if (mode == 4) id = L ? 9992 : 9994, edge = L ? 0 : 1;
  }
  if (id) PlacePair(dc, a, id, edge);
}

// Layer 12: the duplex page turn.
void DrawDuplexTurn(HDC dc, const Sheet &s) {
  if (s.b.nDuplex < 2 || s.b.nDuplex > 4) return;
  const bool L = s.landscape;
  // Each path below either sets t to 0 to 7 or returns, so -1 does not reach the tables.
  int t = -1;
  if (s.booklet && s.bookletPrint()) {
    switch (s.b.nBookletOrder) {
      case 1: t = L ? 4 : 0; break;
      case 2: t = L ? 5 : 1; break;
      case 3: t = L ? 2 : 6; break;
      case 4: t = L ? 3 : 7; break;
      default: return;
    }
  } else {
    const LONG b = GetBindingPosition(s.model, s.b.nOrientation, s.b);
    switch (b) {
      case 15: t = L ? 4 : 0; break;
      case 16: t = L ? 5 : 1; break;
      case 17: t = L ? 2 : 6; break;
      case 10: t = L ? 2 : 0; break;
      case 11: t = L ? 4 : 6; break;
      default: if (b >= 0 && b <= 7) t = static_cast<int>(b); else return;
    }
  }
  static constexpr int kColour[8] = {425, 423, 421, 419, 417, 415, 429, 427};
  static constexpr int kGrey[8] = {11008, 11006, 11004, 11048, 11002, 11000, 11010, 11050};
  const int id = (UsesColourPictures(s.b) ? kColour : kGrey)[t];
  const SIZE z = PictureSize(id);
  const RECT &p = s.paper;
  // The default is the top left corner, 2 pixels outside the paper. Pictures 0 and 4 move to the
  // right edge and 2 and 6 to the bottom, 6 pixels beyond it.
  int x = p.left - 2, y = p.top - 2;
  if (t == 0 || t == 4) x = p.right - z.cx + 6;
  if (t == 2 || t == 6) y = p.bottom - z.cy + 6;
  if (t == 3 || t == 7) y = p.top - 4;
  DrawPair(dc, x, y, id, id + 1);
}

// Layer 13: the booklet finishing icon.
void DrawBookletIcon(HDC dc, const Sheet &s) {
  int side;
  if (s.bookletPrint()) side = s.landscape ? (s.b.nBookletOrder == 2 ? 1 : 0) : (s.b.nBookletOrder == 4 ? 3 : 2);
  else side = s.landscape ? (s.b.nBinding == 16 ? 1 : 0) : 2;
  // 3 stands for staple with fold, 1 for staple alone, 2 for fold alone and 0 for neither. With
  // side, it forms the index: a fold on side 2 gives 4 * 2 + 2 = 10, icon 11028.
  const int f = (s.b.bCenterStapleFold || (s.b.bStaple && s.b.bFolding)) ? 3 : s.b.bStaple ? 1 : s.b.bFolding ? 2 : 0;
  static constexpr int kIcons[16] = {11032, 11034, 11036, 11038, 11040, 11042, 11044, 11046,
                                     11024, 11026, 11028, 11030, 11054, 11056, 11058, 11060};
  const int id = kIcons[4 * side + f];
  DrawPair(dc, 5, s.sheet.top, id, id + 1);
}

void DrawLayers(HDC dc, HDC target, const RECT &pane, const SheetContext *ctx, const OEMDEV &b, BOOL snapshot) {
  Sheet s{b, Model(), ctx};
  s.inner = Shrink(pane, 2);
  // The kind, poster, booklet and glued fields must be set first, since SheetLandscape and
  // ChooseSheetPicture read them; landscape in turn must precede twoHalves.
  s.kind = NupLayoutKind(b);
  s.poster = IsPosterLayout(b);
  s.booklet = IsBookletDuplex(b);
  s.glued = b.bMusenToji != 0;
  s.landscape = SheetLandscape(s, &s.has);
  const LONG mode = b.nLayoutMode;
  s.twoHalves = s.booklet || (b.bLayout && (mode <= 1 || (s.landscape ? (mode == 2 || mode == 3) : (mode == 4 || mode == 5))));
  if (s.has) s.has = ChooseSheetPicture(s).image != 0;
  DrawBackground(dc, s);
  if (s.has) DrawSheet(dc, s);
  // A kind no table knows (a block from outside) draws the sheet without page content.
  const bool kindKnown = s.kind >= 0 && s.kind <= 5;
  // Tested again because DrawSheet clears has when it cannot get the sheet picture.
  if (s.has) {
    if (kindKnown) DrawPage(dc, s);
    DrawOverlay(dc, s);
    if (kindKnown) {
      DrawFrames(dc, s);
      DrawNumbers(dc, s);
      DrawWatermarkMarks(dc, target, s);
    }
    if (s.booklet) DrawBookletMarks(dc, s);
    DrawBindingBand(dc, s);
    DrawPunches(dc, s);
    DrawStaples(dc, s);
    DrawDuplexTurn(dc, s);
    if (s.booklet) DrawBookletIcon(dc, s);
  }
  // Drawn last and without regard to has, so the label lies over the sheet and still appears when
  // there is none.
  DrawPaperLabelLayer(dc, target, s.inner, ctx, snapshot);
  DrawPreviewFrame(dc, &pane);
}

}  // namespace
}  // namespace preview

// Draws the work block, or the snapshot if asked. The view is composed off screen, so half-drawn
// layers do not show. If the block or the canvas is missing, the DC is left unpainted.
void DrawPaperView(HDC dc, const RECT *pane, const SheetContext *ctx, BOOL snapshot) {
  using namespace preview;
  if (!dc || !pane || !ctx) return;
  PaintBlock block(ctx, snapshot);
  if (!block.get()) return;
  const int w = pane->right - pane->left, h = pane->bottom - pane->top;
  MemoryCanvas canvas(dc, w, h);
  if (!canvas.dc()) return;
  // The window's own DC goes along as the target, from which the fonts take their resolution.
  DrawLayers(canvas.dc(), dc, *pane, ctx, *block.get(), snapshot);
  // The canvas is just the pane's size and is copied to 0, 0, so the drawing relies on a pane that
  // starts at 0, 0.
  BitBlt(dc, 0, 0, w, h, canvas.dc(), 0, 0, SRCCOPY);
}
