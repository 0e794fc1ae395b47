// The job DEVMODE: the validity test of a driver DEVMODE and the merge of the application's fields, on
// the demo model's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "job_devmode.h"
#include "model_hold.h"
#include "oemdev_block.h"
#include "render_fixture.h"

using namespace qv::render;

namespace {

// Byte view of the device settings, so tests can fill and compare all kDeviceSettingsSize bytes
// without naming fields.
BYTE *Settings(FullDevMode &record) { return reinterpret_cast<BYTE *>(&record.settings); }

// Holds the render model for the length of each test and keeps a valid driver DEVMODE, valid_, as
// the starting point. Tests change copies of it, so a comparison with valid_ shows what a merge
// left alone. TearDown goes in reverse order: the model is released before the base fixture is
// torn down.
class JobDevModeTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetRenderModule(core());
    ASSERT_TRUE(AcquireRenderModel());
    // The copy is shallow: its table pointers still lead into the held model's tables, so model_
    // is usable only until ReleaseRenderModel.
    model_ = *CurrentRenderModel()->model;  // a copy whose switches a test may turn
    valid_ = enabled_devmode();
    ASSERT_TRUE(CheckPrivateDevMode(&valid_.devmode.dm));
  }
  void TearDown() override {
    ReleaseRenderModel();
    RenderFixture::TearDown();
  }

  // The printer's record with the application's public fields merged in.
  FullDevMode Merge(const DEVMODEW &app, void (*prepare)(OEMDEV &) = nullptr) {
    // Each merge starts again from valid_, so nothing carries over from an earlier call. prepare
    // edits the printer's side before the merge. It is a plain function pointer, which a capturing
    // lambda cannot convert to, so tests hand it their case values through static variables.
    FullDevMode record = valid_;
    if (prepare) prepare(record.devmode.block);
    MergePublicDevModeFields(&record, &app, &model_, printer_);
    return record;
  }
  // Every public field keeps the printer's value, and only dmFields says which ones the
  // application asks for. App(0) therefore asks for nothing.
  DEVMODEW App(DWORD fields) {
    DEVMODEW dm = valid_.devmode.dm;
    dm.dmFields = fields;
    return dm;
  }

  ModelInfo model_{};
  FullDevMode valid_{};
};

}  // namespace

TEST_F(JobDevModeTest, OnlyACompleteUndamagedDriverDevModeIsValid) {
  struct Case {
    const char *name;
    void (*spoil)(FullDevMode &);
  };
  // Each entry spoils one thing in a fresh copy of valid_. The entries that edit the block's
  // contents recompute its checksum afterwards, otherwise the checksum would fail first and the
  // size, model id or PDL test would not be what is proved.
  const Case cases[] = {
      {"dmSpecVersion", [](FullDevMode &d) { d.devmode.dm.dmSpecVersion = 0x400; }},
      {"size", [](FullDevMode &d) { d.devmode.dm.dmSize = 218; }},
      {"check dword", [](FullDevMode &d) { d.devmode.dwCheck ^= 1; }},
      {"second block size", [](FullDevMode &d) { d.devmode.block.dwSizeCopy = 7396; UpdateOEMDevChecksum(&d.devmode.block); }},
      {"model id", [](FullDevMode &d) { d.devmode.block.szModelId[5] = '1'; UpdateOEMDevChecksum(&d.devmode.block); }},
      {"pdl", [](FullDevMode &d) { std::strcpy(d.devmode.block.szPdlName, "PS"); UpdateOEMDevChecksum(&d.devmode.block); }},
      {"checksum off by one", [](FullDevMode &d) { d.devmode.block.dwChecksum += 1; }},
  };
  for (const Case &c : cases) {
    FullDevMode record = valid_;
    c.spoil(record);
    EXPECT_FALSE(CheckPrivateDevMode(&record.devmode.dm)) << c.name;
  }
  // A public DEVMODE alone, in a block of exactly its size: never read past its end.
  auto bare = std::make_unique<DEVMODEW>(valid_.devmode.dm);
  // With no driver bytes announced, nothing after the public part may be touched. The heap block
  // ends exactly there, so a memory checker would catch a read beyond it.
  bare->dmDriverExtra = 0;
  EXPECT_FALSE(CheckPrivateDevMode(bare.get()));
  EXPECT_FALSE(CheckPrivateDevMode(nullptr));
}

