// The device record: its check, what a bad record gets from each entry point, the GDIINFO and DEVINFO
// the engine is told, the surface's bands and patterns, and the model tables shared by the records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry_points.h"
#include "job_devmode.h"
#include "model/color_separator_texts.h"
#include "model_hold.h"
#include "qv/ddi.h"
#include "qv/paths.h"
#include "oemdev_block.h"
#include "render_fixture.h"
#include "render_pdev.h"
#include "surface_bands.h"

using namespace qv::render;

namespace {

constexpr const char16_t *kVendor = u"VELDRA QUORSEN";  // the model's RegistryKeySetting

class DeviceRecordTest : public rtest::RenderFixture {
 protected:
  // A record that passes the check, made by hand.
  static std::unique_ptr<RenderPDEV, decltype(&std::free)> HandMadeRecord() {
    // calloc leaves every other field zero, so the check can depend only on the two check words
    // and the size. The memory comes from calloc, hence the std::free deleter.
    auto *p = static_cast<RenderPDEV *>(std::calloc(1, sizeof(RenderPDEV)));
    p->wCheck = p->wCheck2 = kPdevCheckWord;
    p->dwSize = kPdevSize;
    return {p, &std::free};
  }

  // The printer's DEVMODE with private-block changes, checksum renewed.
  template <typename F>
  FullDevMode Changed(F change) {
    FullDevMode dm = enabled_devmode();
    change(dm);
    // This must follow the change: the checksum is computed over the block as it stands, and a
    // later edit would make it stale.
    UpdateOEMDevChecksum(&dm.devmode.block);
    return dm;
  }
};

}  // namespace

TEST_F(DeviceRecordTest, CheckNeedsBothCheckWordsAndTheSize) {
  struct Case {
    const char *name;
    void (*spoil)(RenderPDEV &);
    bool valid;
  };
  // Each case starts from a fresh intact record and spoils one field, so every part of the check
  // is shown to matter by itself.
  const Case cases[] = {
      {"intact", [](RenderPDEV &) {}, true},
      {"first check word", [](RenderPDEV &r) { r.wCheck = 0x8941; }, false},
      {"second check word", [](RenderPDEV &r) { r.wCheck2 = 0; }, false},
      {"size", [](RenderPDEV &r) { r.dwSize = kPdevSize - 1; }, false},
  };
  for (const Case &c : cases) {
    auto record = HandMadeRecord();
    c.spoil(*record);
    EXPECT_EQ(CheckRenderPDEV(record.get()), c.valid) << c.name;
  }
  EXPECT_FALSE(CheckRenderPDEV(nullptr));
}

