// Page placement's arithmetic on the demo model's A4 paper at 600 dpi (printable 4762 by 6817 pixels inside
// margins of 4.2 mm): shifts, the binding reduction, the page fit, the turn, zoom and clipping lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_tables.h"
#include "ps_plugin.h"

namespace {

using namespace qv::ps;

class Placement : public DemoModelTables {
 protected:
  void SetUp() override {
    block_ = Tables().defaults;
    block_.nPaperSize = 9, block_.nOutPaperSize = 357, block_.nOrientation = 1;
    block_.nResoH = block_.nResoV = 600;
    block_.bNup = 0, block_.nDuplex = 1, block_.bScaleAuto = 1, block_.nScale = 100;
    block_.bBinding = 0, block_.bImgShift = 0, block_.bRotate180 = 0;
    pub_.dmSize = sizeof pub_;
    pub_.dmOrientation = DMORIENT_PORTRAIT;
    // The driver's A4 page at 600 dpi: the same printable width, one pixel more length.
    pdev_.szlPhysSize[0] = 4960, pdev_.szlPhysSize[1] = 7016;
    pdev_.ptlPhysOffset[0] = 99, pdev_.ptlPhysOffset[1] = 99;
    pdev_.bFrontSide = 1;
    pdev_.nNupCode = 0;
  }
  OEMDEV block_{};
  DEVMODEW pub_{};
  OemPsPdev pdev_{};
};

TEST_F(Placement, ImageAndBindingShiftsInDevicePixels) {
  struct Case {
    const char *name;
    BYTE image, binding, mode, edge;
    int32_t front;
    LONG x, y;  // image shift plus binding shift
  };
  const std::vector<Case> cases = {
      {"1 mm image shift on a front", 1, 0, 0, 0, 1, 24, -12},
      {"the back's own values on a back", 1, 0, 0, 0, 0, -47, 118},
      {"image shift off", 0, 0, 0, 0, 1, 0, 0},
      {"10 mm left binding on a front", 0, 1, 0, 15, 1, 236, 0},
      {"10 mm left binding on a back", 0, 1, 0, 15, 0, -236, 0},
      {"right binding on a front", 0, 1, 0, 16, 1, -236, 0},
      {"top binding on a front", 0, 1, 0, 17, 1, 0, 236},
      {"top binding on a back", 0, 1, 0, 17, 0, 0, -236},
      {"binding off", 0, 0, 0, 15, 1, 0, 0},
      {"both on a front", 1, 1, 0, 15, 1, 260, -12},
      // Reduced: 236 pixels of margin on the left, the reduced page centred in the rest.
      {"left binding reduced", 0, 1, 1, 15, 1, 236, 168},
  };
  block_.nFrontImgShiftX = 10, block_.nFrontImgShiftY = 5;
  block_.nBackImgShiftX = -20, block_.nBackImgShiftY = -50;
  block_.nBindingUp = 10, block_.nBindingDown = 10;
  block_.bScaleAuto = 0;  // no fit-to-paper centring line beside the shift's
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    block_.bImgShift = c.image, block_.bBinding = c.binding, block_.nBindingMode = c.mode, block_.nBinding = c.edge;
    pdev_.bFrontSide = c.front;
    const PlacementShift image = ImageShiftOf(Tables().model, block_, pdev_);
    const PlacementShift bind = BindingShiftOf(Tables().model, block_, &pub_, pdev_);
    EXPECT_EQ(image.x + bind.x, c.x);
    EXPECT_EQ(image.y + bind.y, c.y);
    // The shift reaches the page's setup, in the page's units.
    const std::string text = PageShiftText(Tables().model, block_, &pub_, pdev_);
    const std::string line = std::to_string(c.x) + " rate div " + std::to_string(c.y) + " rate div translate\n";
    EXPECT_EQ(text.find(line) != std::string::npos, c.x || c.y) << text;
  }
}

TEST_F(Placement, TheBindingReductionLeavesRoomForTheMargin) {
  EXPECT_EQ(FixedRateText(50000), "0.050000");
  EXPECT_EQ(FixedRateText(950000), "0.950000");
  EXPECT_EQ(FixedRateText(1000000), "1.000000");
  block_.bBinding = 1, block_.nBindingMode = 1, block_.nBinding = 15, block_.nBindingUp = 10;
  // The page fit makes the driver's page 4761 pixels wide; 4762 - 236 of them are left beside the margin.
  EXPECT_EQ(BindingReductionRate(Tables().model, block_, &pub_, pdev_), 950641);
  EXPECT_NE(PageScaleText(Tables().model, block_, &pub_, pdev_).find("0.950641 0.950641 scale\n"),
            std::string::npos);
  // A margin the page already leaves free reduces nothing.
  block_.nBindingUp = 0;
  EXPECT_EQ(BindingReductionRate(Tables().model, block_, &pub_, pdev_), 1000000);
  block_.bBinding = 0;
  EXPECT_EQ(PageScaleText(Tables().model, block_, &pub_, pdev_), "");
}

