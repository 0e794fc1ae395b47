// The render core's own model readers over small compiled model files.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "render_model_data.h"
#include "vmdc.h"

using qv::render::RenderModelState;

namespace {

// Holds a model compiled from text in memory and closes it at the end of the scope. The tests
// assert on file themselves, since a constructor cannot report that the open failed.
struct OpenModel {
  VmdFile *file = nullptr;
  explicit OpenModel(std::string_view lines) { file = VmdOpenMemory(qv::vmdc::CompileFixture(lines)); }
  ~OpenModel() { VmdCloseFile(file); }
};

// The default, A4, is neither the first row nor the lowest value, so a fallback to 9 cannot be
// mistaken for taking the first paper found.
constexpr std::string_view kPapers = R"(
[PaperSize] paper default=A4
Letter "Letter" value=1 width=2159 length=2794
A4     "A4"     value=9 width=2100 length=2970
A3     "A3"     value=8 width=2970 length=4200
)";

}  // namespace

TEST(RenderModelData, FindPaperIdByKey) {
  OpenModel model(kPapers);
  ASSERT_NE(model.file, nullptr);
  struct Case { const char *key; int16_t id; };
  // "letter" finds Letter because case is ignored; B5 is not in the table and nullptr names
  // nothing, so both fall back to A4's 9.
  constexpr std::array<Case, 5> cases{{{"A3", 8}, {"letter", 1}, {"A4", 9}, {"B5", 9}, {nullptr, 9}}};
  for (const Case &c : cases) {
    // No paper has the id -7, so a call that returns TRUE without writing the id is caught.
    int16_t id = -7;
    EXPECT_TRUE(FindPaperIdByKey(model.file, nullptr, c.key, &id)) << (c.key ? c.key : "(none)");
    EXPECT_EQ(id, c.id) << (c.key ? c.key : "(none)");
  }
  // An unknown key alone would fall back to A4 as B5 did; it is the null output that makes the
  // call fail.
  EXPECT_FALSE(FindPaperIdByKey(model.file, nullptr, "A3x", nullptr));
}

TEST(RenderModelData, FindPaperIdWithoutThePaperSection) {
  OpenModel model("[Copies] range=1,99,1\n");
  int16_t id = 5;
  EXPECT_FALSE(FindPaperIdByKey(model.file, nullptr, "A4", &id));
  // On failure the caller's id is left as it was.
  EXPECT_EQ(id, 5);
}

// Record names are compared without case, so the lower-case row counts as a second VendorName and
// overrides the first.
TEST(RenderModelData, VendorNameTakesTheLastVendorRecord) {
  OpenModel model(R"(
[RegistryKeySetting] pairs256
Other      "x"
VendorName "First"
vendorname "Quorsen Systems"
)");
  RenderModelState state;
  VmdLoadVendorName(model.file, &state);
  EXPECT_EQ(std::u16string(state.vendor_name), u"Quorsen Systems");
}

TEST(RenderModelData, VendorNameStaysWithoutARecordAndIsCutTo127Characters) {
  {
    OpenModel model("[RegistryKeySetting] pairs256\nOther \"x\"\n");
    RenderModelState state;
    VmdLoadVendorName(model.file, &state);
    EXPECT_EQ(std::u16string(state.vendor_name), u"VELDRA QUORSEN");
  }
  OpenModel model("[RegistryKeySetting] pairs256\nVendorName \"" + std::string(200, 'v') + "\"\n");
  RenderModelState state;
  VmdLoadVendorName(model.file, &state);
  // The string is read up to its terminator, so this also shows that the cut name is still
  // terminated.
  EXPECT_EQ(std::u16string(state.vendor_name), std::u16string(127, u'v'));
}

TEST(RenderModelData, JobRetentionDefaultOnlyWhenEnabledAndPositive) {
  OpenModel model(R"(
[JobRetention] option default=Hold
Off  "Off"  value=0
Hold "Hold" value=3
)");
  OptionItem listed[1]{};
  struct Case { LONG enabled; OptionItem *list; uint8_t expected; };
  // The list entry is all zeros, so the 3 can come only from the file's default, Hold. Either a
  // zero switch or a null list leaves the state's 0.
  const std::array<Case, 3> cases{{{1, listed, 3}, {0, listed, 0}, {1, nullptr, 0}}};
  for (const Case &c : cases) {
    ModelInfo info{};
    info.JobRetention = c.enabled;
    info.pJobRetention = c.list;
    RenderModelState state;
    VmdLoadJobRetentionDefault(model.file, &info, &state);
    EXPECT_EQ(state.job_retention_default, c.expected) << c.enabled;
  }
}
