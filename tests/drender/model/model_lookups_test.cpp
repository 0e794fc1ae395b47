// The render core's model lookups and the layout rules under them, over a small compiled model: papers with
// and without half sheets, a user-defined paper, media types and resolutions.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "model/model_lookups.h"
#include "tray_table.h"
#include "vmdc.h"

namespace {

// Margins run left, top, right, bottom. The extra fields describe a row's half sheet: A4 folds to
// an A5 of 1480 x 2100 with its own command text, while A3 names a half sheet but gives it no
// extratext.
constexpr std::string_view kModel = R"(
[PaperSize] paper default=A4
A4 "A4" value=9 width=2100 length=2970 margins=42,43,44,45 given=1,0,0 pair=0,1 command="A4CMD"
    extraname="A5" extravalues=11,1480,2100 extratext="A5HALF"
A5 "A5" value=11 width=1480 length=2100 margins=40,40,40,40 given=1 pair=1,0 command="A5CMD"
A3 "A3" value=8 width=2970 length=4200 margins=42,42,42,42 given=1 pair=0,0 extraname="A4" extravalues=9,2100,2970
UserPaper "Custom" value=256 width=900 length=1270 margins=30,31,32,33 given=1
[MediaType] tray default=Plain
Plain "Plain" value=1 command="PLAIN"
Thick "Thick" value=3 command="THICK"
[Resolution] resolution default=Res600
Res600  "600 dpi"  xres=600  yres=600  depth=1
Res1200 "1200 dpi" xres=1200 yres=1200 depth=1
[DeviceOption] tabpaper
)";

// A test gets its own block and a model built anew from kModel, so it may change both in place.
// The block asks for A4 (code 9) printed on its own size. Its margins 1 to 4 differ from the 42 to
// 45 of the A4 row, so a result shows whether it came from the settings or from the model.
class ModelLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTrayTable();
    file_ = VmdOpenMemory(qv::vmdc::CompileFixture(kModel));
    model_ = BuildModelInfo(file_);
    ASSERT_NE(model_, nullptr);
    block_.nOrientation = 1;
    block_.nPaperSize = 9;
    block_.sizPaper = {2100, 2970};
    block_.rcMargin = {1, 2, 3, 4};
    block_.nOutPaperSize = kOutSameAsPaper;
    block_.nDuplex = 1;
    block_.nDefaultSource = kAutoTray;
  }
  void TearDown() override {
    FreeModelInfo(model_);
    VmdCloseFile(file_);
  }
  VmdFile *file_ = nullptr;
  ModelInfo *model_ = nullptr;
  OEMDEV block_{};
};

TEST_F(ModelLookups, CapabilityTypesCountOnlyTheirLowByte) {
  model_->BookletPrint = 1;
  model_->SeparatePagePrint = 1;
  model_->SeparatePagePrintByDriver = 0;
  struct Case {
    DWORD type;
    LONG value;
  };
  // 0x108 is cut to 0x08 and answers as type 8 does, 0x105 as type 5 does. Type 5 gives 0 here, so
  // the pair also shows that the high byte does not simply turn every answer into 1.
  for (Case c : {Case{0, 1}, Case{5, 0}, Case{8, 1}, Case{0x108, 1}, Case{0x105, 0}, Case{9, 1}, Case{255, 1}}) {
    EXPECT_EQ(ModelCapabilityValue(model_, c.type), c.value) << std::hex << c.type;
  }
  block_.nDuplex = 3;
  EXPECT_TRUE(IsDriverBooklet(model_, block_));
  EXPECT_TRUE(IsDriverRelayout(model_, block_));
  // Without the model's capability there is no driver booklet, although nDuplex is still 3. This
  // also leaves N-up as the one thing that can make the re-layout checks below true.
  model_->BookletPrint = 0;
  EXPECT_FALSE(IsDriverBooklet(model_, block_));
  block_.bNup = 1;
  block_.nNup = 8;  // a poster is no re-layout
  EXPECT_FALSE(IsDriverRelayout(model_, block_));
  block_.nNup = 2;
  EXPECT_TRUE(IsDriverRelayout(model_, block_));
  block_.CoverPrinter.bSeparator = 1;
  EXPECT_TRUE(IsSeparatorPageOn(model_, block_));
  // The setting alone is not enough: the front cover becomes the driver's once the model's
  // FCoverPrint is set too.
  block_.bFrontCover = 1;
  EXPECT_FALSE(IsDriverFrontCover(model_, block_));
  model_->FCoverPrint = 1;
  EXPECT_TRUE(IsDriverFrontCover(model_, block_));
}

