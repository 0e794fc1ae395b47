// Where shapes put their pixels: Windows' edge rules, binary raster operations, pens, fills, paths and clipping,
// plus the call recording and the PNG writer.
#include <array>
#include <functional>

#include "gdi_fixture.h"
#include "qv/gdi.h"
#include "qvtest.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

using gditest::kBlack;
using gditest::kRed;
using gditest::kWhite;

// Counts exact matches over the whole surface, so a test that checks totals also catches pixels
// drawn outside the expected shape.
int count_color(const Canvas &c, COLORREF col) {
  int n = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) n += c.at(x, y) == col;
  return n;
}

TEST(GdiRaster, RectangleLeavesOutTheRightAndBottomEdges) {
  Canvas c(40, 30);
  Gdi red(CreateSolidBrush(kRed));
  SelectObject(c.dc, red);
  ASSERT_TRUE(Rectangle(c.dc, 10, 10, 20, 15));
  EXPECT_EQ(c.at(10, 10), kBlack);
  EXPECT_EQ(c.at(19, 14), kBlack);
  EXPECT_EQ(c.at(20, 10), kWhite);
  EXPECT_EQ(c.at(10, 15), kWhite);
  EXPECT_EQ(c.at(11, 11), kRed);
  EXPECT_EQ(c.at(18, 13), kRed);
  // The outline is 10 by 5 pixels: two full rows of 10, plus the two side columns over the 3 rows
  // between them, 26 in all.
  EXPECT_EQ(count_color(c, kBlack), 2 * 10 + 2 * 3);
  // The fill is what the one-pixel outline leaves inside: 8 columns by 3 rows.
  EXPECT_EQ(count_color(c, kRed), 8 * 3);

  // With a null pen the filled area is one pixel smaller still.
  c.fill(kWhite);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 10, 10, 20, 15);
  EXPECT_EQ(c.at(18, 13), kRed);
  EXPECT_EQ(c.at(19, 13), kWhite);
  EXPECT_EQ(c.at(18, 14), kWhite);
  // Columns 10 to 18 and rows 10 to 13. The pixels the outline would have covered at the top and
  // left are now filled as well.
  EXPECT_EQ(count_color(c, kRed), 9 * 4);
}

TEST(GdiRaster, LinesLeaveOutTheirLastPoint) {
  Canvas c(20, 20);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 10, 0);
  EXPECT_EQ(c.at(9, 0), kBlack);
  EXPECT_EQ(c.at(10, 0), kWhite);
  LineTo(c.dc, 10, 10);  // from the current point
  // The first line left this corner out; the second one starts here and fills it.
  EXPECT_EQ(c.at(10, 0), kBlack);
  EXPECT_EQ(c.at(10, 9), kBlack);
  EXPECT_EQ(c.at(10, 10), kWhite);
  POINT cur;
  GetCurrentPositionEx(c.dc, &cur);
  EXPECT_EQ(cur.x, 10);
  EXPECT_EQ(cur.y, 10);
  // Ten pixels from each line, with the corner counted once because only the second line draws it.
  EXPECT_EQ(count_color(c, kBlack), 20);
}

// The 16 binary raster operations on a pen value P and a destination value D.
const std::array<std::function<uint32_t(uint32_t, uint32_t)>, 16> kRop2 = {{
    [](uint32_t, uint32_t) { return 0u; },                   // R2_BLACK
    [](uint32_t p, uint32_t d) { return ~(p | d); },         // R2_NOTMERGEPEN
    [](uint32_t p, uint32_t d) { return ~p & d; },           // R2_MASKNOTPEN
    [](uint32_t p, uint32_t) { return ~p; },                 // R2_NOTCOPYPEN
    [](uint32_t p, uint32_t d) { return p & ~d; },           // R2_MASKPENNOT
    [](uint32_t, uint32_t d) { return ~d; },                 // R2_NOT
    [](uint32_t p, uint32_t d) { return p ^ d; },            // R2_XORPEN
    [](uint32_t p, uint32_t d) { return ~(p & d); },         // R2_NOTMASKPEN
    [](uint32_t p, uint32_t d) { return p & d; },            // R2_MASKPEN
    [](uint32_t p, uint32_t d) { return ~(p ^ d); },         // R2_NOTXORPEN
    [](uint32_t, uint32_t d) { return d; },                  // R2_NOP
    [](uint32_t p, uint32_t d) { return ~p | d; },           // R2_MERGENOTPEN
    [](uint32_t p, uint32_t) { return p; },                  // R2_COPYPEN
    [](uint32_t p, uint32_t d) { return p | ~d; },           // R2_MERGEPENNOT
    [](uint32_t p, uint32_t d) { return p | d; },            // R2_MERGEPEN
    [](uint32_t, uint32_t) { return 0xFFFFFFFFu; },          // R2_WHITE
}};

