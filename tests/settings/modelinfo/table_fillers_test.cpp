// The model load's generic fillers and the texts and limits it keeps, over compiled fixtures.
#include <gtest/gtest.h>

#include <string>

#include "model_info.h"
#include "model_texts.h"
#include "model_text.h"
#include "table_fillers.h"
#include "vmdc.h"

namespace {

// Compiles section text to a model file in memory and keeps it open for the life of the fixture,
// so a test can state its input next to its checks.
struct Fixture {
  explicit Fixture(const std::string &lines) : bytes(qv::vmdc::CompileFixture(lines)), file(VmdOpenMemory(bytes)) {}
  // Runs before the members are destroyed, so the file is closed while its bytes still exist.
  ~Fixture() { VmdCloseFile(file); }
  // Must stay declared before the file: members are initialised in declaration order, and the open
  // reads these bytes.
  std::vector<std::byte> bytes;
  VmdFile *file;
};

// Makes a string object so that EXPECT_EQ compares the characters and not two addresses. The text
// must not be null and must end in a NUL.
std::u16string Text(const WCHAR *t) { return std::u16string(t); }

// Builds a built-in row as a table holds it before a load. The fields not set here are zero, and
// 48 counts the characters of the text field, not its bytes.
OptionItem Row(const char *key, LONG value, const char16_t *text = u"") {
  OptionItem row{};
  row.head.dwSize = sizeof row;
  CopyField(row.head.szKey, sizeof row.head.szKey, key);
  row.head.nValue = value;
  row.head.wIconId = kOptionIconId;
  CopyWideField(row.szText, 48, text);
  return row;
}

// Expects a table, not null, and stops at the row with an empty key. Every table passed in
// therefore needs one spare zeroed row at its end.
std::vector<std::string> Keys(const OptionItem *rows) {
  std::vector<std::string> keys;
  for (; rows->head.szKey[0]; ++rows) keys.push_back(rows->head.szKey);
  return keys;
}

// Rows are found by key without regard to case: "caption" replaces the text that "Caption" had
// set. An unknown key is passed over and the load still succeeds; only a missing section makes it
// return false.
TEST(DisplayStrings, LaterTextWinsAndUnknownKeysChangeNothing) {
  Fixture f(
      "[Dlg_Test] items\n"
      "Caption \"First\"\n"
      "Unknown \"Nobody shows this\"\n"
      "caption \"Second\"\n"
      "Long \"" + std::string(60, 'x') + "\"\n");
  DisplayStringRow table[4] = {};
  table[0].anControlId[0] = 100, CopyField(table[0].szKey, 32, "Caption");
  table[1].anControlId[0] = -1, CopyField(table[1].szKey, 32, "Long");
  table[2].anControlId[0] = -1, CopyField(table[2].szKey, 32, "Untouched");
  CopyWideField(table[2].szText, 48, u"built-in");
  EXPECT_TRUE(VmdLoadDisplayStrings(f.file, "Dlg_Test", table));
  EXPECT_EQ(Text(table[0].szText), u"Second");
  // 60 characters go into a field of 48, which leaves 47 and the NUL.
  EXPECT_EQ(Text(table[1].szText), std::u16string(47, u'x'));  // cut to its field, terminated
  EXPECT_EQ(Text(table[2].szText), u"built-in");
  EXPECT_FALSE(VmdLoadDisplayStrings(f.file, "Dlg_Missing", table));
}

// A refused kind is not reported as a failure: the call returns true because the section exists,
// and only the unchanged texts show it. The expectation comes from IsAcceptedOptionKind, so the
// test proves that filler and predicate agree, not which numbers are accepted.
TEST(OptionTables, RefusedKindsLeaveEveryText) {
  Fixture f("[Opts] items\nA \"Alpha\"\nB \"Beta\"\n");
  for (int kind : {0, 1, 2, 3, 13, 14, 15, 30, 31, 32, 40, 41, 50, 51, 60, 61, 62}) {
    // Built anew for each kind, or the texts written for an accepted kind would still be there for
    // the next one.
    OptionItem table[3] = {Row("A", 0, u"old"), Row("B", 1, u"old"), {}};
    EXPECT_TRUE(VmdFillOptionTable(f.file, "Opts", RowsOf(table), kind));
    bool accepted = IsAcceptedOptionKind(kind);
    EXPECT_EQ(Text(table[0].szText), accepted ? u"Alpha" : u"old") << kind;
    EXPECT_EQ(Text(table[1].szText), accepted ? u"Beta" : u"old") << kind;
  }
}

// Loading rebuilds the table where filling only replaces texts: rows the section does not name are
// dropped, and the others take its order. C, Unknown, A over the rows A to D leaves C, A.
TEST(OptionTables, RebuildHoldsTheNamedRowsInTheSectionsOrder) {
  Fixture f("[Opts] items\nC \"Gamma\"\nUnknown \"?\"\nA \"Alpha\"\n");
  OptionItem table[5] = {Row("A", 0), Row("B", 1), Row("C", 2), Row("D", 3), {}};
  EXPECT_TRUE(VmdLoadOptionTable(f.file, "Opts", RowsOf(table), 20));
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"C", "A"}));
  // The value moves with its row, so C keeps 2 although it now stands first.
  EXPECT_EQ(table[0].head.nValue, 2);
  EXPECT_EQ(Text(table[1].szText), u"Alpha");
  // The 146-byte rows keep their own two bytes through the rebuild.
  WideOptionRow wide[3] = {};
  // The extra bytes get different marks, so a rebuild that moved only the common part of a row
  // would show 7 in front instead of 9.
  wide[0].item = Row("A", 0), wide[0].extra[1] = 7;
  wide[1].item = Row("C", 2), wide[1].extra[1] = 9;
  EXPECT_TRUE(VmdLoadOptionTable(f.file, "Opts", RowsOf(wide, sizeof(WideOptionRow)), 1));
  // Two rows take the section's first two items only: "A" comes third and is left out.
  EXPECT_STREQ(wide[0].item.head.szKey, "C");
  EXPECT_EQ(wide[0].extra[1], 9);
  // The row left over is emptied, which makes it the new end of the list.
  EXPECT_EQ(wide[1].item.head.szKey[0], '\0');
  EXPECT_FALSE(VmdLoadOptionTable(f.file, "Missing", RowsOf(table), 20));
}