TEST(DuplexPaperRules, EachRuleByPaperSizeAndMedia) {
  auto page = [](uint16_t code, uint16_t w, uint16_t l, uint16_t out = 0, uint16_t ow = 0, uint16_t ol = 0,
                 uint16_t media = 0) { return PageSettingsHead{code, w, l, out, ow, ol, media}; };
  struct Case {
    const char *name;
    PageSettingsHead page;
    BOOL by_default, type3, type4;
  };
  // The as-document row has an output length of 2970, which the default rule would pass; its FALSE
  // shows that under code 357 the document's 2569 counts. Code 272 is turned down by the default
  // rule alone, on the very size that passes under code 9. Widths 1396 and 3113 lie outside what
  // type 3 takes, while A5's 1480 lies inside.
  const Case cases[] = {
      {"A4", page(9, 2100, 2970, 9, 2100, 2970), TRUE, TRUE, TRUE},
      {"A5", page(11, 1480, 2100, 11, 1480, 2100), FALSE, TRUE, FALSE},
      {"2569 long", page(9, 2100, 2569, 9, 2100, 2569), FALSE, TRUE, TRUE},
      {"as document: its size decides", page(9, 2100, 2569, 357, 2100, 2970), FALSE, TRUE, TRUE},
      {"refused media", page(9, 2100, 2970, 9, 2100, 2970, 265), FALSE, FALSE, FALSE},
      {"width 1396 under type 3", page(9, 1396, 2970, 9, 1396, 2970), FALSE, FALSE, FALSE},
      {"width 3113 under type 3", page(9, 3113, 2970, 9, 3113, 2970), TRUE, FALSE, TRUE},
      {"code 272 only by default", page(272, 2100, 2970, 272, 2100, 2970), FALSE, TRUE, TRUE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DuplexPaperRuleDefault(c.page), c.by_default) << c.name;
    EXPECT_EQ(DuplexPaperRuleType3(c.page), c.type3) << c.name;
    EXPECT_EQ(DuplexPaperRuleType4(c.page), c.type4) << c.name;
  }
}

TEST_F(ModelLookups, DuplexRuleFollowsTheColourSettingDialogType) {
  // A5 passes the type 3 rule but fails the default and type 4 rules. Allowing it under 2, 3, 6
  // and 7 therefore shows that neither of those two decided there; for 1 and 4 the FALSE does not
  // tell which of them refused it.
  PageSettingsHead a5{11, 1480, 2100, 11, 1480, 2100, 0};
  struct Case {
    LONG type;
    BOOL allowed;
  };
  for (Case c : {Case{1, FALSE}, Case{2, TRUE}, Case{3, TRUE}, Case{4, FALSE}, Case{6, TRUE}, Case{7, TRUE}}) {
    model_->Dlg_ColorSetting = c.type;
    EXPECT_EQ(IsDuplexPaperAllowed(model_, a5), c.allowed) << c.type;
  }
}

