// The model's default watermark table: at most 20 records from the "Watermark" section, "WM_None" giving only the
// empty choice's label, grey on a model without colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "default_oemdev.h"
#include "default_support.h"
#include "vmdc.h"

namespace {

// Takes a model text through the whole load: compile to bytes, open the file over them, build the
// info record, fill the table. The info record is freed before the file it was built from is
// closed, and `bytes` lives until after that close. The table is held by value, so the tests read
// it once the file and the record are gone.
struct Loaded {
  explicit Loaded(const std::string &lines) {
    auto bytes = qv::vmdc::CompileFixture(lines);
    VmdFile *file = VmdOpenMemory(bytes);
    ModelInfo *info = BuildModelInfo(file);
    VmdLoadDefaultWatermarks(file, info, &table);
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
  DefaultWatermarks table;
};


// Writes n lines under one section header. The line at index `noneAt` becomes the WM_None entry in
// place of a mark, so Items(25, 3) holds 24 marks and one label; the default -1 matches no index.
std::string Items(int n, int noneAt = -1) {
  std::string s = "[Watermark] watermark\n";
  for (int i = 0; i < n; ++i) {
    if (i == noneAt) {
      s += "WM_None \"No watermark\"\n";
      continue;
    }
    s += "WM_" + std::to_string(i) + " name=\"Mark " + std::to_string(i) +
         "\" wmtext=\"TEXT\" font=\"Arial\" size=72 color=0x0000FF angle=30 position=5,6 frame=2 background=1 "
         "firstpage=1 multistamp=1\n";
  }
  return s;
}

TEST(DefaultWatermarks, RecordsCarryEveryFieldOfTheSection) {
  Loaded l(kColour + Items(2));
  ASSERT_EQ(l.table.count, 2u);
  alignas(4) WatermarkRecord w;  // the table's second record lies at an odd address
  std::memcpy(&w, &l.table.records[1], sizeof w);
  // The unary plus on the fields below makes a temporary integer, so the macro binds no reference
  // to the field itself and prints byte-sized values as numbers.
  EXPECT_STREQ(w.szKey, "WM_1");
  EXPECT_EQ(std::u16string(w.szWmkTitle), u"Mark 1");
  EXPECT_EQ(std::u16string(w.szWmkStr), u"TEXT");
  EXPECT_EQ(std::u16string(w.szFontName), u"Arial");
  EXPECT_EQ(+w.wSize, 72);
  EXPECT_EQ(+w.crColor, 0x0000FF);
  EXPECT_EQ(+w.nAngle, 30);
  EXPECT_EQ(+w.ptWmkPos.x, 5);
  EXPECT_EQ(+w.ptWmkPos.y, 6);
  EXPECT_EQ(+w.wFrame, 2);
  EXPECT_EQ(+w.bBkGrnd, 1);
  EXPECT_EQ(+w.bFstPg, 1);
  EXPECT_EQ(+w.bMultiStamp, 1);
  EXPECT_EQ(std::u16string(l.table.noneLabel), u"<None>");
  // Two records were loaded, so the slot behind them must still be empty.
  EXPECT_EQ(+l.table.records[2].szWmkTitle[0], 0);
}

TEST(DefaultWatermarks, CountsLabelsAndColour) {
  struct Case {
    const char *name;
    std::string source;
    DWORD count;
    const char16_t *noneLabel;
    LONG colour;
  };
  // WM_None uses up one of the 20 items taken: of items 0 to 19, index 3 sets the label and 19
  // marks remain. The last source leaves out kColour, so 0x0000FF from the section is replaced by
  // 0x808080.
  const Case cases[] = {
      {"no section", kColour, 0, u"<None>", 0},
      {"25 items give 20", kColour + Items(25), 20, u"<None>", 0x0000FF},
      {"WM_None among the first 20 fills one fewer", kColour + Items(25, 3), 19, u"No watermark", 0x0000FF},
      {"monochrome model prints grey", Items(2), 2, u"<None>", 0x808080},
  };
  for (const auto &c : cases) {
    Loaded l(c.source);
    EXPECT_EQ(+l.table.count, c.count) << c.name;
    EXPECT_EQ(std::u16string(l.table.noneLabel), c.noneLabel) << c.name;
    EXPECT_EQ(+l.table.records[0].crColor, c.colour) << c.name;  // a cleared table is 0
  }
}

}  // namespace