// The text field of this row type is shorter: of 40 characters 31 stay, with a NUL after them. The
// command set beforehand has to come through unchanged.
TEST(OptionTables, ShortTextFieldsAreNotOverrun) {
  Fixture f("[HolePunch] items\nPunch2 \"" + std::string(40, 'p') + "\"\n");
  FinishingOptionItem rows[2] = {};
  CopyField(rows[0].head.szKey, 32, "Punch2");
  CopyField(rows[0].szCommand, sizeof rows[0].szCommand, "@PJL PUNCH");
  EXPECT_TRUE(VmdFillOptionTable(f.file, "HolePunch", RowsOf(rows), 25));
  EXPECT_EQ(Text(rows[0].szText), std::u16string(31, u'p'));
  EXPECT_STREQ(rows[0].szCommand, "@PJL PUNCH");
}

TEST(NumberedTexts, SlotFromTheKeysNumber) {
  // The slot is the first run of digits, so "A1B2" gives 1, and a key without digits gives 0. 998
  // is accepted and 999 is not. 4294967308 is 2^32 + 12 and must give -1; cut to 32 bits it would
  // pass for slot 12.
  const struct {
    const char *key;
    int slot;
  } cases[] = {{"MSG_012", 12},      {"MSG_998", 998}, {"MSG_999", -1}, {"NoDigits", 0},
               {"MSG_4294967308", -1}, {"X99999999999999999999", -1}, {"A1B2", 1}};
  for (const auto &c : cases) EXPECT_EQ(NumberedTextSlot(c.key), c.slot) << c.key;
}

