// The output paper's size and the half-size page that booklet and layout printing fit the document into.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "paper_geometry.h"

namespace {

// A model with A4, A3 (whose half-size page is A4), A5 and the user-defined row, each with its own margins.
class GeometryModel {
 public:
  // The order of the rows fixes the indexes used by SetRow and row(). Each row has its own margin,
  // so a result shows which row its area came from.
  GeometryModel() : model_({{"A4", 9}, {"A3", 8, false, "A4"}, {"A5", 11}, {"UserPaper", 256}}) {
    SetRow(0, 2100, 2970, 40);
    SetRow(1, 2970, 4200, 50);
    SetRow(2, 1480, 2100, 30);
    SetRow(3, 900, 1270, 60);
    PaperSizeItem &a3 = model_->pPaperSize[1];
    // The half-size page counts only when this flag is set as well as the name A4 that the row
    // already carries; a later test clears the flag alone.
    a3.bExtraComplete = 1;
    a3.anExtraValues[0] = 9;  // the half-size page's code, width and height
    a3.anExtraValues[1] = 2100;
    a3.anExtraValues[2] = 2970;
  }
  ModelInfo *get() { return model_.get(); }
  PaperSizeItem &row(int i) { return model_->pPaperSize[i]; }

 private:
  void SetRow(int i, LONG width, LONG length, LONG margin) {
    PaperSizeItem &row = model_->pPaperSize[i];
    row.nWidth = width;
    row.nLength = length;
    for (LONG &m : row.anMargin) m = margin;
    row.anMargin[1] = margin + 1;  // top apart from the rest, to see the order
    // Entries and values are derived from the margin, so they identify the row too: a margin of 50
    // gives an entry of 50 and a value of 500. abGiven[1] stays 0, which later shows up as
    // bEntries 0.
    row.abEntries[2][5] = static_cast<BYTE>(margin);
    row.anValues[3] = margin * 10;
    row.abGiven[0] = 1;
    row.abGiven[2] = 1;
  }
  LayoutModel model_;
};

OEMDEV BlockWith(SHORT paper, SHORT outPaper) {
  OEMDEV block = TemplateBlock();
  block.nPaperSize = paper;
  block.nOutPaperSize = outPaper;
  // Each pair of sizes is different, so a result tells which field of the block it was read from.
  block.sizPaper = {2100, 2970};
  block.sizOutPaper = {1000, 1600};
  block.sizServerPaper = {1200, 1800};
  block.sizInUserDefPaperMM = {1100, 1500};
  block.sizOutUserDefPaperMM = {1300, 1700};
  return block;
}

TEST(OutputPaperSize, FollowsTheResolvedOutputCode) {
  GeometryModel model;
  struct Case {
    const char *name;
    SHORT paper, outPaper;
    LONG width, length;
  };
  // Doubling puts the old length across and twice the old width along: 1100 x 1500 becomes 1500 x
  // 2200. A held original is measured by sizServerPaper, 1200 x 1800, and a held output by
  // sizOutPaper. A5 has no double row and keeps its own size.
  const Case cases[] = {
      {"a model output paper", 9, 11, 1480, 2100},
      {"same as an A4 original", 9, 356, 2100, 2970},
      {"same as an A4 original (357)", 9, 357, 2100, 2970},
      {"twice an A4 original whose double row exists", 9, 358, 2970, 4200},
      {"twice an A5 original without a double row", 11, 358, 1480, 2100},
      {"user-defined output", 9, 256, 1300, 1700},
      {"same as a user-defined original", 256, 356, 1100, 1500},
      {"twice a user-defined original", 256, 358, 1500, 2200},
      {"held output", 9, 0x1002, 1000, 1600},
      {"held output 512", 9, 512, 1000, 1600},
      {"same as a held original", 0x1002, 356, 1200, 1800},
      {"twice a held original", 0x1002, 358, 1800, 2400},
  };
  for (const Case &c : cases) {
    OEMDEV block = BlockWith(c.paper, c.outPaper);
    LONG out[2] = {-1, -1};
    EXPECT_TRUE(GetOutputPaperSize(model.get(), &block, out)) << c.name;
    EXPECT_EQ(out[0], c.width) << c.name;
    EXPECT_EQ(out[1], c.length) << c.name;
  }
}

TEST(OutputPaperSize, AModelCodeWithoutRowLeavesTheCallersValues) {
  GeometryModel model;
  // Code 70 has no row, and asking for its double falls back to 70 itself, so both ways end
  // without a size. The two different start values show that neither side is written.
  for (SHORT outPaper : {SHORT{70}, SHORT{358}}) {
    OEMDEV block = BlockWith(70, outPaper);
    LONG out[2] = {-1, -2};
    EXPECT_FALSE(GetOutputPaperSize(model.get(), &block, out)) << outPaper;
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -2);
  }
  OEMDEV block = BlockWith(9, 11);
  LONG out[2] = {};
  EXPECT_FALSE(GetOutputPaperSize(model.get(), nullptr, out));
  EXPECT_FALSE(GetOutputPaperSize(model.get(), &block, nullptr));
  EXPECT_FALSE(GetOutputPaperSize(nullptr, &block, out));
}