// Draws a line with each operation over a known background and compares one pixel with the same
// formula worked out on whole numbers. The pen and background have different bits in each channel,
// so swapped operands or channels show up.
TEST(GdiRaster, BinaryRasterOperationsAreExactOnPixelValues) {
  const COLORREF pen = RGB(0x5A, 0xC3, 0x0F), dest = RGB(0x36, 0x99, 0xF0);
  for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
    SCOPED_TRACE(rop);
    Canvas c(8, 4, 24, true, dest);
    Gdi p(CreatePen(PS_SOLID, 1, pen));
    SelectObject(c.dc, p);
    SetROP2(c.dc, rop);
    MoveToEx(c.dc, 0, 1, nullptr);
    // Ends at x = 8, which is outside the canvas, so the left-out last point doesn't shorten the
    // row.
    LineTo(c.dc, 8, 1);
    auto bgr = [](COLORREF v) { return (uint32_t)GetBValue(v) | (GetGValue(v) << 8) | (GetRValue(v) << 16); };
    // R2_BLACK is 1, so the table index is rop - 1. The mask drops the top byte that the inverting
    // formulas set. For R2_XORPEN, 0x5AC30F ^ 0x3699F0 gives 0x6C5AFF.
    uint32_t want = kRop2[(size_t)rop - 1](bgr(pen), bgr(dest)) & 0xFFFFFF;
    EXPECT_EQ(bgr(c.at(3, 1)), want);
    EXPECT_EQ(c.at(3, 0), dest);
  }
}

TEST(GdiRaster, XorDrawingTwiceRestoresThePicture) {
  Canvas c(60, 40, 24, true, RGB(10, 200, 30));
  // Copies the raw section, so the comparison at the end covers each byte and not just some sample
  // points.
  std::vector<uint8_t> before(c.bits, c.bits + c.stride * c.height);
  SetROP2(c.dc, R2_XORPEN);
  POINT star[5] = {{30, 2}, {40, 38}, {10, 14}, {50, 14}, {20, 38}};
  // XOR with the same value twice gives back the original, so both passes must touch exactly the
  // same pixels. That includes points where the star's lines cross, which may be drawn several
  // times in one pass. DrawFocusRect uses XOR by itself.
  for (int pass = 0; pass < 2; ++pass) {
    Polyline(c.dc, star, 5);
    RECT r{5, 5, 25, 20};
    DrawFocusRect(c.dc, &r);
  }
  EXPECT_EQ(std::vector<uint8_t>(c.bits, c.bits + c.stride * c.height), before);
}

// The outline crosses itself, so the middle is enclosed twice. ALTERNATE counts an even number of
// crossings there and leaves it empty; WINDING sees a winding number that isn't zero and fills it.
// The tips are enclosed once and are filled in both modes.
TEST(GdiRaster, FillModesDecideTheInsideOfAStar) {
  POINT star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(100, 100);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, mode);
    Polygon(c.dc, star, 5);
    EXPECT_EQ(c.at(50, 20), kBlack) << "a point of the star";
    EXPECT_EQ(c.at(50, 50), mode == WINDING ? kBlack : kWhite) << "the middle";
    EXPECT_EQ(c.at(5, 5), kWhite);
  }
}

