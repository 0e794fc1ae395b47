// BeginPage for a page's settings: the printed paper, tray and media type looked up in the loaded model,
// with the default input paper standing in for a document paper the model cannot print as it is.
#include <gtest/gtest.h>

#include <string>

#include "model/begin_page_inputs.h"
#include "xl_golden.h"
#include "vmdc.h"

namespace {

using qv::render::BeginPageSettings;
using qv::render::RenderModelState;
using qv::render::ResolveBeginPageInputs;

// The tests depend on what is listed where: A3 is in PaperSize but not in OutPaperSize, while A5
// is in both, so adding A3 to the output sizes would undo the A3 substitution case. The tray and
// media values are the numbers SetUp and the cases use.
constexpr std::string_view kBeginPageModel = R"(
[FeatureSetting] pairs32
MediaTypeDetail Enable
[PaperSize] paper default=A4
A4 "A4" value=9  width=2100 length=2970 margins=42,42,42,42 given=1
A5 "A5" value=11 width=1480 length=2100 margins=42,42,42,42 given=1
A3 "A3" value=8  width=2970 length=4200 margins=42,42,42,42 given=1
[OutPaperSize] outpaper default=SameAsOriginal
SameAsOriginal "Same as Original Size" value=356
A5 "A5" value=11 width=1480 length=2100
[InTray] tray default=InTrayAuto
InTrayAuto "Auto Select" value=7   present=1
InTray1    "Tray 1"      value=257 present=1
[MediaType] tray default=Plain
Plain "Plain" value=1
Thick "Thick" value=3
[DeviceOption] tabpaper
)";

class BeginPageInputs : public ::testing::Test {
 protected:
  // The settings block gives media type 1 (Plain) for automatic selection and 3 (Thick) for tray
  // 257, so a result of 1 or 3 shows which entry was used.
  void SetUp() override {
    file_ = VmdOpenMemory(qv::vmdc::CompileFixture(kBeginPageModel));
    state_.model = BuildModelInfo(file_);
    // A fatal failure here makes gtest skip the test body, so the tests can use the model without
    // checking it.
    ASSERT_NE(state_.model, nullptr);
    state_.model_default_paper_id = 9;
    block_.PTInfoAuto.nPaperType2 = 1;
    block_.PTInfoEach[0].nValue = 257;
    block_.PTInfoEach[0].nPaperType2 = 3;
  }
  // Undoes SetUp in reverse order: the model goes before the file it was built from.
  void TearDown() override {
    FreeModelInfo(state_.model);
    VmdCloseFile(file_);
  }
  // Width and length are passed twice, so the output dimensions equal the paper's and any other
  // size in a result comes from the model.
  static BeginPageSettings Page(uint16_t paper, uint16_t width, uint16_t length, uint16_t out, uint16_t tray) {
    BeginPageSettings page;
    page.paper = {paper, width, length, out, width, length, 1};
    page.tray = tray;
    return page;
  }
  VmdFile *file_ = nullptr;
  RenderModelState state_;
  OEMDEV block_{};
};

TEST_F(BeginPageInputs, AsDocumentOutputOfAPaperWithoutOutputSizeTakesTheDefaultPaper) {
  struct Case {
    const char *name;
    uint16_t paper, width, length;
    int16_t default_paper;
    const char *key;
    uint16_t id, printed_width, printed_length;
  };
  // With A3 (8) and default 9, key, id and both dimensions must all switch to A4, 2100 by 2970. A
  // default of -1 matches no paper, so A3 stays. The custom id 0x1001 is not in PaperSize, so its
  // key is empty but its id and size are kept.
  const Case cases[] = {
      {"A3 has no output size: the default A4", 8, 2970, 4200, 9, "A4", 9, 2100, 2970},
      {"A5 is an output size: kept", 11, 1480, 2100, 9, "A5", 11, 1480, 2100},
      {"no default paper: kept", 8, 2970, 4200, -1, "A3", 8, 2970, 4200},
      {"a custom paper is kept", 0x1001, 1000, 1500, 9, "", 0x1001, 1000, 1500},
  };
  for (const Case &c : cases) {
    state_.model_default_paper_id = c.default_paper;
    auto in = ResolveBeginPageInputs(state_, block_, Page(c.paper, c.width, c.length, 357, 7));
    EXPECT_EQ(in.paper_key, c.key) << c.name;
    EXPECT_EQ(in.paper_id, c.id) << c.name;
    EXPECT_EQ(in.paper_width, c.printed_width) << c.name;
    EXPECT_EQ(in.paper_length, c.printed_length) << c.name;
  }
}

TEST_F(BeginPageInputs, UnderMediaTypeDetailTheTrayDecidesTheMediaType) {
  struct Case {
    uint16_t tray;
    const char *tray_key;
    uint16_t media;
    const char *media_key;
  };
  // Tray 257 has its own entry and gives 3. Trays 7 and 300 have none and get the automatic
  // entry's 1; 300 is also unknown to the model, so its key is empty.
  for (Case c : {Case{257, "InTray1", 3, "Thick"}, Case{7, "InTrayAuto", 1, "Plain"}, Case{300, "", 1, "Plain"}}) {
    auto in = ResolveBeginPageInputs(state_, block_, Page(9, 2100, 2970, 356, c.tray));
    EXPECT_EQ(in.tray_key, c.tray_key) << c.tray;
    EXPECT_EQ(in.media_type, c.media) << c.tray;
    EXPECT_EQ(in.media_type_key, c.media_key) << c.tray;
  }
  // With the feature off, the same tray 257 gives 1 instead of 3.
  state_.model->MediaTypeDetail = 0;
  EXPECT_EQ(ResolveBeginPageInputs(state_, block_, Page(9, 2100, 2970, 356, 257)).media_type, 1);
}

TEST_F(BeginPageInputs, CurrentSettingsWriteTheModelsTrayPaperAndMedia) {
  std::vector<qv::render::ModelCommandGroup> table = {
      {"BP_InTray", {{"InTray1", "eUpperCassette"}}},
      {"BP_OutPaperSize", {{"A4", "eA4Paper"}}},
      {"BP_MediaType", {{"Thick", "THICK"}}},
  };
  xltest::Writer w;
  // The device keeps only a pointer, so the table must outlive the call below.
  w.dev.begin_page_table = &table;
  block_.nPaperSize = 8;  // A3 as document output: printed on the default A4
  block_.sizPaper = {2970, 4200};
  block_.nOutPaperSize = 357;
  // This source selects the Thick entry from SetUp, which the table turns into the text THICK.
  block_.nDefaultSource = 257;
  block_.nOrientation = 1;
  block_.nDuplex = 1;
  XLBeginPageCurrent(w.dev, state_, block_);
  // The comparison is byte for byte, so attribute order counts too. The media name is preceded by
  // its length, 5, low byte first.
  EXPECT_TRUE(xltest::SameBytes(w.take(), {
                                              0xC0, 0x04, 0xF8, 0x26,                          // MediaSource
                                              0xC0, 0x00, 0xF8, 0x28,                          // Orientation
                                              0xC0, 0x02, 0xF8, 0x25,                          // MediaSize A4
                                              0xC8, 0xC1, 0x05, 0x00, 'T', 'H', 'I', 'C', 'K', 0xF8, 0x27,  // MediaType
                                              0x43,
                                          }));
}

}  // namespace
