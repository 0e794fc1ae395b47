#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

TEST(PaperCodes, HeldPapersCountAsUserDefined) {
  const std::pair<LONG, LONG> cases[] = {{256, 256}, {511, 511}, {512, 256}, {522, 256}, {523, 523},
                                         {0x1000, 256}, {0x1003, 256}, {9, 9}};
  for (auto [code, tableCode] : cases) EXPECT_EQ(PaperTableCode(code), tableCode) << "code " << code;
}

TEST(PaperCodes, OutputPaperResolvesAgainstTheModel) {
  LayoutModel model({{"A4", 9}, {"A3", 8, false, "A4"}, {"A5", 11}, {"UserPaper", 256}});
  struct Case {
    SHORT paper, outPaper, resolved;
  };
  const Case cases[] = {
      {9, 356, 9}, {9, 357, 9},         // same as the document
      {9, 358, 8},                      // twice A4 is A3
      {11, 358, 11},                    // nothing doubles A5
      {7, 358, 7},                      // no row at all
      {0x1002, 358, 0x1002},            // held sizes double themselves
      {256, 358, 256},
      {9, 11, 11}, {9, 0x1004, 0x1004}, // any other output code is itself
  };
  for (const auto &c : cases)
    EXPECT_EQ(ResolveOutPaperSize(model.get(), c.paper, c.outPaper), c.resolved)
        << "paper " << c.paper << " out " << c.outPaper;
  EXPECT_EQ(ResolveOutPaperSize(nullptr, 9, 358), 9);
}

TEST(PaperCodes, DoubleSizeNeedsTheHalfPapersRow) {
  LayoutModel model({{"A3", 8, false, "A4"}, {"B4", 12, false, "B5"}});
  EXPECT_EQ(FindDoubleSizePaper(model.get(), 9), 0);  // A4 has no row of its own
  LayoutModel full({{"A4", 9}, {"A3", 8, false, "A4"}, {"", 0}, {"A3W", 100, false, "A4"}});
  EXPECT_EQ(FindDoubleSizePaper(full.get(), 9), 8);
  EXPECT_EQ(FindPaperEntry(full.get(), 100), nullptr);  // beyond the end of the list
}

TEST(PaperCodes, InchUnitsRoundPositiveLengths) {
  const std::array<std::array<LONG, 3>, 6> cases = {{
      {0, 0, 0}, {127, 50, 500}, {-127, -49, -499}, {2100, 827, 8268}, {2970, 1169, 11693}, {1, 0, 4},
  }};
  for (auto [mm, hundredth, thousandth] : cases) {
    EXPECT_EQ(TenthMmToHundredthInch(mm), hundredth) << mm;
    EXPECT_EQ(TenthMmToThousandthInch(mm), thousandth) << mm;
  }
}

}  // namespace
