// The colour-setting command sets and the separator texts a device record reads from the model file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/color_separator_texts.h"
#include "vmdc.h"
#include "model_fixture.h"
#include "model/render_model_load.h"

namespace {

using qv::render::SeparatorTexts;

#pragma pack(push, 1)
struct RawColorSet {
  char name[32];
  int32_t pairs;
  uint32_t pairs_at;
};
#pragma pack(pop)
static_assert(sizeof(RawColorSet) == 40);

// Two colour modes: "Color_Auto" with two pairs (the second's value fills its whole field, no terminator)
// and "Color_Mono" with none; a separator block whose start title is longer than its row and whose other
// rows, but the user row, are empty.
std::vector<std::byte> ColourAndSeparatorModel() {
  std::vector<std::byte> bytes = qv::vmdc::CompileFixture(R"(
[ColorSettingCommand] pairsets
@set Color_Auto
RENDERMODE COLOR
DITHER     ABCDEFGHIJKLMNOPQRSTUVWXYZ01234
@set Color_Mono
[SeparatorPage] separator default=x
x "x" startkey=Start starttext="A very long separator start title that is cut" startface=Arial startsize=36
  userkey=User usertext="Benutzer" userface="Courier New" usersize=12
)");
  // The compiler keeps a value's terminator; a file need not: the 31-character value runs on into its last byte.
  const std::string value = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::byte *>(value.data()),
                        reinterpret_cast<const std::byte *>(value.data()) + value.size());
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) at[31] = std::byte{'5'};
  return bytes;
}

class ColorAndSeparatorTexts : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeColorModeCommands(commands_);
    SeparatorTexts() = qv::render::BuiltInSeparatorTexts();
  }
  ColorModeCommands *commands_ = nullptr;
};

TEST_F(ColorAndSeparatorTexts, ReadsEveryColourModeWithItsPairsCutToTheirFields) {
  modeltest::PlaceModel(ColourAndSeparatorModel());
  LoadColorAndSeparatorTexts(&commands_);
  ASSERT_NE(commands_, nullptr);
  EXPECT_STREQ(commands_[0].szName, "Color_Auto");
  ASSERT_NE(commands_[0].pPairs, nullptr);
  EXPECT_STREQ(commands_[0].pPairs[0].szKey, "RENDERMODE");
  EXPECT_STREQ(commands_[0].pPairs[0].szValue, "COLOR");
  EXPECT_STREQ(commands_[0].pPairs[1].szValue, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // cut to 31 characters
  EXPECT_STREQ(commands_[0].pPairs[2].szKey, "");
  EXPECT_STREQ(commands_[1].szName, "Color_Mono");
  ASSERT_NE(commands_[1].pPairs, nullptr);
  EXPECT_STREQ(commands_[1].pPairs[0].szKey, "");
  EXPECT_STREQ(commands_[2].szName, "");
}

TEST_F(ColorAndSeparatorTexts, ASeparatorSectionReplacesAllSixRows) {
  modeltest::PlaceModel(ColourAndSeparatorModel());
  LoadColorAndSeparatorTexts(&commands_);
  const auto &rows = SeparatorTexts();
  EXPECT_EQ(std::u16string(rows[0].szText), u"A very long separator start tit");  // cut to 31
  EXPECT_STREQ(rows[0].szTextA, "Start");
  EXPECT_STREQ(rows[0].szFace, "Arial");
  EXPECT_EQ(rows[0].nPointSize, 36);
  EXPECT_EQ(std::u16string(rows[2].szText), u"Benutzer");
  EXPECT_EQ(rows[2].nPointSize, 12);
  // Rows the model leaves empty are empty too, not the built-in texts.
  for (size_t i : {1u, 3u, 4u, 5u}) {
    EXPECT_EQ(std::u16string(rows[i].szText), u"") << i;
    EXPECT_STREQ(rows[i].szFace, "") << i;
    EXPECT_EQ(rows[i].nPointSize, 0) << i;
  }
}

TEST_F(ColorAndSeparatorTexts, WithoutTheSectionsOrTheFileNothingChanges) {
  modeltest::PlaceModel(modeltest::RawModel("[Other]\nx \"x\"\n").bytes());
  LoadColorAndSeparatorTexts(&commands_);
  EXPECT_EQ(commands_, nullptr);
  EXPECT_EQ(std::u16string(SeparatorTexts()[0].szText), u"SeparatorPage(Start)");
  EXPECT_EQ(SeparatorTexts()[5].nPointSize, 10);
  modeltest::UseModelFolder();  // no file at all
  LoadColorAndSeparatorTexts(&commands_);
  EXPECT_EQ(commands_, nullptr);
  EXPECT_STREQ(SeparatorTexts()[3].szTextA, "Host Name");
}

TEST_F(ColorAndSeparatorTexts, TheDemoModelNamesItsOwnSeparatorTexts) {
  modeltest::PlaceDemoModel();
  LoadColorAndSeparatorTexts(&commands_);
  const auto &rows = SeparatorTexts();
  EXPECT_EQ(std::u16string(rows[0].szText), u"Start of Job");
  EXPECT_STREQ(rows[0].szTextA, "SeparatorPage(Start)");
  EXPECT_EQ(rows[1].nPointSize, 48);
  EXPECT_STREQ(rows[2].szFace, "Arial");
  EXPECT_EQ(std::u16string(rows[5].szText), u"Sheets Used");
  EXPECT_EQ(rows[5].nPointSize, 10);
}

TEST_F(ColorAndSeparatorTexts, TheDemoModelNamesTheColourPresetsOfTheJobHeader) {
  modeltest::PlaceDemoModel();
  LoadColorAndSeparatorTexts(&commands_);
  ASSERT_NE(commands_, nullptr);
  std::vector<std::string> names;
  for (const ColorModeCommands *set = commands_; set->szName[0] != '\0'; ++set) names.emplace_back(set->szName);
  EXPECT_EQ(names, (std::vector<std::string>{"Color_Auto", "Color_Photo", "Color_Presen", "Color_Disable"}));
  // Every set names a command for each of the header's seventeen colour groups, in the same order.
  for (const ColorModeCommands *set = commands_; set->szName[0] != '\0'; ++set) {
    SCOPED_TRACE(set->szName);
    ASSERT_NE(set->pPairs, nullptr);
    size_t n = 0;
    while (set->pPairs[n].szKey[0] != '\0') ++n;
    EXPECT_EQ(n, 17u);
    EXPECT_STREQ(set->pPairs[0].szKey, "Img_RGBProf");
    EXPECT_STREQ(set->pPairs[16].szKey, "Graph_Edge");
  }
  EXPECT_STREQ(commands_[0].pPairs[3].szValue, "Img_Smooth");
  EXPECT_STREQ(commands_[1].pPairs[3].szValue, "Img_UltraDetail");
  EXPECT_STREQ(commands_[3].pPairs[13].szValue, "HPProfile_None");
}

TEST(ColorSettingCommands, APairCountBeyondTheFileStopsAtItsEnd) {
  modeltest::RawModel model("[ColorSettingCommand]\na \"a\"\n");
  RawColorSet broken{"Color_Auto", 0x7FFFFFFF, 0};
  model.SetItem("ColorSettingCommand", 0, model.Append(&broken, sizeof broken));
  VmdFile *file = VmdOpenMemory(model.bytes());
  ColorModeCommands *sets = VmdLoadColorSettingCommands(file);
  VmdCloseFile(file);
  ASSERT_NE(sets, nullptr);
  EXPECT_STREQ(sets[0].szName, "Color_Auto");
  FreeColorModeCommands(sets);
}

}  // namespace
