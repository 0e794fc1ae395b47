// The default block over the demo model as built into the driver folder: every value is the one the
// model's source text gives for it (the line quoted beside each case).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "default_support.h"
#include "qvtest.h"
#include "../model_source.h"

namespace {

// Builds over the model file in the driver folder and closes it before returning, so callers read
// only the result. The null check is an EXPECT because ASSERT returns without a value and cannot
// be used in a function that returns one.
std::unique_ptr<BuiltDefaults> DemoDefaults(LPCSTR localeKey, LONG ownFlag = 1) {
  VmdFile *file = VmdOpenFile((qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string().c_str());
  EXPECT_NE(file, nullptr);
  auto built = BuildOver(file, localeKey, ownFlag);
  VmdCloseFile(file);
  return built;
}

struct SourcedValue {
  // Used twice: as the trace text when a case fails, and as text that must still occur in the
  // model source. A changed model source thus shows up as such and not just as a wrong number.
  const char *sourceLine;
  std::function<LONG(const BuiltDefaults &)> field;
  LONG expected;
};

#define BLOCK(expr) [](const BuiltDefaults &d) -> LONG { return d.block.expr; }
// Reads the library record that is built along with the block; the per-page and job retention
// defaults are checked there.
#define LIBRARY(expr) [](const BuiltDefaults &d) -> LONG { return d.library.expr; }

TEST(DefaultOEMDevDemo, HeaderModelIdPdlNameAndChecksumAreRight) {
  auto d = DemoDefaults("A4");
  std::span<const BYTE> bytes(reinterpret_cast<const BYTE *>(&d->block), sizeof d->block);
  EXPECT_EQ(CheckOEMDevHeader(bytes), OEMDevFault::None);
  // The header check needs only the bytes, while the full check also compares against the
  // template, so a fault in the header is reported by the line above first.
  EXPECT_EQ(CheckOEMDev(bytes, GetOEMDevTemplate()), OEMDevFault::None);
  EXPECT_STREQ(d->block.szModelId, "RXT410");
  EXPECT_STREQ(d->block.szPdlName, "PCLXL");
  EXPECT_EQ(+d->block.dwChecksum, OEMDevChecksum(&d->block));
  // Without this, a checksum that was never stored would pass the line above if the function also
  // gave 0.
  EXPECT_NE(+d->block.dwChecksum, 0u);
}

TEST(DefaultOEMDevDemo, FieldsAreTheModelsDefaultChoices) {
  auto d = DemoDefaults("A4");
  // Lengths are tenths of a millimetre: 2970 / 254 is 11.6929 inches, so 11693 thousandths. An
  // image shift of 3 is stored as 30 and as 12 hundredths of an inch (11.8 rounded), and one of 2
  // as 20 and 8. The margin case adds left and bottom, 42 + 42 = 84, and the resolution case adds
  // both directions, 600 + 600. OT_PureBlack_ON is checked in two places because the one choice
  // has to reach both structures.
  const std::vector<SourcedValue> cases = {
      {"[PaperSize] paper default=A4", BLOCK(nPaperSize), 9},
      {"A4 \"A4\" value=9 width=2100 length=2970 margins=42,42,42,42 given=1", BLOCK(sizPaper.cx * 10000 + d.block.sizPaper.cy), 21002970},
      {"A4 \"A4\" value=9 width=2100 length=2970 margins=42,42,42,42 given=1", BLOCK(rcMargin.left + d.block.rcMargin.bottom), 84},
      {"SameAsOriginal \"Same as Original Size\" value=356", BLOCK(nOutPaperSize), 356},
      {"SameAsOriginal \"Same as Original Size\" value=356", BLOCK(sizOutPaper.cx), 0},
      {"Plain \"Plain Paper\" value=1 command=\"PLAIN\"", BLOCK(nMediaType), 1},
      {"Plain \"Plain Paper\" value=1 command=\"PLAIN\"", BLOCK(PTInfoAuto.nPaperType2), 1},
      {"WeightAuto \"Auto\" value=0 command=\"AUTO\"", BLOCK(PTInfoAuto.nPaperWeight), 0},
      {"ColorAny \"Any Colour\" value=0", BLOCK(PTInfoAuto.nPaperColor), 0},
      {"InTrayAuto \"Auto Select\" value=7 present=1 command=\"AUTO\"", BLOCK(nDefaultSource), 7},
      {"[Copies] range=1,9999,1", BLOCK(nCopies), 1},
      {"CollateOn value=1 texta=\"Collate\" textb=\"ON\"", BLOCK(bCollate), 1},
      {"[Zoom] range=25,400,100", BLOCK(nScale), 100},
      // An MFP-figure model: thousandths of an inch.
      {"FigureType MFP", BLOCK(sizInUserDefPaperIN.cx), 8268},
      {"FigureType MFP", BLOCK(sizOutUserDefPaperIN.cy), 11693},
      {"FigureType MFP", BLOCK(sizServerPaper.cx), 2100},
      {"OutTrayAuto \"Auto\" value=0 command=\"AUTO\"", BLOCK(nOutBin), 0},
      {"OrderFaceDown \"Face Down\" value=0 command=\"FACEDOWN\"", BLOCK(nOutputMode), 0},
      {"PPSPrintSimplex \"1-Sided\" value=1", LIBRARY(nPerPagePrintType), 1},
      {"[PerPageListPaperSrc] default=PPSTraySameAsBody", LIBRARY(nPerPagePaperSrc), 32767},
      {"[PPSInsertPage] range=1,10,1", LIBRARY(nPerPageInsert), 1},
      {"RetentionOff \"Normal Print\" value=0", LIBRARY(nJobRetention), 0},
      {"[ImgShiftPrn_FrontH] range=-50,50,3", BLOCK(nFrontImgShiftX), 30},
      {"[ImgShiftPrn_FrontH] range=-50,50,3", BLOCK(nFrontImgShiftX_Inch), 12},
      {"[ImgShiftPrn_BackH] range=-50,50,2", BLOCK(nBackImgShiftX), 20},
      {"[ImgShiftPrn_BackH] range=-50,50,2", BLOCK(nBackImgShiftX_Inch), 8},
      {"[BindShift_Front] range=0,50,0", BLOCK(bBindingSame), 1},
      {"[DivideFinish] range=1,9999,1", BLOCK(nPageLoopNum), 1},
      {"[FCoverTray] default=FCover_Auto", BLOCK(nFrontCoverTray), 32767},
      {"[OHPIntTray] default=OHPInt_Tray1", BLOCK(nOHPTray), 257},
      {"[CPE_CP_Density] range=1,5,3", BLOCK(nCPE_CP_Density), 3},
      {"DateTimePage_DlgType TYPE2", BLOCK(DateTimePageNo.nPN_PrintCover), 0},
      {"[ColorSetting] default=Color_Doc", BLOCK(nColorMatch), 1},
      {"[Graphics] default=Graph_MatchImage", BLOCK(nColorGraphics), 1},
      {"[SimulationProf] default=Simu_SWOP", BLOCK(nSimProfileMode), 1},
      {"[MatchPaperColor] default=MatchPaperColorOFF", BLOCK(bMatchPaperColor), 0},
      {"[Simu_CMYKGray] default=Simu_BandG", BLOCK(nSimCMYKGray), 1},
      {"[EdgeType_op] default=EdgeC", BLOCK(nEdgeType), 1},
      {"[PrintWithBlack_op] default=PrnBk_Text", BLOCK(nPrintBlack), 2},
      {"[ColAdj_PureBlack] default=OT_PureBlack_ON", BLOCK(ColorAdjustMFP.OthersAll.nPureBlack), 2},
      {"[ColAdj_PureBlack] default=OT_PureBlack_ON", BLOCK(ColorAdjustMFP.EachEtcType2.Others.nPureBlack), 2},
      {"[ChkBlankRatio_op] default=ChkBlankRatio_50", BLOCK(nChkBlankRatio), 50},
      {"RectOutOn \"On\" value=1", BLOCK(bRectOutMode), 1},
      {"TextEdgeOn \"On\" value=1", BLOCK(bCharEdgeEnhance), 1},
      {"Res600 \"600 dpi\" xres=600 yres=600 depth=1", BLOCK(byResolution), 0},
      {"Res600 \"600 dpi\" xres=600 yres=600 depth=1", BLOCK(nResoH + d.block.nResoV), 1200},
      {"Res600 \"600 dpi\" xres=600 yres=600 depth=1", BLOCK(nBitsPixel), 1},
      // Four binding edges, portrait, no portrait list: the portrait start value.
      {"BindingEdge 4Bind", BLOCK(nBinding), 0},
      {"FCoverPrint Driver", BLOCK(nFrontCoverMode * 10 + d.block.nBackCoverMode), 11},
      {"[Text_RGBProf] default=Text_sRGB", BLOCK(nCharRGBColor), 1},
      // The list's third item: beyond the two the settings library's PCL XL form looks among.
      {"[Img_RGBProf] default=Img_AdobeRGB1998", BLOCK(nImageRGBColor), GetOEMDevTemplate().nImageRGBColor},
      {"[Graph_RGBProf] default=Graph_sRGB", BLOCK(nGraphicsRGBColor), 1},
      {"[CopyProtect_op] default=CP_CopyGuard", BLOCK(nCSE_CopyProtectOp), 1},
      {"[CPE_CP_Pattern] default=CPE_CP_Pattern2", BLOCK(nBackPattern), 2},
  };
  for (const SourcedValue &c : cases) {
    SCOPED_TRACE(c.sourceLine);
    // An EXPECT, so that the value is still compared when the quoted line is gone; both failures
    // together tell whether only the text or also the result has moved. The cases share one built
    // result, since they only read it.
    EXPECT_TRUE(SourceHas(c.sourceLine)) << "the model source no longer says this";
    EXPECT_EQ(c.field(*d), c.expected);
  }
}

TEST(DefaultOEMDevDemo, LocalePaperKeyPicksThatPaperAndAnUnknownKeyTheDefault) {
  struct Case {
    LPCSTR key;
    SHORT code;
    SHORT width;
  };
  // "legal" in small letters still finds Legal, so the key is matched without regard to case.
  // Tabloid is not found and a null key names nothing; both give the model's default, A4, with
  // code 9 and width 2100.
  for (const Case c : {Case{"Letter", 1, 2159}, Case{"legal", 5, 2159}, Case{"Tabloid", 9, 2100},
                       Case{nullptr, 9, 2100}}) {
    SCOPED_TRACE(c.key ? c.key : "(none)");
    auto d = DemoDefaults(c.key);
    EXPECT_EQ(+d->block.nPaperSize, c.code);
    EXPECT_EQ(+d->block.sizPaper.cx, c.width);
    // The user-defined size is derived from the chosen paper, so it has to follow the locale key
    // too and not stay at the default paper's width.
    EXPECT_EQ(+d->block.sizInUserDefPaperMM.cx, c.width);
  }
}

TEST(DefaultOEMDevDemo, EveryInputTrayButTheAutomaticOneGetsAPaperTypeEntry) {
  auto d = DemoDefaults("A4");
  // The order matters: entry i belongs to the i-th tray of the model once the automatic one is
  // left out. A tray added to the model has to be added here at its place, and the fixed indices
  // below move with it.
  const std::vector<std::string> trays = {"InTray1", "InTray2", "InTray3", "InTray4", "InTrayLCT", "InTrayManual"};
  for (size_t i = 0; i < trays.size(); ++i) {
    SCOPED_TRACE(trays[i]);
    EXPECT_EQ(std::string(d->block.PTInfoEach[i].szKey), trays[i]);
    EXPECT_EQ(+d->block.PTInfoEach[i].nPaperType2, +d->block.nMediaType);
    EXPECT_EQ(+d->block.PTInfoEach[i].nPaperWeight, +d->block.PTInfoAuto.nPaperWeight);
  }
  EXPECT_EQ(+d->block.PTInfoEach[0].nValue, 257);
  EXPECT_EQ(+d->block.PTInfoEach[5].nValue, 4);
  // Entries 6 to 9 lie next to each other in the array, so one comparison over four entries covers
  // those that no tray fills.
  EXPECT_EQ(std::memcmp(&d->block.PTInfoEach[6], &GetOEMDevTemplate().PTInfoEach[6], 4 * sizeof(OEMDevPaperType)), 0);
}

TEST(DefaultOEMDevDemo, WithoutTheFontLibraryTheNineBuiltInSubstitutionsStay) {
  auto d = DemoDefaults("A4");
  const OEMDEV &b = d->block;
  // An ASSERT, because the checks below index the tables by this count.
  ASSERT_EQ(+b.SubFontEntryNum, 9);
  EXPECT_STREQ(b.SubTTFontName[1], "Courier New");
  EXPECT_STREQ(b.SubPrnFontName[1], "Courier");
  EXPECT_EQ(+b.bySubPrnFontIndex[1], 11);
  EXPECT_STREQ(b.SubPrnFontName[8], "HGPMincho-Light");
  EXPECT_EQ(+b.bySubPrnFontIndex[8], 32);
  // "ＭＳ ゴシック" in code page 932 starts with the double-byte 'Ｍ' 0x82 0x6C.
  EXPECT_EQ(static_cast<BYTE>(b.SubTTFontName[5][0]), 0x82);
  EXPECT_EQ(static_cast<BYTE>(b.SubTTFontName[5][1]), 0x6C);
  for (int i = 0; i < 9; ++i) {
    LONG sum = 0;
    // The stored number is the sum of the name's bytes, taken as unsigned: "Courier New" gives
    // 1059. The loop runs over the whole array and not just to the terminator, so the bytes behind
    // the name must be zero for the sums to agree.
    for (char c : b.SubTTFontName[i]) sum += static_cast<BYTE>(c);
    EXPECT_EQ(+b.SubTTFontNameNumber[i], sum) << i;
  }
  EXPECT_EQ(+b.SubTTFontName[9][0], 0);
  OEMDEV copy = b;
  // A font library that cannot be loaded must give false and leave the block untouched to the last
  // byte; that is what keeps the nine built-in names in the builds above.
  EXPECT_FALSE(LoadSubstitutionFonts(u"/nowhere/QVPDRJ1P.DLL", nullptr, u"QVPDRJ1F.DLL", &copy));
  EXPECT_EQ(std::memcmp(&copy, &b, sizeof copy), 0);
}

TEST(DefaultOEMDevDemo, ProfileTextsAndTheLongListOfThePostScriptForm) {
  ASSERT_TRUE(SourceHas("Img_AdobeRGB1998 \"Adobe RGB (1998)\""));
  auto own = DemoDefaults("A4", 1);
  EXPECT_EQ(std::u16string(own->block.CharRGBSc.szProfileName), u"sRGB");
  EXPECT_EQ(std::u16string(own->block.GraphRGBSc.szProfileName), u"sRGB");
  // The image default is the third item: the PCL XL form's two-item list does not hold it, the device-data
  // library's PostScript form looks among all items.
  EXPECT_EQ(+own->block.nImageRGBColor, GetOEMDevTemplate().nImageRGBColor);
  EXPECT_EQ(std::u16string(own->block.ImageRGBSc.szProfileName),
            std::u16string(GetOEMDevTemplate().ImageRGBSc.szProfileName));
  // Flag 0 selects the search through the whole list, so the same model now gives 128 and its
  // display text. The character profile is the list's first item and comes out as 1 in either
  // form.
  auto device = DemoDefaults("A4", 0);
  EXPECT_EQ(+device->block.nImageRGBColor, 128);
  EXPECT_EQ(std::u16string(device->block.ImageRGBSc.szProfileName), u"Adobe RGB (1998)");
  EXPECT_EQ(+device->block.nCharRGBColor, 1);
}

TEST(DefaultOEMDevDemo, TheDeviceDataLibrarysBuildDoesNotDownloadFonts) {
  // The same model is built twice with only the flag changed, so the difference in the field comes
  // from the form and not from the model data.
  EXPECT_EQ(+DemoDefaults("A4", 1)->block.nFontDownLoad, 1);
  EXPECT_EQ(+DemoDefaults("A4", 0)->block.nFontDownLoad, 0);
}

}  // namespace
