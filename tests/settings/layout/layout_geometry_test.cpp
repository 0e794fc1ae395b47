/*
 * Checks the rules that decide which way the printed sheet lies, which edge it is bound on and
 * which media a tray holds. Each test fills a template settings block, usually with a LayoutModel
 * of a few paper rows, and runs a table of cases through one rule. The rules build on each other:
 * an automatic binding needs the output paper and the orientation of the sheet, and only then does
 * the paper's row choose the edge.
 */
#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

struct LayoutSetting {
  SHORT orientation;
  BYTE bNup, nNup, nDuplex, bLayout;
  // Belongs to the model, not to the block, so BlockOf leaves it out and the test copies it into
  // the model itself.
  LONG bookletPrint;
};

OEMDEV BlockOf(const LayoutSetting &s) {
  OEMDEV block = TemplateBlock();
  block.nOrientation = static_cast<BYTE>(s.orientation);
  block.bNup = s.bNup;
  block.nNup = s.nNup;
  block.nDuplex = s.nDuplex;
  block.bLayout = s.bLayout;
  return block;
}

struct OrientationCase {
  const char *name;
  LayoutSetting setting;
  LONG sheet;
};

TEST(LayoutOrientation, SheetFollowsBookletNupAndCombination) {
  // Orientation 1 is portrait and 2 landscape. N-up kinds 1 and 3 turn the sheet and Combination
  // turns it once more, so portrait 2-up with Combination goes from 1 to 2 and back to 1. The
  // poster kinds 8 and 9 keep the document's orientation even with Combination.
  const OrientationCase cases[] = {
      {"portrait, no N-up", {1, 0, 1, 1, 0, 0}, 1},
      {"landscape, no N-up", {2, 0, 1, 1, 0, 0}, 2},
      {"N-up flag clear ignores the kind", {1, 0, 3, 1, 0, 0}, 1},
      {"portrait 4-up", {1, 1, 2, 1, 0, 0}, 1},
      {"portrait 2-up turns", {1, 1, 1, 1, 0, 0}, 2},
      {"landscape 6-up turns", {2, 1, 3, 1, 0, 0}, 1},
      {"landscape 16-up keeps", {2, 1, 5, 1, 0, 0}, 2},
      {"portrait 2-up with Combination turns back", {1, 1, 1, 1, 1, 0}, 1},
      {"portrait Combination alone turns", {1, 0, 1, 1, 1, 0}, 2},
      {"poster 3x3 with Combination keeps the document's", {1, 1, 8, 1, 1, 0}, 1},
      {"landscape poster 4x4 with Combination", {2, 1, 9, 1, 1, 0}, 2},
      {"booklet on a driver-booklet model, landscape", {2, 1, 1, 3, 0, 1}, 1},
      {"booklet on a driver-booklet model, portrait, Combination", {1, 0, 1, 4, 1, 1}, 2},
      {"booklet on a device-booklet model follows N-up", {1, 1, 2, 3, 0, 0}, 1},
      {"unknown N-up kind 6 returns the argument", {2, 1, 6, 1, 1, 0}, 2},
      {"unknown N-up kind 12 returns the argument", {1, 1, 12, 1, 1, 0}, 1},
      {"unknown orientation with 2-up", {3, 1, 1, 1, 0, 0}, 1},
  };
  for (const auto &c : cases) {
    LayoutModel model;
    model->BookletPrint = c.setting.bookletPrint;
    OEMDEV block = BlockOf(c.setting);
    EXPECT_EQ(GetLayoutOrientation(model.get(), c.setting.orientation, block), c.sheet) << c.name;
  }
}

TEST(LayoutOrientation, UnknownKindKeepsOnlyTheLowByte) {
  OEMDEV block = BlockOf({1, 1, 6, 1, 0, 0});
  // The block itself says portrait, so the 2 comes from the argument: 0x0102 cut to its low byte.
  // A null model is accepted here.
  EXPECT_EQ(GetLayoutOrientation(nullptr, 0x0102, block), 2);
}

