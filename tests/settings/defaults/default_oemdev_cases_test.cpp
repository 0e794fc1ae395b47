// The steps whose result depends on the model data, over small model files compiled from a few lines: each
// case a section missing (the template stands), present, or holding a value out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "default_support.h"
#include "vmdc.h"

namespace {

// Compiles the text to model bytes, opens them in memory and builds over them. The bytes stay in
// scope until VmdCloseFile has run, so the file does not outlive its data. The file is closed
// before the result is returned, so a test may read only what the result holds itself, not
// anything reached through the model file.
std::unique_ptr<BuiltDefaults> Build(const std::string &lines, LPCSTR localeKey = "A4") {
  auto bytes = qv::vmdc::CompileFixture(lines);
  VmdFile *file = VmdOpenMemory(bytes);
  auto built = BuildOver(file, localeKey);
  VmdCloseFile(file);
  return built;
}

const OEMDEV &Tmpl() { return GetOEMDevTemplate(); }

// Sizes are in tenths of a millimetre: 2100 by 2970 for A4. A4's four margins differ from one
// another, so a step that mixed up the sides would give another number; Letter's are equal and
// show nothing about the order.
const std::string kA4 =
    "[PaperSize] paper default=A4\n"
    "A4 \"A4\" value=9 width=2100 length=2970 margins=40,41,42,43\n"
    "Letter \"Letter\" value=1 width=2159 length=2794 margins=42,42,42,42\n";
// Added to a source, this makes the user-defined paper size in inches come out in thousandths
// instead of hundredths: 2100 / 254 is 8.2677 inches, so 8268 instead of 827.
const std::string kMfp = "[PaperSizeFigure] pairs32\nFigureType MFP\n";
// WM_Draft stands second, so its list position is 1 and not 0. Its colour differs from the
// 0x808080 expected on a monochrome model, which lets the same lines serve both colour cases.
const std::string kWatermarks =
    "[Watermark] watermark default=WM_Draft\n"
    "WM_None\n"
    "WM_Draft name=\"Draft\" wmtext=\"DRAFT\" font=\"Arial\" size=96 color=0xC0C0C0 angle=45 frame=1\n";

// The stamp steps take effect only with this setting: the same [CPE_StringTYPE3_op] section
// without it is expected to leave nFixedStamp as the template has it.
const std::string kStampEditor3 = "[FeatureSetting] pairs32\nCopyProtect_DlgType TYPE3\n";

struct Case {
  const char *name;
  std::string source;
  // Reduces the built result to one number. A case that checks several fields packs them into
  // decimal places, so each factor must be larger than the values packed below it.
  std::function<LONG(const BuiltDefaults &)> field;
  LONG expected;
};

// The argument is pasted behind "d.block.", so only its first field gets that prefix. Further
// fields in the same expression have to name d.block themselves, which ties the callers to the
// lambda's parameter name.
#define BLOCK(expr) [](const BuiltDefaults &d) -> LONG { return d.block.expr; }

TEST(DefaultOEMDevCases, EachStepGivesItsValue) {
  // Packed results read back by place: 112002 is resolution index 1, 1200 dpi and third value 2;
  // 960451 is size 96, angle 45 and frame 1; 103 is stamp type 1 with device string 3. Staple 300
  // becomes 300 - 256 = 44, and OutputTray 70000 becomes 4464. Output paper 357 takes 2159 by 2794
  // from the paper, not the record's own 1 by 2. Rows whose key a step's table lacks expect the
  // template's value, which shows that the step skips the field rather than clearing it.
  const std::vector<Case> cases = {
      {"no paper: the template size", "", BLOCK(sizPaper.cx), Tmpl().sizPaper.cx},
      {"paper margins in order", kA4, BLOCK(rcMargin.left * 1000 + d.block.rcMargin.bottom), 40043},
      {"no OutPaperSize: the template output paper", kA4, BLOCK(nOutPaperSize), Tmpl().nOutPaperSize},
      {"no OutPaperSize: the template output size", kA4 + "", BLOCK(sizOutPaper.cy), Tmpl().sizOutPaper.cy},
      {"OutPaperSize 357 takes the paper's size",
       "[PaperSize] paper default=Letter\nLetter \"L\" value=1 width=2159 length=2794\n"
       "[OutPaperSize] outpaper default=Same\nSame \"S\" value=357 width=1 length=2\n",
       BLOCK(sizOutPaper.cx * 10000 + d.block.sizOutPaper.cy), 21592794},
      {"OutPaperSize other: the record's size",
       kA4 + "[OutPaperSize] outpaper default=A3\nA3 \"A3\" value=8 width=2970 length=4200\n",
       BLOCK(sizOutPaper.cx * 10000 + d.block.sizOutPaper.cy), 29704200},
      {"2100 is 827 hundredths of an inch", kA4, BLOCK(sizInUserDefPaperIN.cx), 827},
      {"2100 is 8268 thousandths on an MFP-figure model", kA4 + kMfp, BLOCK(sizInUserDefPaperIN.cx), 8268},
      {"BindShift_Front 10 is 39 thousandths", "[BindShift_Front] range=0,50,10\n", BLOCK(nBindingUp_Inch), 39},
      {"bindings differ", "[BindShift_Front] range=0,50,10\n", BLOCK(bBindingSame), 0},
      {"ImgShiftPrn_FrontH 3 is 30", "[ImgShiftPrn_FrontH] range=-50,50,3\n", BLOCK(nFrontImgShiftX), 30},
      {"ImgShiftPrn_FrontH 3 is 12 hundredths", "[ImgShiftPrn_FrontH] range=-50,50,3\n", BLOCK(nFrontImgShiftX_Inch), 12},
      {"no image shift: the template", "", BLOCK(nFrontImgShiftX), Tmpl().nFrontImgShiftX},
      {"Staple 300 keeps its low byte", "[Staple] option default=S\nS \"S\" value=300\n", BLOCK(nStapleMode), 44},
      {"OutputTray 70000 keeps its low 16 bits", "[OutputTray] option default=T\nT \"T\" value=70000\n", BLOCK(nOutBin),
       70000 - 65536},
      {"an unknown ColorSetting key leaves the setting", "[ColorSetting] default=Color_Nothing\nColor_Nothing \"x\"\n",
       BLOCK(nColorMatch), Tmpl().nColorMatch},
      {"ColorSetting in other letter case", "[ColorSetting] default=color_photo\ncolor_photo \"x\"\n", BLOCK(nColorMatch), 2},
      {"Graph_MatchText gives 0", "[Graphics] default=Graph_MatchText\nGraph_MatchText \"x\"\n", BLOCK(nColorGraphics), 0},
      {"resolution depth 8 gives 24",
       "[Resolution] resolution default=R\nR \"R\" xres=300 yres=300 depth=8\n", BLOCK(nBitsPixel), 24},
      {"resolution: the default's index",
       "[Resolution] resolution default=B\nA \"A\" xres=300 yres=300 depth=1\nB \"B\" xres=1200 yres=600 third=2 depth=1\n",
       BLOCK(byResolution * 100000 + d.block.nResoH * 10 + d.block.nResoHV), 112002},
      {"watermark WM_None sets only the position",
       "[Watermark] watermark default=WM_None\nWM_Draft name=\"Draft\" wmtext=\"DRAFT\" size=96\nWM_None\n",
       BLOCK(wWmkListPos * 1000 + d.block.WmkInfo.wSize), 1000 + Tmpl().WmkInfo.wSize},
      {"watermark on a colour model keeps its colour", kWatermarks + kColour, BLOCK(WmkInfo.crColor), 0xC0C0C0},
      {"watermark on a monochrome model is grey", kWatermarks, BLOCK(WmkInfo.crColor), 0x808080},
      {"watermark size, angle and frame", kWatermarks + kColour,
       BLOCK(WmkInfo.wSize * 10000 + d.block.WmkInfo.nAngle * 10 + d.block.WmkInfo.wFrame), 960451},
      {"watermark position in the list", kWatermarks, BLOCK(wWmkListPos), 1},
      {"tray feature default through the tray table", "[FCoverTray] default=FCover_Tray2\nFCover_Tray2 \"2\"\n",
       BLOCK(nFrontCoverTray), 258},
      {"tray feature key the table lacks", "[FCoverTray] default=FCover_Tray9\nFCover_Tray9 \"9\"\n",
       BLOCK(nFrontCoverTray), Tmpl().nFrontCoverTray},
      {"two binding edges: the MFP default", "[BindingEdge_MFP] default=RightBinding\nRightBinding \"R\"\n",
       BLOCK(nBinding), 16},
      {"two binding edges, no list: auto binding", "", BLOCK(nBinding),
       Tmpl().nBinding >= 14 && Tmpl().nBinding <= 17 ? Tmpl().nBinding : 14},
      {"four binding edges, portrait default",
       "[FeatureSetting] pairs32\nBindingEdge 4Bind\n[BindingEdge_PRN_Portrait] default=ShortEdgeTop\nShortEdgeTop \"T\"\n",
       BLOCK(nBinding), Tmpl().nOrientation == 1 ? 6 : 2},
      {"date/time dialog TYPE1 prints the cover number", "[FeatureSetting] pairs32\nDateTimePage_DlgType TYPE1\n",
       BLOCK(DateTimePageNo.nPN_PrintCover), 1},
      {"covers by the device", "", BLOCK(nFrontCoverMode), 4},
      {"text colour matching", "[Text_RGBColorMatch] default=Text_Proof\nText_Proof \"P\"\n", BLOCK(ColorChar.nColorChg), 2},
      {"an image key in the text section", "[Text_RGBColorMatch] default=Img_Proof\nImg_Proof \"P\"\n",
       BLOCK(ColorChar.nColorChg), Tmpl().ColorChar.nColorChg},
      {"graphics-only halftone", "[Graph_Halftone] default=Graph_HalftoneImage\nGraph_HalftoneImage \"H\"\n",
       BLOCK(ColorGraphics.nScreen), 4},
      {"image grey rendering", "[Img_RGBGray] default=Img_BlackOnly\nImg_BlackOnly \"B\"\n", BLOCK(ColorImage.nMkBlack), 2},
      {"graphics RGB source profile", "[Graph_RGBProf] default=Graph_AdobeRGB1998\nGraph_AdobeRGB1998 \"A\"\n",
       BLOCK(nGraphicsRGBColor), 128},
      {"common RGB profile", "[RGBProf] default=sRGB\nDeviceRGB \"D\"\nsRGB \"s\"\n", BLOCK(nCommonRGBColor), 1},
      {"stamp: a preset string", kStampEditor3 + "[CPE_StringTYPE3_op] default=CPE_DRAFT\nCPE_DRAFT \"D\"\n",
       BLOCK(nStampType * 100 + d.block.nFixedStamp), 6},
      {"stamp: a preset string leaves the device slot", kStampEditor3 + "[CPE_StringTYPE3_op] default=CPE_DRAFT\nCPE_DRAFT \"D\"\n",
       BLOCK(nRecordStamp), Tmpl().nRecordStamp},
      {"stamp: a device string",
       kStampEditor3 + "[CPE_StringTYPE3_op] default=CPE_MachineSetting3\nCPE_MachineSetting3 \"M\"\n",
       BLOCK(nStampType * 100 + d.block.nRecordStamp), 103},
      {"stamp: only for the one-page editor", "[CPE_StringTYPE3_op] default=CPE_DRAFT\nCPE_DRAFT \"D\"\n",
       BLOCK(nFixedStamp), Tmpl().nFixedStamp},
      {"stamp: a key outside the table", kStampEditor3 + "[CPE_StringTYPE3_op] default=CPE_Other\nCPE_Other \"O\"\n",
       BLOCK(nStampType * 100 + d.block.nFixedStamp), Tmpl().nStampType * 100 + Tmpl().nFixedStamp},
      {"background pattern", "[CPE_CP_Pattern] default=CPE_CP_Pattern4\nCPE_CP_Pattern4 \"4\"\n", BLOCK(nBackPattern), 4},
      {"the second editor's pattern wins",
       "[CPE_CP_Pattern] default=CPE_CP_Pattern4\nCPE_CP_Pattern4 \"4\"\n"
       "[CSE_CP_Pattern] default=CSE_CP_Pattern7\nCSE_CP_Pattern7 \"7\"\n",
       BLOCK(nBackPattern), 7},
      {"a pattern key of the other editor", "[CPE_CP_Pattern] default=CSE_CP_Pattern2\nCSE_CP_Pattern2 \"2\"\n",
       BLOCK(nBackPattern), Tmpl().nBackPattern},
      {"copy-guard kind", "[CopyProtect_op] default=CP_RepeatableStamp\nCP_CopyGuard \"G\"\nCP_RepeatableStamp \"R\"\n",
       BLOCK(nCSE_CopyProtectOp), 4},
      {"ChkBlankRatio_op out of the table", "[ChkBlankRatio_op] default=ChkBlankRatio_10\nChkBlankRatio_10 \"x\"\n",
       BLOCK(nChkBlankRatio), Tmpl().nChkBlankRatio},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The locale key stays A4 for each row. A paper list without an A4 entry, such as the one that
    // holds only Letter, falls back to the section's default. Building anew for each row keeps one
    // row's values out of the next.
    auto d = Build(c.source);
    EXPECT_EQ(c.field(*d), c.expected);
  }
}

// The same section gives different results by form: with flag 0 the whole list is searched, with
// flag 1 only its first two items. A default outside the searched part leaves both the number and
// the text as in the template.
TEST(DefaultOEMDevCases, RgbProfileDefaultsCarryTheirDisplayText) {
  // The default stands third, just past the part that the short list covers. Its text is too long
  // for the field, so the flag 0 case also shows the cut: the expected text up to "than" is
  // exactly 40 characters.
  const std::string kTextProfiles =
      "[Text_RGBProf] default=Text_AdobeRGB1998\nText_sRGB \"sRGB\"\nText_DeviceRGB \"Device RGB\"\n"
      "Text_AdobeRGB1998 \"Adobe RGB (1998) with a name longer than forty characters\"\n";
  struct ProfileCase {
    const char *name;
    std::string source;
    LONG ownFlag;
    SHORT value;
    std::u16string text;
  };
  const std::u16string templateText = Tmpl().CharRGBSc.szProfileName;
  // Finding the item and translating its key are separate matters. Text_Own is within the short
  // list, so its text is taken, but the lookup does not know the key and the number becomes 0
  // instead of staying at the template's value.
  const ProfileCase cases[] = {
      {"the PostScript form's long list holds the third item", kTextProfiles, 0, 128,
       u"Adobe RGB (1998) with a name longer than"},  // cut to 40 characters
      {"the PCL XL form's short list holds the first two only", kTextProfiles, 1, Tmpl().nCharRGBColor, templateText},
      {"a first item in the short list",
       "[Text_RGBProf] default=Text_sRGB\nText_sRGB \"Standard RGB\"\nText_DeviceRGB \"Device\"\n", 1, 1,
       u"Standard RGB"},
      {"a key the lookup lacks is value 0", "[Text_RGBProf] default=Text_Own\nText_Own \"Own profile\"\n", 1, 0,
       u"Own profile"},
      {"no section", "", 1, Tmpl().nCharRGBColor, templateText},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = qv::vmdc::CompileFixture(c.source);
    VmdFile *file = VmdOpenMemory(bytes);
    auto d = BuildOver(file, "A4", c.ownFlag);
    VmdCloseFile(file);
    // The unary plus passes on a copy of the value. EXPECT_EQ takes its arguments by reference,
    // and a reference cannot be bound to a member of a packed structure.
    EXPECT_EQ(+d->block.nCharRGBColor, c.value);
    EXPECT_EQ(std::u16string(d->block.CharRGBSc.szProfileName), c.text);
  }
}

// This default goes to nDefaultSettings in the model record and not into the block, so the test
// builds the record itself and reads it before freeing it. Without a section the value is 1 as
// well, so the ExcelOff row is the one that shows the section being read.
TEST(DefaultOEMDevCases, ExcelJobCtrlDefaultLandsInTheModelRecord) {
  const std::pair<std::string, LONG> cases[] = {
      {"", 1},
      {"[ExcelJobCtrl] option default=ExcelOff\nExcelOn \"On\" value=1\nExcelOff \"Off\" value=0\n", 0},
      {"[ExcelJobCtrl] option default=ExcelOn\nExcelOn \"On\" value=1\nExcelOff \"Off\" value=0\n", 1},
  };
  for (const auto &[source, expected] : cases) {
    auto bytes = qv::vmdc::CompileFixture(source);
    VmdFile *file = VmdOpenMemory(bytes);
    ModelInfo *info = BuildModelInfo(file);
    // Steps without model data leave their fields alone, so the block has to start as a copy of
    // the template; otherwise those fields would be indeterminate.
    OEMDEV block = Tmpl();
    BuildDefaultOEMDev(file, info, &block, 1, "A4", u"/nowhere/QVPDRJ1P.DLL", u"QVPDRJ1F.DLL");
    EXPECT_EQ(info->nDefaultSettings, expected) << source;
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
}

// InTrayAuto gets no entry. The other five trays fill entries 0 to 4 in list order, which puts
// InTrayManual at index 4, and each takes paper type 3 from the [MediaType] default.
TEST(DefaultOEMDevCases, FiveTraysFillFiveEntriesAndLeaveTheRest) {
  auto d = Build(
      "[InTray] tray default=InTrayAuto\n"
      "InTrayAuto \"A\" value=7 present=1\nInTray1 \"1\" value=257 present=1\nInTray2 \"2\" value=258 present=1\nInTray3 \"3\" value=259 present=1\n"
      "InTray4 \"4\" value=260 present=1\nInTrayManual \"M\" value=4 present=1\n"
      "[MediaType] tray default=Thick\nThick \"T\" value=3\n");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(+d->block.PTInfoEach[i].szKey[0], 0);
    EXPECT_EQ(+d->block.PTInfoEach[i].nPaperType2, 3);
  }
  EXPECT_STREQ(d->block.PTInfoEach[4].szKey, "InTrayManual");
  // Comparing the whole entry by bytes catches a step that runs past the last tray, even if it
  // leaves the key empty and changes only another field.
  for (int i = 5; i < 10; ++i)
    EXPECT_EQ(std::memcmp(&d->block.PTInfoEach[i], &Tmpl().PTInfoEach[i], sizeof(OEMDevPaperType)), 0) << i;
}

TEST(DefaultOEMDevCases, AnEmptyModelKeepsTheTemplateButTheComputedFields) {
  auto d = Build("");
  OEMDEV expected = Tmpl();
  // What the steps set without a section: user-defined sizes from the paper, flags, cover modes, fonts.
  OEMDEV got = d->block;
  // The pointer to member lets one lambda take fields of different types, and comparing bytes also
  // works for arrays and structures that have no equality operator.
  auto same = [&](auto OEMDEV::*member) { return std::memcmp(&(got.*member), &(expected.*member), sizeof(got.*member)) == 0; };
  EXPECT_TRUE(same(&OEMDEV::nPaperSize));
  EXPECT_TRUE(same(&OEMDEV::sizPaper));
  EXPECT_TRUE(same(&OEMDEV::nMediaType));
  EXPECT_TRUE(same(&OEMDEV::nCopies));
  EXPECT_TRUE(same(&OEMDEV::WmkInfo));
  EXPECT_TRUE(same(&OEMDEV::PTInfoEach));
  EXPECT_TRUE(same(&OEMDEV::nResoH));
  EXPECT_EQ(+got.sizInUserDefPaperMM.cx, +expected.sizPaper.cx);
  // The block passed in already holds its checksum, so this expects the function to give the same
  // result with that field filled in, and no step to change the block after the sum was stored.
  EXPECT_EQ(+got.dwChecksum, OEMDevChecksum(&got));
}

}  // namespace