TEST_F(ModelLookups, PaperEntryIsTheHalfSheetOrHalfTheCustomSize) {
  const char *name = nullptr, *command = nullptr;
  SHORT id = 0;
  PaperGeometry g{};
  // A custom code takes its size from the block, not from the 900 x 1270 of the user-defined row:
  // 2970 / 2 = 1485 becomes the width and the old width 2100 the length. Name, id and margins
  // still come from the row, which has no command text, hence the null.
  ASSERT_TRUE(GetPaperEntry(model_, 0x1005, FALSE, block_, &name, &id, &g, &command));
  EXPECT_STREQ(name, "UserPaper");
  EXPECT_EQ(id, 256);
  EXPECT_EQ(g.nWidth, 1485);
  EXPECT_EQ(g.nLength, 2100);
  EXPECT_EQ(g.nLeft, 30);
  EXPECT_EQ(command, nullptr);

  // Name, id, size and command are those of the half sheet, but the margins stay A4's own: bottom
  // is 45, where the A5 row has 40.
  ASSERT_TRUE(GetPaperEntry(model_, 9, FALSE, block_, &name, &id, &g, &command));
  EXPECT_STREQ(name, "A5");
  EXPECT_EQ(id, 11);
  EXPECT_EQ(g.nWidth, 1480);
  EXPECT_EQ(g.nLength, 2100);
  EXPECT_EQ(g.nBottom, 45);
  EXPECT_STREQ(command, "A5HALF");

  // A3's half sheet has no command text: no half sheet.
  EXPECT_FALSE(GetPaperEntry(model_, 8, FALSE, block_, &name, &id, &g, &command));
  // The refusal overwrites the "A5" and 11 left by the call before, so a caller cannot go on with
  // stale values.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(GetPaperEntry(model_, 77, FALSE, block_, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ModelLookups, JobPaperFollowsTheOutputCode) {
  PaperSize32 size{};
  PaperMargins margins{};
  // 358: the settings' own size and margins, whatever the model says.
  block_.nOutPaperSize = kOutDoubleSize;
  ASSERT_TRUE(GetJobPaperSize(model_, block_, &size, &margins));
  EXPECT_EQ(size.cx, 2100);
  EXPECT_EQ(margins.bottom, 4);
  EXPECT_TRUE(IsOutputAsDocumentPaper(model_, block_));

  // Another output paper: its model row.
  block_.nOutPaperSize = 11;
  ASSERT_TRUE(GetJobPaperSize(model_, block_, &size, &margins));
  EXPECT_EQ(size.cx, 1480);
  EXPECT_EQ(margins.left, 40);
  EXPECT_FALSE(IsOutputAsDocumentPaper(model_, block_));
  const char *name = nullptr, *command = nullptr;
  SHORT id = 0;
  PaperGeometry g{};
  ASSERT_TRUE(GetJobPaperEntry(model_, block_, &name, &id, &g, &command));
  EXPECT_STREQ(name, "A5");
  EXPECT_EQ(id, 11);
  // A5CMD belongs to the A5 row itself. The same paper reached as A4's half sheet carries A5HALF,
  // so the command text tells the two paths apart.
  EXPECT_STREQ(command, "A5CMD");
  EXPECT_EQ(g.nLength, 2100);

  // Under Combination the half sheet of the document paper is printed.
  block_.nOutPaperSize = kOutSameAsPaper;
  block_.bLayout = 1;
  ASSERT_TRUE(GetJobPaperEntry(model_, block_, &name, &id, &g, &command));
  EXPECT_STREQ(name, "A5");
  EXPECT_STREQ(command, "A5HALF");
  // The output code still says same as the document; bLayout alone changes the answer, because the
  // half sheet is what gets printed.
  EXPECT_FALSE(IsOutputAsDocumentPaper(model_, block_));

  // A user-defined output size: the settings' millimetre size with the model's user-paper margins.
  block_.bLayout = 0;
  block_.nOutPaperSize = 256;
  // The size comes back as stored, 1500 for 1500, in place of the row's 900 x 1270.
  block_.sizOutUserDefPaperMM = {1000, 1500};
  ASSERT_TRUE(GetJobPaperSize(model_, block_, &size, &margins));
  EXPECT_EQ(size.cy, 1500);
  EXPECT_EQ(margins.top, 31);
  block_.nOutPaperSize = 99;  // no row
  EXPECT_FALSE(GetJobPaperSize(model_, block_, &size, &margins));
  EXPECT_FALSE(GetJobPaperEntry(model_, block_, &name, &id, &g, &command));
}

