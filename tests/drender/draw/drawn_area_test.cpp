// The drawn-area record: what the paints add, and the share of the page it covers.
#include <gtest/gtest.h>

#include "draw/drawn_area.h"
#include "draw_record.h"
#include "entry_points.h"
#include "qv/ddi.h"
#include "xl_graphics.h"

namespace {
using drawtest::DrawRecord;
using qv::ddi::BrushObject;
using qv::ddi::ClipObject;
using qv::ddi::PathObject;
namespace r = qv::render;

TEST(DrawnArea, FractionOfThePage) {
  const struct {
    const char *name;
    std::vector<RECTL> rects;
    LONG width, height;
    float fraction;
  } cases[] = {
      {"the left half", {{0, 0, 50, 80}}, 100, 80, 0.5f},
      {"two overlapping copies count once", {{0, 0, 50, 80}, {0, 0, 50, 80}, {10, 10, 40, 70}}, 100, 80, 0.5f},
      {"parts off the page do not count", {{-100, -10, 50, 200}}, 100, 80, 0.5f},
      {"wholly off the page", {{100, 0, 200, 80}, {-50, -50, 0, 0}}, 100, 80, 0.0f},
      {"a zero rectangle covers nothing", {{0, 0, 0, 0}}, 100, 80, 0.0f},
      {"a page of no area measures 0", {{0, 0, 50, 80}}, 0, 0, 0.0f},
      {"the whole page, rows not a multiple of 32", {{0, 0, 33, 3}}, 33, 3, 1.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(r::DrawnFraction(c.rects, c.width, c.height), c.fraction);
  }
}

TEST(DrawnArea, ThresholdOfBlankArea) {
  EXPECT_TRUE(r::PageCountsAsBlank(0.1f, 80));   // 90 % blank
  EXPECT_FALSE(r::PageCountsAsBlank(0.3f, 80));  // 70 % blank
  EXPECT_TRUE(r::PageCountsAsBlank(0.0f, 100));
}

TEST(DrawnArea, PaintsAddTheirBoundsWithinTheClipOnlyWhileTheCheckIsOn) {
  DrawRecord d;
  PathObject po;
  po.move_to(POINTFIX{10 * 16 + 8, 20 * 16 + 8});  // 10.5, 20.5
  po.line_to(POINTFIX{60 * 16 + 1, 20 * 16});
  po.line_to(POINTFIX{60 * 16, 90 * 16});
  BrushObject black = BrushObject::solid(0, 0), white = BrushObject::solid(0xFFFFFF, 0xFFFFFF);
  ClipObject clip(std::vector<RECTL>{{0, 0, 50, 50}});
  ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &clip, &black, nullptr, 0x0D0D, 0));
  EXPECT_TRUE(d.job.draw.drawn.empty());  // the check is off

  d.block().bChkBlankRatio = 1;
  ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &clip, &black, nullptr, 0x0D0D, 0));
  ASSERT_EQ(d.job.draw.drawn.size(), 1u);
  const RECTL &got = d.job.draw.drawn[0];
  // Left and top rounded down, right and bottom up, then cut to the clip.
  EXPECT_EQ((std::vector<LONG>{got.left, got.top, got.right, got.bottom}), (std::vector<LONG>{10, 20, 50, 50}));
  // White on a null pen leaves no ink: nothing is added.
  ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &clip, &white, nullptr, 0x0D0D, 0));
  EXPECT_EQ(d.job.draw.drawn.size(), 1u);
  // Forming an overlay, or EMF spooling, stops the record.
  d.block().bCreateForm = 1;
  EXPECT_FALSE(r::AddDrawnRect(d.pdev.get(), &got));
  d.block().bCreateForm = 0;
  d.pdev->fullDevMode.settings.Options.EMFSpool = 1;
  EXPECT_FALSE(r::AddDrawnRect(d.pdev.get(), &got));
  d.pdev->fullDevMode.settings.Options.EMFSpool = 0;
  EXPECT_FALSE(r::AddDrawnRect(d.pdev.get(), nullptr));
}

TEST(DrawnArea, TheMeasureEmptiesTheListAndHonoursAPageWithoutInk) {
  DrawRecord d;
  d.block().bChkBlankRatio = 1;
  RECTL half{0, 0, 500, 800};  // the record's page is 1000 x 800
  ASSERT_TRUE(r::AddDrawnRect(d.pdev.get(), &half));
  ASSERT_TRUE(r::MeasurePageDrawnFraction(d.pdev.get()));
  EXPECT_FLOAT_EQ(d.job.draw.last_drawn_fraction, 0.5f);
  EXPECT_TRUE(d.job.draw.drawn.empty());

  // Blank pages left out: a page that left no ink keeps the fraction it had.
  d.block().bStopBlankPaper = 1;
  d.job.draw.last_drawn_fraction = 0.25f;
  RECTL all{0, 0, 1000, 800};
  r::AddDrawnRect(d.pdev.get(), &all);
  r::MeasurePageDrawnFraction(d.pdev.get());
  EXPECT_FLOAT_EQ(d.job.draw.last_drawn_fraction, 0.25f);
  EXPECT_TRUE(d.job.draw.drawn.empty());
  d.job.xl.gs.ink_marks = r::kInkPaintPath;
  r::AddDrawnRect(d.pdev.get(), &all);
  r::MeasurePageDrawnFraction(d.pdev.get());
  EXPECT_FLOAT_EQ(d.job.draw.last_drawn_fraction, 1.0f);
}

TEST(DrawnArea, TextOfBlanksHasNoInk) {
  const char spaces[] = "  \t \r\n";
  const char16_t wide[] = u"  \r";
  EXPECT_FALSE(r::TextHasInk(false, false, false, spaces, sizeof spaces - 1));
  EXPECT_FALSE(r::TextHasInk(true, false, false, wide, 3));
  EXPECT_TRUE(r::TextHasInk(false, false, false, "a ", 2));
}

}  // namespace
