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

class JobDevModeTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetRenderModule(core());
    ASSERT_TRUE(AcquireRenderModel());
    model_ = *CurrentRenderModel()->model;  // a copy whose switches a test may turn
    valid_ = enabled_devmode();
    ASSERT_TRUE(CheckPrivateDevMode(&valid_.dm));
  }
  void TearDown() override {
    ReleaseRenderModel();
    RenderFixture::TearDown();
  }

  // The printer's record with the application's public fields merged in.
  FullDevModeLayout Merge(const DEVMODEW &app, void (*prepare)(OEMDEV &) = nullptr) {
    FullDevModeLayout record = valid_;
    if (prepare) prepare(record.oem);
    MergePublicDevModeFields(&record, &app, &model_);
    return record;
  }
  DEVMODEW App(DWORD fields) {
    DEVMODEW dm = valid_.dm;
    dm.dmFields = fields;
    return dm;
  }

  ModelInfo model_{};
  FullDevModeLayout valid_{};
};

}  // namespace

TEST_F(JobDevModeTest, OnlyACompleteUndamagedDriverDevModeIsValid) {
  struct Case {
    const char *name;
    void (*spoil)(FullDevModeLayout &);
  };
  const Case cases[] = {
      {"spec version", [](FullDevModeLayout &d) { d.dm.dmSpecVersion = 0x400; }},
      {"size", [](FullDevModeLayout &d) { d.dm.dmSize = 218; }},
      {"check dword", [](FullDevModeLayout &d) { d.dwCheck ^= 1; }},
      {"second block size", [](FullDevModeLayout &d) { d.oem.dwSizeCopy = 7396; UpdateOEMDevChecksum(&d.oem); }},
      {"model id", [](FullDevModeLayout &d) { d.oem.szModelId[5] = '1'; UpdateOEMDevChecksum(&d.oem); }},
      {"pdl", [](FullDevModeLayout &d) { std::strcpy(d.oem.szPdlName, "PS"); UpdateOEMDevChecksum(&d.oem); }},
      {"checksum off by one", [](FullDevModeLayout &d) { d.oem.dwChecksum += 1; }},
  };
  for (const Case &c : cases) {
    FullDevModeLayout record = valid_;
    c.spoil(record);
    EXPECT_FALSE(CheckPrivateDevMode(&record.dm)) << c.name;
  }
  // A public DEVMODE alone, in a block of exactly its size: never read past its end.
  auto bare = std::make_unique<DEVMODEW>(valid_.dm);
  bare->dmDriverExtra = 0;
  EXPECT_FALSE(CheckPrivateDevMode(bare.get()));
  EXPECT_FALSE(CheckPrivateDevMode(nullptr));
}