TEST_F(DeviceRecordTest, ABadRecordIsRefusedByEveryFramingEntry) {
  // Only the second check word is spoilt, and the memory stays allocated, so the entry points can
  // read the record before refusing it.
  auto record = HandMadeRecord();
  record->wCheck2 = 0;  // overwritten by a stray write
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(record.get());
  POINTL origin{};
  auto expect_refused = [](const char *name, bool result) {
    EXPECT_FALSE(result) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << name;
  };
  // The error is cleared before each call, so a code left by the previous refusal cannot satisfy
  // the next check.
  SetLastError(0);
  expect_refused("StartDoc", entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&so, nullptr, 5));
  SetLastError(0);
  expect_refused("StartPage", entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(&so));
  SetLastError(0);
  expect_refused("SendPage", entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(&so));
  SetLastError(0);
  expect_refused("EndDoc", entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&so, 0));
  using Band = BOOL(WINAPI *)(SURFOBJ *, POINTL *);
  SetLastError(0);
  expect_refused("StartBanding", entry<Band>(INDEX_DrvStartBanding)(&so, &origin));
  SetLastError(0);
  expect_refused("NextBand", entry<Band>(INDEX_DrvNextBand)(&so, &origin));
  SetLastError(0);
  // This entry returns a handle and Escape a number, so their refusals are null and 0 rather than
  // FALSE.
  EXPECT_EQ(entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(so.dhpdev), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(entry<PFN_DrvEscape>(INDEX_DrvEscape)(&so, 0x10001, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // ResetPDEV takes two records; the bad one is tried in each position beside a good one, since
  // checking only one argument would let the other through.
  Device good = enable();
  ASSERT_NE(good.pdev, nullptr);
  using Reset = BOOL(WINAPI *)(DHPDEV, DHPDEV);
  SetLastError(0);
  expect_refused("ResetPDEV", entry<Reset>(INDEX_DrvResetPDEV)(good.pdev, so.dhpdev));
  SetLastError(0);
  expect_refused("ResetPDEV", entry<Reset>(INDEX_DrvResetPDEV)(so.dhpdev, good.pdev));
  // Disabling a bad record frees nothing and leaves the record as it was.
  entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(so.dhpdev);
  // The test still owns the record, so if DrvDisablePDEV had freed it, the unique_ptr would free
  // it a second time.
  EXPECT_EQ(record->wCheck, kPdevCheckWord);
  disable(good);
}

TEST_F(DeviceRecordTest, GdiInfoAndDevInfoFillAtMostTheirOwnSize) {
  auto enable_pdev = entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  std::u16string name = rtest::kPrinter;
  struct Case {
    ULONG gdi, dev, gdi_written, dev_written;
  };
  // The engine passes the size of each buffer, and the smaller of that and the structure's own
  // size is written: 100 of 400 when the caller's is short, 320 for GDIINFO or 312 for DEVINFO
  // when the buffer is larger.
  for (Case c : {Case{100, 400, 100, 312}, Case{400, 100, 320, 100}}) {
    // The 0xEE fill marks untouched bytes, and 400 is larger than either structure, so a write
    // past its end shows up.
    std::vector<BYTE> gdi(400, 0xEE), dev(400, 0xEE);
    DHPDEV pdev = enable_pdev(nullptr, nullptr, 0, nullptr, c.gdi, reinterpret_cast<ULONG *>(gdi.data()), c.dev,
                              reinterpret_cast<DEVINFO *>(dev.data()), nullptr, name.data(), printer());
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(reinterpret_cast<GDIINFO *>(gdi.data())->ulVersion, 0x400u);
    EXPECT_NE(gdi[c.gdi_written - 1], 0xEE) << "GDIINFO filled up to " << c.gdi_written;
    for (size_t i = c.gdi_written; i < gdi.size(); ++i) ASSERT_EQ(gdi[i], 0xEE) << "GDIINFO byte " << i;
    for (size_t i = c.dev_written; i < dev.size(); ++i) ASSERT_EQ(dev[i], 0xEE) << "DEVINFO byte " << i;
    entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev);
  }
}

TEST_F(DeviceRecordTest, PortraitA4At600Dpi) {
  Device d = enable();
  ASSERT_NE(d.pdev, nullptr);
  const GDIINFO &g = d.gdi;
  EXPECT_EQ(g.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
  EXPECT_EQ(g.ulLogPixelsX, 600u);
  // Paper sizes are in tenths of a millimetre, 254 to the inch, and the division truncates:
  // 1260000 / 254 gives 4960 pixels across and 1782000 / 254 gives 7015 down.
  EXPECT_EQ(g.szlPhysSize.cx, 600 * 2100 / 254);
  EXPECT_EQ(g.szlPhysSize.cy, 600 * 2970 / 254);
  // The margin goes through thousandths of an inch, rounded to nearest, before it becomes pixels:
  // 42 gives 42127 / 254 = 165, then 600 x 165 / 1000 = 99. Converting straight to pixels can
  // differ by one. The printable width is then 4960 - 198 = 4762.
  LONG margin = 600 * ((42 * 1000 + 127) / 254) / 1000;
  EXPECT_EQ(g.ptlPhysOffset.x, margin);
  EXPECT_EQ(g.ulHorzRes, static_cast<ULONG>(600 * 2100 / 254 - 2 * margin));
  // This size is in whole millimetres: 2016 tenths become 201.
  EXPECT_EQ(g.ulHorzSize, static_cast<ULONG>((2100 - 84) / 10));
  EXPECT_EQ(g.denStyleStep, 12);
  EXPECT_EQ(d.dev.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(std::u16string(d.dev.lfAnsiFixFont.lfFaceName), u"Courier");
  // Twelve points at 600 dpi, rounded up, are 100 pixels; the minus sign asks for character height
  // instead of cell height.
  EXPECT_EQ(d.dev.lfDefaultFont.lfHeight, -((600 * 12 + 71) / 72));
  EXPECT_EQ(d.dev.lfDefaultFont.lfCharSet, 128);
  EXPECT_EQ(d.dev.flGraphicsCaps & 0x2000, 0x2000u);  // not journaled while EMF spooling is off
  qv::ddi::SurfaceInfo info;
  ASSERT_TRUE(qv::ddi::surface_info(d.surface, info));
  EXPECT_EQ(info.hooks, 0x225FBu);
  EXPECT_FALSE(info.banding);  // one band: the engine frames pages with StartPage and SendPage
  using GlyphMode = ULONG(WINAPI *)(DHPDEV, FONTOBJ *);
  EXPECT_EQ(entry<GlyphMode>(INDEX_DrvGetGlyphMode)(d.pdev, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
  disable(d);
}

TEST_F(DeviceRecordTest, LandscapeSwapsTheSizesAndLandscape270MovesTheOffset) {
  auto landscape = [&](bool turned) {
    return Changed([&](FullDevMode &dm) {
      dm.devmode.dm.dmFields = DM_ORIENTATION;
      dm.devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
      // The order is left, top, right, bottom. All four differ, so each offset below shows which
      // paper edge it was taken from.
      dm.devmode.block.rcMargin = {42, 100, 60, 80};
      dm.devmode.block.bLandscape270 = turned ? 1 : 0;
    });
  };
  // Same rounding as in the portrait test: 42, 60, 80 and 100 become 99, 141, 189 and 236 pixels.
  auto px = [](LONG m) { return 600 * ((m * 1000 + 127) / 254) / 1000; };
  FullDevMode plain = landscape(false), turned = landscape(true);
  Device a = enable(&plain.devmode.dm), b = enable(&turned.devmode.dm);
  ASSERT_NE(a.pdev, nullptr);
  ASSERT_NE(b.pdev, nullptr);
  EXPECT_EQ(a.gdi.szlPhysSize.cx, 600 * 2970 / 254);
  EXPECT_EQ(a.gdi.szlPhysSize.cy, 600 * 2100 / 254);
  // The top and bottom margins now lie across the page: 7015 - 236 - 189 = 6590.
  EXPECT_EQ(a.gdi.ulHorzRes, static_cast<ULONG>(600 * 2970 / 254 - px(100) - px(80)));
  EXPECT_EQ(a.gdi.ptlPhysOffset.x, px(80));  // the bottom margin
  EXPECT_EQ(a.gdi.ptlPhysOffset.y, px(42));  // the left margin
  // Turned the other way, the offsets come from the opposite edges: the top margin for x and the
  // right margin for y.
  EXPECT_EQ(b.gdi.ptlPhysOffset.x, px(100));
  EXPECT_EQ(b.gdi.ptlPhysOffset.y, px(60));
  disable(a);
  disable(b);
}

TEST_F(DeviceRecordTest, AWatermarkLetsTheJobBeJournaled) {
  FullDevMode dm = Changed([](FullDevMode &d) { d.devmode.block.bWmk = 1; });
  Device d = enable(&dm.devmode.dm);
  ASSERT_NE(d.pdev, nullptr);
  // The whole value is compared: 0x11D lacks the 0x2000 bit that the plain job has, and it is the
  // same set that EMF spooling gives.
  EXPECT_EQ(d.dev.flGraphicsCaps, 0x11Du);
  disable(d);
}

TEST_F(DeviceRecordTest, TwoRecordsShareModelTablesBuiltOnce) {
  // This test calls DrvEnablePDEV by name, not through entry(), so that the counters it reads
  // belong to the code that makes the records. That code has to be told which module it runs as
  // before the first record is made.
  SetRenderModule(core());
  std::u16string name = rtest::kPrinter;
  auto make = [&] {
    GDIINFO gdi{};
    DEVINFO dev{};
    return qv::render::DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG *>(&gdi),
                                     sizeof dev, &dev, nullptr, name.data(), printer());
  };
  // The build count only has a meaning against this starting value, which is why the check below
  // expects one more and not one.
  long builds = RenderModelBuilds();
  DHPDEV first = make();
  ASSERT_NE(first, nullptr);
  DHPDEV second = make();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(RenderModelBuilds(), builds + 1);
  EXPECT_EQ(RenderModelReferences(), 3);  // two records and the process
  qv::render::DrvDisablePDEV(first);
  qv::render::DrvDisablePDEV(second);
  // The process keeps its own reference, so the tables outlive both records and a later record
  // need not build them again. Only DropProcessRenderModel releases the last one.
  EXPECT_EQ(RenderModelReferences(), 1);
  ASSERT_NE(CurrentRenderModel(), nullptr);
  DropProcessRenderModel();
  EXPECT_EQ(CurrentRenderModel(), nullptr);
}

TEST_F(DeviceRecordTest, EachRecordOwnsTheModelsColourSettingCommandSets) {
  Device first = enable();
  Device second = enable();
  ASSERT_NE(first.pdev, nullptr);
  ASSERT_NE(second.pdev, nullptr);
  const ColorModeCommands *a = reinterpret_cast<RenderPDEV *>(first.pdev)->pColorModeCommands;
  const ColorModeCommands *b = reinterpret_cast<RenderPDEV *>(second.pdev)->pColorModeCommands;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // freed with its own record, so never shared
  std::vector<std::string> names;
  // The array carries no count; an entry with an empty name ends it.
  for (const ColorModeCommands *set = a; set->szName[0] != '\0'; ++set) names.emplace_back(set->szName);
  EXPECT_EQ(names, (std::vector<std::string>{"Color_Auto", "Color_Photo", "Color_Presen", "Color_Disable"}));
  ASSERT_NE(a[1].pPairs, nullptr);
  EXPECT_STREQ(a[1].pPairs[0].szKey, "Img_RGBProf");
  // Disabling both records also exercises the ownership: a set shared between them would be freed
  // twice here.
  disable(first);
  disable(second);
}

TEST(DitherPattern, RowsLoseTheBitsWhoseThresholdIsAboveTheGreyLevel) {
  // The leftmost threshold belongs to the highest bit, and a bit is cleared when its threshold is
  // above the grey. For grey 100 the thresholds 248, 242, 200 and 160 clear bits 7, 6, 5 and 0,
  // which leaves 0x1E. An equal threshold keeps its bit, so 248 gives 0xFF and 247 gives 0x7F.
  const BYTE matrix[64] = {248, 242, 200, 32, 12, 8, 72, 160};  // first row only; the rest 0
  struct Case {
    BYTE grey, first_row;
  };
  for (Case c : {Case{0, 0x00}, Case{100, 0x1E}, Case{255, 0xFF}, Case{248, 0xFF}, Case{247, 0x7F}}) {
    // Each row takes two bytes holding the same eight pixels twice, and the eight rows are
    // repeated from byte 16 on.
    BYTE pattern[32];
    BuildDitherPattern(c.grey, matrix, pattern);
    EXPECT_EQ(pattern[0], c.first_row) << int(c.grey);
    EXPECT_EQ(pattern[1], c.first_row) << int(c.grey);
    EXPECT_EQ(pattern[16], c.first_row) << int(c.grey);  // the eight rows again
    EXPECT_EQ(pattern[2], 0xFF) << int(c.grey);          // thresholds of 0 never clear a bit
  }
}

TEST(Bands, ThePrintableHeightSplitsIntoAlignedBands) {
  auto record = std::make_unique<RenderPDEV>();
  std::memset(record.get(), 0, sizeof *record);
  record->bandGeometry.printableWidthPx = 4800;
  record->bandGeometry.printableHeightPx = 7000;
  record->nBandAlignX = 4;
  record->nBandAlignY = 8;
  record->nBandOrder = 17;
  EXPECT_EQ(ComputeBands(record.get(), 3), 3u);
  // 7000 / 3 is rounded up to 2334 and then up to the next multiple of nBandAlignY, 2336, so three
  // bands always cover the height.
  EXPECT_EQ(record->aBands[0].height, 2336);  // 8 x ceil(2334 / 8)
  EXPECT_EQ(record->aBands[2].top, 2 * 2336);
  // The last band takes only what is left, 2328 rows, and not a full band that would run past the
  // printable area.
  EXPECT_EQ(record->aBands[2].height, 7000 - 2 * 2336);
  // The surface is as high as the tallest band, so one surface serves all three in turn.
  EXPECT_EQ(record->cySurface, 2336);
  record->nBandOrder = 34;  // landscape, laid out backwards across the width
  EXPECT_EQ(ComputeBands(record.get(), 2), 2u);
  // Two bands of 4800 / 2 = 2400 columns, already a multiple of nBandAlignX; the first to be drawn
  // is the right-hand one.
  EXPECT_EQ(record->aBands[0].left, 2400);
  EXPECT_EQ(record->aBands[1].left, 0);
}

TEST_F(DeviceRecordTest, AResetTakesTheUsersOutputMethodAndStoresTheDefaultWhenThereIsNone) {
  std::u16string path = std::u16string(u"Software\\") + kVendor + u"\\RXT410 Render\\" + rtest::kPrinter +
                        u"\\OutputMethod";
  auto reset_output_method = [&]() {
    Device a = enable(), b = enable();
    EXPECT_NE(a.pdev, nullptr);
    EXPECT_NE(b.pdev, nullptr);
    using Reset = BOOL(WINAPI *)(DHPDEV, DHPDEV);
    EXPECT_TRUE(entry<Reset>(INDEX_DrvResetPDEV)(a.pdev, b.pdev));
    // The value is read from the second record, the new one, since the reset changes that and not
    // the record being replaced.
    BYTE method = reinterpret_cast<RenderPDEV *>(b.pdev)->fullDevMode.devmode.block.nOutputMethod;
    const auto *record = reinterpret_cast<const FullDevMode *>(reinterpret_cast<BYTE *>(b.pdev) + 8);
    // The reset has written into the private block, so the record's DEVMODE must still pass its
    // own check afterwards.
    EXPECT_TRUE(CheckPrivateDevMode(&record->devmode.dm));
    disable(a);
    disable(b);
    return method;
  };
  EXPECT_EQ(reset_output_method(), 0);  // the model's job-retention default
  HKEY key = nullptr;
  // The key is opened, not created, so this succeeds only if the reset above stored the default.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The 99 is a marker: the 0 expected below must have been read from the registry.
  DWORD value = 99, size = sizeof value, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"OutputMethodValue", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 0u);
  // The stored value is a DWORD but the block's field is one byte: 0x102 keeps only 0x02.
  value = 0x102;
  ASSERT_EQ(RegSetValueExW(key, u"OutputMethodValue", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(reset_output_method(), 2);  // the low byte
}

TEST_F(DeviceRecordTest, WithoutTheModelFileNoRecordIsMadeAndTheModuleStays) {
  WCHAR path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(core(), path, MAX_PATH), 0u);
  // The model file lies beside the module, so its place is worked out from the module's path,
  // turned into a path of the host system for std::filesystem.
  std::filesystem::path model = std::filesystem::path(*qv::host_path(path)).parent_path() / "QVPDRJ1D.VMD";
  // remove returns false when there was no such file, so a wrong name fails here and does not let
  // the test pass for the wrong reason.
  ASSERT_TRUE(std::filesystem::remove(model));
  Device d = enable();
  EXPECT_EQ(d.pdev, nullptr);
  // The function table still answers.
  EXPECT_NE(GetProcAddress(core(), "QueryFunctionTblPtr"), nullptr);
}

TEST_F(DeviceRecordTest, EmfSpoolingOnAllowsJournaling) {
  FullDevMode stored = enabled_devmode();
  stored.settings.Options.EMFSpool = 1;
  // The setting goes into the printer's stored defaults before enable(), which is called without a
  // DEVMODE, so the driver has to pick it up from there.
  ASSERT_TRUE(store_printer_defaults(stored)) << GetLastError();
  Device d = enable();
  ASSERT_NE(d.pdev, nullptr);
  EXPECT_EQ(d.dev.flGraphicsCaps, 0x11Du);
  disable(d);
}
