// The colour-setting command sets and the separator texts a device record reads from the model file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/color_separator_texts.h"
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
struct RawPair {
  char key[32];
  char value[32];
};
struct RawLabel {
  uint32_t reserved, key, text, face;
  int32_t size;
};
struct RawSeparatorBlock {
  uint8_t reserved[8];
  RawLabel labels[6];
};
#pragma pack(pop)
static_assert(sizeof(RawColorSet) == 40 && sizeof(RawPair) == 64 && sizeof(RawSeparatorBlock) == 128);

RawPair Pair(const char *key, const char *value) {
  RawPair p{};
  std::memcpy(p.key, key, std::min<size_t>(std::strlen(key), 32));
  std::memcpy(p.value, value, std::min<size_t>(std::strlen(value), 32));
  return p;
}

// Two colour modes: "Color_Auto" with two pairs (the second's value fills its whole field, no terminator)
// and "Color_Mono" with none; a separator block whose start title is longer than its row.
modeltest::RawModel ColourAndSeparatorModel() {
  modeltest::RawModel model(R"(
[ColorSettingCommand]
a "a"
b "b"
[SeparatorPage] default=x
x "x"
)");
  RawPair pairs[2] = {Pair("RENDERMODE", "COLOR"), Pair("DITHER", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")};
  uint32_t pairs_at = model.Append(pairs, sizeof pairs);
  RawColorSet automatic{"Color_Auto", 2, pairs_at};
  RawColorSet mono{"Color_Mono", 0, 0};
  model.SetItem("ColorSettingCommand", 0, model.Append(&automatic, sizeof automatic));
  model.SetItem("ColorSettingCommand", 1, model.Append(&mono, sizeof mono));

  RawSeparatorBlock block{};
  block.labels[0] = {0, model.AppendAnsi("Start"), model.AppendWide(u"A very long separator start title that is cut"),
                     model.AppendAnsi("Arial"), 36};
  block.labels[2] = {0, model.AppendAnsi("User"), model.AppendWide(u"Benutzer"), model.AppendAnsi("Courier New"), 12};
  model.SetHead("SeparatorPage", model.Append(&block, sizeof block));
  return model;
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
  modeltest::PlaceModel(ColourAndSeparatorModel().bytes());
  LoadColorAndSeparatorTexts(&commands_);
  ASSERT_NE(commands_, nullptr);
  EXPECT_STREQ(commands_[0].szName, "Color_Auto");
  ASSERT_NE(commands_[0].pPairs, nullptr);
  EXPECT_STREQ(commands_[0].pPairs[0].szKey, "RENDERMODE");
  EXPECT_STREQ(commands_[0].pPairs[0].szValue, "COLOR");
  EXPECT_STREQ(commands_[0].pPairs[1].szValue, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31 characters
  EXPECT_STREQ(commands_[0].pPairs[2].szKey, "");
  EXPECT_STREQ(commands_[1].szName, "Color_Mono");
  ASSERT_NE(commands_[1].pPairs, nullptr);
  EXPECT_STREQ(commands_[1].pPairs[0].szKey, "");
  EXPECT_STREQ(commands_[2].szName, "");
}

TEST_F(ColorAndSeparatorTexts, ASeparatorSectionReplacesAllSixRows) {
  modeltest::PlaceModel(ColourAndSeparatorModel().bytes());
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
