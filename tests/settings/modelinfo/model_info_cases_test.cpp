// The readers' rules over small model files compiled from a few lines: switch values, ranges, lists and the
// tray table, each case a section missing, present, or holding a value out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtin_options.h"
#include "model_info.h"
#include "model_generation.h"
#include "model_info_support.h"
#include "qv/platform.h"
#include "tray_table.h"
#include "vmdc.h"

namespace {

// Takes the whole model text, section headers included, so a caller can leave a section out
// altogether. An empty string compiles too and stands for a model with no sections; the presets
// are then all that the reader can give.
Info Build(const std::string &lines) {
  auto bytes = qv::vmdc::CompileFixture(lines);
  VmdFile *file = VmdOpenMemory(bytes);
  Info info(BuildModelInfo(file));
  // The file is closed before the result goes back, so each check made on the returned Info relies
  // on the reader having copied what it needs out of the file.
  VmdCloseFile(file);
  return info;
}

// Puts the section header in front of the records and adds no line end of its own, so each record
// passed in must carry its newline. Features("") gives a section that is present but empty, which
// differs from Build(""), where the section is missing.
std::string Features(const std::string &records) { return "[FeatureSetting] pairs32\n" + records; }

// One row of the rule table: the text to compile, a reader for the value of interest and the
// number it must give. Every result is widened to LONG, so fields of different widths can share
// one table.
struct Case {
  const char *name;
  std::string source;
  std::function<LONG(const ModelInfo &)> field;
  LONG expected;
};

#define FIELD(expr) [](const ModelInfo &m) -> LONG { return m.expr; }

// The second group of "FeatureSetting" switches by generation: the 2012 record starts the colour choice as radio
// buttons and never takes print-with-black or the device information record; the other rules are the same.
TEST(ModelInfoRules, TheSecondSwitchGroupByGeneration) {
  // Here the records come without their section header, since the loop passes them through
  // Features, and each row holds one expected value for each generation.
  struct GenerationCase {
    const char *name;
    std::string records;
    std::function<LONG(const ModelInfo &)> field;
    LONG of2016, of2012;
  };
  // Rows with two records for one key pin down the order rules: Collate and JobRetention stay 0
  // once a Disable has been read, while AccountTrackSetting_M follows the later Enable and ends at
  // 1. Rows with empty records check the preset itself, which for SelectColorUI is 1 in 2016 and 0
  // in 2012.
  const GenerationCase cases[] = {
      {"no SelectColorUI", "", FIELD(SelectColorUI), 1, 0},
      {"SelectColorUI ComboBox", "SelectColorUI ComboBox\n", FIELD(SelectColorUI), 1, 1},
      {"SelectColorUI RadioButton", "SelectColorUI RadioButton\n", FIELD(SelectColorUI), 0, 0},
      {"PrintWithBlack Driver", "PrintWithBlack Driver\n", FIELD(PrintWithBlack), 1, 0},
      {"AddDevInfoToRec Enable", "AddDevInfoToRec Enable\n", FIELD(AddDevInfoToRec), 1, 0},
      {"UserAuthentication_M Disable", "UserAuthentication_M Disable\n", FIELD(UserAuthentication_M), 0, 0},
      {"UserAuthentication_M preset", "", FIELD(UserAuthentication_M), 1, 1},
      {"ColAdj_Smoothing Disable", "ColAdj_Smoothing Disable\n", FIELD(ColAdj_Smoothing), 0, 0},
      {"Collate Disable then Enable stays off", "Collate Disable\nCollate Enable\n", FIELD(Collate), 0, 0},
      {"JobRetention Disable then Enable stays off", "JobRetention Disable\nJobRetention Enable\n", FIELD(JobRetention),
       0, 0},
      {"AccountTrackSetting_M Disable then Enable is on", "AccountTrackSetting_M Disable\nAccountTrackSetting_M Enable\n",
       FIELD(AccountTrackSetting_M), 1, 1},
      {"ChkBlankRatio Enable", "ChkBlankRatio Enable\n", FIELD(ChkBlankRatio), 1, 1},
      {"PrinterOverlay_DLMgr other", "PrinterOverlay_DLMgr Other\n", FIELD(PrinterOverlay_DLMgr), 0, 0},
      {"ColAdj_MngProf preset", "", FIELD(ColAdj_MngProf), 1, 1},
      {"AutoTrapping Enable", "AutoTrapping Enable\n", FIELD(AutoTrapping), 1, 1},
      {"BlackOverPrint_op Enable", "BlackOverPrint_op Enable\n", FIELD(BlackOverPrint_op), 1, 1},
      {"SoftOverlay_DlgType TYPE3", "SoftOverlay_DlgType TYPE3\n", FIELD(SoftOverlay_DlgType), 1, 1},
      {"Overlay_DlgType other keeps the preset", "Overlay_DlgType Other\n", FIELD(Overlay_DlgType), 1, 1},
      {"PICover_InsertPage Enable", "PICover_InsertPage Enable\n", FIELD(PICover_InsertPage), 1, 1},
      {"AccountTrackSetting_M Disable", "AccountTrackSetting_M Disable\n", FIELD(AccountTrackSetting_M), 0, 0},
  };
  for (const GenerationCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Compiled once for both generations, so a difference between the two results can come only
    // from the generation passed to the reader.
    auto bytes = qv::vmdc::CompileFixture(Features(c.records));
    for (ModelGeneration g : {ModelGeneration::k2016, ModelGeneration::k2012}) {
      VmdFile *file = VmdOpenMemory(bytes);
      Info info(BuildModelInfo(file, g));
      VmdCloseFile(file);
      // The next line dereferences the result, so a failed read has to stop here. The assertion
      // returns from the whole test, and the rows after it are then not run.
      ASSERT_TRUE(info);
      EXPECT_EQ(c.field(*info), g == ModelGeneration::k2012 ? c.of2012 : c.of2016)
          << (g == ModelGeneration::k2012 ? "2012" : "2016");
    }
  }
}

TEST(ModelInfoRules, EachRuleGivesItsValue) {
  // Out-of-range input is handled in two ways. ChapterMaxCnt accepts 31 to 99 and otherwise keeps
  // its preset, so 100 gives 30 and not 99; PPS_LVEditLines is pulled to the nearer limit, so 5
  // gives 20 and 300 gives 256. Packed rows read digit by digit: Dlg_ColorAdjust TYPE3 is 1 * 10 +
  // 3 = 13, and Disable is 0 * 10 + 1 = 1. Zoom 10 to 200 gives 200 * 1000 + 10 = 200010, and
  // 70000 copies wrap to 4464 in 16 bits.
  const std::vector<Case> cases = {
      {"no records: the preset", Features(""), FIELD(ChapterMaxCnt), 30},
      {"key and value in any letter case", Features("staple ENABLE\n"), FIELD(Staple), 1},
      {"Enabled is not Enable", Features("Staple Enabled\n"), FIELD(Staple), 0},
      {"the last record wins", Features("Staple Enable\nStaple Disable\n"), FIELD(Staple), 0},
      {"ChapterMaxCnt below 31", Features("ChapterMaxCnt 25\n"), FIELD(ChapterMaxCnt), 30},
      {"ChapterMaxCnt above 99", Features("ChapterMaxCnt 100\n"), FIELD(ChapterMaxCnt), 30},
      {"ChapterMaxCnt 31", Features("ChapterMaxCnt 31\n"), FIELD(ChapterMaxCnt), 31},
      {"ChapterMaxCnt 99", Features("ChapterMaxCnt 99\n"), FIELD(ChapterMaxCnt), 99},
      {"PPS_LVEditLines 5 rises to 20", Features("PPS_LVEditLines 5\n"), FIELD(PPS_LVEditLines), 20},
      {"PPS_LVEditLines 300 falls to 256", Features("PPS_LVEditLines 300\n"), FIELD(PPS_LVEditLines), 256},
      {"PPS_LVEditLines abc", Features("PPS_LVEditLines abc\n"), FIELD(PPS_LVEditLines), 20},
      {"VQPJLVer -3", Features("VQPJLVer -3\n"), FIELD(VQPJLVer), 0},
      {"VQPJLVer 99999999999 saturates", Features("VQPJLVer 99999999999\n"), FIELD(VQPJLVer), 0x7FFFFFFF},
      {"Dlg_ColorSetting TYPE7", Features("Dlg_ColorSetting TYPE7\n"), FIELD(Dlg_ColorSetting), 7},
      {"Dlg_ColorSetting TYPE0 keeps 1", Features("Dlg_ColorSetting TYPE0\n"), FIELD(Dlg_ColorSetting), 1},
      {"Dlg_ColorSetting TYPE256 keeps 1", Features("Dlg_ColorSetting TYPE256\n"), FIELD(Dlg_ColorSetting), 1},
      {"Dlg_ColorSetting type255", Features("Dlg_ColorSetting type255\n"), FIELD(Dlg_ColorSetting), 255},
      {"a reset TYPEn without a match is 1", Features("Dlg_MediaType Other\n"), FIELD(Dlg_MediaType), 1},
      {"Dlg_ColorAdjust Disable", Features("Dlg_ColorAdjust Disable\n"),
       FIELD(Dlg_ColorAdjust * 10 + m.Dlg_ColorAdjustType), 1},
      {"Dlg_ColorAdjust TYPE3", Features("Dlg_ColorAdjust TYPE3\n"),
       FIELD(Dlg_ColorAdjust * 10 + m.Dlg_ColorAdjustType), 13},
      {"OHP_Interleave_op Other after Enable copies it", Features("OHP_Interleave Enable\nOHP_Interleave_op Other\n"),
       FIELD(OHP_Interleave_op), 1},
      {"OHP_Interleave_op Other before it", Features("OHP_Interleave_op Other\nOHP_Interleave Enable\n"),
       FIELD(OHP_Interleave_op), 0},
      {"SeparatePagePrint Enable", Features("SeparatePagePrint Enable\n"),
       FIELD(SeparatePagePrint * 10 + m.SeparatePagePrintByDriver), 10},
      {"SeparatePagePrint Disable", Features("SeparatePagePrint Disable\n"),
       FIELD(SeparatePagePrint * 10 + m.SeparatePagePrintByDriver), 0},
      {"SoftOverlay_DlgType TYPE3 is not offered", Features("SoftOverlay_DlgType TYPE3\n"), FIELD(SoftOverlay_DlgType), 1},
      {"SoftOverlay_DlgType TYPE2", Features("SoftOverlay_DlgType TYPE2\n"), FIELD(SoftOverlay_DlgType), 2},
      {"Overlay_DlgType PrinterOverlay", Features("Overlay_DlgType PrinterOverlay\n"), FIELD(Overlay_DlgType), 0},
      {"Overlay_DlgType other keeps the preset", Features("Overlay_DlgType Other\n"), FIELD(Overlay_DlgType), 1},
      {"CopyProtect TYPE2", Features("CopyProtect TYPE2\n"), FIELD(CopyProtect), 2},
      {"CopyProtect TYPE3", Features("CopyProtect TYPE3\n"), FIELD(CopyProtect), 0},
      {"PPS_TabPaperSetting TYPE4", Features("PPS_TabPaperSetting TYPE4\n"), FIELD(PPS_TabPaperSetting), 4},
      {"PPS_TabPaperSetting Other", Features("PPS_TabPaperSetting Other\n"), FIELD(PPS_TabPaperSetting), 0},
      {"HeaderFooterNumber Number", Features("HeaderFooterNumber Number\n"),
       FIELD(HeaderFooterNumber_HeaderFooter * 10 + m.HeaderFooterNumber_Number), 1},
      {"JobRetention Disable", Features("JobRetention Disable\n"), FIELD(JobRetention), 0},
      {"AccountTrackSetting_M Disable", Features("AccountTrackSetting_M Disable\n"), FIELD(AccountTrackSetting_M), 0},
      {"UserAuthentication sets both switches", Features("UserAuthentication Enable\n"),
       FIELD(UserAuthentication + m.UserAuthentication2), 2},
      {"MyTab_Edit_Client only", Features("MyTab_Edit_Client only\n"), FIELD(MyTab_Edit_Client), 2},
      {"MyTab_Edit on, then off", Features("MyTab_Edit on\nMyTab_Edit off\n"), FIELD(MyTab_Edit), 0},
      {"a 31-character value fills its field", Features("BindingEdge 4Bindxxxxxxxxxxxxxxxxxxxxxxxxxx\n"),
       FIELD(BindingEdge), 0},
      {"PDLType 3.0", "[DevInfo] pairs32\nPDLType 3.0\n", FIELD(wPdlClass * 100 + m.wPdlRevision), 300},
      {"PDLType 2.1", "[DevInfo] pairs32\nPDLType 2.1\n", FIELD(wPdlClass * 100 + m.wPdlRevision), 201},
      {"PDLType absent", "[DevInfo] pairs32\nPrintRate 10\n", FIELD(wPdlClass * 100 + m.wPdlRevision), 0},
      {"PrintRateUnit IPM", "[DevInfo] pairs32\nPrintRateUnit IPM\n", FIELD(byPrintRateUnit), 4},
      {"MachineEncryption other", "[DevInfo] pairs32\nMachineEncryption DES\n", FIELD(byMachineEncryption), 2},
      {"dmColor monochrome", "[DevInfo] pairs32\ndmColor DMCOLOR_MONOCHROME\n", FIELD(byDmColor), 2},
      {"FigureType other", "[PaperSizeFigure] pairs32\nFigureType PRN\n", FIELD(bMfpFigure), 0},
      {"Zoom absent", "", FIELD(zoom.nMaximum * 1000 + m.zoom.nMinimum), 400025},
      {"Zoom 0,0", "[Zoom] range=0,0,0\n", FIELD(zoom.nMaximum * 1000 + m.zoom.nMinimum), 400025},
      {"Zoom present", "[Zoom] range=10,200,100\n", FIELD(zoom.nMaximum * 1000 + m.zoom.nMinimum), 200010},
      {"Copies keep 16 bits", "[Copies] range=1,70000,1\n", FIELD(nCopiesMax), 70000 - 65536},
      {"date/time limits of the TYPE2 page", Features("DateTimePage_DlgType TYPE2\n"),
       FIELD(dialogLimits[0].nMaximum + m.dialogLimits[1].nMaximum + m.dialogLimits[2].nMaximum), 9999 * 2 + 100},
      {"Country", "[Country] country\n17\n", FIELD(nLanguageId), 17},
      {"SelectColor with 2Color", "[SelectColor] option\nColor \"Colour\" value=1\n2color \"Two Colours\" value=3\n",
       FIELD(TwoColor), 1},
  };
  for (const Case &c : cases) {
    // Many rows read the same field, so the failing expression alone would not tell them apart;
    // the row's name is added to the failure message.
    SCOPED_TRACE(c.name);
    Info info = Build(c.source);
    ASSERT_TRUE(info);
    EXPECT_EQ(c.field(*info), c.expected);
  }
}

// One record is read under two locales, 0x0411 for Japanese and 0x0409 for US English, and must
// switch the field on under the first only.
TEST(ModelInfoRules, SmoothingForTheJapaneseLocaleOnly) {
  for (auto [locale, expected] : {std::pair<LCID, LONG>{0x0411, 1}, {0x0409, 0}}) {
    // Starts from the current settings and replaces just the locale, so the other settings are
    // saved back as they were.
    qv::platform::Settings s = qv::platform::settings();
    s.locale = locale;
    qv::platform::save_settings(s);
    // The locale is saved before the reset and both come before Build, because the value is
    // settled while the model is read; changing the locale afterwards would not alter the Info
    // already built.
    qv::platform::reset();
    Info info = Build(Features("Smoothing Enable_JALocale\n"));
    EXPECT_EQ(info->Smoothing, expected) << std::hex << locale;
  }
}

// An empty section and a missing one must stay distinguishable: the first gives a list whose first
// row has an empty key, the second a null pointer. Code walking a list therefore needs a null
// check first and can then stop at the empty key.
TEST(ModelInfoLists, ASectionWithNoRecordsGivesOnlyTheEndingRow) {
  Info info = Build("[Staple] option\n[InTray] tray\n");
  ASSERT_NE(info->pStaple, nullptr);
  EXPECT_EQ(info->pStaple[0].head.szKey[0], '\0');
  ASSERT_NE(info->pInTray, nullptr);
  EXPECT_EQ(Keys(info->pInTray).size(), 0u);
  EXPECT_EQ(info->pHolePunch, nullptr);  // a missing section leaves no list
}

TEST(ModelInfoLists, ItemRulesOfTheReaders) {
  // Five sections share one source, each aimed at a different reader rule, so a change to one
  // section should leave the checks on the others untouched.
  Info info = Build(
      "[Resolution] resolution\nR8 \"Eight\" xres=600 yres=600 depth=8\nR1 \"One\" xres=300 yres=300 depth=1\n"
      "[Thinning_op]\nThin \"No digit\"\nLevel12 \"Twelve\"\n"
      "[InTray] tray\nInTray1 \"Tray 1\" value=257 present=1 command=\"T1\"\n"
      "InTray9 \"Gone\" value=9 present=0 command=\"T9\"\nInTray2 \"Tray 2\" value=258 present=1\n"
      "[JobRetention] option\nHold \"Hold\" value=1\n"
      "[BindingEdge_MFP]\nTopBinding \"Top\"\nSideBinding \"Side\"\n");
  ASSERT_TRUE(info);
  // A depth of 8 in the file is stored as 24, while a depth of 1 is kept as it stands.
  EXPECT_EQ(info->pResolution[0].wBitDepth, 24);
  EXPECT_EQ(info->pResolution[1].wBitDepth, 1);
  EXPECT_EQ(info->pResolution[1].head.nValue, 1);
  // These records carry no value of their own, so the number comes from the key: "Thin" has no
  // digit and gives 0, and "Level12" gives 2 rather than 12.
  EXPECT_EQ(info->pThinning[0].head.nValue, 0);
  EXPECT_EQ(info->pThinning[1].head.nValue, 2);
  // A tray that is not there ends the visible list but keeps its command.
  EXPECT_EQ(Keys(info->pInTray), std::vector<std::string>{"InTray1"});
  // The absent tray keeps its place as row 1, so InTray2 remains at row 2 with value 258. A walk
  // that stops at the empty key sees InTray1 alone, but access by index still reaches both later
  // rows.
  EXPECT_STREQ(info->pInTray[1].szCommand, "T9");
  EXPECT_EQ(info->pInTray[2].head.nValue, 258);
  // The list has one option, so row 1 is the ending row; its size and icon fields must be filled
  // like those of a real row, although its key is empty.
  EXPECT_EQ(info->pJobRetention[1].head.dwSize, sizeof(OptionItem));
  EXPECT_EQ(info->pJobRetention[1].head.wIconId, kOptionIconId);
  // The value again follows from the key, as the source gives none: TopBinding becomes 17 and
  // SideBinding 0.
  EXPECT_EQ(info->pBindingEdgeMfp[0].head.nValue, 17);
  EXPECT_EQ(info->pBindingEdgeMfp[1].head.nValue, 0);
}

// Each input is chosen against its field's limit. A 40-character key is cut to 31, and the same
// 60-character text is cut to 47 in the output tray list but to 31 in the media colour list, so
// the text limit depends on the list. The 127-character command must come through whole.
TEST(ModelInfoLists, LongStringsAreCutToTheirFields) {
  std::string key(40, 'k'), text(60, 't'), command(127, 'c');
  Info info = Build("[OutputTray] option\n" + key + " \"" + text + "\" value=1 command=\"" + command + "\"\n"
                    "[MediaColor] option\n" + key + " \"" + text + "\" value=2\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(std::string(info->pOutputTray[0].head.szKey), std::string(31, 'k'));
  EXPECT_EQ(std::char_traits<char16_t>::length(info->pOutputTray[0].szText), 47u);
  EXPECT_EQ(std::string(info->pOutputTray[0].szCommand), std::string(127, 'c'));
  EXPECT_EQ(std::char_traits<char16_t>::length(info->pMediaColor[0].szText), 31u);
}

// The UserPaper row does double duty: its width and length are the smallest custom size and
// maxwidth and maxlength the largest. Sizes are in tenths of a millimetre, as A4 at 2100 by 2970
// shows. The extra data counts as complete on the row that has name, values and text, and not on
// the A4 row, which has none of them.
TEST(ModelInfoLists, UserPaperRecordGivesTheModelsLimitsAndMargins) {
  Info info = Build(
      "[PaperSize] paper\nA4 \"A4\" value=9 width=2100 length=2970 margins=40,40,40,40 given=1\n"
      "UserPaper \"Custom\" value=256 width=900 length=1270 maxwidth=3048 maxlength=12000 margins=30,31,32,33 "
      "given=1,0,1 values=5,6,7,8 extraname=X extravalues=1,2,3 extratext=Y\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->nUserPaperMinWidth, 900);
  EXPECT_EQ(info->nUserPaperMaxWidth, 3048);
  EXPECT_EQ(info->nUserPaperMinLength, 1270);
  EXPECT_EQ(info->nUserPaperMaxLength, 12000);
  EXPECT_EQ(info->anUserPaperMargin[3], 33);
  EXPECT_EQ(info->anUserPaperValues[2], 7);
  EXPECT_EQ(info->pPaperSize[1].bExtraComplete, 1);
  EXPECT_EQ(info->pPaperSize[0].bExtraComplete, 0);
}

// For a row with found set to FALSE, value holds the 0 that the loop puts in before the call.
struct TrayCase {
  const char *feature;
  const char *key;
  BOOL found;
  SHORT value;
};

TEST(TrayTable, MapsFeatureKeysToTrayValues) {
  // The tray table is shared by the whole process and a model read can change its rows, so the
  // built-in values are restored before they are checked; otherwise the result would depend on
  // which tests ran earlier.
  ResetTrayTable();
  // A key counts only under its own feature: PIFTray2 is found for PIFrontCover but not for
  // FCoverTray. Feature and key both match in any letter case, and an unknown feature or an empty
  // key is simply not found.
  const std::vector<TrayCase> cases = {
      {"PIFrontCover", "PIFTray2", TRUE, 1002},
      {"FCoverTray", "PIFTray2", FALSE, 0},
      {"fcovertray", "fcover_manual", TRUE, 4},
      {"SeparatePageTray", "SPage_LCT", FALSE, 0},
      {"PerPageListPaperSrc", "PPSTraySameAsBody", TRUE, 32767},
      {"NoSuchFeature", "FCover_Tray1", FALSE, 0},
      {"FCoverTray", "", FALSE, 0},
  };
  for (const TrayCase &c : cases) {
    // Set afresh for each row, so a value found for one row cannot carry over and hide a wrong
    // result in the next.
    SHORT value = 0;
    EXPECT_EQ(MapTrayFeatureOption(c.feature, c.key, &value), c.found) << c.feature << " " << c.key;
    EXPECT_EQ(value, c.value) << c.feature << " " << c.key;
  }
}

TEST(TrayTable, AllInTrayReplacesValueAndCommandOfItsRowOnly) {
  Info info = Build("[ALL_InTray] tray\nInTray2 value=300 command=\"T2\"\nInTray7 value=5\n"
                    "[FCoverTray]\nFCover_Tray2 \"Tray 2\"\n");
  ASSERT_TRUE(info);
  SHORT value = 0;
  EXPECT_TRUE(MapTrayFeatureOption("FCoverTray", "FCover_Tray2", &value));
  EXPECT_EQ(value, 300);
  // The replaced value must reach the model's own cover tray list as well as the shared table,
  // since the FCoverTray record names no value itself.
  EXPECT_EQ(info->apTrayFeature[kTrayFCover][0].head.nValue, 300);
  // Row 3 is the position of this tray in the built-in table, so reordering that table means
  // changing the index here.
  EXPECT_STREQ(TrayTable()[3].szCommand, "T2");
  // The next model read starts from the built-in rows again.
  Info plain = Build("");
  EXPECT_TRUE(MapTrayFeatureOption("FCoverTray", "FCover_Tray2", &value));
  EXPECT_EQ(value, 258);
}

TEST(BuiltinOptions, LookupsTakeTheObjectTypesColumn) {
  EXPECT_EQ(LookupProfile(kColorMatchProfiles, ObjectType::kImage, "Img_Vivid"), 0);
  EXPECT_EQ(LookupProfile(kRgbSourceProfiles, ObjectType::kText, "Text_sRGB"), 1);
  EXPECT_EQ(LookupProfile(kRgbSourceProfiles, ObjectType::kGraphics, "Graph_BlueAdjust"), 141);
  EXPECT_EQ(LookupProfile(kHalftoneProfiles, ObjectType::kGraphics, "Graph_HalftoneImage"), 4);
  EXPECT_EQ(LookupProfile(kHalftoneProfiles, ObjectType::kText, "Text_HalftoneText"), 0);
  // A name from another object type's column gives 0, although Text_sRGB in the same table gives
  // 1. The lookup has no separate sign for a missing name.
  EXPECT_EQ(LookupProfile(kRgbSourceProfiles, ObjectType::kText, "Img_sRGB"), 0);
  // Starts at -1, a number no check here expects, so a lookup that reports success without writing
  // the value is caught.
  LONG value = -1;
  EXPECT_TRUE(LookupBuiltinOption(kColorSettings, "Color_Web", &value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(LookupBuiltinOption(kPrintWithBlack.options, "Foo", &value));
  EXPECT_TRUE(LookupBuiltinOption(kBlankRatio.options, "chkblankratio_50", &value));
  EXPECT_EQ(value, 50);
}

}  // namespace

namespace {

// Copies the four bytes with memcpy because the offset need not be aligned. There is no bounds
// check: at + 4 must not pass the end of the buffer, so the file has to be enlarged before the new
// part is written.
void PutU32(std::vector<std::byte> &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint32_t U32(const std::vector<std::byte> &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A "MachineInfo" section whose one record, appended to the file, names `pairCount` pairs (two are there).
Info MachineModel(int32_t pairCount) {
  auto bytes = qv::vmdc::CompileFixture("[MachineInfo]\nM \"x\"\n");
  // Follows the section's list header to the offset of its record array. It is kept as a number,
  // not a pointer, so it stays valid when the resize below moves the buffer.
  const size_t array = U32(bytes, 8 + kVmdListHeaderAt + 8);
  const size_t record = bytes.size();
  // Room for a 24-byte head (name at 0, pair count at 16, pair offset at 20) and two pairs of 32
  // bytes, each a 16-byte key and a 16-byte value. The new bytes are zero, which ends the shorter
  // strings without writing a terminator.
  bytes.resize(record + 24 + 2 * 32);
  std::memcpy(bytes.data() + record, "OpMachineLongName", 16);  // fills the name field: cut to 15
  PutU32(bytes, record + 16, static_cast<uint32_t>(pairCount));
  PutU32(bytes, record + 20, static_cast<uint32_t>(record + 24));
  std::memcpy(bytes.data() + record + 24, "PrintableWidth", 14);
  std::memcpy(bytes.data() + record + 40, "2970", 4);
  std::memcpy(bytes.data() + record + 56, "Finisher", 8);
  std::memcpy(bytes.data() + record + 72, "0123456789abcdefXYZ", 16);  // a value filling its field
  // Points the array's first entry at the appended record, so the reader finds it in place of the
  // compiled one.
  PutU32(bytes, array, static_cast<uint32_t>(record));
  VmdFile *file = VmdOpenMemory(bytes);
  Info info(BuildModelInfo(file));
  VmdCloseFile(file);
  return info;
}

TEST(ModelInfoMachines, RecordsAndPairsAreCopiedAndBounded) {
  Info info = MachineModel(2);
  ASSERT_TRUE(info);
  // One record gives a count of 2 and two pairs give 3, because both counts include the empty
  // ending entry.
  ASSERT_EQ(info->nMachineInfoCount, 2);
  const MachineInfoEntry &m = info->pMachineInfo[0];
  EXPECT_STREQ(m.szName, "OpMachineLongNa");
  ASSERT_EQ(m.nPairCount, 3);
  EXPECT_STREQ(m.pPairs[0].szKey, "PrintableWidth");
  EXPECT_STREQ(m.pPairs[0].szValue, "2970");
  // All 16 bytes of the stored value are in use with no terminator, so the copy keeps 15 and ends
  // the string itself.
  EXPECT_STREQ(m.pPairs[1].szValue, "0123456789abcde");
  EXPECT_EQ(m.pPairs[2].szKey[0], '\0');
  EXPECT_EQ(info->pMachineInfo[1].szName[0], '\0');
  // A count of two billion pairs is held to what the file can hold.
  Info huge = MachineModel(0x7FFFFFFF);
  ASSERT_TRUE(huge);
  // The limit is 256 pairs plus the ending one, and a smaller count also passes. The check after
  // it makes sure that the bounding does not drop the two pairs that are really there.
  EXPECT_LE(huge->pMachineInfo[0].nPairCount, 257);
  EXPECT_STREQ(huge->pMachineInfo[0].pPairs[1].szKey, "Finisher");
}

}  // namespace
