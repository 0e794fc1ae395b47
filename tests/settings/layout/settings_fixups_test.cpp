// The block repairs: each repair's case table, a second run that changes nothing, and every byte value of the
// repaired fields handled.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "layout_fixture.h"
#include "qv/text.h"
#include "settings_fixups.h"

namespace {

struct BlockSetup {
  BYTE orientation = 1, nup = 0, nupKind = 0;
};

OEMDEV Block(BlockSetup s) {
  OEMDEV b = TemplateBlock();
  b.nOrientation = s.orientation;
  b.bNup = s.nup;
  b.nNup = s.nupKind;
  b.bLayout = 0;
  b.nDuplex = 1;
  return b;
}

// Every repair, run over every value of its field: the result is 1 exactly when the field changed, and a
// second run changes nothing.
void ExpectStable(const std::function<int(OEMDEV *)> &fix, BYTE OEMDEV::*field, const OEMDEV &base) {
  for (int v = 0; v <= 255; ++v) {
    OEMDEV b = base;
    b.*field = static_cast<BYTE>(v);
    int changed = fix(&b);
    EXPECT_EQ(changed, b.*field != v ? 1 : 0) << "value " << v;
    OEMDEV again = b;
    EXPECT_EQ(fix(&again), 0) << "value " << v;
    EXPECT_EQ(std::memcmp(&again, &b, sizeof b), 0) << "value " << v;
  }
}

TEST(BindingEdgeFix, FourEdgeModelFollowsThePrintedSheet) {
  LayoutModel model;
  model->BindingEdge = 1;
  struct Case {
    BlockSetup setup;
    BYTE from, to;
  } cases[] = {
      {{1, 1, 1}, 0, 2},   {{1, 1, 1}, 7, 5},   {{1, 1, 1}, 6, 4},  {{1, 1, 1}, 1, 3},  {{1, 1, 1}, 9, 2},
      {{1, 1, 1}, 3, 3},   {{1, 0, 0}, 2, 0},   {{1, 0, 0}, 5, 7},  {{1, 0, 0}, 3, 1},  {{1, 0, 0}, 4, 6},
      {{1, 0, 0}, 200, 0}, {{1, 0, 0}, 6, 6},   {{2, 0, 0}, 0, 2},  {{2, 1, 1}, 2, 0},  {{1, 1, 6}, 3, 3},
      {{1, 1, 7}, 3, 1},  // a poster kind counts as no N-up
  };
  for (const Case &c : cases) {
    OEMDEV b = Block(c.setup);
    b.nBinding = c.from;
    EXPECT_EQ(FixBindingEdge(model.get(), &b), c.from != c.to ? 1 : 0) << int(c.from);
    EXPECT_EQ(+b.nBinding, c.to) << int(c.from) << " orientation " << int(c.setup.orientation);
  }
  ExpectStable([&](OEMDEV *b) { return FixBindingEdge(model.get(), b); }, &OEMDEV::nBinding, Block({1, 1, 1}));
  ExpectStable([&](OEMDEV *b) { return FixBindingEdge(model.get(), b); }, &OEMDEV::nBinding, Block({1, 0, 0}));
}

TEST(BindingEdgeFix, OtherModelsKeepOnlyTheEdgeChoices) {
  LayoutModel model;
  for (int v = 0; v <= 255; ++v) {
    OEMDEV b = Block({});
    b.nBinding = static_cast<BYTE>(v);
    FixBindingEdge(model.get(), &b);
    EXPECT_EQ(+b.nBinding, v >= 14 && v <= 17 ? v : 14) << v;
  }
  ExpectStable([&](OEMDEV *b) { return FixBindingEdge(nullptr, b); }, &OEMDEV::nBinding, Block({}));
  EXPECT_EQ(FixBindingEdge(model.get(), nullptr), 0);
}

TEST(PageLayoutFix, FollowsTheNupKind) {
  struct Case {
    BlockSetup setup;
    BYTE from, to;
  } cases[] = {
      {{1, 1, 1}, 3, 1}, {{1, 1, 1}, 0, 0}, {{1, 1, 1}, 1, 1}, {{1, 1, 1}, 2, 0}, {{1, 1, 1}, 250, 0},
      {{2, 1, 1}, 1, 3}, {{2, 1, 1}, 0, 2}, {{2, 1, 1}, 3, 3}, {{1, 1, 2}, 3, 4}, {{1, 1, 5}, 7, 7},
      {{1, 1, 4}, 8, 4}, {{1, 0, 0}, 9, 9}, {{1, 1, 6}, 9, 9}, {{1, 1, 8}, 9, 9},
  };
  for (const Case &c : cases) {
    OEMDEV b = Block(c.setup);
    b.nPageLayout = c.from;
    FixPageLayout(&b);
    EXPECT_EQ(+b.nPageLayout, c.to) << int(c.from) << " kind " << int(c.setup.nupKind);
  }
  for (BYTE kind : {0, 1, 2, 3, 5, 6, 9, 255})
    for (BYTE orientation : {1, 2}) ExpectStable(FixPageLayout, &OEMDEV::nPageLayout, Block({orientation, 1, kind}));
}

TEST(BookletDirectionFix, FollowsTheDocumentOrientation) {
  struct Case {
    BYTE orientation, from, to;
  } cases[] = {{1, 3, 1}, {1, 4, 2}, {1, 0, 1}, {1, 2, 2}, {1, 77, 1}, {2, 1, 3},
               {2, 2, 4}, {2, 0, 3}, {2, 4, 4}, {2, 255, 3}, {0, 1, 3}};
  for (const Case &c : cases) {
    OEMDEV b = Block({c.orientation});
    b.nBookletOrder = c.from;
    FixBookletDirection(&b);
    EXPECT_EQ(+b.nBookletOrder, c.to) << int(c.orientation) << "/" << int(c.from);
  }
  ExpectStable(FixBookletDirection, &OEMDEV::nBookletOrder, Block({1}));
  ExpectStable(FixBookletDirection, &OEMDEV::nBookletOrder, Block({2}));
}

TEST(LayoutModeFix, FollowsThePrintedSheet) {
  LayoutModel model;
  struct Case {
    BlockSetup setup;
    BYTE from, to;
  } cases[] = {{{1}, 2, 4}, {{1}, 3, 5}, {{1}, 4, 4}, {{2}, 4, 2}, {{2}, 5, 3},
               {{2}, 2, 2}, {{1, 1, 1}, 4, 2}, {{1}, 9, 9}, {{1}, 0, 0}};
  for (const Case &c : cases) {
    OEMDEV b = Block(c.setup);
    b.nLayoutMode = c.from;
    FixLayoutMode(model.get(), &b);
    EXPECT_EQ(+b.nLayoutMode, c.to) << int(c.from);
  }
  ExpectStable([&](OEMDEV *b) { return FixLayoutMode(model.get(), b); }, &OEMDEV::nLayoutMode, Block({1}));
  ExpectStable([&](OEMDEV *b) { return FixLayoutMode(model.get(), b); }, &OEMDEV::nLayoutMode, Block({2, 1, 1}));
}

// A finishing table: mode 2 moves to 5 on the left edge and 6 on the top edge; mode 3 has no replacement.
struct FinishingTable {
  std::vector<FinishingOptionItem> rows = std::vector<FinishingOptionItem>(3);
  FinishingTable() {
    std::strcpy(rows[0].head.szKey, "StapleTwo");
    rows[0].head.nValue = 2;
    rows[0].anPosition[0] = 1, rows[0].anPosition[2] = 5;  // left
    rows[0].anPosition[8] = 1, rows[0].anPosition[10] = 6;  // top
    rows[0].anPosition[6] = 9;  // right: a replacement without its flag
    std::strcpy(rows[1].head.szKey, "StapleThree");
    rows[1].head.nValue = 3;
  }
};

TEST(FinishingFix, TakesTheReplacementOfTheResolvedEdge) {
  LayoutModel model;
  FinishingTable table;
  model->pStaple = table.rows.data();
  model->pHolePunch = table.rows.data();
  struct Case {
    BYTE binding, from, to;
  } cases[] = {{15, 2, 5}, {17, 2, 6}, {16, 2, 2}, {15, 3, 3}, {15, 4, 4}, {3, 2, 2}, {14, 2, 5}};
  for (const Case &c : cases) {
    OEMDEV b = Block({});
    b.nBinding = c.binding;
    b.nStapleMode = c.from;
    b.nPunchNum = c.from;
    EXPECT_EQ(FixStapleMode(model.get(), &b), c.from != c.to ? 1 : 0);
    EXPECT_EQ(+b.nStapleMode, c.to) << int(c.binding) << "/" << int(c.from);
    EXPECT_EQ(FixPunchSetting(model.get(), &b), c.from != c.to ? 1 : 0);
    EXPECT_EQ(+b.nPunchNum, c.to);
  }
  LayoutModel bare;
  OEMDEV b = Block({});
  b.nBinding = 15;
  b.nStapleMode = 2;
  EXPECT_EQ(FixStapleMode(bare.get(), &b), 0);  // no table
  EXPECT_EQ(+b.nStapleMode, 2);
}

TEST(MergeFixes, RunTheFourRepairsOnce) {
  LayoutModel model;
  OEMDEV b = Block({2, 1, 1});
  b.nBinding = 3;
  b.nPageLayout = 1;
  b.nBookletOrder = 0;
  b.nLayoutMode = 9;
  EXPECT_EQ(FixMergedOEMDev(model.get(), &b), 1);
  EXPECT_EQ(+b.nBinding, 14);
  EXPECT_EQ(+b.nPageLayout, 3);
  EXPECT_EQ(+b.nBookletOrder, 3);
  EXPECT_EQ(FixMergedOEMDev(model.get(), &b), 0);
}

TEST(WatermarkFontFix, UnknownFacesBecomeArial) {
  WatermarkRecord r{};
  std::memcpy(r.szFontName, u"No Such Face Anywhere", 22 * sizeof(WCHAR));
  FixWatermarkFont(&r);
  EXPECT_EQ(std::u16string(r.szFontName), u"Arial");
  // A face filling all 32 characters without a terminator is read within them.
  for (WCHAR &c : r.szFontName) c = u'Q';
  FixWatermarkFont(&r);
  EXPECT_EQ(std::u16string(r.szFontName), u"Arial");
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(IsFontAvailable(dc, u"DejaVu Sans"));
  EXPECT_FALSE(IsFontAvailable(dc, u"No Such Face Anywhere"));
  DeleteDC(dc);
  std::memset(r.szFontName, 0, sizeof r.szFontName);
  std::memcpy(r.szFontName, u"DejaVu Sans", 11 * sizeof(WCHAR));
  FixWatermarkFont(&r);
  EXPECT_EQ(std::u16string(r.szFontName), u"DejaVu Sans");
}

// The render core's lookup: TrueType faces of exactly the name asked, a plain style preferred, the LOGFONT
// handed out with its width, weight, italic, underline, strike-out and character set cleared.
TEST(FontLookup, ThePlainTrueTypeFormFindsExactFacesOnly) {
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  struct Case {
    const char16_t *face;
    bool found;
  } cases[] = {
      {u"DejaVu Sans", true},
      {u"Liberation Serif", true},
      {u"dejavu sans", false},       // the name must match exactly
      {u"Times New Roman", true},    // a Windows name the font engine serves is found under that name
      {u"No Such Face Anywhere", false},
      {u"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qv::to_utf8(c.face));
    LOGFONTW out{};
    out.lfHeight = 77;
    out.lfWeight = 9;
    EXPECT_EQ(IsFontAvailable(dc, c.face, 0, &out) != 0, c.found);
    if (!c.found) {
      EXPECT_EQ(out.lfHeight, 77);  // left alone
      continue;
    }
    EXPECT_EQ(std::u16string(out.lfFaceName), c.face);
    EXPECT_EQ(out.lfWidth, 0);
    EXPECT_EQ(out.lfWeight, 0);
    EXPECT_EQ(out.lfItalic, 0);
    EXPECT_EQ(out.lfUnderline, 0);
    EXPECT_EQ(out.lfStrikeOut, 0);
  }
  // The settings core's form still answers for the ANSI character set, whatever the case of the name.
  EXPECT_TRUE(IsFontAvailable(dc, u"dejavu sans"));
  DeleteDC(dc);
}

}  // namespace