TEST(PaperGeometryOfACode, AModelRowGivesItsHalfSizePageWithItsOwnArea) {
  GeometryModel model;
  // Code 8 is A3. Width and length come from its half-size page, but margins, entries and values
  // from the A3 row itself, so the left margin is 50 and not the 40 of A4.
  OEMDEV block = BlockWith(9, 8);
  PaperGeometry g{};
  ASSERT_TRUE(GetPaperGeometry(model.get(), 8, TRUE, &block, &g));
  EXPECT_EQ(g.nWidth, 2100);
  EXPECT_EQ(g.nLength, 2970);
  EXPECT_EQ(g.nLeft, 50);
  EXPECT_EQ(g.nTop, 51);
  EXPECT_EQ(g.nRight, 50);
  EXPECT_EQ(g.nBottom, 50);
  EXPECT_EQ(g.abEntries[2][5], 50);
  EXPECT_EQ(g.anValues[3], 500);
  EXPECT_EQ(g.bMargins, 1);
  // The entry bytes are copied all the same; the flag only passes on that the row did not mark
  // them as given.
  EXPECT_EQ(g.bEntries, 0);
  EXPECT_EQ(g.bValues, 1);
}

TEST(PaperGeometryOfACode, BlockSizedPapersAreHalvedWithTheUserDefinedRowsArea) {
  GeometryModel model;
  OEMDEV block = BlockWith(9, 0x1002);
  struct Case {
    LONG code;
    BOOL useOutput;
    LONG width, length;
  };
  // Halving makes half the length the new width and the old width the new length: 1000 x 1600
  // becomes 800 x 1000. Code 256 also uses sizOutPaper here, since the user-defined 1300 x 1700
  // would give 850 x 1300.
  const Case cases[] = {
      {0x1002, TRUE, 800, 1000},   // sizOutPaper 1000 x 1600
      {0x1002, FALSE, 1485, 2100}, // sizPaper 2100 x 2970, the odd half cut
      {512, TRUE, 800, 1000},
      {522, FALSE, 1485, 2100},
      {256, TRUE, 800, 1000},
  };
  for (const Case &c : cases) {
    PaperGeometry g{};
    ASSERT_TRUE(GetPaperGeometry(model.get(), c.code, c.useOutput, &block, &g)) << c.code;
    EXPECT_EQ(g.nWidth, c.width) << c.code;
    EXPECT_EQ(g.nLength, c.length) << c.code;
    // The area comes from the row of 256, whose margin is 60: the top is 61 and the value 600.
    EXPECT_EQ(g.nTop, 61) << c.code;
    EXPECT_EQ(g.anValues[3], 600) << c.code;
  }
}