// The list itself fixes which keys count and what their values are, while the section gives order,
// text and spelling. "prnbk_all" comes second and keeps its lower case, yet its value is 1; "Foo"
// is not in the list and leaves no row.
TEST(ClosedLists, OnlyTheListsKeysInTheSectionsOrder) {
  Fixture f("[PrintWithBlack_op] items\nPrnBk_Text \"Text\"\nFoo \"?\"\nprnbk_all \"All\"\n");
  OptionItem table[4] = {};
  EXPECT_TRUE(VmdLoadClosedList(f.file, kPrintWithBlack, table));
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"PrnBk_Text", "prnbk_all"}));
  EXPECT_EQ(table[0].head.nValue, 2);
  EXPECT_EQ(table[1].head.nValue, 1);
  EXPECT_EQ(table[1].head.wIconId, 0x7F03);
  EXPECT_EQ(Text(table[1].szText), u"All");
}

// The model texts are shared by all tests in the program, so each test resets them before loading.
// Sections that are absent leave the built-in texts and limits, but the two binding-edge lists are
// emptied.
TEST(ModelTexts, WithoutSectionsTheBuiltinsStayButBindingEdgesEmpty) {
  Fixture f("[Other] items\nX \"x\"\n");
  ResetModelTexts();
  LoadModelDisplayTexts(f.file, nullptr);
  LoadModelLimits(f.file);
  const ModelTexts &t = GetModelTexts();
  EXPECT_EQ(Text(t.overlayNoneLabel), u"<None>");
  EXPECT_EQ(Text(t.createOvlForm[0].szText), u"Create New Overlay Form File");
  EXPECT_EQ(Keys(t.overlaySwitch).size(), 4u);
  EXPECT_EQ(t.bindingEdgePortrait[0].head.szKey[0], '\0');
  EXPECT_EQ(t.bindingEdgeLandscape[0].head.szKey[0], '\0');
  EXPECT_EQ(FindSectionLimits("PBSpinWidth")->maximum, 300);
}

TEST(ModelTexts, BlankPageRatioListByGeneration) {
  // A model listing only the 50 % row: the 2016 build takes it, the 2012 build keeps both built-in rows.
  Fixture f("[ChkBlankRatio_op] items\nChkBlankRatio_50 \"Half\"\n");
  struct Case {
    ModelGeneration generation;
    std::vector<std::string> keys;
  };
  // The same section is handled in two ways: for k2016 it replaces the list, leaving one row, and
  // for k2012 both built-in rows remain, 75 first.
  for (const Case &c : {Case{ModelGeneration::k2016, {"ChkBlankRatio_50"}},
                        Case{ModelGeneration::k2012, {"ChkBlankRatio_75", "ChkBlankRatio_50"}}}) {
    // The reset is needed in every round, since the k2016 round leaves a list of one row and the
    // k2012 round expects the two built-in ones.
    ResetModelTexts();
    LoadModelDisplayTexts(f.file, nullptr, c.generation);
    const ModelTexts &t = GetModelTexts();
    EXPECT_EQ(Keys(t.blankRatio), c.keys) << static_cast<int>(c.generation);
    EXPECT_EQ(t.blankRatio[0].head.nValue, c.keys.size() == 2 ? 75 : 50);
  }
  ResetModelTexts();
}

// The two spin ranges are different on purpose, 20 to 200 and 5 to 80, so a value stored in the
// wrong pair is noticed. The image shift minimum of -50 becomes -500.
TEST(ModelTexts, TabImageShiftValueKeepsItsOwnPair) {
  Fixture f(
      "[PBSpinWidth] range=20,200,50\n"
      "[TABImageShiftValue] range=5,80,10\n"
      "[ImgShiftPrn_FrontH] range=-50,50,3\n");
  ResetModelTexts();
  LoadModelLimits(f.file);
  EXPECT_EQ(FindSectionLimits("PBSpinWidth")->minimum, 20);
  EXPECT_EQ(FindSectionLimits("PBSpinWidth")->maximum, 200);
  EXPECT_EQ(FindSectionLimits("TABImageShiftValue")->minimum, 5);
  EXPECT_EQ(FindSectionLimits("TABImageShiftValue")->maximum, 80);
  EXPECT_EQ(FindSectionLimits("ImgShiftPrn_FrontH")->minimum, -500);  // image shifts are stored x 10
  EXPECT_EQ(FindSectionLimits("DivideFinish")->maximum, 9999);        // absent: built-in
}

