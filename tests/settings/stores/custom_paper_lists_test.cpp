#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "custom_paper_lists.h"
#include "library_generation_scope.h"
#include "spooler_fixture.h"
#include "vmdc.h"

namespace {

using namespace qv::stores;

// Custom sizes from 90 x 127 mm to 304.8 x 1200 mm; "Mini" lies outside that range.
const char *kModel =
    "[PaperSize] paper default=A4\n"
    "A4        \"A4\"          value=9   width=2100 length=2970 margins=42,42,42,42 given=1\n"
    "Mini      \"Mini\"        value=70  width=800  length=1000 margins=30,30,30,30 given=1\n"
    "UserPaper \"Custom Size\" value=256 width=900  length=1270 maxwidth=3048 maxlength=12000\n"
    "    margins=41,42,43,44 given=1\n"
    "[OutPaperSize] outpaper default=SameAsOriginal\n"
    "SameAsOriginal \"Same as Original Size\" value=356\n"
    "OutA3 \"A3\" value=8\n";

struct PaperModel {
  PaperModel() : bytes(qv::vmdc::CompileFixture(kModel)), file(VmdOpenMemory(bytes)), info(BuildModelInfo(file)) {}
  ~PaperModel() {
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
  std::vector<std::byte> bytes;
  VmdFile *file;
  ModelInfo *info;
};

CustomPaperEntry Custom(const char16_t *name, int width, int length, int16_t id) {
  CustomPaperEntry e{};
  std::u16string n = name;
  std::copy(n.begin(), n.end(), e.name);
  e.width = width;
  e.length = length;
  e.left = 4000;
  e.top = 5000;
  e.right = width - 6000;
  e.bottom = length - 7000;
  e.paper_id = id;
  e.in_inches = 1;
  return e;
}

CustomPaperData TwoCustomPapers() {
  CustomPaperData data{};
  data.count = 2;
  data.entries[0] = Custom(u"Shop Sheet", 150000, 200000, 512);
  data.entries[1] = Custom(u"Flyer", 99000, 210000, 513);
  return data;
}

std::u16string Name(const PaperListRow &row) { return row.name; }

TEST(ServerForms, OfferedByRangeSizeOrientationAndName) {
  PaperModel model;
  CustomPaperData custom = TwoCustomPapers();
  struct Case {
    const char16_t *name;
    LONG cx, cy;
    bool portraitOnly;
    BOOL offered, inRange;
  };
  const Case cases[] = {
      {u"Postcard Big", 100000, 150000, false, TRUE, TRUE},
      {u"Edge", 90000, 1200000, false, TRUE, TRUE},         // both ends of the range
      {u"Tiny", 50000, 50000, false, FALSE, FALSE},         // outside and no model paper's size
      {u"Mini Form", 80000, 100000, false, TRUE, FALSE},    // outside, but exactly the size of "Mini"
      {u"Landscape", 200000, 150000, false, TRUE, TRUE},
      {u"Landscape", 200000, 150000, true, FALSE, FALSE},   // portrait papers only
      {u"Shop Sheet", 150000, 200000, false, FALSE, FALSE}, // named like a custom paper
      {u"A4", 210000, 297000, false, FALSE, FALSE},         // named like a model paper
  };
  for (const auto &c : cases) {
    model.info->Paper_L_LargerThan_W = c.portraitOnly;
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(c.name), {c.cx, c.cy}, {0, 0, c.cx, c.cy}};
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    BOOL inRange = 7;
    EXPECT_EQ(IsServerFormOffered(model.info, &custom, form, &inRange), c.offered);
    EXPECT_EQ(inRange, c.offered ? c.inRange : 7);  // left alone when the form is not offered
  }
}

class PaperLists : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    spltest::add_test_printer(u"NUL:");
    h_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
    AddForm(u"Postcard Big", 100000, 150000);
    AddForm(u"Mini Form", 80000, 100000);
    AddForm(u"Tiny", 50000, 50000);
    AddForm(u"Shop Sheet", 150000, 200000);
  }
  void TearDown() override { ClosePrinter(h_); }
  void AddForm(const char16_t *name, LONG cx, LONG cy) {
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
    ASSERT_TRUE(AddFormW(h_, 1, reinterpret_cast<BYTE *>(&form)));
  }
  // The 1-based position of a form in the server's list.
  int32_t FormPosition(const char16_t *name) {
    DWORD needed = 0, count = 0;
    EnumFormsW(h_, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumFormsW(h_, 1, buffer.data(), needed, &needed, &count));
    auto *forms = reinterpret_cast<FORM_INFO_1W *>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (std::u16string(forms[i].pName) == name) return static_cast<int32_t>(i + 1);
    return 0;
  }
  HANDLE h_ = nullptr;
};

