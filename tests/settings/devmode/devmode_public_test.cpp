// The public fields derived from the block: the fields a table of blocks gives, the device and form names, and
// the duplex rules of a four-edge model and of a model with one binding edge.
#include <functional>
#include <string>
#include <vector>

#include "devmode_support.h"
#include "library_generation_scope.h"

namespace {

// Runs Prc_UpdateCmnDModeArea on driver DEVMODEs made from the demo model and checks which public
// fields follow from the private block. A table row pairs an edit of the block with expectations
// on the public part; RunPublicCases builds a new record for the row, applies the edit, derives
// the fields and hands the result to the expectations. Edits made through model.info() reach the
// record that DemoModel installed by pointer, so they last for the rest of the test. Values
// planted in the public fields beforehand tell a field that was kept from one that was written.
struct PublicCase {
  const char *name;
  std::function<void(OEMDEV &)> block;
  std::function<void(const DEVMODEW &)> expect;
};

void RunPublicCases(const std::vector<PublicCase> &cases, DemoModel &model) {
  for (const PublicCase &c : cases) {
    auto dm = model.devmode();
    // No row expects 4 or 7 as a derived value: the TrueType rows derive 3 or 2, and the DMDUP
    // values run from 1 to 3. A field that still holds its planted number was therefore left
    // alone.
    dm->dm.dmTTOption = 4;
    dm->dm.dmDuplex = 7;
    c.block(dm->block);
    // The trace below starts only after this call, so the case name is streamed by hand here. A
    // null device name is passed, which must not make the update fail.
    EXPECT_TRUE(Prc_UpdateCmnDModeArea(&dm->dm, &dm->block, nullptr, 0, nullptr)) << c.name;
    SCOPED_TRACE(c.name);
    c.expect(dm->dm);
  }
}

TEST(DevModePublicFields, DerivedFromTheBlock) {
  DemoModel model;
  RunPublicCases({
          {"paper, size, copies, tray and resolution",
           [](OEMDEV &b) { b.nPaperSize = 5; b.sizPaper = {2159, 3556}; b.nCopies = 3; b.nDefaultSource = 258; b.nResoH = 1200; b.nResoV = 600; },
           [](const DEVMODEW &dm) {
             EXPECT_EQ(dm.dmPaperSize, 5);
             // Paper sizes are in tenths of a millimetre: 2159 x 3556 is 215.9 x 355.6 mm, the
             // Legal sheet that the form name must match.
             EXPECT_EQ(dm.dmPaperWidth, 2159);
             EXPECT_EQ(dm.dmPaperLength, 3556);
             EXPECT_EQ(dm.dmCopies, 3);
             EXPECT_EQ(dm.dmDefaultSource, 258);
             // A positive dmPrintQuality is the horizontal resolution in dpi and dmYResolution the
             // vertical one, so the unequal 1200 and 600 would show the two being swapped.
             EXPECT_EQ(dm.dmPrintQuality, 1200);
             EXPECT_EQ(dm.dmYResolution, 600);
             EXPECT_EQ(std::u16string(dm.dmFormName), u"Legal");
             EXPECT_TRUE(dm.dmFields & DM_COLLATE);
             EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);
           }},
          {"TrueType as device fonts", [](OEMDEV &b) { b.nTTFont = 0; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmTTOption, DMTT_SUBDEV); }},
          {"TrueType downloaded", [](OEMDEV &b) { b.nTTFont = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmTTOption, DMTT_DOWNLOAD); }},
          {"another TrueType choice keeps the field", [](OEMDEV &b) { b.nTTFont = 2; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmTTOption, 4); }},
          {"media type sign-extended", [](OEMDEV &b) { b.nMediaType = -2; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmMediaType, 0xFFFFFFFEu); }},
          {"a paper in no list: no form name", [](OEMDEV &b) { b.nPaperSize = 70; },
           [](const DEVMODEW &dm) {
             // The paper code passes through even when no list knows it; only the form name and
             // its DM_FORMNAME bit are withheld.
             EXPECT_EQ(dm.dmPaperSize, 70);
             EXPECT_FALSE(dm.dmFields & DM_FORMNAME);
             for (WCHAR c : dm.dmFormName) EXPECT_EQ(c, 0);
           }},
          // The four-edge rule: side binding (positions 0-3) gives vertical, other positions horizontal.
          {"two-sided bound on the side", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 0; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL); }},
          {"two-sided bound on top", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 4; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_HORIZONTAL); }},
          {"a booklet", [](OEMDEV &b) { b.nDuplex = 4; b.nBinding = 4; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL); }},
          {"one-sided", [](OEMDEV &b) { b.nDuplex = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX); }},
      },
      model);
}