TEST(LayoutOrientation, NupRotationIgnoresBookletAndCombination) {
  struct Case {
    BYTE orientation, bNup, nNup;
    LONG rotation;
  };
  const Case cases[] = {
      {1, 1, 1, 1}, {1, 1, 3, 1}, {1, 1, 2, 0}, {1, 0, 3, 0}, {1, 1, 8, 0}, {2, 1, 1, 0},
      {2, 1, 5, 1}, {2, 0, 1, 1}, {1, 1, 6, -1}, {2, 1, 10, -1},
  };
  for (const auto &c : cases) {
    // Every block asks for a booklet and Combination, yet the result follows orientation and N-up
    // alone. It is 1 for a landscape sheet, 0 for a portrait one and -1 for an unknown kind, so
    // landscape 2-up, turned to portrait, gives 0.
    OEMDEV block = BlockOf({c.orientation, c.bNup, c.nNup, 3, 1, 1});
    EXPECT_EQ(GetNupRotation(block), c.rotation)
        << "orientation " << int(c.orientation) << " bNup " << int(c.bNup) << " nNup " << int(c.nNup);
  }
}

TEST(AutoBinding, PaperRowChoosesTheEdge) {
  LayoutModel model({{"A4", 9}, {"Letter", 1, true}, {"UserPaper", 256, true}});
  OEMDEV block = TemplateBlock();
  struct Case {
    SHORT paper;
    LONG sheet, position;
  };
  // The third value of a row in the model marks a short-edge paper, which swaps the two positions.
  // Without a row the result is 15 for either sheet.
  const Case cases[] = {
      {9, 1, 15}, {9, 2, 17},          // long-edge paper
      {1, 1, 17}, {1, 2, 15},          // short-edge paper
      {0x1005, 1, 17}, {515, 2, 15},   // custom and server papers use the row of 256
      {8, 1, 15}, {8, 2, 15},          // no row
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetAutoBindingPosition(model.get(), c.paper, c.sheet, block), c.position)
        << "paper " << c.paper << " sheet " << c.sheet;
}

TEST(AutoBinding, DeviceBookletBindsWithoutLookingAtThePaper) {
  LayoutModel model({{"Letter", 1, true}});
  OEMDEV block = TemplateBlock();
  block.nDuplex = 3;
  // Letter is a short-edge paper, so its row would give 17 for this sheet; 15 shows that the row
  // was not used.
  EXPECT_EQ(GetAutoBindingPosition(model.get(), 1, 1, block), 15);
  EXPECT_EQ(GetAutoBindingPosition(model.get(), 1, 2, block), 17);
  model->BookletPrint = 1;  // the driver makes the booklet: the paper decides again
  EXPECT_EQ(GetAutoBindingPosition(model.get(), 1, 1, block), 17);
}

TEST(AutoBinding, PaperListEndsAtTheFirstRowWithoutName) {
  // The unnamed row ends the list although it carries the code asked for. Letter behind it would
  // give 17, so 15 is the fallback.
  LayoutModel model({{"A4", 9}, {"", 1}, {"Letter", 1, true}});
  EXPECT_EQ(GetAutoBindingPosition(model.get(), 1, 1, TemplateBlock()), 15);
  EXPECT_EQ(GetAutoBindingPosition(nullptr, 1, 2, TemplateBlock()), 15);
}

TEST(BindingPosition, AutoBindingResolvesForOutputPaperAndSheet) {
  LayoutModel model({{"A4", 9}, {"A3", 8, false, "A4"}, {"UserPaper", 256, true}});
  struct Case {
    const char *name;
    BYTE binding;
    SHORT paper, outPaper;
    BYTE bNup, nNup;
    LONG position;
  };
  // Output codes 357 and 358 stand for the document's paper and its double. In the last row A4
  // doubles to A3, whose row names A4 as its half; 2-up turns the sheet to landscape, and a
  // long-edge paper then gives 17. An output code of 256 uses its own short-edge row even though
  // the document is A4.
  const Case cases[] = {
      {"fixed position kept", 5, 9, 357, 0, 1, 5},
      {"auto, A4 portrait", 14, 9, 357, 0, 1, 15},
      {"auto, A4 2-up prints landscape", 14, 9, 357, 1, 1, 17},
      {"auto, custom paper uses the row of 256", 14, 0x1005, 357, 0, 1, 17},
      {"auto, output paper named itself", 14, 9, 256, 0, 1, 17},
      {"auto, double size of A4 is A3", 14, 9, 358, 1, 1, 17},
  };
  for (const auto &c : cases) {
    OEMDEV block = TemplateBlock();
    block.nBinding = c.binding;
    block.nPaperSize = c.paper;
    block.nOutPaperSize = c.outPaper;
    block.bNup = c.bNup;
    block.nNup = c.nNup;
    EXPECT_EQ(GetBindingPosition(model.get(), 1, block), c.position) << c.name;
  }
  // Without a row for 256 the custom paper has nothing to look up and falls back to 15.
  LayoutModel without({{"A4", 9}});
  OEMDEV block = TemplateBlock();
  block.nBinding = 14;
  block.nPaperSize = 0x1005;
  EXPECT_EQ(GetBindingPosition(without.get(), 1, block), 15);
}