TEST_F(Placement, ThePageFitMovesTheDriversPageOntoThePrintableArea) {
  const std::string fit = PageFitText(Tables().model, block_, &pub_, pdev_);
  EXPECT_EQ(fit,
            "/rateX 571 600 mul 72 div round 4762 div def\n"
            "/rateY 817 600 mul 72 div round 6818 div def\n"
            "/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n"
            "12 12 rate mul sub 0 translate\n"
            "0 841 12 sub 7016 72 mul 600 div round 12 sub rate mul sub translate\n"
            "rate rate scale\n");
  pub_.dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_NE(PageFitText(Tables().model, block_, &pub_, pdev_).find("/rateX 571 600 mul 72 div round 6818 div def\n"
                                                                   "/rateY 817 600 mul 72 div round 4762 div def\n"),
            std::string::npos);
  EXPECT_NE(PageFitText(Tables().model, block_, &pub_, pdev_).find("0 12 12 rate mul sub translate\n"),
            std::string::npos);
  // The driver scales the page onto another output paper itself.
  pub_.dmOrientation = DMORIENT_PORTRAIT;
  block_.nOutPaperSize = 358;
  EXPECT_EQ(PageFitText(Tables().model, block_, &pub_, pdev_), "");
  block_.bScaleAuto = 0;
  EXPECT_NE(PageFitText(Tables().model, block_, &pub_, pdev_), "");
}

TEST_F(Placement, TheTurnCountsTheNupSheetsOwn) {
  struct Case {
    const char *name;
    BYTE rotate;
    int32_t nup, orientation;
    const char *text;
  };
  const char *kSheet = "currentpagedevice /PageSize get aload pop translate 180 rotate\n";
  const char *kNup = "/definenup where {pop currentpagedevice /PageSize get aload pop translate 180 rotate} if\n";
  const std::vector<Case> cases = {
      {"one a sheet, turned", 1, 0, 1, kSheet},
      {"one a sheet", 0, 0, 1, ""},
      {"2-up portrait, turned: the two cancel", 1, 1, 1, ""},
      {"2-up portrait", 0, 1, 1, kNup},
      {"2-up landscape", 0, 1, 2, ""},
      {"2-up landscape, turned", 1, 1, 2, kNup},
      {"4-up, turned", 1, 2, 1, kNup},
      {"6-up portrait", 0, 3, 1, kNup},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    block_.bRotate180 = c.rotate;
    pdev_.nNupCode = c.nup, pdev_.nFirstOrientation = c.orientation;
    EXPECT_EQ(Rotate180Text(block_, pdev_), c.text);
  }
}

TEST_F(Placement, ZoomScalesAndClipsToThePrintableRectangle) {
  block_.bScaleAuto = 0, block_.nScale = 75;
  const std::string scale = PageScaleText(Tables().model, block_, &pub_, pdev_);
  EXPECT_EQ(scale, "0.75 rate div 0.75 rate div scale\n0 0 4762 0.75 div 6817 0.75 div realrectclip\n");
  // Each clip operator keeps the rectangle, except inside a replayed form.
  const std::string shift = PageShiftText(Tables().model, block_, &pub_, pdev_);
  for (const char *op : {"clippath {\nrealclippath\n", "initclip {\nrealinitclip\n", "clip {\nrealclip\n",
                         "eoclip {\nrealeoclip\n"})
    EXPECT_NE(shift.find(std::string("userdict begin /") + op +
                         "/insideform where {begin insideform not end}{true} ifelse {\n"
                         "0 0 4762 0.75 div 6817 0.75 div realrectclip\n} if\n}bind def end\n"),
              std::string::npos)
        << op;
  // An N-up sheet without binding reduction clips to the device's extent over the cells' divisor.
  pdev_.nNupCode = 2;
  EXPECT_NE(PageScaleText(Tables().model, block_, &pub_, pdev_)
                .find("0 0 4762 divrate mul 0.75 div 6818 divrate mul 0.75 div realrectclip\n"),
            std::string::npos);
  // Fit to paper: no zoom, no clip; the page centred.
  block_.bScaleAuto = 1;
  pdev_.nNupCode = 0;
  EXPECT_EQ(PageScaleText(Tables().model, block_, &pub_, pdev_), "");
  EXPECT_EQ(PageShiftText(Tables().model, block_, &pub_, pdev_), "0 rate div 0 rate div translate\n");
  EXPECT_EQ(ClipSaveText(),
            "userdict begin /realrectclip /rectclip load def end\n"
            "userdict begin /realclippath /clippath load def end\n"
            "userdict begin /realinitclip /initclip load def end\n"
            "userdict begin /realclip /clip load def end\n"
            "userdict begin /realeoclip /eoclip load def end\n");
}

}  // namespace