TEST(DevModePublicFields, DuplexOfAModelWithOneBindingEdge) {
  DemoModel model;
  // Selects the duplex rules under test. It must stay 0 to the end, since the N-up table and the
  // GetDuplexMode check below rely on it too.
  model.info().BindingEdge = 0;
  RunPublicCases({
          {"an unknown kind keeps dmDuplex", [](OEMDEV &b) { b.nDuplex = 9; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, 7); }},
          {"bound without a seam", [](OEMDEV &b) { b.nDuplex = 9; b.bMusenToji = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL); }},
          {"two-sided, automatic binding on a portrait sheet", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 14; b.nOrientation = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_VERTICAL); }},
          {"two-sided bound on top of a portrait sheet", [](OEMDEV &b) { b.nDuplex = 2; b.nBinding = 17; b.nOrientation = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_HORIZONTAL); }},
          {"one-sided", [](OEMDEV &b) { b.nDuplex = 1; b.bMusenToji = 1; },
           [](const DEVMODEW &dm) { EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX); }},
      },
      model);
  // The 2012 library keeps the public duplex of a two-sided N-up job with its own binding edge; the 2016 one
  // derives it.
  struct Nup {
    const char *name;
    BYTE on, nup, binding;
    // Expected of the 2012 generation only; under the 2016 one dmDuplex has to be derived for each
    // row.
    bool kept2012;
  };
  // Each later row changes one field of the first: 8 pages instead of 4, N-up off, or binding 14
  // instead of 3. Any one of these changes is enough to make the 2012 library derive the field
  // again.
  const Nup nups[] = {{"4-up bound at the bottom", 1, 4, 3, true},
                      {"a poster", 1, 8, 3, false},
                      {"N-up off", 0, 4, 3, false},
                      {"automatic binding", 1, 4, 14, false}};
  for (ModelGeneration g : qvtest::kBothGenerations) {
    qvtest::LibraryGenerationScope scope(g);
    for (const Nup &n : nups) {
      SCOPED_TRACE(std::string(qvtest::GenerationName(g)) + " " + n.name);
      auto d = model.devmode();
      d->dm.dmDuplex = 7;
      d->block.bNup = n.on, d->block.nNup = n.nup, d->block.nBinding = n.binding, d->block.nDuplex = 2;
      d->block.nOrientation = 1;
      ASSERT_TRUE(Prc_UpdateCmnDModeArea(&d->dm, &d->block, nullptr, 0, nullptr));
      // Compares two truth values: dmDuplex may still be 7 exactly when the 2012 generation meets
      // a row marked as kept. The streamed number shows what was derived on a failure.
      EXPECT_EQ(d->dm.dmDuplex == 7, g == ModelGeneration::k2012 && n.kept2012) << d->dm.dmDuplex;
    }
  }
  auto dm = model.devmode();
  // The public field says one-sided while the block asks for two-sided, so the derived vertical
  // differs from it and GetDuplexMode has to set the changed flag, which starts as FALSE.
  dm->dm.dmDuplex = DMDUP_SIMPLEX;
  dm->block.nDuplex = 2;
  dm->block.nBinding = 0;
  BOOL changed = FALSE;
  EXPECT_EQ(GetDuplexMode(&dm->dm, &dm->block, &changed), DMDUP_VERTICAL);
  EXPECT_TRUE(changed);
}

TEST(DevModePublicFields, DeviceNameIsCutTo31Characters) {
  DemoModel model;
  auto dm = model.devmode();
  std::u16string longName(40, u'P');
  // The filler makes a missing terminator visible: 31 P's must be followed by a null in the 32nd
  // element, or the string read back would run on.
  std::fill(std::begin(dm->dm.dmDeviceName), std::end(dm->dm.dmDeviceName), u'x');
  Prc_UpdateCmnDModeArea(&dm->dm, &dm->block, nullptr, 0, longName.c_str());
  EXPECT_EQ(std::u16string(dm->dm.dmDeviceName), std::u16string(31, u'P'));
  // Writes over the 31 P's of the first call, so the text must end after five characters with
  // nothing of the longer name behind it.
  Prc_UpdateCmnDModeArea(&dm->dm, &dm->block, nullptr, 0, u"Short");
  EXPECT_EQ(std::u16string(dm->dm.dmDeviceName), u"Short");
  EXPECT_EQ(dm->dm.dmDeviceName[31], 0);
}

TEST(DevModePublicFields, MonochromeModelData) {
  DemoModel model;
  // The block was built before this change and is not touched, so the monochrome result shows that
  // dmColor follows the model record at the time of the update.
  model.info().byDmColor = 2;
  auto dm = model.devmode();
  Prc_UpdateCmnDModeArea(&dm->dm, &dm->block, nullptr, 0, nullptr);
  EXPECT_EQ(dm->dm.dmColor, DMCOLOR_MONOCHROME);
}

}  // namespace
