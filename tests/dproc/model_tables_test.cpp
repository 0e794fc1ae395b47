// The model load's colour lists and finishing positions, over small fixture models.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour_lists.h"
#include "message_texts.h"
#include "model_load.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "settings_fixups.h"
#include "vmdc.h"

namespace {

namespace fs = std::filesystem;

// Loads `source` as the model file; the caller frees with FreeModelVmdData.
void LoadFixture(const std::string &source) {
  auto bytes = qv::vmdc::CompileFixture(source);
  fs::path file = qvtest::root() / "drive_c" / "tables" / "QVPDRJ1D.VMD";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  LoadModelVmdFrom(u"C:\\tables\\QVPDRJ1D.VMD");
}

// "key value text" of each row up to the list's end.
template <size_t N>
std::vector<std::string> Rows(const OptionItem (&table)[N]) {
  std::vector<std::string> out;
  for (size_t i = 0; i < N && table[i].head.szKey[0]; ++i) {
    std::string text;
    for (const WCHAR *c = table[i].szText; *c; ++c) text += char(*c);
    out.push_back(std::string(table[i].head.szKey) + " " + std::to_string(table[i].head.nValue) +
                  (text.empty() ? "" : " " + text));
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(ColourLists, TheModelNamesTheOptionsAndTheSystemGivesTheirValues) {
  LoadFixture(
      "[ColorSetting] default=Color_Doc\nColor_Web \"Web\"\nColor_Unknown \"Odd\"\nColor_Doc \"Document\"\n"
      "[Text_RGBProf] default=Text_sRGB\nText_AdobeRGB1998 \"Adobe\"\nText_sRGB \"sRGB\"\nText_BlueAdjust \"Blue\"\n"
      "[Img_RGBColorMatch] default=Img_Vivid\nImg_Proof \"Proof\"\nImg_Vivid \"Vivid\"\n"
      "[Graph_Halftone] default=Graph_Detail\nGraph_HalftoneImage \"As image\"\nGraph_Detail \"Detail\"\n"
      "[Text_Halftone] default=Text_Smooth\nText_HalftoneText \"Not a text key\"\nText_Smooth \"Smooth\"\n"
      "[Simu_CMYKGray] default=Simu_BlackOnly\nSimu_BlackOnly \"Black\"\nSimu_4Color \"Four\"\n");
  const ColourLists &l = GetColourLists();
  EXPECT_EQ(Rows(l.colorSetting), (Strings{"Color_Web 5 Web", "Color_Unknown 0 Odd", "Color_Doc 1 Document"}));
  EXPECT_EQ(Rows(l.rgbShort[0]), (Strings{"Text_AdobeRGB1998 128 Adobe", "Text_sRGB 1 sRGB"}));
  EXPECT_EQ(Rows(l.rgbLong[0]), (Strings{"Text_AdobeRGB1998 128 Adobe", "Text_sRGB 1 sRGB", "Text_BlueAdjust 141 Blue"}));
  EXPECT_EQ(Rows(l.colorMatch[1]), (Strings{"Img_Proof 2 Proof", "Img_Vivid 0 Vivid"}));
  EXPECT_EQ(Rows(l.halftone[2]), (Strings{"Graph_HalftoneImage 4 As image", "Graph_Detail 1 Detail"}));
  // The graphics-only halftone keys have no text form.
  EXPECT_EQ(Rows(l.halftone[0]), (Strings{"Text_HalftoneText 0 Not a text key", "Text_Smooth 2 Smooth"}));
  EXPECT_EQ(Rows(l.simuGray), (Strings{"Simu_BlackOnly 0 Black", "Simu_4Color 1 Four"})) << "values by position";
  EXPECT_EQ(l.colorSetting[0].head.dwSize, sizeof(OptionItem));
  EXPECT_EQ(l.colorSetting[0].head.wIconId, 0x7F03);

  // Absent sections keep their built-in rows, except the graphics RGB profiles.
  EXPECT_EQ(Rows(l.rgbShort[1]), (Strings{"Img_DeviceRGB 0", "Img_sRGB 1"}));
  EXPECT_EQ(Rows(l.rgbLong[1]).size(), 16u);
  EXPECT_TRUE(Rows(l.rgbShort[2]).empty());
  EXPECT_TRUE(Rows(l.rgbLong[2]).empty());
  EXPECT_EQ(Rows(l.gray[0]), (Strings{"Text_4Color 0", "Text_BandG 1", "Text_BlackOnly 2"}));
  EXPECT_EQ(Rows(l.rgbProf), (Strings{"DeviceRGB 0", "sRGB 1"}));
  EXPECT_EQ(Rows(l.destinationProf), (Strings{"Dest_Auto 0"}));
  FreeModelVmdData();
}

TEST(ColourLists, ListsStopAtTheirLimits) {
  std::string source = "[ColorSetting] default=Color_Auto\n[Graph_RGBProf] default=Graph_sRGB\n";
  std::string colours, profiles;
  for (int i = 0; i < 12; ++i) colours += "Color_Custom \"C" + std::to_string(i) + "\"\n";
  for (int i = 0; i < 20; ++i) profiles += "Graph_sRGB \"P" + std::to_string(i) + "\"\n";
  LoadFixture("[ColorSetting] default=Color_Custom\n" + colours + "[Graph_RGBProf] default=Graph_sRGB\n" + profiles +
              "[Graph_Halftone] default=Graph_Detail\n" + [] {
                std::string s;
                for (int i = 0; i < 8; ++i) s += "Graph_Detail \"H\"\n";
                return s;
              }());
  const ColourLists &l = GetColourLists();
  EXPECT_EQ(Rows(l.colorSetting).size(), 9u);
  EXPECT_EQ(Rows(l.rgbShort[2]).size(), 2u);
  EXPECT_EQ(Rows(l.rgbLong[2]).size(), 16u);
  EXPECT_EQ(Rows(l.halftone[2]).size(), 5u);
  FreeModelVmdData();
}

TEST(ColourLists, DestinationProfilesOnlyForTheThirdColourDialog) {
  const std::string sections =
      "[Text_Destination] default=Text_DestAuto\ntext_destauto \"Automatic\"\nText_DestAuto \"Later\"\n"
      "[Img_Destination] default=Img_DestAuto\nImg_DestAuto \"\"\n";
  LoadFixture("[FeatureSetting] pairs32\nDlg_ColorSetting TYPE1\n" + sections);
  EXPECT_EQ(Rows(GetColourLists().destination[0]), (Strings{"Text_DestAuto 0"})) << "built-in on another dialog kind";
  FreeModelVmdData();

  LoadFixture("[FeatureSetting] pairs32\nDlg_ColorSetting TYPE3\n" + sections);
  const ColourLists &l = GetColourLists();
  // The first item names the row and keeps its built-in key; an item without a text keeps the built-in row's.
  EXPECT_EQ(Rows(l.destination[0]), (Strings{"Text_DestAuto 0 Automatic"}));
  EXPECT_EQ(Rows(l.destination[1]), (Strings{"Img_DestAuto 0"}));
  EXPECT_EQ(Rows(l.destination[2]), (Strings{"Graph_DestAuto 0"})) << "absent: unchanged";
  EXPECT_EQ(VmdLoadDestinationProfiles(nullptr, 1), 0);
  EXPECT_EQ(VmdLoadDestinationProfiles(nullptr, 3), 0);
  FreeModelVmdData();

  // A first item of another name leaves the list empty, whatever follows it.
  LoadFixture("[FeatureSetting] pairs32\nDlg_ColorSetting TYPE3\n"
              "[Graph_Destination] default=Graph_DestAuto\nGraph_Other \"x\"\nGraph_DestAuto \"y\"\n");
  EXPECT_TRUE(Rows(GetColourLists().destination[2]).empty());
  FreeModelVmdData();
}

// The demo model's colour dialog is of the first kind; the device-data library loads the destinations whatever
// the kind, through the same loader: the demo's per-object keys are the built-in ones.
TEST(ColourLists, DemoDestinationKeysAreTheBuiltInOnes) {
  VmdFile *file = VmdOpenFile(reinterpret_cast<LPCWSTR>(
      qv::windows_path((qvtest::driver_dir() / "QVPDRJ1D.VMD").string()).c_str()));
  ASSERT_NE(file, nullptr);
  ResetColourLists();
  for (int type : {1, 2, 4}) EXPECT_EQ(VmdLoadDestinationProfiles(file, type), 1);
  VmdCloseFile(file);
  const ColourLists &l = GetColourLists();
  EXPECT_EQ(Rows(l.destination[0]), (Strings{"Text_DestAuto 0 Auto"}));
  EXPECT_EQ(Rows(l.destination[1]), (Strings{"Img_DestAuto 0 Auto"}));
  EXPECT_EQ(Rows(l.destination[2]), (Strings{"Graph_DestAuto 0 Auto"}));
  ResetColourLists();
}

// A model loaded after another gives its own error texts, not the former model's.
TEST(ModelLoad, ASecondModelsErrorTextsReplaceTheFirsts) {
  LoadFixture("[DDZEB_ErrMsg] texts\nERMSG_05 \"First model\" text=\"First model\"\n");
  EXPECT_EQ(qv::stores::ErrorMessageText(5), "First model");
  FreeModelVmdData();
  EXPECT_EQ(qv::stores::ErrorMessageText(5), "");
  LoadFixture("[DDZEB_ErrMsg] texts\nERMSG_05 \"Second model\" text=\"Second model\"\n");
  EXPECT_EQ(qv::stores::ErrorMessageText(5), "Second model");
  FreeModelVmdData();
}

// The twelve position values of a model option: per binding left, right, top {flag, slot, replacement, message}.
std::vector<LONG> Positions(const FinishingOptionItem *list, const char *key) {
  for (const FinishingOptionItem *row = list; row && row->head.szKey[0]; ++row)
    if (std::string(row->head.szKey) == key) {
      std::vector<LONG> v(12);
      std::memcpy(v.data(), row->anPosition, sizeof(LONG) * 12);
      return v;
    }
  return {};
}

TEST(FinishingPositions, StapleAndPunchOptionsLearnWhichBindingEdgesTheyClashWith) {
  LoadFixture(
      "[Staple] option default=StapleOff\nStapleOff \"Off\" value=0\nOneStapleLeftTop \"L\" value=1\n"
      "OneStapleRightTop \"R\" value=2\nTwoStaplesLeft \"2L\" value=3\nTwoStaplesTop \"2T\" value=7\n"
      "[HolePunch] option default=PunchOff\nPunchOff \"Off\" value=0\nTwoHolesLeft \"2L\" value=1\n"
      "TwoHolesTop \"2T\" value=2\n");
  const ModelInfo *info = GetSettingsModel().info;
  ASSERT_NE(info, nullptr);
  using V = std::vector<LONG>;
  EXPECT_EQ(Positions(info->pStaple, "StapleOff"), V(12, 0));
  EXPECT_EQ(Positions(info->pStaple, "OneStapleLeftTop"), (V{0, 0, 0, 0, 1, 0, 2, 5, 0, 0, 0, 0}));
  EXPECT_EQ(Positions(info->pStaple, "OneStapleRightTop"), (V{1, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The model has no two staples on the right: the clash is marked, nothing replaces it.
  EXPECT_EQ(Positions(info->pStaple, "TwoStaplesLeft"), (V{0, 0, 0, 0, 1, 0, -1, 5, 1, 0, 7, 5}));
  EXPECT_EQ(Positions(info->pHolePunch, "TwoHolesLeft"), (V{0, 0, 0, 0, 1, 0, -1, 6, 1, 0, 2, 6}));
  EXPECT_EQ(Positions(info->pHolePunch, "TwoHolesTop"), (V{1, 0, 1, 6, 1, 0, -1, 6, 0, 0, 0, 0}));

  // The settings fix-ups move a stapled job to the position of its binding edge.
  OEMDEV block = GetSettingsModel().defaultBlock;
  block.nBinding = 16;  // right
  block.nStapleMode = 1;
  EXPECT_EQ(FixStapleMode(info, &block), 1);
  EXPECT_EQ(block.nStapleMode, 2);
  block.nBinding = 17;  // top
  block.nStapleMode = 3;
  EXPECT_EQ(FixStapleMode(info, &block), 1);
  EXPECT_EQ(block.nStapleMode, 7);
  block.nBinding = 16;
  block.nPunchNum = 1;
  EXPECT_EQ(FixPunchSetting(info, &block), 0) << "no right-hand punch to move to";
  EXPECT_EQ(block.nPunchNum, 1);
  FreeModelVmdData();
}

}  // namespace