TEST(BindingPosition, SideEdgesDependOnTheSheet) {
  LayoutModel model({{"A4", 9}});
  struct Case {
    BYTE binding;
    BOOL portraitSheet, landscapeSheet;
  };
  // Code 14 is resolved before the edge is judged: A4 gives 15 on a portrait sheet and 17 on a
  // landscape one, and each of them is a side edge on that very sheet.
  const Case cases[] = {
      {0, TRUE, TRUE},   {3, TRUE, TRUE},   {10, TRUE, TRUE},  {12, TRUE, TRUE},  {4, FALSE, FALSE},
      {7, FALSE, FALSE}, {11, FALSE, FALSE}, {13, FALSE, FALSE}, {15, TRUE, FALSE}, {16, TRUE, FALSE},
      {17, FALSE, TRUE}, {14, TRUE, TRUE},  // A4 auto: left on portrait, top on landscape
  };
  for (const auto &c : cases) {
    OEMDEV block = TemplateBlock();
    block.nBinding = c.binding;
    block.nPaperSize = 9;
    EXPECT_EQ(IsBindingOnSide(model.get(), 1, block), c.portraitSheet) << "binding " << int(c.binding);
    EXPECT_EQ(IsBindingOnSide(model.get(), 2, block), c.landscapeSheet) << "binding " << int(c.binding);
  }
}

OEMDEV TrayBlock() {
  OEMDEV block = TemplateBlock();
  for (int i = 0; i < 10; ++i) {
    // Tray 100 + i holds media 300 + i, so an answer names the entry it came from. The automatic
    // tray has two possible answers, 270 from its own entry and 260 from the block.
    block.PTInfoEach[i].nValue = 100 + i;
    block.PTInfoEach[i].nPaperType2 = static_cast<SHORT>(300 + i);
  }
  block.PTInfoEach[6].nValue = 102;  // a second entry for tray 102 is never reached
  block.PTInfoAuto.nPaperType2 = 270;
  block.nMediaType = 260;
  return block;
}

TEST(TrayMedia, MediaTypeOfEachTray) {
  LayoutModel detailed;
  detailed->MediaTypeDetail = 1;
  LayoutModel plain;
  struct Case {
    const char *name;
    ModelInfo *model;
    SHORT tray, selected, mediaType;
  };
  // Tray 7 is the automatic one, and 0x7FFF stands for the tray selected in the block: with 103
  // selected, it leads to entry 3 and media 303. A tray without an entry gives 0.
  const Case cases[] = {
      {"automatic tray, detailed media", detailed.get(), 7, 101, 270},
      {"automatic tray, plain media", plain.get(), 7, 101, 260},
      {"selected tray is automatic", detailed.get(), 0x7FFF, 7, 270},
      {"selected tray is a cassette", plain.get(), 0x7FFF, 103, 303},
      {"first entry wins", plain.get(), 102, 7, 302},
      {"tray without entry", plain.get(), 261, 7, 0},
  };
  OEMDEV block = TrayBlock();
  for (const auto &c : cases) {
    block.nDefaultSource = c.selected;
    EXPECT_EQ(GetTrayMediaType(c.model, c.tray, block), c.mediaType) << c.name;
  }
}

TEST(TrayMedia, InfoIndexTakesTheTrayAsItStands) {
  OEMDEV block = TrayBlock();
  block.nDefaultSource = 104;
  block.PTInfoEach[9].nValue = 0x7FFF;
  // The index 10, one past the last entry, means not found; tray 109 is gone because its entry was
  // overwritten above. 0x7FFF is not replaced by the selected tray 104, which would give 4, but
  // matches entry 9 literally.
  const std::pair<SHORT, LONG> cases[] = {{100, 0}, {102, 2}, {109, 10}, {7, 10}, {555, 10}, {0x7FFF, 9}};
  for (auto [tray, index] : cases) EXPECT_EQ(GetTrayInfoIndex(nullptr, tray, block), index) << "tray " << tray;
}

}  // namespace
