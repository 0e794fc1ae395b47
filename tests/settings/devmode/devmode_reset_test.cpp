// New records: the document defaults (the model's block, the mono values of a "Mono" driver, the first preset
// Easy Set of the printer) and the device defaults.
#include "devmode_support.h"

namespace {

// Checks what Prc_ResetDocDMode and Prc_ResetDevDMode put into new records. The document block
// starts as a copy of the model's default block, which a driver name ending in Mono or a preset
// stored with the printer then alters; the device settings get a halftone description and the
// model's options. The fixture's DemoModel installs itself before the test body runs and is
// withdrawn by its destructor, so a test may change the model without affecting the next.
class DevModeReset : public ::testing::Test {
 protected:
  DemoModel model;
};

TEST_F(DevModeReset, DocumentDefaultsAreTheModelsBlockAndDeriveThePublicFields) {
  OEMDEV block{};
  DEVMODEW dm{};
  EXPECT_TRUE(Prc_ResetDocDMode(&dm, &block, 0, nullptr));
  EXPECT_EQ(std::memcmp(&block, &model.block(), sizeof block), 0);
  EXPECT_EQ(dm.dmPaperSize, 9);
  EXPECT_EQ(std::u16string(dm.dmFormName), u"A4");
  // Without a block the DEVMODE is left alone.
  DEVMODEW untouched{};
  EXPECT_TRUE(Prc_ResetDocDMode(&untouched, nullptr, 0, nullptr));
  EXPECT_EQ(untouched.dmPaperSize, 0);
}

TEST_F(DevModeReset, AMonoDriverForcesTheMonoValuesOnlyWhenItsNameEndsInMono) {
  struct Case {
    const char16_t *driver;
    bool mono;
  };
  // Driver and printer names are matched without regard to case, so the lower-case case needs a name of its own.
  for (const Case &c : {Case{u"RXT410 PCL Mono", true}, Case{u"RXT410 PCLmono", false}, Case{u"RXT410 Mono PCL", false}}) {
    std::u16string printer = AddPrinterWithDriver(std::u16string(u"P ") + c.driver, c.driver);
    OEMDEV block{};
    Prc_ResetDocDMode(nullptr, &block, 0, printer.c_str());
    EXPECT_EQ(IsMonoDriver(nullptr, printer.c_str()), c.mono);
    // Copying each char16_t into a char loses nothing here, as the driver names are plain ASCII.
    SCOPED_TRACE(std::string(c.driver, c.driver + std::char_traits<char16_t>::length(c.driver)).c_str());
    if (c.mono) {
      // Unary plus hands EXPECT_EQ a promoted copy, so no reference binds to the member and a byte
      // prints as a number.
      EXPECT_EQ(+block.nColorMode, 1);
      EXPECT_EQ(+block.DevOvlInfo.DevOvlSurface.nDevOvlColor, 2);
      EXPECT_EQ(+block.DevOvlInfo.DevOvlBack.nDevOvlColor, 2);
      EXPECT_EQ(+block.nCPE_CP_Color, 1);
      EXPECT_EQ(+block.nCPE_SS_Color, 1);
      EXPECT_EQ(+block.DateTimePageNo.nDT_Color, 1);
      EXPECT_EQ(+block.DateTimePageNo.nPN_PrintNumColor, 1);
      EXPECT_EQ(+block.nHFE_TextColor, 1);
    } else {
      // With mono in lower case and joined to the word before, or with Mono in the middle, the
      // block must equal the model's byte for byte.
      EXPECT_EQ(std::memcmp(&block, &model.block(), sizeof block), 0);
    }
  }
}

TEST_F(DevModeReset, TheFirstPresetEasySetReplacesTheDefaultsOnlyWhenWhole) {
  std::u16string printer = AddPrinterWithDriver(u"Preset Printer", u"RXT410 PCL");
  OpenedPrinter h(printer);
  OEMDEV preset = model.block();
  preset.nCopies = 42;
  // One byte short of 7400 the stored preset is ignored and nCopies stays at the model's 1; at
  // 7400 it is taken and gives 42.
  for (DWORD size : {DWORD{7399}, DWORD{7400}}) {
    ASSERT_EQ(SetPrinterDataW(h.get(), const_cast<LPWSTR>(u"EasySetFirstOEMDev"), REG_BINARY,
                              reinterpret_cast<BYTE *>(&preset), size),
              static_cast<DWORD>(ERROR_SUCCESS));
    OEMDEV block{};
    Prc_ResetDocDMode(nullptr, &block, 0, printer.c_str());
    EXPECT_EQ(+block.nCopies, size == 7400 ? 42 : 1) << size;
  }
}

TEST_F(DevModeReset, TheDefaultBlockIsReloadedBeforeItIsCopied) {
  // A lambda without captures cannot use an automatic local, so the block's address goes through a
  // static. It is assigned separately because a static's initializer would run only once.
  static OEMDEV *reloaded;
  reloaded = &model.block();
  SetDevModeModel({&model.info(), &model.block(), &model.options(), [] { reloaded->nPaperSize = 1; }});
  OEMDEV block{};
  Prc_ResetDocDMode(nullptr, &block, 0, nullptr);
  // The model's default paper is 9, so a 1 shows that the hook ran before the copy; the reverse
  // order would leave 9.
  EXPECT_EQ(+block.nPaperSize, 1);
}

TEST_F(DevModeReset, DeviceDefaultsAreTheHalftoneDescriptionAndTheModelsOptions) {
  DeviceSettingsBlock settings;
  // Starting from nonzero bytes shows that the reset writes the reserved area as zeros rather than
  // leaving it as it was.
  std::memset(&settings, 0xAB, sizeof settings);
  EXPECT_TRUE(Prc_ResetDevDMode(&settings, 0, nullptr));
  EXPECT_EQ(+settings.Halftone.HTFlags, static_cast<DWORD>(HT_FLAG_HAS_BLACK_DYE));
  EXPECT_EQ(+settings.Halftone.HTPatternSize, 7u);
  EXPECT_EQ(+settings.Halftone.ColorInfo.Red.x, 6810);
  EXPECT_EQ(+settings.Halftone.ColorInfo.Cyan.Y, 65534);
  EXPECT_EQ(+settings.Halftone.ColorInfo.AlignmentWhite.Y, 10000);
  EXPECT_EQ(+settings.Halftone.ColorInfo.MagentaInYellowDye, 248);
  EXPECT_EQ(std::memcmp(&settings.Options, &model.options(), sizeof settings.Options), 0);
  for (BYTE b : settings.reserved1104) EXPECT_EQ(b, 0);
  Prc_ResetDevOption(nullptr);  // does nothing
  EXPECT_EQ(Prc_GetDriverVersion(), 0x100u);
}

}  // namespace