TEST(GdiRaster, EllipseStaysInsideItsBox) {
  Canvas c(40, 30);
  Gdi red(CreateSolidBrush(kRed));
  SelectObject(c.dc, red);
  Ellipse(c.dc, 10, 5, 30, 25);
  // The bounds start inside out, so an empty canvas fails the checks below instead of passing by
  // chance.
  int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) != kWhite) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  EXPECT_EQ(x0, 10);
  // The box's right and bottom edges are left out, as for Rectangle: 30 gives a last column of 29,
  // and 25 a last row of 24.
  EXPECT_EQ(x1, 29);
  EXPECT_EQ(y0, 5);
  EXPECT_EQ(y1, 24);
  EXPECT_EQ(c.at(20, 15), kRed);
  EXPECT_EQ(c.at(10, 15), kBlack);
}

TEST(GdiRaster, WidePensAndStyledPens) {
  Canvas c(100, 40);
  Gdi wide(CreatePen(PS_SOLID, 5, kRed));
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, 10, 10, nullptr);
  LineTo(c.dc, 90, 10);
  // A pen 5 wide is centred on the line, so y = 10 covers rows 8 to 12.
  for (int y = 8; y <= 12; ++y) EXPECT_EQ(c.at(50, y), kRed) << y;
  EXPECT_EQ(c.at(50, 7), kWhite);
  EXPECT_EQ(c.at(50, 13), kWhite);

  Gdi dot(CreatePen(PS_DOT, 1, kBlack));
  SelectObject(c.dc, dot);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 30, nullptr);
  LineTo(c.dc, 12, 30);
  std::string seen;
  for (int x = 0; x < 12; ++x) seen += c.at(x, 30) == kBlack ? '#' : '.';
  // At width 1 a dot is three pixels on and three off, starting with ink at the line's first
  // point.
  EXPECT_EQ(seen, "###...###...");
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 255));
  MoveToEx(c.dc, 0, 32, nullptr);
  LineTo(c.dc, 6, 32);
  // Pixels 3 to 5 are the gap after the first dot, and 4 is its middle.
  EXPECT_EQ(c.at(4, 32), RGB(0, 0, 255)) << "gaps take the background colour in opaque mode";
}

TEST(GdiRaster, ClippingLimitsEveryCall) {
  Canvas c(50, 50);
  IntersectClipRect(c.dc, 10, 10, 20, 20);
  ExcludeClipRect(c.dc, 12, 12, 14, 14);
  RECT all{0, 0, 50, 50};
  Gdi red(CreateSolidBrush(kRed));
  FillRect(c.dc, &all, red);
  // The clip is 10 by 10 with a 2 by 2 hole, so 96 pixels remain of a fill that covers the whole
  // canvas.
  EXPECT_EQ(count_color(c, kRed), 100 - 4);
  EXPECT_EQ(c.at(12, 12), kWhite);
  EXPECT_EQ(c.at(9, 10), kWhite);
  // SaveDC/RestoreDC bring back the clip and the objects.
  int saved = SaveDC(c.dc);
  SelectClipRgn(c.dc, nullptr);
  SelectObject(c.dc, red);
  RestoreDC(c.dc, saved);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  RECT box;
  // The hole makes the clip more than one rectangle, hence COMPLEXREGION; the box is still its
  // outer bounds.
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 10);
}

TEST(GdiRaster, PathsFillAndReportTheirPoints) {
  Canvas c(40, 40);
  ASSERT_TRUE(BeginPath(c.dc));
  MoveToEx(c.dc, 5, 5, nullptr);
  LineTo(c.dc, 25, 5);
  LineTo(c.dc, 25, 25);
  CloseFigure(c.dc);
  ASSERT_TRUE(EndPath(c.dc));
  EXPECT_EQ(c.at(10, 5), kWhite) << "nothing is drawn while the path is open";
  POINT pts[8];
  BYTE types[8];
  // CloseFigure adds no point of its own. It sets a flag on the last one, so the count is 3 and
  // not 4.
  ASSERT_EQ(GetPath(c.dc, pts, types, 8), 3);
  EXPECT_EQ(types[0], PT_MOVETO);
  EXPECT_EQ(types[1], PT_LINETO);
  EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
  EXPECT_EQ(pts[2].x, 25);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(FillPath(c.dc));
  // The triangle lies above the diagonal from 5, 5 to 25, 25. The point 20, 8 is inside it, and
  // its mirror image 8, 20 is outside.
  EXPECT_EQ(c.at(20, 8), kBlack);
  EXPECT_EQ(c.at(8, 20), kWhite);
  // FillPath takes the path out of the DC, so drawing the outline as well would need a new path.
  EXPECT_FALSE(StrokePath(c.dc)) << "the path is used up";
}