const PaperListRow *FindRow(const PaperListRow *rows, const char *key, const char16_t *name) {
  for (const PaperListRow *r = rows; r && r->key[0]; ++r)
    if (std::strcmp(r->key, key) == 0 && Name(*r) == name) return r;
  return nullptr;
}

TEST_F(PaperLists, ModelCustomAndOfferedServerPapers) {
  PaperModel model;
  CustomPaperData custom = TwoCustomPapers();
  PaperListRow *rows = nullptr;
  DWORD n = BuildCustomPaperLists(model.info, spltest::kPrinter, &custom, TRUE, &rows);
  ASSERT_NE(rows, nullptr);
  ASSERT_GE(n, 5u);
  EXPECT_EQ(+rows[n].key[0], '\0');  // the empty row after the list

  // The model's papers first, in their order, then the two custom papers.
  EXPECT_STREQ(rows[0].key, "A4");
  EXPECT_EQ(+rows[0].size, 188u);
  EXPECT_EQ(+rows[0].kind, 0x7F03);
  EXPECT_EQ(Name(rows[0]), u"A4");
  EXPECT_EQ(+rows[0].width_um, 210000);
  EXPECT_EQ(+rows[0].left, 42);
  EXPECT_STREQ(rows[2].key, "UserPaper");
  const PaperListRow &shop = rows[3];
  EXPECT_STREQ(shop.key, "CustomPaper");
  EXPECT_EQ(Name(shop), u"Shop Sheet");
  EXPECT_EQ(+shop.value, 512);
  EXPECT_EQ(+shop.paper_id, 512);
  EXPECT_EQ(+shop.width, 1500);
  EXPECT_EQ(+shop.length_um, 200000);
  EXPECT_EQ(+shop.left, 40);
  EXPECT_EQ(+shop.top, 50);
  EXPECT_EQ(+shop.right, 60);
  EXPECT_EQ(+shop.bottom, 70);
  EXPECT_EQ(+shop.in_inches, 1);
  EXPECT_STREQ(rows[4].key, "CustomPaper");

  const PaperListRow *big = FindRow(rows, "OutServerPaper", u"Postcard Big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(+big->paper_id, FormPosition(u"Postcard Big") | 0x1000);
  EXPECT_EQ(+big->width, 1000);
  EXPECT_EQ(+big->in_range, 1);
  EXPECT_EQ(+big->left, 41);
  EXPECT_EQ(+big->bottom, 44);
  const PaperListRow *mini = FindRow(rows, "OutServerPaper", u"Mini Form");
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(+mini->in_range, 0);
  EXPECT_EQ(FindRow(rows, "OutServerPaper", u"Tiny"), nullptr);
  EXPECT_EQ(FindRow(rows, "OutServerPaper", u"Shop Sheet"), nullptr);  // not offered twice

  PaperListRow *out = nullptr;
  DWORD m = BuildOutCustomPaperList(model.info, &custom, rows, &out);
  ASSERT_NE(out, nullptr);
  ASSERT_GE(m, 5u);
  EXPECT_STREQ(out[0].key, "SameAsOriginal");
  EXPECT_EQ(+out[0].paper_id, 356);
  EXPECT_STREQ(out[1].key, "OutA3");
  EXPECT_STREQ(out[2].key, "OutCustomPaper");
  EXPECT_EQ(Name(out[2]), u"Shop Sheet");
  EXPECT_NE(FindRow(out, "OutServerPaper", u"Postcard Big"), nullptr);
  EXPECT_EQ(FindRow(out, "OutServerPaper", u"Mini Form"), nullptr);  // only forms inside the range
  LocalFree(out);
  LocalFree(rows);
}

// The spooler's forms by generation and the all-forms switch: the 2016 library lists them only with the switch,
// as "OutServerPaper"; the 2012 library lists its user forms always, the printer's own ("Letter") only with the
// switch, as "ServerPaper" rows without the sizes in thousandths.
TEST_F(PaperLists, ServerFormsByGenerationAndSwitch) {
  PaperModel model;
  struct Case {
    ModelGeneration generation;
    BOOL allForms;
    const char *key;
    bool userForm, printerForm;
  };
  const Case cases[] = {
      {ModelGeneration::k2016, FALSE, "OutServerPaper", false, false},
      {ModelGeneration::k2016, TRUE, "OutServerPaper", true, true},
      {ModelGeneration::k2012, FALSE, "ServerPaper", true, false},
      {ModelGeneration::k2012, TRUE, "ServerPaper", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(qvtest::GenerationName(c.generation)) + (c.allForms ? " all forms" : " user forms"));
    qvtest::LibraryGenerationScope scope(c.generation);
    PaperListRow *rows = nullptr;
    BuildCustomPaperLists(model.info, spltest::kPrinter, nullptr, c.allForms, &rows);
    const PaperListRow *big = FindRow(rows, c.key, u"Postcard Big");
    EXPECT_EQ(big != nullptr, c.userForm);
    EXPECT_EQ(FindRow(rows, c.key, u"Letter") != nullptr, c.printerForm);
    for (const char *other : {"OutServerPaper", "ServerPaper"})
      if (std::strcmp(other, c.key) != 0) {
        EXPECT_EQ(FindRow(rows, other, u"Postcard Big"), nullptr) << other;
      }
    if (big) {
      EXPECT_EQ(+big->paper_id, FormPosition(u"Postcard Big") | 0x1000);
      EXPECT_EQ(+big->width, 1000);
      EXPECT_EQ(+big->width_um, c.generation == ModelGeneration::k2012 ? 0 : 100000);
    }
    LocalFree(rows);
  }
}

// A model of paper-width rule 3 prints 297 mm wide at most: a wider user form is the 2012 library's only with the
// imageable area the custom paper dialog gives it (from 0 to short of its width); the 2016 library takes it as
// it is, and a narrower form goes either way.
TEST_F(PaperLists, RuleThreeTakesAWideFormOnlyWithTheDialogsImageableArea) {
  const std::string source = std::string(kModel) +
                             "[FeatureSetting] pairs32\nCustomPaperType TYPE3\n[DevInfo] pairs32\nPrintableWidth 2970\n";
  auto bytes = qv::vmdc::CompileFixture(source.c_str());
  VmdFile *file = VmdOpenMemory(bytes);
  ModelInfo *info = BuildModelInfo(file);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->CustomPaperType, 3);
  ASSERT_EQ(info->nPrintableWidth, 2970);
  info->nUserPaperMaxWidth = 3300;  // room for the wide forms in the custom range
  auto add = [&](const char16_t *name, LONG cx, LONG right) {
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name), {cx, 450000}, {0, 0, right, 450000}};
    ASSERT_TRUE(AddFormW(h_, 1, reinterpret_cast<BYTE *>(&form)));
  };
  add(u"Wide Cut", 320000, 297000);
  add(u"Wide Full", 320000, 320000);
  add(u"Narrow Full", 290000, 290000);
  struct Case {
    ModelGeneration generation;
    LONG printable;  // the selected machine's, 0 the model's
    bool cut, full, narrow;
  };
  const Case cases[] = {
      {ModelGeneration::k2012, 0, true, false, true},
      {ModelGeneration::k2012, 3300, true, true, true},  // a machine printing the whole width
      {ModelGeneration::k2016, 0, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(qvtest::GenerationName(c.generation)) + " " + std::to_string(c.printable));
    qvtest::LibraryGenerationScope scope(c.generation);
    PaperListRow *rows = nullptr;
    BuildCustomPaperLists(info, spltest::kPrinter, nullptr, TRUE, &rows, c.printable);
    const char *key = c.generation == ModelGeneration::k2012 ? "ServerPaper" : "OutServerPaper";
    EXPECT_EQ(FindRow(rows, key, u"Wide Cut") != nullptr, c.cut);
    EXPECT_EQ(FindRow(rows, key, u"Wide Full") != nullptr, c.full);
    EXPECT_EQ(FindRow(rows, key, u"Narrow Full") != nullptr, c.narrow);
    LocalFree(rows);
  }
  FreeModelInfo(info);
  VmdCloseFile(file);
}

TEST_F(PaperLists, CustomCountBoundsTheRows) {
  PaperModel model;
  CustomPaperData custom = TwoCustomPapers();
  PaperListRow *rows = nullptr;
  custom.count = 0;
  EXPECT_EQ(BuildCustomPaperLists(model.info, spltest::kPrinter, &custom, FALSE, &rows), 3u);
  LocalFree(rows);
  for (int i = 2; i < kMaxCustomPapers; ++i) custom.entries[i] = Custom(u"More", 100000, 150000, int16_t(512 + i));
  custom.count = 11;  // damaged: no more than ten entries exist
  EXPECT_EQ(BuildCustomPaperLists(model.info, spltest::kPrinter, &custom, FALSE, &rows), 13u);
  LocalFree(rows);
  EXPECT_EQ(BuildCustomPaperLists(nullptr, spltest::kPrinter, nullptr, FALSE, &rows), 0u);
  EXPECT_EQ(rows, nullptr);
  // A printer that does not open leaves the server forms out.
  EXPECT_EQ(BuildCustomPaperLists(model.info, u"No Such Printer", nullptr, TRUE, &rows), 3u);
  LocalFree(rows);
}

}  // namespace
