// Regions: set operations against a pixel-by-pixel model, polygon regions, and filling through a region.
#include <array>

#include "gdi_fixture.h"

namespace {

using gditest::Gdi;

// Checks region results point by point against plain predicates or hand-picked pixels. The combine
// test runs each mode on two overlapping rectangles and compares every point of a grid with the
// same set operation on booleans. The other tests cover which pixels a polygon takes in, and how a
// region limits filling and clipped painting.
struct CombineCase {
  int mode;
  bool (*inside)(bool a, bool b);
  int type;
};

// Only the intersection, columns 6 to 11 and rows 5 to 7, is a single rectangle; the other three
// results need several.
const std::array<CombineCase, 4> kCombine = {{
    {RGN_AND, [](bool a, bool b) { return a && b; }, SIMPLEREGION},
    {RGN_OR, [](bool a, bool b) { return a || b; }, COMPLEXREGION},
    {RGN_XOR, [](bool a, bool b) { return a != b; }, COMPLEXREGION},
    {RGN_DIFF, [](bool a, bool b) { return a && !b; }, COMPLEXREGION},
}};

TEST(GdiRegion, CombineMatchesThePixelSets) {
  auto in_a = [](int x, int y) { return x >= 2 && x < 12 && y >= 2 && y < 8; };
  auto in_b = [](int x, int y) { return x >= 6 && x < 16 && y >= 5 && y < 14; };
  for (const CombineCase &c : kCombine) {
    SCOPED_TRACE(c.mode);
    // CombineRgn writes into an existing region, so `out` starts as an empty one.
    Gdi a(CreateRectRgn(2, 2, 12, 8)), b(CreateRectRgn(6, 5, 16, 14)), out(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.type);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 18; ++x) ASSERT_EQ(PtInRegion(out, x, y) != 0, c.inside(in_a(x, y), in_b(x, y))) << x << "," << y;
  }
  Gdi a(CreateRectRgn(0, 0, 4, 4)), b(CreateRectRgn(0, 0, 4, 2)), c(CreateRectRgn(0, 2, 4, 4)), u(CreateRectRgn(0, 0, 0, 0));
  CombineRgn(u, b, c, RGN_OR);
  EXPECT_TRUE(EqualRgn(a, u)) << "touching bands join into one rectangle";
  EXPECT_EQ(CombineRgn(u, b, c, RGN_OR), SIMPLEREGION);
}

TEST(GdiRegion, PolygonRegionsSampleAtPixelCentres) {
  POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  Gdi r(CreatePolygonRgn(tri, 3, ALTERNATE));
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  // The centre (8.5, 0.5) sums to 9, inside the edge x + y = 10; for (9, 1) the sum is 11.
  EXPECT_TRUE(PtInRegion(r, 8, 0));
  EXPECT_FALSE(PtInRegion(r, 9, 1));
  EXPECT_FALSE(PtInRegion(r, 10, 0));
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  // Row 9 has its first centre at (0.5, 9.5), exactly on the slanted edge, and is left out.
  EXPECT_EQ(box.bottom, 9) << "the last row's centre is outside";
  OffsetRgn(r, 5, 5);
  EXPECT_TRUE(PtInRegion(r, 5, 5));
  EXPECT_FALSE(PtInRegion(r, 4, 5));
}

TEST(GdiRegion, FillRgnAndClipRegionsPaintOnlyInside) {
  gditest::Canvas c(20, 20);
  Gdi a(CreateRectRgn(2, 2, 8, 8)), b(CreateRectRgn(5, 5, 12, 12)), both(CreateRectRgn(0, 0, 0, 0));
  // XOR drops the overlap, columns and rows 5 to 7, so (6, 6) must stay unpainted.
  CombineRgn(both, a, b, RGN_XOR);
  Gdi red(CreateSolidBrush(RGB(255, 0, 0)));
  ASSERT_TRUE(FillRgn(c.dc, both, red));
  EXPECT_EQ(c.at(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(c.at(6, 6), RGB(255, 255, 255));
  EXPECT_EQ(c.at(10, 10), RGB(255, 0, 0));
  c.fill(RGB(255, 255, 255));
  EXPECT_EQ(SelectClipRgn(c.dc, both), COMPLEXREGION);
  // Covers the whole canvas, so only the clip region can keep pixels white.
  PatBlt(c.dc, 0, 0, 20, 20, BLACKNESS);
  EXPECT_EQ(c.at(3, 3), RGB(0, 0, 0));
  EXPECT_EQ(c.at(6, 6), RGB(255, 255, 255));
  EXPECT_EQ(c.at(15, 15), RGB(255, 255, 255));
  EXPECT_TRUE(PtVisible(c.dc, 10, 10));
  EXPECT_FALSE(PtVisible(c.dc, 6, 6));
}

}  // namespace
