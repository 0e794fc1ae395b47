/*
 * Checks how the user's locale chooses a default paper and how that paper is written into a
 * settings block. ModelFixture turns a small paper list into a model, UseLocale sets the machine's
 * locale, and the helpers read both when they are called, so the locale has to be set before the
 * call. One list has a section default and country lists and the other has neither, which reaches
 * every step of the fallback.
 */
#include <gtest/gtest.h>

#include "helpers_support.h"
#include "oemdev_block.h"
#include "settings_helpers.h"

namespace {

const char *kPapers =
    "[PaperSize] paper default=A4\n"
    "A4     \"A4\"     value=9 width=2100 length=2970 margins=42,42,42,42 given=1 countries=49,33\n"
    "Letter \"Letter\" value=1 width=2159 length=2794 margins=50,51,52,53 given=1 countries=1,2\n"
    "A3     \"A3\"     value=8 width=2970 length=4200 margins=42,42,42,42 given=1\n";

const char *kPapersWithoutDefault =
    "[PaperSize] paper\n"
    "A3     \"A3\"     value=8 width=2970 length=4200 margins=42,42,42,42 given=1\n";

void UseLocale(LCID locale) {
  ChangeMachine([&](qv::platform::Settings &s) { s.locale = locale; });
}

TEST(LocalePaper, CountryListThenSectionDefault) {
  ModelFixture model(kPapers);
  ModelFixture bare(kPapersWithoutDefault);
  struct Case {
    LCID locale;
    ModelFixture *model;
    const char *key;
  };
  const Case cases[] = {
      {0x0409, &model, "Letter"},  // country 1
      {0x0407, &model, "A4"},      // country 49
      {0x0411, &model, "A4"},      // 81 is in no list: the section's default
      {0x0411, &bare, ""},         // neither
  };
  for (const auto &c : cases) {
    UseLocale(c.locale);
    EXPECT_EQ(GetLocaleDefaultPaperKey(c.model->info, c.model->file), c.key) << std::hex << c.locale;
  }
  // The locale is still 0x0411 from the last case, so 9 is the code of the section's default, A4,
  // and -1 reports that there is none.
  EXPECT_EQ(VmdReadLocalePaperSection(model.file), 9);
  EXPECT_EQ(VmdReadLocalePaperSection(bare.file), -1);
  EXPECT_EQ(GetLocaleDefaultPaperKey(nullptr, model.file), "");
}

TEST(LocalePaper, DefaultsFollowTheUsLocale) {
  ModelFixture model(kPapers);
  UseLocale(0x0409);
  OEMDEV block = GetOEMDevTemplate();
  ApplyLocalePaperDefaults(model.info, model.file, &block);
  EXPECT_EQ(block.nPaperSize, 1);
  EXPECT_EQ(GetRememberedDefaultPaperCode(), 1);
  EXPECT_EQ(block.sizPaper.cx, 2159);
  EXPECT_EQ(block.sizPaper.cy, 2794);
  EXPECT_EQ(block.rcMargin.left, 50);
  EXPECT_EQ(block.rcMargin.bottom, 53);
  EXPECT_EQ(block.sizInUserDefPaperMM.cx, 2159);
  EXPECT_EQ(block.sizOutUserDefPaperMM.cy, 2794);
  // Sizes are in tenths of a millimetre, so 2159 / 254 is 8.5 inches and 2794 / 254 is 11.
  EXPECT_EQ(block.sizInUserDefPaperIN.cx, 850);  // 8.5 inches in hundredths
  EXPECT_EQ(block.sizOutUserDefPaperIN.cy, 1100);
  for (BYTE unit : {block.byUnitInUserDefPaper, block.byUnitOutUserDefPaper, block.byBindingUnit, block.byImageShiftUnit})
    EXPECT_EQ(unit, 1);
}

TEST(LocalePaper, MetricLocaleAndThousandthsModel) {
  ModelFixture model(kPapers);
  // With this switch the inch sizes are in thousandths: 2100 * 1000 / 254 is 8267.7, rounded to
  // 8268.
  model.info->bMfpFigure = 1;
  UseLocale(0x0407);
  OEMDEV block = GetOEMDevTemplate();
  // Starts at the inch value, so the 0 expected below has to be written by the call.
  block.byBindingUnit = 1;
  ApplyLocalePaperDefaults(model.info, model.file, &block);
  EXPECT_EQ(block.nPaperSize, 9);
  EXPECT_EQ(block.sizInUserDefPaperIN.cx, 8268);
  EXPECT_EQ(block.sizInUserDefPaperIN.cy, 11693);
  EXPECT_EQ(block.byBindingUnit, 0);
}

TEST(LocalePaper, NoDefaultPaperKeepsTheBlocksSize) {
  ModelFixture bare(kPapersWithoutDefault);
  UseLocale(0x0411);
  OEMDEV block = GetOEMDevTemplate();
  block.nPaperSize = 13;
  block.sizPaper = {1820, 2570};
  ApplyLocalePaperDefaults(bare.info, bare.file, &block);
  EXPECT_EQ(block.nPaperSize, 13);
  EXPECT_EQ(block.sizInUserDefPaperMM.cx, 1820);
  EXPECT_EQ(block.sizOutUserDefPaperMM.cy, 2570);
  // The empty key leaves the block's own 1820 x 2570 as the source; 1820 * 100 / 254 is 716.5,
  // rounded up to 717.
  EXPECT_EQ(block.sizInUserDefPaperIN.cx, 717);
}

TEST(LocalePaper, KeyCopyReportsTheFullLength) {
  ModelFixture model(kPapers);
  ModelFixture bare(kPapersWithoutDefault);
  UseLocale(0x0409);
  // The count includes the terminator and does not depend on the buffer, so a null buffer can ask
  // for it first: six letters give 7, the empty key gives 1.
  EXPECT_EQ(CopyDefaultInPaperKey(model.info, model.file, nullptr, 0), 7u);
  char buffer[32] = "untouched";
  EXPECT_EQ(CopyDefaultInPaperKey(model.info, model.file, buffer, 3), 7u);
  EXPECT_STREQ(buffer, "Le");
  EXPECT_EQ(CopyDefaultInPaperKey(model.info, model.file, buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "Letter");
  UseLocale(0x0411);
  EXPECT_EQ(CopyDefaultInPaperKey(bare.info, bare.file, nullptr, 0), 1u);
  EXPECT_EQ(CopyDefaultInPaperKey(bare.info, bare.file, buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