// The output paper's row is the one asked: the document code stays 9, and output 11 brings in A5's
// flag. A custom size or a code without a row is allowed, not refused.
TEST_F(ModelLookups, PrintPositionByThePapersFlag) {
  EXPECT_TRUE(PaperAllowsPrintPosition(model_, 9, kOutSameAsPaper));
  EXPECT_FALSE(PaperAllowsPrintPosition(model_, 9, 11));
  EXPECT_TRUE(PaperAllowsPrintPosition(model_, 9, 0x1002));  // custom
  EXPECT_TRUE(PaperAllowsPrintPosition(model_, 9, 77));      // no row
}

TEST_F(ModelLookups, TrayMediaMembersAndIndices) {
  block_.nMediaType = 1;
  block_.PTInfoAuto.nPaperType2 = 3;
  block_.PTInfoAuto.nPaperWeight = 80;
  // The entry sits behind two zeroed ones, so the lookup has to match nValue against the tray code
  // and may not stop at an empty entry. Tray 259 matches nothing and reads as 0.
  block_.PTInfoEach[2].nValue = 258;
  block_.PTInfoEach[2].nPaperType2 = 3;
  block_.PTInfoEach[2].nPaperColor = 5;
  block_.PTInfoEach[2].nPaperPrePunched = 1;
  model_->MediaTypeDetail = 0;
  // The automatic tray's weight comes from PTInfoAuto even without MediaTypeDetail.
  EXPECT_EQ(GetTrayMediaWeight(model_, kAutoTray, block_), 80);
  // With MediaTypeDetail at 0 the type is the block's nMediaType, 1, and not the 3 in PTInfoAuto;
  // the same switch moves the index below from Plain to Thick.
  EXPECT_EQ(GetTrayMediaType(model_, kAutoTray, block_), 1);
  EXPECT_EQ(GetTrayMediaColor(model_, 258, block_), 5);
  EXPECT_EQ(GetTrayMediaPrePunched(model_, 258, block_), 1);
  EXPECT_EQ(GetTrayMediaColor(model_, 259, block_), 0);
  int index = -1;
  EXPECT_TRUE(FindMediaTypeIndex(model_, block_, &index));
  EXPECT_EQ(index, 0);
  model_->MediaTypeDetail = 1;
  EXPECT_TRUE(FindMediaTypeIndex(model_, block_, &index));
  EXPECT_EQ(index, 1);  // Thick, the automatic tray's paper type
  block_.nDefaultSource = 259;  // a tray without an entry
  // A failed search also resets the index, here from the 1 of the call before to 0, so the return
  // value has to be checked to tell it from a match on the first row.
  EXPECT_FALSE(FindMediaTypeIndex(model_, block_, &index));
  EXPECT_EQ(index, 0);
  block_.nDefaultSource = kSelectedTray;
  // The resolution rows state no value, and 1 finds the second of them, Res1200; 5 matches none.
  block_.byResolution = 1;
  EXPECT_TRUE(FindResolutionIndex(model_, block_, &index));
  EXPECT_EQ(index, 1);
  block_.byResolution = 5;
  EXPECT_FALSE(FindResolutionIndex(model_, block_, &index));
}

TEST_F(ModelLookups, AutomaticBindingTurnsTheOrientationUnderCombination) {
  // A4's row keeps automatic binding on the long edge, A5's puts it on the short edge.
  EXPECT_EQ(ResolveAutoBindingPosition(model_, 9, 1, block_), 15);
  EXPECT_EQ(ResolveAutoBindingPosition(model_, 11, 1, block_), 17);
  // Combination swaps the edge: orientation 1 gave 15 for A4 above and now gives 17, while
  // orientation 2 gives 15.
  block_.bLayout = 1;
  EXPECT_EQ(ResolveAutoBindingPosition(model_, 9, 1, block_), 17);
  EXPECT_EQ(ResolveAutoBindingPosition(model_, 9, 2, block_), 15);
  // bLayout is still 1, so this 17 is a long-edge row after the turn, not a short-edge row like
  // A5's 17 above.
  EXPECT_EQ(ResolveAutoBindingPosition(model_, 0x1005, 1, block_), 17);  // the user-defined row: long edge
}

}  // namespace
