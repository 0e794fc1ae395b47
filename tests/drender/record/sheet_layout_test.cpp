#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "oemdev_block.h"
#include "record/page_recording.h"
#include "record/page_settings.h"
#include "record/sheet_layout.h"

namespace qv::render {
namespace {

TEST(SheetLayout, RowsOrdersAndOrientations) {
  struct Case {
    int kind, layout;
    bool landscape_sheet;
    std::vector<int> cells;
  } cases[] = {
      {1, 0, true, {0, 1}},
      {1, 1, true, {1, 0}},
      {2, 5, false, {0, 2, 1, 3}},
      {2, 7, false, {1, 3, 0, 2}},  // the first page top right, the second below it
      {3, 7, false, {1, 3, 5, 0, 2, 4}},
      {3, 7, true, {2, 5, 1, 4, 0, 3}},
      {3, 6, true, {2, 1, 0, 5, 4, 3}},
      {4, 5, false, {0, 3, 6, 1, 4, 7, 2, 5, 8}},
      {5, 7, false, {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12}},
      {6, 1, true, {1, 0}},  // kind 6 is laid out as the booklet row
  };
  for (const Case &c : cases) {
    int row = GetNupRowIndex(c.kind, false);
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(CellOfPage(row, c.layout, c.landscape_sheet, static_cast<int>(i)), c.cells[i])
          << "kind " << c.kind << " layout " << c.layout << " page " << i;
  }
  EXPECT_EQ(GetNupRowIndex(12, false), 0);  // outside the table: no N-up
  EXPECT_EQ(GetNupRowIndex(0, true), kBookletRow);
  EXPECT_EQ(SheetOrientationFor(1, 1), 2);  // 2-up portrait document: landscape sheet
  EXPECT_EQ(SheetOrientationFor(2, 1), 1);
  EXPECT_EQ(SheetOrientationFor(3, 2), 1);
}

TEST(SheetLayout, TwoUpGridFitsAPortraitPageInEachHalf) {
  // A4 at 600 dpi: 7016 x 4961 landscape sheet, margins of 99 pixels.
  SheetExtent sheet{7016, 4961, 6818, 4763, 99, 99};
  SheetExtent page{4961, 7016, 4763, 6818, 99, 99};
  CellGrid g = ComputeCellGrid(1, 2, sheet, page);
  EXPECT_EQ(g.columns, 2);
  EXPECT_EQ(g.rows, 1);
  EXPECT_EQ(g.cell_width, (7016 - 198) / 2);
  EXPECT_EQ(g.cell_height, 4961 - 198);
  EXPECT_LE(g.scaled_width, g.cell_width);
  EXPECT_LE(g.scaled_height, g.cell_height);
  EXPECT_EQ(g.origins[1].x, 99 + g.cell_width);
  CellPlacement second = PlacePageInCell(g, 1, 0, 2, 1, false);
  EXPECT_EQ(second.origin_x, 99 + g.cell_width + g.centre_x);
  EXPECT_EQ(second.rotation, 0);
  CellPlacement turned = PlacePageInCell(g, 1, 0, 2, 0, true);
  EXPECT_EQ(turned.rotation, 180);
}

TEST(SheetLayout, ZeroSizesAndZeroZoomDoNotDivide) {
  SheetExtent none{};
  CellGrid g = ComputeCellGrid(2, 1, none, none);
  EXPECT_EQ(g.scale, 1000000);
  EXPECT_EQ(ComputeFitScale(none, none), 1000000);
  EXPECT_EQ(ZoomScale(0), 1000000);
  EXPECT_EQ(ZoomScale(50), 500000);
  SheetExtent big{30000, 30000, 30000, 30000, 0, 0};
  EXPECT_GT(ComputeFitScale(big, SheetExtent{10, 10, 1, 1, 0, 0}), 0);  // products in 64 bits
}

TEST(SheetLayout, FivePageBookletIsPaddedToTwoSheets) {
  int slots[8];
  ImposeBookletOrder(8, 1, slots);
  // (8 blank, 1), (2, 7 blank), (6 blank, 3), (4, 5) as 0-based page indexes
  EXPECT_EQ(std::vector<int>(slots, slots + 8), (std::vector<int>{7, 0, 1, 6, 5, 2, 3, 4}));
  ImposeBookletOrder(8, 2, slots);
  EXPECT_EQ(std::vector<int>(slots, slots + 4), (std::vector<int>{0, 7, 6, 1}));
}

TEST(SheetLayout, PosterTilesInThePageUnits) {
  EXPECT_EQ(PosterTilesPerSide(7), 2);
  EXPECT_EQ(PosterTilesPerSide(9), 4);
  EXPECT_EQ(PosterTilesPerSide(1), 1);
  struct Case {
    const char *what;
    int tiles;
    bool fit;
    LONG fit_x, fit_y;
    int percent;
    LONG shift_x, shift_y, width, height;
    PosterTile expected;
  } cases[] = {
      {"2x2 at 1.0", 2, true, 1000000, 1000000, 100, 0, 0, 4800, 6800, {0, 0, 2400, 3400}},
      // each axis by its own fit: the y shift by the y ratio, not the x one
      {"unequal fit", 2, true, 500000, 1000000, 100, 100, 100, 4800, 6800, {100, 50, 4800, 3400}},
      {"zoom 200%", 3, false, 0, 0, 200, 60, 60, 6000, 6000, {10, 10, 1000, 1000}},
      {"zero zoom is 100%", 2, false, 0, 0, 0, 0, 0, 4000, 4000, {0, 0, 2000, 2000}},
      {"zero fit is 1.0", 2, true, 0, 0, 100, 0, 0, 4000, 4000, {0, 0, 2000, 2000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PosterTile t = ComputePosterTile(c.tiles, c.fit, c.fit_x, c.fit_y, c.percent, 100, c.shift_x, c.shift_y, c.width,
                                     c.height);
    EXPECT_EQ(t.shift_x, c.expected.shift_x);
    EXPECT_EQ(t.shift_y, c.expected.shift_y);
    EXPECT_EQ(t.width, c.expected.width);
    EXPECT_EQ(t.height, c.expected.height);
  }
  LONG x = 0, y = 0;
  ComputeFitRatios({4960, 7016, 4760, 6816, 100, 100}, {4960, 7016, 2380, 6816, 100, 100}, &x, &y);
  EXPECT_EQ(x, 2000000);
  EXPECT_EQ(y, 1000000);
}

TEST(SheetLayout, CopiesAndSets) {
  EXPECT_EQ(ComputeReplayCopies(3, true, false).sets, 3);
  EXPECT_EQ(ComputeReplayCopies(3, true, false).copies_per_page, 1);
  EXPECT_EQ(ComputeReplayCopies(3, true, true).sets, 1);  // the printer collates
  EXPECT_EQ(ComputeReplayCopies(3, false, false).copies_per_page, 3);
  EXPECT_EQ(ComputeReplayCopies(0, false, false).copies_per_page, 1);
}

TEST(PageSettingsRecord, RoundTripAndTheNewSheetRule) {
  OEMDEV b = GetOEMDevTemplate();
  b.nPaperSize = 9;
  b.nOrientation = 2;
  b.bNup = 1;
  b.nNup = 2;
  b.nBindingUp = 12;
  b.nPageStampStartNum = 7;
  PageSettings s{};
  s.drawnFraction = 0.25f;
  CapturePageSettings(b, true, &s);
  EXPECT_EQ(s.head.nPaperSize, 9);
  EXPECT_EQ(s.streamOpened, 1);
  EXPECT_EQ(s.tabMark, 255);
  EXPECT_FLOAT_EQ(s.drawnFraction, 0.25f);
  OEMDEV back = GetOEMDevTemplate();
  ApplyPageSettings(back, s);
  EXPECT_EQ(back.nOrientation, 2);
  EXPECT_EQ(back.nNup, 2);
  EXPECT_EQ(back.nBindingUp, 12);
  EXPECT_EQ(back.nPageStampStartNum, 7);

  struct Case {
    int binding_a, binding_b;
    bool differ;
  } bindings[] = {{1, 3, false}, {1, 2, true}, {4, 6, false}, {5, 7, false}, {8, 9, true}};
  for (const Case &c : bindings) {
    OEMDEV p = b, q = b;
    p.nBinding = static_cast<BYTE>(c.binding_a);
    q.nBinding = static_cast<BYTE>(c.binding_b);
    EXPECT_EQ(SheetSettingsDiffer(p, q), c.differ) << c.binding_a << " " << c.binding_b;
  }
  OEMDEV p = b, q = b;
  q.nMediaType = 256;
  EXPECT_FALSE(SheetSettingsDiffer(p, q));
  q.nMediaType = static_cast<SHORT>(p.nMediaType + 1 == 256 ? 257 : p.nMediaType + 1);
  EXPECT_TRUE(SheetSettingsDiffer(p, q));
  p.nPageLayout = 4, q = p, q.nPageLayout = 5;
  EXPECT_TRUE(LayoutSettingsDiffer(p, q));
  p.nPageLayout = 0, q = p, q.nPageLayout = 2;
  EXPECT_FALSE(LayoutSettingsDiffer(p, q));
}

// Binding margins move the page off the bound edge on a front side and back on a back side; an image shift
// of positive y moves the page up.
TEST(SheetLayout, BindingAndImageShiftOffsets) {
  const struct {
    int position;
    bool back;
    LONG x, y;
  } bindings[] = {{0, false, 119, 0}, {4, true, -119, 0}, {16, false, -119, 0}, {2, false, 0, 119},
                  {17, true, 0, -119}, {7, false, 0, -119}, {9, false, 0, 0}};
  for (const auto &c : bindings) {
    ShiftOffset o = ComputeBindingOffset(c.position, c.back, 5, 600);  // (600 x 50 + 253) / 254 = 119
    EXPECT_EQ(o.x, c.x) << c.position;
    EXPECT_EQ(o.y, c.y) << c.position;
  }
  EXPECT_EQ(MapBindingPosition(true, 1, true, 2), 0);
  EXPECT_EQ(MapBindingPosition(true, 2, true, 7), 4);
  EXPECT_EQ(MapBindingPosition(true, 1, false, 3), 0);
  EXPECT_EQ(MapBindingPosition(true, 2, false, 1), 2);
  EXPECT_EQ(MapBindingPosition(true, 1, true, 15), 15);
  EXPECT_EQ(MapBindingPosition(false, 1, true, 2), 2);
  ShiftOffset o = ComputeImageShiftOffset(10, -20, 600);
  EXPECT_EQ(o.x, 24);
  EXPECT_EQ(o.y, 48);  // a negative y moves down
  o = ComputeImageShiftOffset(-10, 20, 600);
  EXPECT_EQ(o.x, -24);
  EXPECT_EQ(o.y, -48);
  o = ComputeImageShiftOffset(0, 0, 600);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 0);
}

// A4 pages on A3 paper at 600 dpi: the page fitted whole and centred; the N-up zoom base is the A3 to A4
// ratio; zero sizes never divide.
TEST(SheetLayout, ASeparateOutputPaperFitsAndCentresThePage) {
  SheetExtent a4{4960, 7015, 4762, 6817, 99, 99}, a3{7015, 9921, 6817, 9723, 99, 99};
  EXPECT_EQ(ComputeFitScale(a3, a4), 1426287);  // the height decides: 9723 / 6817
  PlacementValues v = ComputePlacementValues(a3, a4);
  EXPECT_EQ(v.width, 6791);
  EXPECT_EQ(v.height, 9722);
  EXPECT_EQ(v.x, 112);  // (7015 - 6791) / 2
  EXPECT_EQ(v.y, 100);
  PlacementValues same = ComputePlacementValues(a4, a4);
  EXPECT_EQ(same.x, 99);
  EXPECT_EQ(same.y, 99);
  PlacementValues none = ComputePlacementValues(SheetExtent{}, SheetExtent{});
  EXPECT_EQ(none.width, 0);

  EXPECT_EQ(ComputeZoomBase(2886, 4116, 2016, 2886), 143);
  EXPECT_EQ(ComputeZoomBase(2016, 2886, 2016, 2886), 100);
  EXPECT_EQ(ComputeZoomBase(0, 4116, 2016, 2886), 100);
  EXPECT_EQ(ComputeZoomBase(2886, 4116, 2016, 0), 100);
  EXPECT_EQ(ZoomScale(100, 143), 690000);
  EXPECT_EQ(ZoomScale(100, 100), 1000000);
  EXPECT_EQ(ZoomScale(0, 143), 1000000);
  EXPECT_EQ(ZoomScale(50, 0), 1000000);
}

// nBindingMode 1: the fitted page shrinks by what the margin takes from its axis, and goes beside the margin.
TEST(SheetLayout, ABindingReductionMakesRoomForTheMargin) {
  // A4 printable 2016 x 2886 (0.1 mm) on its own paper, a 20 mm margin.
  struct Case {
    int position;
    LONG fit, out_width, out_height;
    LONG reduction;
  } cases[] = {
      {0, 1000000, 2016, 2886, 900794},   // left: (2016 - 200) / 2016
      {16, 1000000, 2016, 2886, 900794},  // right
      {2, 1000000, 2016, 2886, 930700},   // top: (2886 - 200) / 2886
      {9, 1000000, 2016, 2886, 1000000},  // no edge of its own: nothing to make room for
      {0, 1000000, 2886, 4116, 1000000},  // on A3 unscaled the margin still fits
      {0, 1426287, 2886, 4116, 934261},   // fitted to A3 it does not: (2886 - 200) / 2875
      {0, 0, 2016, 2886, 1000000},        // a page of no size is left alone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(ComputeBindingReduction(c.position, 20, c.fit, 2016, 2886, c.out_width, c.out_height), c.reduction);
  }

  // In pixels at 600 dpi: the reduced page beside a 473-pixel margin on the bound edge of its side.
  LONG g = ComputeBindingReduction(0, 20, 1000000, 2016, 2886, 2016, 2886);
  struct Place {
    int position;
    bool back;
    LONG x, y;
  } places[] = {{0, false, 473, 0}, {0, true, 0, 0}, {1, false, 0, 0}, {1, true, 473, 0}};  // y: no margin
  for (const Place &p : places) {
    BindingFrame f;
    f.position = p.position;
    f.back_side = p.back;
    f.margin_up = f.margin_down = 20;
    f.reduction = g;
    f.out_width = f.page_width = 4762;
    f.out_height = f.page_height = 6817;
    ShiftOffset o = ComputeCenteredBindingOffset(f);
    EXPECT_EQ(o.x, p.x) << p.position << (p.back ? " back" : " front");
    EXPECT_EQ(o.y, p.y + (6817 - 6141) / 2);  // shorter too: centred down the area
    // The reduced page ends at the printable area's edge, give or take a pixel.
    LONG placed = static_cast<LONG>((int64_t{g} * 4762 + 500000) / 1000000);
    EXPECT_LE(std::abs(473 + placed - 4762), 1);
  }
  BindingFrame top;
  top.position = 17;
  top.margin_up = 20;
  top.reduction = ComputeBindingReduction(17, 20, 1000000, 2016, 2886, 2016, 2886);
  top.out_width = top.page_width = 4762;
  top.out_height = top.page_height = 6817;
  ShiftOffset o = ComputeCenteredBindingOffset(top);
  EXPECT_EQ(o.y, 473);
  EXPECT_EQ(o.x, (4762 - 4432) / 2);  // narrower as well: centred across
}

}  // namespace
}  // namespace qv::render
