// The settings library's default block in the form of each generation, over small model files: the PostScript
// colour, trapping and black-overprint defaults only in the 2012 form, print-with-black and font download only
// in the 2016 one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "default_support.h"
#include "library_generation_scope.h"
#include "qvtest.h"
#include "vmdc.h"

namespace {

OEMDEV LibraryDefaults(const std::string &lines, ModelGeneration generation) {
  qvtest::LibraryGenerationScope scope(generation);
  auto bytes = qv::vmdc::CompileFixture(lines);
  VmdFile *file = VmdOpenMemory(bytes);
  ModelInfo *info = BuildModelInfo(file, generation);
  OEMDEV block = GetOEMDevTemplate();
  const std::u16string beside = (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string();
  BuildLibraryDefaultOEMDev(file, info, &block, "A4", beside.c_str());
  FreeModelInfo(info);
  VmdCloseFile(file);
  return block;
}

TEST(DefaultOEMDevGenerations, EachFormTakesItsOwnDefaults) {
  const std::string kTextProfiles =
      "[Text_RGBProf] default=Text_AdobeRGB1998\nText_sRGB \"sRGB\"\nText_DeviceRGB \"Device RGB\"\n"
      "Text_AdobeRGB1998 \"Adobe RGB (1998)\"\n";
  const std::string kProfileLocation =
      "[Prof_Location] option default=ProfDevice\nProfHost \"Computer\" value=0\n"
      "ProfDevice \"Printer\" value=1 command=\"DEVICE\"\n";
  const std::string kSwitches =
      "[AutoTrapping] option default=AutoTrappingOn\nAutoTrappingOff \"Off\" value=0\nAutoTrappingOn \"On\" value=1\n"
      "[BlackOverPrint] option default=BlackOverPrintOn\nBlackOverPrintOff \"Off\" value=0\n"
      "BlackOverPrintOn \"On\" value=1\n";
  const std::string kOverprint = [](const char *key) {
    return std::string("[BlackOverPrint_op] default=") + key +
           "\nBlackOverPrintText \"Text\"\nBlackOverPrintTextAndGraphics \"Text and Graphics\"\n";
  }("BlackOverPrintTextAndGraphics");
  struct Case {
    const char *what;
    std::string source;
    std::function<long(const OEMDEV &)> field;
    long of2016, of2012;
  };
  const Case cases[] = {
      {"separator mode of the template", "", [](const OEMDEV &b) { return long(b.CoverPrinter.nSeparatorMode); }, 1, 2},
      {"font download", "", [](const OEMDEV &b) { return long(b.nFontDownLoad); }, 1, 0},
      // The 2016 form replaces the nine built-in substitutions by the font data library's matches of the model's
      // "XLFontSubList", of which this model has none; the 2012 form keeps them.
      {"substitutions", "", [](const OEMDEV &b) { return long(+b.SubFontEntryNum); }, 0, 9},
      // The PCL XL form looks among the list's first two items only.
      {"a third Text_RGBProf option", kTextProfiles, [](const OEMDEV &b) { return long(+b.nCharRGBColor); }, 1, 128},
      {"profile location", kProfileLocation, [](const OEMDEV &b) { return long(+b.dwProfSrcType); }, 0, 1},
      {"no profile location", "", [](const OEMDEV &b) { return long(+b.dwProfSrcType); }, 0, 0},
      {"auto trapping", kSwitches, [](const OEMDEV &b) { return long(b.bAutoTrapping); }, 0, 1},
      {"black overprint", kSwitches, [](const OEMDEV &b) { return long(b.bBlackOverPrint); }, 0, 1},
      {"no trapping sections", "", [](const OEMDEV &b) { return long(b.bAutoTrapping + b.bBlackOverPrint); }, 0, 0},
      {"black overprint text and graphics", kOverprint, [](const OEMDEV &b) { return long(b.nBlackOverPrint); }, 0, 1},
      {"black overprint default not in the list",
       "[BlackOverPrint_op] default=BlackOverPrintAll\nBlackOverPrintAll \"All\"\n",
       [](const OEMDEV &b) { return long(b.nBlackOverPrint); }, 0, 0},
      {"print with black", "[PrintWithBlack_op] default=PrnBk_Text\nPrnBk_TextAndGraphics \"TG\"\nPrnBk_Text \"T\"\n",
       [](const OEMDEV &b) { return long(b.nPrintBlack); }, 2, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.field(LibraryDefaults(c.source, ModelGeneration::k2016)), c.of2016) << c.what << " 2016";
    EXPECT_EQ(c.field(LibraryDefaults(c.source, ModelGeneration::k2012)), c.of2012) << c.what << " 2012";
  }
  // The display text of the third RGB profile comes along in the 2012 form; the 2016 form leaves the template's.
  const OEMDEV ps = LibraryDefaults(kTextProfiles, ModelGeneration::k2012);
  EXPECT_EQ(std::u16string(ps.CharRGBSc.szProfileName), u"Adobe RGB (1998)");
  const OEMDEV pcl = LibraryDefaults(kTextProfiles, ModelGeneration::k2016);
  EXPECT_EQ(std::u16string(pcl.CharRGBSc.szProfileName), std::u16string(GetOEMDevTemplate().CharRGBSc.szProfileName));
}

}  // namespace