// Three sections' worth of tables follow from two: the rebuilt list is 4, 1, 2, the first copy
// repeats it from row 0, and the second starts at row 1, so Nup_1 is at index 1 in one and index 0
// in the other. The style text reaches the tables that have its key, at different rows, and leaves
// the left-right row empty.
TEST(ModelTexts, NupRebuildIsCopiedToTheFurtherTables) {
  Fixture f(
      "[Nup] items\nNup_4 \"4 pages\"\nNup_1 \"1 page\"\nNup_2 \"2 pages\"\n"
      "[NupStyle] items\nNupStyle_TtoB_LtoR \"Down, then right\"\n");
  ResetModelTexts();
  LoadModelDisplayTexts(f.file, nullptr);
  const ModelTexts &t = GetModelTexts();
  EXPECT_STREQ(t.nup[0].item.head.szKey, "Nup_4");
  EXPECT_EQ(t.nup[3].item.head.szKey[0], '\0');
  EXPECT_STREQ(t.nupCopies[0][1].item.head.szKey, "Nup_1");
  EXPECT_STREQ(t.nupCopies[1][0].item.head.szKey, "Nup_1");  // from the second row on
  EXPECT_EQ(Text(t.pageOrderTopBottom[0].szText), u"Down, then right");
  EXPECT_EQ(Text(t.pageOrderRowsColumns[2].szText), u"Down, then right");
  EXPECT_EQ(Text(t.pageOrderLeftRight[0].szText), u"");
}

TEST(ModelTexts, WatermarkFontsOverlayLabelAndShop) {
  Fixture f(
      "[WM_Font] items default=Times\nArial \"Arial\"\nTimes \"Times New Roman\"\n"
      "[Overlay] items\nA \"(none)\"\nB \"<No form>\"\n"
      "[CnsShop] shop\nShop \"Shop\" flag=1\n"
      "[ConsumSetting] pairs256\nURL \"https://shop.example/" + std::string(40, 'u') + "\"\n"
      "[DLManagerSetting] pairs256\nDLFileName \"dlmgr.exe\"\n");
  ResetModelTexts();
  LoadModelDisplayTexts(f.file, nullptr);
  // The shop and download settings come from this second load, so both loads are needed before the
  // checks.
  LoadModelShopAndVendor(f.file);
  const ModelTexts &t = GetModelTexts();
  EXPECT_EQ(Text(t.watermarkFonts[1]), u"Times New Roman");
  EXPECT_EQ(t.watermarkFonts[2][0], 0);
  // "default=Times" names the key of an item, and what is kept is that item's text.
  EXPECT_EQ(Text(t.defaultWatermarkFont), u"Times New Roman");
  EXPECT_EQ(Text(t.overlayNoneLabel), u"<No form>");  // the last item wins
  EXPECT_EQ(t.consumablesShop, 1);
  // The address is 61 characters long and must arrive whole, which a 48-character text field would
  // not allow.
  EXPECT_EQ(std::string(t.consumablesUrl), "https://shop.example/" + std::string(40, 'u'));
  EXPECT_STREQ(t.downloadManagerFile, "dlmgr.exe");
}

// A refused name is treated as if it were absent: the result is false and the buffer stays empty.
// In the fourth case the empty second entry does not erase "First".
TEST(VendorName, EmptyOrPathLikeNamesAreIgnored) {
  const struct {
    const char *source;
    bool found;
    const char16_t *name;
  } cases[] = {
      {"[RegistryKeySetting] pairs256\nVendorName \"Acme Print\"\n", true, u"Acme Print"},
      {"[RegistryKeySetting] pairs256\nVendorName \"\"\n", false, u""},
      {"[RegistryKeySetting] pairs256\nVendorName \"Acme\\\\..\\\\Other\"\n", false, u""},
      {"[RegistryKeySetting] pairs256\nVendorName \"First\"\nVendorName \"\"\n", true, u"First"},
      {"[Other] items\nX \"x\"\n", false, u""},
  };
  for (const auto &c : cases) {
    Fixture f(c.source);
    // Zeroed for each case, so a name left by the previous case cannot be mistaken for a result.
    WCHAR name[128] = {};
    EXPECT_EQ(VmdReadVendorName(f.file, name) != FALSE, c.found) << c.source;
    EXPECT_EQ(Text(name), c.name) << c.source;
  }
}

}  // namespace