TEST_F(JobDevModeTest, ForeignDevModeGivesOnlyItsPublicChoices) {
  FullDevModeLayout printer = valid_;
  auto foreign = std::make_unique<DEVMODEW>();
  std::memset(foreign.get(), 0, sizeof *foreign);
  foreign->dmSpecVersion = 0x401;
  foreign->dmSize = sizeof(DEVMODEW);
  foreign->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  foreign->dmOrientation = DMORIENT_LANDSCAPE;
  foreign->dmPaperSize = 1;  // Letter
  FullDevModeLayout record{};
  ASSERT_TRUE(MergeDevModeForPdev(&record, foreign.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_EQ(record.oem.nOrientation, 2);
  EXPECT_EQ(record.oem.nPaperSize, 1);
  EXPECT_EQ(record.oem.sizPaper.cx, 2159);
  EXPECT_EQ(record.oem.nCopies, printer.oem.nCopies);
  EXPECT_EQ(record.dm.dmPaperSize, 1);
  EXPECT_EQ(std::u16string(record.dm.dmFormName), u"Letter");
  EXPECT_TRUE(CheckPrivateDevMode(&record.dm));  // the check dword and checksum of what leaves the merge
}

TEST_F(JobDevModeTest, CopiesStayWithinTheModelsRange) {
  struct Case {
    BYTE collate;
    SHORT asked, kept;
  };
  for (Case c : {Case{0, 0, 1}, Case{0, 5, 5}, Case{0, 10000, 1}, Case{1, 10000, 9999}, Case{1, 0, 1},
                 Case{1, 9999, 9999}}) {
    DEVMODEW app = App(DM_COPIES);
    app.dmCopies = c.asked;
    static BYTE collate;
    collate = c.collate;
    FullDevModeLayout r = Merge(app, [](OEMDEV &b) { b.bCollate = collate; });
    EXPECT_EQ(r.oem.nCopies, c.kept) << "collate " << int(c.collate) << ", asked " << c.asked;
  }
}

TEST_F(JobDevModeTest, ValuesOutsideTheModelsListsAreIgnored) {
  DEVMODEW app = App(DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_MEDIATYPE | DM_ORIENTATION);
  app.dmPaperSize = 77;
  app.dmDefaultSource = 999;
  app.dmMediaType = 99;
  app.dmOrientation = 3;
  FullDevModeLayout r = Merge(app);
  EXPECT_EQ(r.oem.nPaperSize, valid_.oem.nPaperSize);
  EXPECT_EQ(r.oem.nDefaultSource, valid_.oem.nDefaultSource);
  EXPECT_EQ(r.oem.nMediaType, valid_.oem.nMediaType);
  EXPECT_EQ(r.oem.nOrientation, valid_.oem.nOrientation);

  app.dmDefaultSource = 258;
  app.dmMediaType = 3;
  r = Merge(app);
  EXPECT_EQ(r.oem.nDefaultSource, 258);
  EXPECT_EQ(r.oem.nMediaType, 3);
}

TEST_F(JobDevModeTest, SpreadsheetJobsKeepTheirDuplexButTakeTheRest) {
  model_.ExcelJobCtrl = 1;
  DEVMODEW app = App(DM_DUPLEX | DM_ORIENTATION);
  app.dmDuplex = DMDUP_VERTICAL;
  app.dmOrientation = DMORIENT_LANDSCAPE;
  FullDevModeLayout r = Merge(app, [](OEMDEV &b) {
    std::u16string host = u"excel.exe";
    std::memcpy(b.szHostExeName, host.c_str(), (host.size() + 1) * 2);
    b.nDuplex = 1;
  });
  EXPECT_EQ(r.oem.nDuplex, 1);
  EXPECT_EQ(r.oem.nOrientation, 2);

  model_.ExcelJobCtrl = 0;
  r = Merge(app, [](OEMDEV &b) { b.nDuplex = 1; });
  EXPECT_EQ(r.oem.nDuplex, 2);
}

TEST_F(JobDevModeTest, DuplexPicksTheBindingEdgeOnFourEdgeModelsAndLeavesBookletsAlone) {
  ASSERT_TRUE(model_.BindingEdge);
  struct Case {
    SHORT flip;
    BYTE orientation, binding_before, binding_after;
  };
  static BYTE orientation, binding;
  for (Case c : {Case{DMDUP_VERTICAL, 1, 6, 0}, Case{DMDUP_VERTICAL, 1, 1, 1}, Case{DMDUP_VERTICAL, 2, 0, 2},
                 Case{DMDUP_HORIZONTAL, 1, 0, 6}, Case{DMDUP_HORIZONTAL, 2, 0, 4}, Case{DMDUP_HORIZONTAL, 2, 5, 5}}) {
    DEVMODEW app = App(DM_DUPLEX);
    app.dmDuplex = c.flip;
    orientation = c.orientation;
    binding = c.binding_before;
    FullDevModeLayout r = Merge(app, [](OEMDEV &b) {
      b.nDuplex = 1;
      b.nOrientation = orientation;
      b.nBinding = binding;
      b.bNup = 0;
    });
    EXPECT_EQ(r.oem.nDuplex, 2);
    EXPECT_EQ(r.oem.nBinding, c.binding_after) << "flip " << c.flip << " orientation " << int(c.orientation);
  }
  DEVMODEW simplex = App(DM_DUPLEX);
  simplex.dmDuplex = DMDUP_SIMPLEX;
  FullDevModeLayout booklet = Merge(simplex, [](OEMDEV &b) { b.nDuplex = 3; });
  EXPECT_EQ(booklet.oem.nDuplex, 3);
}

TEST_F(JobDevModeTest, CustomPaperWidthIsCutOnlyForCustomPaperType2) {
  DEVMODEW app = App(DM_PAPERSIZE);
  app.dmPaperSize = 256;
  app.dmPaperWidth = 3000;
  app.dmPaperLength = 4000;
  model_.nPrintableWidth = 2960;
  for (LONG type : {0, 2, 3}) {
    model_.CustomPaperType = type;
    FullDevModeLayout r = Merge(app);
    EXPECT_EQ(r.oem.nPaperSize, 256);
    EXPECT_EQ(r.oem.sizPaper.cx, type == 2 ? 2960 : 3000) << "type " << type;
    EXPECT_EQ(r.oem.sizPaper.cy, 4000);
  }
}

TEST_F(JobDevModeTest, APageTooLongForTheResolutionTakesTheFirstThatFits) {
  DEVMODEW app = App(DM_PAPERSIZE);
  app.dmPaperSize = 256;
  app.dmPaperWidth = 2100;
  app.dmPaperLength = 7000;  // (7000 x 1200 + 127) / 254 = 33071 pixels at 1200 dpi
  FullDevModeLayout r = Merge(app, [](OEMDEV &b) { b.nResoH = b.nResoV = 1200; });
  EXPECT_EQ(r.oem.nResoH, 600);
  EXPECT_EQ(r.oem.nResoV, 600);
  app.dmPaperLength = 6000;  // 28346 pixels: fits
  r = Merge(app, [](OEMDEV &b) { b.nResoH = b.nResoV = 1200; });
  EXPECT_EQ(r.oem.nResoH, 1200);
}

TEST_F(JobDevModeTest, DeviceSettingsTravelAsTwoPrinterDataValues) {
  FullDevModeLayout record = valid_;
  for (DWORD i = 0; i < kDeviceSettingsSize; ++i) record.deviceSettings[i] = static_cast<BYTE>(i * 7);
  HANDLE admin = nullptr;
  std::u16string name = rtest::kPrinter;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &defaults));
  ASSERT_TRUE(SavePrivateDevModePrinterData(&record, admin));
  std::vector<BYTE> first(2000), second(2000);
  DWORD type = 0, got1 = 0, got2 = 0;
  std::u16string v1 = u"Private DevMode01", v2 = u"Private DevMode02";
  ASSERT_EQ(GetPrinterDataW(admin, v1.data(), &type, first.data(), 2000, &got1), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(GetPrinterDataW(admin, v2.data(), &type, second.data(), 2000, &got2), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(got1, 1024u);
  EXPECT_EQ(got2, 224u);
  EXPECT_EQ(std::memcmp(first.data(), record.deviceSettings, 1024), 0);
  EXPECT_EQ(std::memcmp(second.data(), record.deviceSettings + 1024, 224), 0);
  ClosePrinter(admin);
}

TEST_F(JobDevModeTest, ThePrintersDefaultsNeedBothDeviceSettingsValues) {
  HANDLE admin = nullptr;
  std::u16string name = rtest::kPrinter;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &defaults));
  FullDevModeLayout stored = valid_;
  stored.oem.nCopies = 7;
  UpdateOEMDevChecksum(&stored.oem);
  for (DWORD i = 0; i < kDeviceSettingsSize; ++i) stored.deviceSettings[i] = static_cast<BYTE>(i + 1);
  PRINTER_INFO_8W level8{&stored.dm};
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&level8), 0)) << GetLastError();
  ASSERT_TRUE(SavePrivateDevModePrinterData(&stored, admin));

  auto loaded = std::make_unique<FullDevModeLayout>();
  ASSERT_TRUE(LoadPrinterDevMode(loaded.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_EQ(loaded->oem.nCopies, 7);
  EXPECT_EQ(std::memcmp(loaded->deviceSettings, stored.deviceSettings, kDeviceSettingsSize), 0);

  std::u16string second = u"Private DevMode02";
  ASSERT_EQ(DeletePrinterDataW(admin, second.data()), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(LoadPrinterDevMode(loaded.get(), printer_, rtest::kPrinter, &model_));
  EXPECT_NE(loaded->oem.nCopies, 7);  // rebuilt, not the stored defaults
  EXPECT_NE(std::memcmp(loaded->deviceSettings, stored.deviceSettings, kDeviceSettingsSize), 0);
  EXPECT_TRUE(CheckPrivateDevMode(&loaded->dm));
  ClosePrinter(admin);
}