TEST(PaperGeometryOfACode, MissingRowsGiveAZeroedRecord) {
  GeometryModel model;
  OEMDEV block = BlockWith(9, 8);
  struct Case {
    const char *name;
    LONG code;
  };
  const Case cases[] = {
      {"a row without half-size page", 9},
      {"no row at all", 70},
  };
  for (const Case &c : cases) {
    PaperGeometry g{};
    // Set beforehand so that the zeros below show that a failed lookup clears the record instead
    // of leaving old numbers in it.
    g.nWidth = g.nTop = 7;
    EXPECT_FALSE(GetPaperGeometry(model.get(), c.code, TRUE, &block, &g)) << c.name;
    EXPECT_EQ(g.nWidth, 0) << c.name;
    EXPECT_EQ(g.nTop, 0) << c.name;
  }
  // A key without the rest of the extra set names no half-size page.
  model.row(1).bExtraComplete = 0;
  PaperGeometry g{};
  EXPECT_FALSE(GetPaperGeometry(model.get(), 8, TRUE, &block, &g));
  // Held sizes need the user-defined row.
  LayoutModel bare({{"A4", 9}});
  EXPECT_FALSE(GetPaperGeometry(bare.get(), 0x1002, TRUE, &block, &g));
  // A held size is stored in the block and not in the model, so without a block there is nothing
  // to halve.
  EXPECT_FALSE(GetPaperGeometry(model.get(), 0x1002, TRUE, nullptr, &g));
}

TEST(LayoutOutputPaper, OnlyPrinterBookletsAndLayoutsDefineIt) {
  GeometryModel model;
  struct Case {
    const char *name;
    BYTE duplex, layout, musenToji;
    LONG bookletByDriver;
    bool applies;
  };
  // A booklet, nDuplex 3 or 4, counts only while BookletPrint is 0. The two layout switches count
  // on their own, which is why their rows set BookletPrint to 1.
  const Case cases[] = {
      {"plain job", 0, 0, 0, 0, false},
      {"duplex long edge", 1, 0, 0, 0, false},
      {"booklet made by the printer", 3, 0, 0, 0, true},
      {"booklet without reduction", 4, 0, 0, 0, true},
      {"booklet made by the driver", 3, 0, 0, 1, false},
      {"combination layout", 0, 1, 0, 1, true},
      {"no-binding-margin layout", 0, 0, 1, 1, true},
  };
  for (const Case &c : cases) {
    model.get()->BookletPrint = c.bookletByDriver;
    // The output is A3 in every case, so a width of 2100, its half-size page, or 0 depends only on
    // the job settings.
    OEMDEV block = BlockWith(9, 8);
    block.nDuplex = c.duplex;
    block.bLayout = c.layout;
    block.bMusenToji = c.musenToji;
    PaperGeometry g{};
    EXPECT_EQ(GetLayoutOutputPaper(model.get(), &block, &g), c.applies ? TRUE : FALSE) << c.name;
    EXPECT_EQ(g.nWidth, c.applies ? 2100 : 0) << c.name;
  }
}

TEST(LayoutOutputPaper, TheOutputCodeChoosesTheSheet) {
  GeometryModel model;
  struct Case {
    const char *name;
    SHORT paper, outPaper;
    bool found;
    LONG width, length;
  };
  // The output code is resolved first and the sheet is halved afterwards: A4 with 358 becomes A3,
  // whose half-size page is 2100 x 2970. With 356 it stays A4, which has no such page, so the call
  // fails. A held original stands for its own double, so 357 and 358 both halve sizPaper, 2100 x
  // 2970, to 1485 x 2100.
  const Case cases[] = {
      {"A3 output", 9, 8, true, 2100, 2970},
      {"twice an A4 original: A3", 9, 358, true, 2100, 2970},
      {"same as an A3 original", 8, 356, true, 2100, 2970},
      {"same as an A4 original: no half-size page", 9, 356, false, 0, 0},
      {"held output: halved from the output size", 9, 0x1002, true, 800, 1000},
      {"same as a held original: halved from the document size", 0x1002, 357, true, 1485, 2100},
      {"twice a held original: the document size", 0x1002, 358, true, 1485, 2100},
  };
  for (const Case &c : cases) {
    OEMDEV block = BlockWith(c.paper, c.outPaper);
    // Makes the rule apply to every case, so that the result depends on the papers alone.
    block.bLayout = 1;
    PaperGeometry g{};
    EXPECT_EQ(GetLayoutOutputPaper(model.get(), &block, &g), c.found ? TRUE : FALSE) << c.name;
    EXPECT_EQ(g.nWidth, c.width) << c.name;
    EXPECT_EQ(g.nLength, c.length) << c.name;
  }
  PaperGeometry g{};
  EXPECT_FALSE(GetLayoutOutputPaper(model.get(), nullptr, &g));
}

}  // namespace
