// The model-info record over the demo model as built into the driver folder, checked against the model's
// source text; and over an empty or missing model file, where the built-in presets stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model_info.h"
#include "model_info_support.h"
#include "qvtest.h"
#include "read_file.h"
#include "../model_source.h"
#include "tray_table.h"

namespace {

// Gives an ASCII form of a record text so that it can be compared with a plain literal. A code
// unit below 0x80 is copied and any other becomes a single '?', so "g/m²" reads "g/m?". The text
// must end in a NUL, which is the loop's only stop.
std::string Narrow(const WCHAR *text) {
  std::string s;
  for (; *text; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
  return s;
}

// The keys of a section's records in the source, in order.
std::vector<std::string> SourceKeys(const std::string &section, const std::string &model = "RXT410") {
  // Builds the expected side of the list comparisons straight from the model's source text,
  // without the compiled file or its readers. A section the source lacks gives an empty vector,
  // not an error.
  std::vector<std::string> keys;
  bool inside = false;
  for (const std::string &l : SourceLines(model)) {
    if (l.empty()) continue;
    if (l[0] == '[') {
      // The closing bracket is part of the compared prefix, so "Staple" does not match a header
      // that merely starts with the same letters, while words after the bracket are allowed. Each
      // further header sets the flag anew and so ends the section before it.
      inside = l.rfind("[" + section + "]", 0) == 0;
      continue;
    }
    // A record line has its first space before its first '=', or has no '=' at all, since npos is
    // greater than any position. InTray2 "Tray 2" value=258 has the space at 7 and the '=' much
    // later, so the key is InTray2. A line whose '=' comes first, such as a setting, gives no key.
    // A line with neither character fails this test, npos not being greater than npos, and the
    // next branch takes it whole as a key.
    if (inside && l.find('=') != 0 && l.find('=') > l.find(' ')) keys.push_back(l.substr(0, l.find(' ')));
    else if (inside && l.find(' ') == std::string::npos && l.find('=') == std::string::npos) keys.push_back(l);
  }
  return keys;
}

// Returns the record after its file is closed, so every check made on it also relies on the record
// holding nothing that lives only as long as the file. The null check on the file does not stop
// the test: the builder takes a null file and gives its presets, and the value checks of the
// caller then fail as well.
Info OpenModel(const std::filesystem::path &path) {
  // The temporary string behind c_str() lives until this call returns, which is long enough for
  // the open but not for keeping the pointer.
  VmdFile *file = VmdOpenFile(path.u16string().c_str());
  EXPECT_NE(file, nullptr);
  Info info(BuildModelInfo(file));
  VmdCloseFile(file);
  return info;
}

// The model file comes from the driver folder of the build, and its source text is looked up under
// the default model name in SourceKeys.
Info DemoModel() { return OpenModel(qvtest::driver_dir() / "QVPDRJ1D.VMD"); }

// Ties an expected number to the source line it was taken from. The number is written by hand and
// not parsed from the line, so a changed model source shows up as a missing line and not only as a
// wrong value.
struct SourcedValue {
  const char *sourceLine;  // the line of the model source that gives the value
  // A function instead of a member pointer, because some cases join two fields into one number or
  // the fields differ in type; the result is widened to LONG.
  std::function<LONG(const ModelInfo &)> field;
  LONG expected;
};

// Checks single values of the record, two of them often packed into one number. With a factor of
// ten, 11 means both switches are 1 and 10 means only the first is. The copies range 1 to 9999
// gives 9999 * 10 + 1 = 99991, the density range -3 to 3 gives 3 * 10 - 3 = 27, and the zoom range
// uses a factor of 1000 to give 400025. The paper width is checked as a difference, 3048 - 900 =
// 2148.
TEST(ModelInfoDemo, SwitchesLimitsAndDeviceInformationAreTheSourcesValues) {
  Info info = DemoModel();
  // Stops here on a null record, because the loop below dereferences it for every case.
  ASSERT_TRUE(info);
  const std::vector<SourcedValue> cases = {
      {"SeparatePagePrint Driver", [](const ModelInfo &m) { return m.SeparatePagePrint * 10 + m.SeparatePagePrintByDriver; }, 11},
      {"OHP_Interleave Enable", [](const ModelInfo &m) { return m.OHP_Interleave; }, 1},
      {"Dlg_ColorAdjust TYPE1", [](const ModelInfo &m) { return m.Dlg_ColorAdjust * 10 + m.Dlg_ColorAdjustType; }, 11},
      {"ChapterMaxCnt 50", [](const ModelInfo &m) { return m.ChapterMaxCnt; }, 50},
      {"BookletPrint Driver", [](const ModelInfo &m) { return m.BookletPrint; }, 1},
      {"BindingEdge 4Bind", [](const ModelInfo &m) { return m.BindingEdge; }, 1},
      {"Staple Enable", [](const ModelInfo &m) { return m.Staple; }, 1},
      {"Overlay_DlgType SoftOverlay", [](const ModelInfo &m) { return m.Overlay_DlgType; }, 1},
      {"HeaderFooterNumber HeaderFooter",
       [](const ModelInfo &m) { return m.HeaderFooterNumber_HeaderFooter * 10 + m.HeaderFooterNumber_Number; }, 10},
      {"CopyProtect Enable", [](const ModelInfo &m) { return m.CopyProtect; }, 1},
      {"PrintWithBlack Driver", [](const ModelInfo &m) { return m.PrintWithBlack; }, 1},
      {"UserAuthentication Enable", [](const ModelInfo &m) { return m.UserAuthentication + m.UserAuthentication2; }, 2},
      {"VQPJLVer 2", [](const ModelInfo &m) { return m.VQPJLVer; }, 2},
      {"PPS_LVEditLines 40", [](const ModelInfo &m) { return m.PPS_LVEditLines; }, 40},
      {"ColorProfileSource LinkAPI", [](const ModelInfo &m) { return m.ColorProfileSource; }, 1},
      {"FCoverPrint Driver", [](const ModelInfo &m) { return m.FCoverPrint; }, 1},
      {"MyTab_Open on", [](const ModelInfo &m) { return m.MyTab_Open; }, 1},
      {"MyTab_Open_User only", [](const ModelInfo &m) { return m.MyTab_Open_User; }, 2},
      {"SelectColorUI ComboBox", [](const ModelInfo &m) { return m.SelectColorUI; }, 1},
      {"AddDevInfoToRec Enable", [](const ModelInfo &m) { return m.AddDevInfoToRec; }, 1},
      {"DateTimePage_DlgType TYPE2",
       [](const ModelInfo &m) { return m.dialogLimits[0].nMaximum + m.dialogLimits[1].nMaximum; }, 2 * 9999},
      {"[Copies] range=1,9999,1", [](const ModelInfo &m) { return m.nCopiesMax * 10 + m.nCopiesMin; }, 99991},
      {"[UserPaper_Width] range=900,3048,2100", [](const ModelInfo &m) { return m.nUserPaperWidthMax - m.nUserPaperWidthMin; }, 2148},
      {"[Zoom] range=25,400,100", [](const ModelInfo &m) { return m.zoom.nMaximum * 1000 + m.zoom.nMinimum; }, 400025},
      {"[Dnst_Density] range=-3,3,0", [](const ModelInfo &m) { return m.density.nMaximum * 10 + m.density.nMinimum; }, 27},
      {"PrintRatePPM 35", [](const ModelInfo &m) { return m.nPrintRatePPM; }, 35},
      {"PrintRateUnit PPM", [](const ModelInfo &m) { return m.byPrintRateUnit; }, 1},
      {"PrintableWidth 2960", [](const ModelInfo &m) { return m.nPrintableWidth; }, 2960},
      {"ColorDevice TRUE", [](const ModelInfo &m) { return m.bColorDevice; }, 1},
      {"PDLType 3.0", [](const ModelInfo &m) { return m.wPdlClass * 10 + m.wPdlRevision; }, 30},
      {"MachineEncryption AES", [](const ModelInfo &m) { return m.byMachineEncryption; }, 1},
      {"dmColor DMCOLOR_COLOR", [](const ModelInfo &m) { return m.byDmColor; }, 1},
      {"FigureType MFP", [](const ModelInfo &m) { return m.bMfpFigure; }, 1},
      {"9", [](const ModelInfo &m) { return m.nLanguageId; }, 9},
      {"UserPaper \"Custom Size\" value=256 width=900 length=1270 maxwidth=3048 maxlength=12000",
       [](const ModelInfo &m) { return m.nUserPaperMaxLength - m.nUserPaperMinWidth; }, 12000 - 900},
  };
  // Both checks go on after a failure, so one run reports every wrong case, each with its source
  // line from the trace.
  for (const SourcedValue &c : cases) {
    SCOPED_TRACE(c.sourceLine);
    EXPECT_TRUE(SourceHas(c.sourceLine)) << "the model source no longer says this";
    EXPECT_EQ(c.field(*info), c.expected);
  }
}

// Compares whole key lists, so a missing, extra, renamed or misplaced row fails. Values and texts
// are left to the next test, which looks at chosen rows.
TEST(ModelInfoDemo, EveryOptionListHoldsTheSourcesRecordsInOrder) {
  Info info = DemoModel();
  ASSERT_TRUE(info);
  const ModelInfo &m = *info;
  // Pairs a section name with the record's list for it. The two names need not agree:
  // "Smoothing_op" fills pSmoothing, and the tray features are slots of one array picked by their
  // constants.
  const std::vector<std::pair<std::string, std::vector<std::string>>> lists = {
      {"PaperSize", Keys(m.pPaperSize)}, {"OutPaperSize", Keys(m.pOutPaperSize)},
      {"InTray", Keys(m.pInTray)}, {"MediaType", Keys(m.pMediaType)}, {"OutputTray", Keys(m.pOutputTray)},
      {"MediaWeight", Keys(m.pMediaWeight)}, {"MediaColor", Keys(m.pMediaColor)},
      {"MediaPrePunched", Keys(m.pMediaPrePunched)}, {"Staple", Keys(m.pStaple)},
      {"HolePunch", Keys(m.pHolePunch)}, {"Combination", Keys(m.pCombination)},
      {"OutputOrder", Keys(m.pOutputOrder)}, {"PerPageListPrintType", Keys(m.pPerPageListPrintType)},
      {"PerPageListStaple", Keys(m.pPerPageListStaple)}, {"OutputMethod", Keys(m.pOutputMethod)},
      {"JobRetention", Keys(m.pJobRetention)}, {"OvlForm_Location", Keys(m.pOvlFormLocation)},
      {"Prof_Location", Keys(m.pProfLocation)}, {"DoubleSides", Keys(m.pDoubleSides)},
      {"SelectColor", Keys(m.pSelectColor)}, {"Resolution", Keys(m.pResolution)}, {"Collate", Keys(m.pCollate)},
      {"TabPaperPaperSize", Keys(m.pTabPaperSize)}, {"OHP_Interleave", Keys(m.pOHPInterleave)},
      {"PaperArrangement", Keys(m.pPaperArrangement)}, {"NME_Density", Keys(m.pNumberingDensity)},
      {"Smoothing_op", Keys(m.pSmoothing)}, {"Thinning_op", Keys(m.pThinning)},
      {"BindingEdge_MFP", Keys(m.pBindingEdgeMfp)},
      {"FCoverTray", Keys(m.apTrayFeature[kTrayFCover])}, {"BCoverTray", Keys(m.apTrayFeature[kTrayBCover])},
      {"SeparatePageTray", Keys(m.apTrayFeature[kTraySeparatePage])},
      {"OHPIntTray", Keys(m.apTrayFeature[kTrayOHPInt])},
      {"PIFrontCover", Keys(m.apTrayFeature[kTrayPIFrontCover])},
      {"PIBackCover", Keys(m.apTrayFeature[kTrayPIBackCover])},
      {"PerPageListPaperSrc", Keys(m.apTrayFeature[kTrayPerPageListPaperSrc])},
  };
  for (const auto &[section, keys] : lists) {
    SCOPED_TRACE(section);
    std::vector<std::string> expected = SourceKeys(section);
    // Without this check a misspelt section name would pass next to a null list, as both sides
    // would be empty.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(keys, expected);
  }
}

// Reads chosen rows by index, so the positions follow the order of the records in the model
// source. A record inserted there ahead of one of these rows shifts the index used here.
TEST(ModelInfoDemo, RowsCarryTheSourcesValuesTextsAndCommands) {
  Info info = DemoModel();
  ASSERT_TRUE(info);
  const ModelInfo &m = *info;
  // InTray2 "Tray 2" value=258 present=1 command="TRAY2"
  ASSERT_TRUE(SourceHas("InTray2 \"Tray 2\" value=258 present=1 command=\"TRAY2\""));
  // Index 2 is the third row of the list, and its value 258 is the one given in the source, not
  // the position.
  EXPECT_EQ(m.pInTray[2].head.nValue, 258);
  EXPECT_EQ(Narrow(m.pInTray[2].szText), "Tray 2");
  EXPECT_STREQ(m.pInTray[2].szCommand, "TRAY2");
  EXPECT_EQ(m.pInTray[2].head.wIconId, kOptionIconId);
  // A4 "A4" value=9 width=2100 length=2970 margins=42,42,42,42 given=1 countries=49,33,...
  EXPECT_EQ(m.pPaperSize[0].head.nValue, 9);
  EXPECT_EQ(m.pPaperSize[0].nWidth, 2100);
  EXPECT_EQ(m.pPaperSize[0].anMargin[3], 42);
  EXPECT_EQ(m.pPaperSize[0].anCountries[1], 33);
  // Element 6 is checked to be 0, so the country list of this row ends before it.
  EXPECT_EQ(m.pPaperSize[0].anCountries[6], 0);
  EXPECT_EQ(Narrow(m.pPaperSize[5].szTextCopy), "B5 (JIS)");
  // Res1200 "1200 dpi" xres=1200 yres=1200 depth=1: the value is the position
  EXPECT_EQ(m.pResolution[1].head.nValue, 1);
  EXPECT_EQ(m.pResolution[1].wResolutionX, 1200);
  EXPECT_EQ(m.pResolution[1].wBitDepth, 1);
  // CollateOff value=0 texta="Collate" textb="OFF"
  EXPECT_STREQ(m.pCollate[1].szTextB, "OFF");
  // TabA4 "A4 Tab" value=9 width=2230 length=2970 third=130
  EXPECT_EQ(m.pTabPaperSize[0].nThird, 130);
  // WeightHeavy "Heavy (106-163 g/m²)": the media-weight row keeps 31 characters of its text
  EXPECT_EQ(Narrow(m.pMediaWeight[2].szText), "Heavy (106-163 g/m?)");
  // Values of the item lists come from their keys
  EXPECT_EQ(m.pNumberingDensity[2].head.nValue, 3);       // NME_Density_Dark
  // The source gives no number for these rows: the value belongs to the key and differs from the
  // index, as in 3 for row 2 here and 16 for row 2 of the binding edges.
  EXPECT_EQ(m.pSmoothing[2].head.nValue, 3);              // Level3
  EXPECT_EQ(m.pBindingEdgeMfp[2].head.nValue, 16);        // RightBinding
  EXPECT_EQ(m.apTrayFeature[kTrayPIFrontCover][1].head.nValue, 1002);  // PIFTray2
  // InTrayLCT "Large Capacity Feeder" value=1005 in "ALL_InTray" renumbers the feeder for every feature
  ASSERT_TRUE(SourceHas("InTrayLCT \"Large Capacity Feeder\" value=1005 command=\"@PJL SET MEDIASOURCE=LCT\""));
  EXPECT_EQ(m.apTrayFeature[kTrayPerPageListPaperSrc][2].head.nValue, 1005);
  // "MediaTypeList_Tray" renames trays 1 and 2; "InTray3" names a tray itself and renames nothing
  EXPECT_EQ(Keys(m.pTrayMedia), (std::vector<std::string>{"InTrayAuto", "Plain_InTray1", "Plain_InTray2", "InTray3",
                                                          "InTray4", "InTrayLCT", "InTrayManual"}));
  // The renamed row takes its key and text together, and its value is still a tray number: 257,
  // next to the 258 of InTray2 above.
  EXPECT_EQ(Narrow(m.pTrayMedia[1].szText), "Tray 1 (Plain Paper)");
  EXPECT_EQ(m.pTrayMedia[1].head.nValue, 257);
  // A colour model without a "2Color" option
  EXPECT_EQ(m.TwoColor, 0);
}

// The model file has the same name as the colour model's, so the folder alone selects it. The
// source lookups must then name "RXT310" too, or they would search the default model.
TEST(ModelInfoMonochrome, TheMonochromeModelSaysSoInEveryPlace) {
  Info info = OpenModel(std::filesystem::path(QV_RXT310_DIR) / "QVPDRJ1D.VMD");
  ASSERT_TRUE(info);
  // The cases mirror those of the demo model with the other choice: "SeparatePagePrint Enable"
  // sets only the first switch and gives 10 where "Driver" gave 11, and PDLType 2.1 gives 2 * 10 +
  // 1 = 21. byDmColor is 2 here and 1 for the colour model.
  const std::vector<SourcedValue> cases = {
      {"ColorDevice FALSE", [](const ModelInfo &m) { return m.bColorDevice; }, 0},
      {"dmColor DMCOLOR_MONOCHROME", [](const ModelInfo &m) { return m.byDmColor; }, 2},
      {"PDLType 2.1", [](const ModelInfo &m) { return m.wPdlClass * 10 + m.wPdlRevision; }, 21},
      {"Staple FALSE", [](const ModelInfo &m) { return m.bDevStaple; }, 0},
      {"BindingEdge 2Bind", [](const ModelInfo &m) { return m.BindingEdge; }, 0},
      {"SelectColorUI RadioButton", [](const ModelInfo &m) { return m.SelectColorUI; }, 0},
      {"SeparatePagePrint Enable",
       [](const ModelInfo &m) { return m.SeparatePagePrint * 10 + m.SeparatePagePrintByDriver; }, 10},
  };
  for (const SourcedValue &c : cases) {
    SCOPED_TRACE(c.sourceLine);
    EXPECT_TRUE(SourceHas(c.sourceLine, "RXT310"));
    EXPECT_EQ(c.field(*info), c.expected);
  }
  // The lists are read from this model's own sections, so they may be shorter than the colour
  // model's without a change here.
  EXPECT_EQ(Keys(info->pSelectColor), SourceKeys("SelectColor", "RXT310"));
  EXPECT_EQ(Keys(info->pInTray), SourceKeys("InTray", "RXT310"));
  EXPECT_EQ(info->pStaple, nullptr);  // no finisher: no staple list
}

// A null file stands for a missing model file; an empty file opens but holds nothing.
class ModelInfoEmpty : public ::testing::TestWithParam<bool> {};

// One body runs for both parameters: true opens an empty span, false passes a null file. The
// expected presets are the same, which shows that an absent section and an absent file end in the
// same defaults.
TEST_P(ModelInfoEmpty, GivesTheBuiltInPresets) {
  VmdFile *file = GetParam() ? VmdOpenMemory({}) : nullptr;
  Info info(BuildModelInfo(file));
  // With the false parameter this closes a null file, so the close has to accept null just as the
  // builder does.
  VmdCloseFile(file);
  ASSERT_TRUE(info);
  const ModelInfo &m = *info;
  // Switches whose preset is 1, listed with their names because a failure in the loop would
  // otherwise show only the number.
  const std::vector<std::pair<const char *, LONG>> ones = {
      {"Separator_HostName", m.Separator_HostName}, {"Separator_AccessNum", m.Separator_AccessNum},
      {"Dlg_ColorSetting", m.Dlg_ColorSetting}, {"ColorSetting_DLMgr", m.ColorSetting_DLMgr},
      {"ColAdj_MngProf", m.ColAdj_MngProf}, {"ColorProfile_MgrType", m.ColorProfile_MgrType},
      {"ColorProfile_FileName", m.ColorProfile_FileName}, {"Dlg_MediaType_DevStatus", m.Dlg_MediaType_DevStatus},
      {"Overlay_DlgType", m.Overlay_DlgType}, {"SoftOverlay_DlgType", m.SoftOverlay_DlgType},
      {"PrinterOverlay_DLMgr", m.PrinterOverlay_DLMgr}, {"PrinterOverlay_FileName", m.PrinterOverlay_FileName},
      {"PageNumberType", m.PageNumberType}, {"MediaTypeInfo", m.MediaTypeInfo},
      {"VerifyAuthentic", m.VerifyAuthentic}, {"UserAuthentication_M", m.UserAuthentication_M},
      {"ColAdj_Smoothing", m.ColAdj_Smoothing}, {"PublicUserAuthentication", m.PublicUserAuthentication},
      {"JobRetention", m.JobRetention}, {"Collate", m.Collate}, {"SelectColorUI", m.SelectColorUI},
      {"AccountTrackSetting_M", m.AccountTrackSetting_M},
  };
  for (const auto &[name, value] : ones) EXPECT_EQ(value, 1) << name;
  EXPECT_EQ(m.ChapterMaxCnt, 30);
  EXPECT_EQ(m.PPS_LVEditLines, 20);
  // One sum covers five switches that are off by default; a failure does not tell which of them
  // was set.
  EXPECT_EQ(m.Staple + m.BookletCentering + m.ChkBlankRatio + m.PrintWithBlack + m.CopyProtect, 0);
  EXPECT_EQ(m.zoom.nMaximum, 400);
  EXPECT_EQ(m.zoom.nMinimum, 25);
  // The preset maximum is 99999, while the demo model's "DateTimePage_DlgType TYPE2" brings it
  // down to 9999.
  EXPECT_EQ(m.dialogLimits[0].nMaximum, 99999);
  EXPECT_EQ(m.dialogLimits[1].nMinimum, 1);
  EXPECT_EQ(m.dialogLimits[2].nMaximum, 100);
  // Copies have no preset range, unlike zoom above: the maximum stays 0 until a model gives one.
  EXPECT_EQ(m.nCopiesMax, 0);
  // A list without records is a null pointer, not a list holding only its ending row, so code that
  // walks a list has to test the pointer first, as Keys does.
  EXPECT_EQ(m.pPaperSize, nullptr);
  EXPECT_EQ(m.pInTray, nullptr);
  EXPECT_EQ(m.pTrayMedia, nullptr);
  EXPECT_EQ(m.pMachineInfo, nullptr);
  EXPECT_EQ(m.nMachineInfoCount, 0);
  for (const OptionItem *list : m.apTrayFeature) EXPECT_EQ(list, nullptr);
}

// Bool() supplies false and true, which gives the two runs of the test above.
INSTANTIATE_TEST_SUITE_P(MissingOrEmptyFile, ModelInfoEmpty, ::testing::Bool());

// Every prefix of the demo model is a short file: the builder reads what is there and stops at its end.
TEST(ModelInfoDemo, EveryTruncationOfTheModelFileBuildsARecord) {
  std::vector<char> whole = qvtest::read_file<std::vector<char>>(qvtest::driver_dir() / "QVPDRJ1D.VMD");
  // A missing or nearly empty file would leave the loop with little to do. Above 1000 bytes it
  // runs at least 11 times, for sizes 0, 97 and so on up to 970.
  ASSERT_GT(whole.size(), 1000u);
  // The step is odd, so successive cuts fall on changing alignments: 97, 194 and 291 leave 1, 2
  // and 3 when divided by 4. The full size is not reached, as the loop stops below it.
  for (size_t size = 0; size < whole.size(); size += 97) {
    // The span points into the vector, which outlives the file. The result is not checked for
    // null, since the builder gives a record for a null file too.
    VmdFile *file = VmdOpenMemory(std::span(reinterpret_cast<const std::byte *>(whole.data()), size));
    Info info(BuildModelInfo(file));
    VmdCloseFile(file);
    ASSERT_TRUE(info) << size;
  }
}

}  // namespace