TEST_F(JobDevModeTest, ForeignDevModeGivesOnlyItsPublicChoices) {
  FullDevMode printer = valid_;
  auto foreign = std::make_unique<DEVMODEW>();
  // Zeroing also sets dmDriverExtra to 0, so this DEVMODE has no private block and can only
  // contribute the two fields flagged below.
  std::memset(foreign.get(), 0, sizeof *foreign);
  foreign->dmSpecVersion = 0x401;
  foreign->dmSize = sizeof(DEVMODEW);
  foreign->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  foreign->dmOrientation = DMORIENT_LANDSCAPE;
  foreign->dmPaperSize = 1;  // Letter
  // Starts as all zeros, so each value expected below must have been put there by the merge.
  FullDevMode record{};
  ASSERT_TRUE(MergeDevModeForPdev(&record, foreign.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_EQ(record.devmode.block.nOrientation, 2);
  EXPECT_EQ(record.devmode.block.nPaperSize, 1);
  // Paper sizes are in tenths of a millimetre: Letter is 215.9 mm wide, hence 2159. The
  // application gave only the paper number, so the size must come from the model's table.
  EXPECT_EQ(record.devmode.block.sizPaper.cx, 2159);
  EXPECT_EQ(record.devmode.block.nCopies, printer.devmode.block.nCopies);
  EXPECT_EQ(record.devmode.dm.dmPaperSize, 1);
  EXPECT_EQ(std::u16string(record.devmode.dm.dmFormName), u"Letter");
  EXPECT_TRUE(CheckPrivateDevMode(&record.devmode.dm));  // the check dword and checksum of what leaves the merge
}

TEST_F(JobDevModeTest, CopiesStayWithinTheModelsRange) {
  struct Case {
    BYTE collate;
    SHORT asked, kept;
  };
  // What happens above the range depends on collation: 10000 copies become 1 without it but are
  // cut to 9999 with it. A request for 0 becomes 1 in both cases, and 5 or 9999 pass unchanged.
  for (Case c : {Case{0, 0, 1}, Case{0, 5, 5}, Case{0, 10000, 1}, Case{1, 10000, 9999}, Case{1, 0, 1},
                 Case{1, 9999, 9999}}) {
    DEVMODEW app = App(DM_COPIES);
    app.dmCopies = c.asked;
    // Static so the lambda can read it without a capture; it is set anew for each case before
    // Merge runs.
    static BYTE collate;
    collate = c.collate;
    FullDevMode r = Merge(app, [](OEMDEV &b) { b.bCollate = collate; });
    EXPECT_EQ(r.devmode.block.nCopies, c.kept) << "collate " << int(c.collate) << ", asked " << c.asked;
  }
}

TEST_F(JobDevModeTest, ValuesOutsideTheModelsListsAreIgnored) {
  // All four fields are flagged, so a value that stays the same was turned down for its content
  // and not for a missing flag.
  DEVMODEW app = App(DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_MEDIATYPE | DM_ORIENTATION);
  app.dmPaperSize = 77;
  app.dmDefaultSource = 999;
  app.dmMediaType = 99;
  app.dmOrientation = 3;
  FullDevMode r = Merge(app);
  EXPECT_EQ(r.devmode.block.nPaperSize, valid_.devmode.block.nPaperSize);
  EXPECT_EQ(r.devmode.block.nDefaultSource, valid_.devmode.block.nDefaultSource);
  EXPECT_EQ(r.devmode.block.nMediaType, valid_.devmode.block.nMediaType);
  EXPECT_EQ(r.devmode.block.nOrientation, valid_.devmode.block.nOrientation);

  // Paper 77 and orientation 3 are still in app. Source 258 and media 3 get through regardless, so
  // one bad field does not spoil the others.
  app.dmDefaultSource = 258;
  app.dmMediaType = 3;
  r = Merge(app);
  EXPECT_EQ(r.devmode.block.nDefaultSource, 258);
  EXPECT_EQ(r.devmode.block.nMediaType, 3);
}

TEST_F(JobDevModeTest, SpreadsheetJobsKeepTheirDuplexButTakeTheRest) {
  model_.nDefaultSettings = 1;  // the ExcelJobCtrl default, with no value of the user's
  DEVMODEW app = App(DM_DUPLEX | DM_ORIENTATION);
  app.dmDuplex = DMDUP_VERTICAL;
  app.dmOrientation = DMORIENT_LANDSCAPE;
  // The block names the host program as a UTF-16 string; the + 1 copies its terminator too, here
  // (9 + 1) x 2 = 20 bytes. The rule needs this name together with the model switch set above.
  FullDevMode r = Merge(app, [](OEMDEV &b) {
    std::u16string host = u"excel.exe";
    std::memcpy(b.szHostExeName, host.c_str(), (host.size() + 1) * 2);
    b.nDuplex = 1;
  });
  // Duplex and orientation were both flagged in the same DEVMODE, and only the duplex request is
  // dropped.
  EXPECT_EQ(r.devmode.block.nDuplex, 1);
  EXPECT_EQ(r.devmode.block.nOrientation, 2);

  // The printer's record is built afresh from valid_, so the excel.exe name set above is gone as
  // well. The same request now turns duplex on, from 1 to 2.
  model_.nDefaultSettings = 0;
  r = Merge(app, [](OEMDEV &b) { b.nDuplex = 1; });
  EXPECT_EQ(r.devmode.block.nDuplex, 2);
}

TEST_F(JobDevModeTest, DuplexPicksTheBindingEdgeOnFourEdgeModelsAndLeavesBookletsAlone) {
  ASSERT_TRUE(model_.BindingEdge);
  struct Case {
    SHORT flip;
    BYTE orientation, binding_before, binding_after;
  };
  static BYTE orientation, binding;
  // A binding that already suits the flip and orientation is kept, such as 1 for a vertical flip
  // in portrait or 5 for a horizontal flip in landscape. Otherwise it is replaced: 6 becomes 0 for
  // a vertical flip in portrait, and 0 becomes 4 for a horizontal flip in landscape.
  for (Case c : {Case{DMDUP_VERTICAL, 1, 6, 0}, Case{DMDUP_VERTICAL, 1, 1, 1}, Case{DMDUP_VERTICAL, 2, 0, 2},
                 Case{DMDUP_HORIZONTAL, 1, 0, 6}, Case{DMDUP_HORIZONTAL, 2, 0, 4}, Case{DMDUP_HORIZONTAL, 2, 5, 5}}) {
    DEVMODEW app = App(DM_DUPLEX);
    app.dmDuplex = c.flip;
    orientation = c.orientation;
    binding = c.binding_before;
    FullDevMode r = Merge(app, [](OEMDEV &b) {
      b.nDuplex = 1;
      b.nOrientation = orientation;
      b.nBinding = binding;
      b.bNup = 0;
    });
    // Both flips give the same nDuplex value, so the direction survives only in nBinding.
    EXPECT_EQ(r.devmode.block.nDuplex, 2);
    EXPECT_EQ(r.devmode.block.nBinding, c.binding_after) << "flip " << c.flip << " orientation " << int(c.orientation);
  }
  // An nDuplex of 3 is a booklet, which DMDUP_SIMPLEX must not switch off even though the field is
  // flagged.
  DEVMODEW simplex = App(DM_DUPLEX);
  simplex.dmDuplex = DMDUP_SIMPLEX;
  FullDevMode booklet = Merge(simplex, [](OEMDEV &b) { b.nDuplex = 3; });
  EXPECT_EQ(booklet.devmode.block.nDuplex, 3);
}

TEST_F(JobDevModeTest, CustomPaperWidthIsCutOnlyForCustomPaperType2) {
  DEVMODEW app = App(DM_PAPERSIZE);
  // 256 is DMPAPER_USER, so the size comes from dmPaperWidth and dmPaperLength, in tenths of a
  // millimetre.
  app.dmPaperSize = 256;
  app.dmPaperWidth = 3000;
  app.dmPaperLength = 4000;
  model_.nPrintableWidth = 2960;
  // The width of 3000 is over the printable 2960. Type 2 cuts it to 2960 while types 0 and 3 keep
  // 3000; the length stays 4000 in each case.
  for (LONG type : {0, 2, 3}) {
    model_.CustomPaperType = type;
    FullDevMode r = Merge(app);
    EXPECT_EQ(r.devmode.block.nPaperSize, 256);
    EXPECT_EQ(r.devmode.block.sizPaper.cx, type == 2 ? 2960 : 3000) << "type " << type;
    EXPECT_EQ(r.devmode.block.sizPaper.cy, 4000);
  }
}

TEST_F(JobDevModeTest, APageTooLongForTheResolutionTakesTheFirstThatFits) {
  DEVMODEW app = App(DM_PAPERSIZE);
  app.dmPaperSize = 256;
  app.dmPaperWidth = 2100;
  app.dmPaperLength = 7000;  // (7000 x 1200 + 127) / 254 = 33071 pixels at 1200 dpi
  // At 600 dpi the same page is (7000 x 600 + 127) / 254 = 16535 pixels, which fits. Both axes
  // have to drop together, or the page would be scaled unevenly.
  FullDevMode r = Merge(app, [](OEMDEV &b) { b.nResoH = b.nResoV = 1200; });
  EXPECT_EQ(r.devmode.block.nResoH, 600);
  EXPECT_EQ(r.devmode.block.nResoV, 600);
  app.dmPaperLength = 6000;  // 28346 pixels: fits
  r = Merge(app, [](OEMDEV &b) { b.nResoH = b.nResoV = 1200; });
  EXPECT_EQ(r.devmode.block.nResoH, 1200);
}

TEST_F(JobDevModeTest, DeviceSettingsTravelAsTwoPrinterDataValues) {
  FullDevMode record = valid_;
  // The step of 7 makes neighbouring bytes differ, so a value saved one byte off would not compare
  // equal.
  for (DWORD i = 0; i < kDeviceSettingsSize; ++i) Settings(record)[i] = static_cast<BYTE>(i * 7);
  HANDLE admin = nullptr;
  std::u16string name = rtest::kPrinter;
  // Writing printer data needs administrative access to the printer, which a handle opened with
  // default rights may lack.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &defaults));
  ASSERT_TRUE(SavePrivateDevModePrinterData(admin, &record.settings));
  // Larger than either value, so the returned lengths show what was really stored and no read
  // fails for lack of room.
  std::vector<BYTE> first(2000), second(2000);
  DWORD type = 0, got1 = 0, got2 = 0;
  std::u16string v1 = u"Private DevMode01", v2 = u"Private DevMode02";
  ASSERT_EQ(GetPrinterDataW(admin, v1.data(), &type, first.data(), 2000, &got1), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(GetPrinterDataW(admin, v2.data(), &type, second.data(), 2000, &got2), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(got1, 1024u);
  EXPECT_EQ(got2, 224u);
  EXPECT_EQ(std::memcmp(first.data(), Settings(record), 1024), 0);
  // The second value continues where the first stops: 1024 + 224 = 1248 bytes in all.
  EXPECT_EQ(std::memcmp(second.data(), Settings(record) + 1024, 224), 0);
  ClosePrinter(admin);
}

TEST_F(JobDevModeTest, ThePrintersDefaultsNeedBothDeviceSettingsValues) {
  HANDLE admin = nullptr;
  std::u16string name = rtest::kPrinter;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &defaults));
  FullDevMode stored = valid_;
  // Seven copies serve as a marker that tells the stored defaults from rebuilt ones. The checksum
  // must be recomputed after the edit, or the stored DEVMODE would no longer pass
  // CheckPrivateDevMode.
  stored.devmode.block.nCopies = 7;
  UpdateOEMDevChecksum(&stored.devmode.block);
  for (DWORD i = 0; i < kDeviceSettingsSize; ++i) Settings(stored)[i] = static_cast<BYTE>(i + 1);
  // Level 8 sets the printer's global default DEVMODE. The device settings are not part of it and
  // are saved separately below, so the full record lives in two places.
  PRINTER_INFO_8W level8{&stored.devmode.dm};
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&level8), 0)) << GetLastError();
  ASSERT_TRUE(SavePrivateDevModePrinterData(admin, &stored.settings));

  auto loaded = std::make_unique<FullDevMode>();
  ASSERT_TRUE(LoadPrinterDevMode(loaded.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_EQ(loaded->devmode.block.nCopies, 7);
  EXPECT_EQ(std::memcmp(Settings(*loaded), Settings(stored), kDeviceSettingsSize), 0);

  std::u16string second = u"Private DevMode02";
  // With half of the device settings gone the stored set is incomplete. Loading still succeeds,
  // but neither the marker nor the remaining 1024 bytes may be used.
  ASSERT_EQ(DeletePrinterDataW(admin, second.data()), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(LoadPrinterDevMode(loaded.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_NE(loaded->devmode.block.nCopies, 7);  // rebuilt, not the stored defaults
  EXPECT_NE(std::memcmp(Settings(*loaded), Settings(stored), kDeviceSettingsSize), 0);
  // The rebuilt record has to be as valid as a stored one, with its check dword and checksum in
  // order.
  EXPECT_TRUE(CheckPrivateDevMode(&loaded->devmode.dm));
  ClosePrinter(admin);
}

TEST_F(JobDevModeTest, OtherModelsResolveAutomaticBindingByTheFlip) {
  // Turns off the four-edge rule of the test above, so the same DM_DUPLEX request takes the other
  // path.
  model_.BindingEdge = 0;
  struct Case {
    SHORT flip, orientation;
    BYTE binding_after;
  };
  // A4 binds automatically on the left of a portrait sheet and at the top of a landscape one. A short-edge
  // flip moves a portrait document's left binding to the top and a landscape document's top binding to the
  // left; a long-edge flip on those sheets keeps the binding automatic.
  for (Case c : {Case{DMDUP_HORIZONTAL, DMORIENT_PORTRAIT, 17}, Case{DMDUP_VERTICAL, DMORIENT_PORTRAIT, 14},
                 Case{DMDUP_HORIZONTAL, DMORIENT_LANDSCAPE, 15}, Case{DMDUP_VERTICAL, DMORIENT_LANDSCAPE, 14}}) {
    DEVMODEW app = App(DM_DUPLEX | DM_ORIENTATION);
    app.dmDuplex = c.flip;
    app.dmOrientation = c.orientation;
    // Each case starts from automatic binding, 14, on A4, which is paper 9. N-up and layout are
    // zeroed so they cannot influence the edge. Orientation is left to the application: 17 for
    // portrait and 15 for landscape come out right only if the binding is worked out from the
    // merged orientation.
    FullDevMode r = Merge(app, [](OEMDEV &b) {
      b.nDuplex = 1;
      b.nBinding = 14;
      b.bNup = 0;
      b.bLayout = 0;
      b.nPaperSize = 9;
      b.nOutPaperSize = 356;
    });
    EXPECT_EQ(r.devmode.block.nDuplex, 2);
    EXPECT_EQ(r.devmode.block.nBinding, c.binding_after) << "flip " << c.flip << " orientation " << c.orientation;
  }
}

TEST_F(JobDevModeTest, ADamagedPrivateBlockIsNotTakenButThePublicFieldsAre) {
  auto app = std::make_unique<FullDevMode>(valid_);
  app->devmode.block.nCopies = 5;
  app->devmode.block.bStopBlankPaper = 1;
  // The checksum is first made right for the edited block and then put off by one, so the checksum
  // is the only damage.
  UpdateOEMDevChecksum(&app->devmode.block);
  app->devmode.block.dwChecksum += 1;
  // The public part may change after the checksum was made, because UpdateOEMDevChecksum is given
  // only the private block.
  app->devmode.dm.dmFields = DM_ORIENTATION;
  app->devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
  FullDevMode record{};
  ASSERT_TRUE(MergeDevModeForPdev(&record, &app->devmode.dm, printer_, rtest::kPrinter, &model_));
  // The 5 copies and the blank-paper switch sit in the damaged block and are lost, while the
  // landscape choice comes from the public fields and is kept.
  EXPECT_EQ(record.devmode.block.nCopies, valid_.devmode.block.nCopies);
  EXPECT_EQ(record.devmode.block.bStopBlankPaper, valid_.devmode.block.bStopBlankPaper);
  EXPECT_EQ(record.devmode.block.nOrientation, 2);

  app->devmode.block.dwChecksum -= 1;  // intact again: its private settings are the job's
  ASSERT_TRUE(MergeDevModeForPdev(&record, &app->devmode.dm, printer_, rtest::kPrinter, &model_));
  // DM_COPIES is not flagged, so the 5 can only have come from the private block.
  EXPECT_EQ(record.devmode.block.nCopies, 5);
  EXPECT_EQ(record.devmode.block.bStopBlankPaper, 1);
}

// "The document's paper" as output paper needs the paper in the model's output list; an ordinary paper that
// is not there takes the model's default paper, a custom or held paper keeps its own size.
TEST_F(JobDevModeTest, ADocumentPaperTheOutputListLacksBecomesTheDefaultPaper) {
  // the demo model prints every paper it lists: a model whose output list lacks B5
  std::vector<OutPaperSizeItem> rows;
  // The table has no count; a row with an empty key ends it. Paper 13 is B5.
  for (const OutPaperSizeItem *row = model_.pOutPaperSize; row->head.szKey[0]; ++row)
    if (row->head.nValue != 13) rows.push_back(*row);
  // The filtered list needs its own zeroed end row, or a walk over it would run past the vector.
  rows.push_back(OutPaperSizeItem{});
  // Only the test's copy is redirected; the held model keeps its table. rows must outlive every
  // merge below.
  model_.pOutPaperSize = rows.data();
  struct Case {
    SHORT paper, out, expected_out;
  };
  // The default input paper the settings library gives for the user's locale (Letter for the test's US locale).
  static SHORT kDefault;
  kDefault = static_cast<SHORT>(CurrentRenderModel()->model_default_paper_id);
  const Case cases[] = {
      {9, 357, 357},      // A4 is an output paper
      {13, 357, kDefault},  // B5 is not: the default paper
      {13, 358, kDefault},
      {13, 356, 356},     // only 357 and 358 are looked at
      {256, 357, 357},    // the user-defined paper
      {512, 357, 357},    // papers the settings block holds
      {0x100D, 358, 358},
  };
  for (const Case &c : cases) {
    static Case current;
    // Assigned in a separate statement because a static's initialiser would run only for the first
    // case.
    current = c;
    // No public field is flagged, so the output paper is settled on every merge and not just when
    // the application picks a paper.
    FullDevMode r = Merge(App(0), [](OEMDEV &b) {
      b.nPaperSize = current.paper;
      b.nOutPaperSize = current.out;
    });
    EXPECT_EQ(r.devmode.block.nOutPaperSize, c.expected_out) << "paper " << c.paper << ", out " << c.out;
    if (c.expected_out == kDefault) {
      // The number and the size must change together: a new nOutPaperSize with B5's old width
      // would describe no real sheet.
      EXPECT_EQ(r.devmode.block.sizOutPaper.cx, FindModelPaper(&model_, kDefault)->nWidth);
    }
  }
}