TEST(GdiRaster, HatchAndPatternBrushes) {
  Canvas c(16, 16);
  Gdi hatch(CreateHatchBrush(HS_CROSS, kRed));
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc, &r, hatch);
  int red = count_color(c, kRed);
  // The hatch repeats every 8 pixels, so there are four lines of 16 pixels. Their 4 crossings
  // would be counted twice: 64 - 4 = 60.
  EXPECT_EQ(red, 2 * (16 * 2) - 4) << "two horizontal and two vertical lines per 16 pixels";
  EXPECT_EQ(count_color(c, kWhite), 256 - red) << "transparent background left alone";

  // A monochrome pattern paints 0 bits in the text colour and 1 bits in the background colour.
  const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  Gdi bits(CreateBitmap(8, 8, 1, 1, rows));
  Gdi pattern(CreatePatternBrush(bits));
  SetTextColor(c.dc, RGB(0, 0, 255));
  SetBkColor(c.dc, RGB(0, 255, 0));
  FillRect(c.dc, &r, pattern);
  EXPECT_EQ(c.at(0, 0), RGB(0, 255, 0));
  // Both the next column and the next row take the other colour, so a pattern that is shifted or
  // repeats a single row fails.
  EXPECT_EQ(c.at(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.at(0, 1), RGB(0, 0, 255));
}

TEST(GdiRaster, RecordingListsTheCallsWithTheirArguments) {
  Canvas c(20, 20);
  ASSERT_TRUE(qv::gdi::record_calls(c.dc, true));
  MoveToEx(c.dc, 1, 2, nullptr);
  LineTo(c.dc, 3, 4);
  Rectangle(c.dc, 5, 6, 7, 8);
  TextOutW(c.dc, 0, 0, u"ab", 2);
  auto calls = qv::gdi::recorded_calls(c.dc);
  // One entry for each call made since recording began, in order; the asserted size makes the
  // indexing below valid.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "MoveToEx");
  EXPECT_EQ(calls[1].args, (std::vector<long long>{3, 4}));
  EXPECT_EQ(calls[2].name, "Rectangle");
  EXPECT_EQ(calls[2].args, (std::vector<long long>{5, 6, 7, 8}));
  EXPECT_EQ(calls[3].text, u"ab");
  qv::gdi::record_calls(c.dc, false);
  LineTo(c.dc, 9, 9);
  // Turning recording off keeps the list: the four calls are still there and the last LineTo isn't
  // added.
  EXPECT_EQ(qv::gdi::recorded_calls(c.dc).size(), 4u);
}

TEST(GdiRaster, BitmapsCanBeWrittenAsPng) {
  // read_rgb() needs the same tool to decode the file, so without it the test is skipped and
  // doesn't fail.
  if (gditest::convert_tool().empty()) GTEST_SKIP() << "ImageMagick is not installed";
  Canvas c(30, 20);
  Gdi red(CreateSolidBrush(kRed));
  RECT r{10, 5, 20, 15};
  FillRect(c.dc, &r, red);
  auto file = qvtest::root() / "out.png";
  ASSERT_TRUE(qv::gdi::write_png(c.bitmap, file));
  int w, h;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(gditest::read_rgb(file, w, h, rgb));
  ASSERT_EQ(w, 30);
  ASSERT_EQ(h, 20);
  // Samples are packed without row padding, red first: pixel 10, 5 starts at (5 * 30 + 10) * 3 =
  // 480.
  auto px = [&](int x, int y) { return RGB(rgb[(y * w + x) * 3], rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3 + 2]); };
  EXPECT_EQ(px(10, 5), kRed);
  EXPECT_EQ(px(19, 14), kRed);
  EXPECT_EQ(px(20, 14), kWhite);
  // Passes a DC handle cast to a bitmap handle, which must be refused by the handle's kind and not
  // only when it is null.
  EXPECT_FALSE(qv::gdi::write_png((HBITMAP)c.dc, file)) << "not a bitmap";
}

}  // namespace
