// The settings library's start-up: the device-data library's binding, the model load and the state it leaves,
// over the library's own sources and through the real libraries.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_data_library.h"
#include "device_data_hooks.h"
#include "message_texts.h"
#include "devmode.h"
#include "model_load.h"
#include "model_texts.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qvtest.h"
#include "read_file.h"
#include "settings_startup.h"
#include "user_key.h"
#include "version_page.h"
#include "vmdc.h"

namespace {

namespace fs = std::filesystem;

// A folder C:\<name> with the given driver-folder files and, when asked, the fake device-data library.
fs::path MakeFolder(const char *name, std::initializer_list<const char *> files, bool deviceData) {
  fs::path folder = qvtest::root() / "drive_c" / name;
  fs::create_directories(folder);
  for (const char *f : files) fs::copy_file(qvtest::driver_dir() / f, folder / f, fs::copy_options::overwrite_existing);
  if (deviceData) fs::copy_file(QV_FAKE_DEVICE_DATA, folder / "QVPDRJ1D.DLL", fs::copy_options::overwrite_existing);
  return folder;
}

std::u16string WindowsPath(const fs::path &p) { return qv::windows_path(p.string()); }

TEST(DeviceDataPath, TheLastTwelveCharactersAreTheOwnFileName) {
  const struct {
    std::u16string own;
    std::u16string expected;
  } cases[] = {
      {u"C:\\drv\\QVPDRJ1U.DLL", u"C:\\drv\\QVPDRJ1D.DLL"},
      {u"C:\\drv\\qvpdra1u.dll", u"C:\\drv\\QVPDRJ1D.DLL"},
      {u"C:\\drv\\SETTINGS.DLL", u"C:\\drv\\QVPDRJ1D.DLL"},
      {u"C:\\drv\\LONGERNAME1U.DLL", u""},  // the twelve characters would cut into the name
      {u"C:\\drv\\SHORT.DLL", u""},         // ... or into the folder
      {u"QVPDRJ1U.DLL", u""},
      {u"", u""},
      {u"C:\\" + std::u16string(250, u'a') + u"\\QVPDRJ1U.DLL", u""},  // over 256 characters
  };
  for (const auto &c : cases) EXPECT_EQ(DeviceDataLibraryPath(c.own), c.expected);
}

TEST(DeviceDataBinding, ExactlyTheExportedEntriesAreBound) {
  MakeFolder("ddfake", {}, true);
  // The binding is state of the whole process and a bind does nothing while one is held, so a
  // binding left by other code would hide the one under test.
  UnbindDeviceDataLibrary();
  // The argument is the settings library's own path, used only to find the folder: no QVPDRJ1U.DLL
  // was put in C:\ddfake.
  BindDeviceDataLibraryAt(u"C:\\ddfake\\QVPDRJ1U.DLL");
  ASSERT_NE(DeviceDataLibrary(), nullptr);
  for (size_t i = 0; i < kDeviceDataEntryCount; ++i) {
    auto entry = static_cast<DeviceDataEntry>(i);
    // These five are what the fake library exports. The loop compares in both directions, so an
    // entry bound under the wrong name fails as surely as a missing one.
    bool exported = entry == DeviceDataEntry::DrawPrinterView || entry == DeviceDataEntry::MIB_IsAccessOK ||
                    entry == DeviceDataEntry::DDProc_DlgProc || entry == DeviceDataEntry::DDProc_IsEnableBdcLib ||
                    entry == DeviceDataEntry::DDProc_DeviceCapabilities;
    EXPECT_EQ(GetDeviceDataEntry(entry) != nullptr, exported) << DeviceDataEntryName(entry);
  }
  EXPECT_NE(GetDeviceDataHooks().dlgProc, nullptr);
  // The template argument has to match the export's real signature, calling convention included,
  // because the compiler cannot check it against an address looked up by name.
  auto access = DeviceDataFunction<BOOL(WINAPI *)(LPCSTR)>(DeviceDataEntry::MIB_IsAccessOK);
  EXPECT_TRUE(access("printer.example"));

  // A second bind, even from another folder, loads nothing and changes nothing.
  HMODULE bound = DeviceDataLibrary();
  FARPROC first = GetDeviceDataEntry(DeviceDataEntry::DrawPrinterView);
  // Nothing is created at C:\elsewhere here, so a bind that let go of the old library before
  // trying the new one would show up as a null handle or entry below.
  BindDeviceDataLibraryAt(u"C:\\elsewhere\\QVPDRJ1U.DLL");
  EXPECT_EQ(DeviceDataLibrary(), bound);
  EXPECT_EQ(GetDeviceDataEntry(DeviceDataEntry::DrawPrinterView), first);

  UnbindDeviceDataLibrary();
  EXPECT_EQ(DeviceDataLibrary(), nullptr);
  // Every entry must be cleared along with the handle: an address kept after the unbind could
  // point into a library that is no longer loaded.
  for (size_t i = 0; i < kDeviceDataEntryCount; ++i)
    EXPECT_EQ(GetDeviceDataEntry(static_cast<DeviceDataEntry>(i)), nullptr);
  EXPECT_EQ(GetDeviceDataHooks().dlgProc, nullptr);
  // Unbound, a later bind binds again.
  BindDeviceDataLibraryAt(u"C:\\ddfake\\QVPDRJ1U.DLL");
  EXPECT_NE(GetDeviceDataEntry(DeviceDataEntry::DrawPrinterView), nullptr);
  // Leaves the process unbound. The next test binds without unbinding first and expects to find
  // nothing, so it depends on this when both run in one process.
  UnbindDeviceDataLibrary();
}

TEST(DeviceDataBinding, WithoutTheLibraryEveryEntryIsEmpty) {
  MakeFolder("ddnone", {}, false);
  BindDeviceDataLibraryAt(u"C:\\ddnone\\QVPDRJ1U.DLL");
  // A missing library is no error for the caller: the bind returns normally and users of an entry
  // have to test it for null.
  EXPECT_EQ(DeviceDataLibrary(), nullptr);
  for (size_t i = 0; i < kDeviceDataEntryCount; ++i)
    EXPECT_EQ(GetDeviceDataEntry(static_cast<DeviceDataEntry>(i)), nullptr);
}

TEST(ModelLoad, TheDemoModelGivesTheDevModeFunctionsItsDefaults) {
  LoadModelVmdFrom(WindowsPath(qvtest::driver_dir() / "QVPDRJ1D.VMD").c_str());
  const SettingsModel &m = GetSettingsModel();
  ASSERT_NE(m.info, nullptr);
  // The DEVMODE functions see the same ModelInfo object as the settings model, not a copy, which
  // is why freeing the model has to clear their pointer too.
  EXPECT_EQ(GetDevModeModel().info, m.info);
  OEMDEV block{};
  EXPECT_TRUE(Prc_ResetDocDMode(nullptr, &block, 0, nullptr));
  EXPECT_STREQ(block.szModelId, "RXT410");
  // The comparison covers every byte of the structure, padding included, so a reset that filled
  // the block field by field could fail here even with equal values.
  EXPECT_EQ(std::memcmp(&block, &m.defaultBlock, sizeof block), 0);
  DeviceOptionBlock options{};
  Prc_ResetDevOption(&options);
  EXPECT_EQ(options.OptionCount, 7u);  // the demo's OpHDD, OpMachine, DevUserAuthentication, DevAccountTrack and three tray options
  EXPECT_EQ(m.watermarks.count, 2u);   // WM_None only labels the empty choice
  EXPECT_NE(m.deviceOptions, nullptr);
  FreeModelVmdData();
  // The pointer must not outlive the model data, or a later reset would read freed memory.
  EXPECT_EQ(GetDevModeModel().info, nullptr);
}

// What the demo model holds for the load's edge cases: a display key given twice, a numbered text beyond the
// pool, an N-up section without the six-page row, per-page list names and a few named device overlays.
TEST(ModelLoad, TheDemoModelLoadsAsItsSectionsSay) {
  LoadModelVmdFrom(WindowsPath(qvtest::driver_dir() / "QVPDRJ1D.VMD").c_str());
  ASSERT_NE(GetSettingsModel().info, nullptr);
  const ModelTexts &t = GetModelTexts();
  const DisplayStringRow *color = FindDisplayRow(t.overlayInfo, "OvlInfo_Color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(std::u16string(color->szText), u"Color Mode:") << "the later text wins";
  // Every slot is searched because a text whose number is too high must be dropped, not wrapped or
  // clamped into some other slot.
  for (int slot = 0; slot < qv::stores::kPoolSlots; ++slot)
    EXPECT_NE(qv::stores::PoolText(qv::stores::TextPool::Message, slot), u"Beyond the pool") << slot;
  EXPECT_EQ(qv::stores::PoolText(qv::stores::TextPool::Message, 12), u"Enter a width from %s to %s mm.");
  std::vector<std::string> nup;
  // The table has no count: a row with an empty key ends it. The missing six-page row must leave
  // no gap, since an empty row in the middle would hide Nup_9 and Nup_16.
  for (const WideOptionRow *row = t.nup; row->item.head.szKey[0]; ++row) nup.push_back(row->item.head.szKey);
  EXPECT_EQ(nup, (std::vector<std::string>{"Nup_1", "Nup_2", "Nup_4", "Nup_9", "Nup_16"}));
  // The texts are numbered from one and the rows from zero: list 2 is in row 1, and device form 5
  // is in row 4 of both sides' tables.
  EXPECT_EQ(std::u16string(t.perPageListNames[1].szText), u"Page List 2");
  EXPECT_EQ(std::u16string(t.devOvlSurfaceNames[4].szText), u"Device Form 5");
  EXPECT_EQ(std::u16string(t.devOvlBackNames[4].szText), u"Device Form 5") << "both sides from one section";
  EXPECT_EQ(t.devOvlSurfaceNames[5].szText[0], 0) << "a number the model does not name";
  EXPECT_EQ(std::u16string(t.devOvlBackColor[3].szText), u"Red");
  FreeModelVmdData();
}

TEST(ModelLoad, WithoutAModelFileEveryTableStaysBuiltIn) {
  // Set before the load so that the check further down shows that a load which finds no file
  // leaves the name alone.
  qv::stores::SetCompanyName(u"VELDRA QUORSEN");
  LoadModelVmdFrom(u"C:\\nowhere\\QVPDRJ1D.VMD");
  const SettingsModel &m = GetSettingsModel();
  EXPECT_EQ(m.info, nullptr);
  EXPECT_EQ(std::u16string(GetModelTexts().overlayNoneLabel), u"<None>");
  // The tables keep their keys and values and wait for their texts.
  const ModelTexts &t = GetModelTexts();
  EXPECT_STREQ(t.perPageListNames[9].head.szKey, "PerPageList10");
  EXPECT_EQ(t.perPageListNames[9].head.nValue, 10);
  EXPECT_EQ(t.perPageListNames[9].head.wIconId, kPerPageListIconId);
  // Ten rows, values 1 to 10, and then the empty key that ends the table.
  EXPECT_EQ(t.perPageListNames[10].head.szKey[0], 0);
  EXPECT_STREQ(t.devOvlSurfaceNames[0].head.szKey, "DevOvlDevSetting01");
  // Numbers in the keys are padded to two digits only, so row 0 is "01" while row 99 is "100". The
  // value is again the row plus one.
  EXPECT_STREQ(t.devOvlBackNames[99].head.szKey, "DevOvlDevSetting100");
  EXPECT_EQ(t.devOvlBackNames[99].head.nValue, 100);
  EXPECT_EQ(t.devOvlSurfaceNames[0].szText[0], 0);
  EXPECT_STREQ(t.devOvlSurfaceColor[8].head.szKey, "DevOvlSurfaceCyan");
  EXPECT_STREQ(t.devOvlBackPlacement[2].head.szKey, "DevOvlBackFront");
  EXPECT_EQ(t.devOvlBackPlacement[2].head.nValue, 2);
  EXPECT_STREQ(t.devOvlPages[1].head.szKey, "DevOvlFirstPage");
  EXPECT_EQ(std::u16string(qv::stores::GetCompanyName()), u"VELDRA QUORSEN");
  OEMDEV block{};
  Prc_ResetDocDMode(nullptr, &block, 0, nullptr);
  EXPECT_EQ(std::memcmp(&block, &m.defaultBlock, sizeof block), 0);  // the template
  FreeModelVmdData();
}

TEST(ModelLoad, TwentyFiveWatermarksGiveTwenty) {
  const struct {
    bool withNone;
    DWORD count;
    const char16_t *noneLabel;
  } cases[] = {{false, 20, u"<None>"}, {true, 19, u"No watermark"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.withNone);
    std::string source = "[Watermark] watermark\n";
    for (int i = 0; i < 25; ++i) {
      // The label goes in before WM_3, inside the first twenty items. The twenty visited are then
      // WM_0 to WM_2, WM_None and WM_3 to WM_18, which gives 3 + 16 = 19 watermarks. Without it
      // they are WM_0 to WM_19, and the label stays the built-in one.
      if (i == 3 && c.withNone) source += "WM_None \"No watermark\"\n";
      source += "WM_" + std::to_string(i) + " name=\"Mark " + std::to_string(i) + "\" wmtext=\"M\" font=\"Arial\"\n";
    }
    auto bytes = qv::vmdc::CompileFixture(source);
    fs::path file = qvtest::root() / "drive_c" / "wm" / "QVPDRJ1D.VMD";
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(bytes.data()),
                                                                   bytes.size());
    LoadModelVmdFrom(u"C:\\wm\\QVPDRJ1D.VMD");
    const SettingsModel &m = GetSettingsModel();
    // Twenty items visited; the empty choice's label is one of them when the model has it.
    EXPECT_EQ(m.watermarks.count, c.count);
    EXPECT_EQ(std::u16string(m.watermarks.noneLabel), c.noneLabel);
    FreeModelVmdData();
  }
}

// The whole load over every cut of the demo model (in steps): no read past the bytes, no failure that stops it.
TEST(ModelLoad, EveryTruncationOfTheDemoModelLoads) {
  std::vector<char> whole = qvtest::read_file<std::vector<char>>(qvtest::driver_dir() / "QVPDRJ1D.VMD");
  // Guards the loop below: with an empty or very short model it would make only a few cuts and
  // pass without testing much.
  ASSERT_GT(whole.size(), 1000u);
  fs::path file = qvtest::root() / "drive_c" / "cut" / "QVPDRJ1D.VMD";
  fs::create_directories(file.parent_path());
  // Sizes 0 to 512 are each tried, starting with an empty file. From there the step is 997, so the
  // next cuts are at 1509 and 2506 bytes, which keeps the number of loads small.
  for (size_t size = 0; size <= whole.size(); size += size < 512 ? 1 : 997) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(size));
    LoadModelVmdFrom(u"C:\\cut\\QVPDRJ1D.VMD");
    OEMDEV block{};
    Prc_ResetDocDMode(nullptr, &block, 0, nullptr);
    // However little of the model was read, the default block must still be a complete one with
    // its own size in it.
    EXPECT_EQ(block.dwSize, sizeof(OEMDEV)) << size;
    FreeModelVmdData();
  }
}

TEST(StartUp, OnceAndWithoutARuleFileTheConstraintVersionIsFive) {
  fs::path folder = MakeFolder("start", {"QVPDRJ1D.VMD"}, true);
  // The fake device-data library stands in for the settings library's own module: its path names the folder.
  fs::copy_file(QV_FAKE_DEVICE_DATA, folder / "QVPDRJ1U.DLL", fs::copy_options::overwrite_existing);
  HMODULE self = LoadLibraryW(u"C:\\start\\QVPDRJ1U.DLL");
  ASSERT_NE(self, nullptr);
  // Has to come before the start-up, which finds the model and the device-data library through
  // this module's path.
  SetSettingsInstance(self);
  EnsureSettingsStarted();
  EXPECT_TRUE(SettingsStarted());
  EXPECT_EQ(GetComponentVersions().constraint, u"5");
  EXPECT_NE(GetSettingsModel().info, nullptr);
  EXPECT_NE(GetDeviceDataEntry(DeviceDataEntry::DDProc_DlgProc), nullptr);
  EXPECT_NE(DialogHintBlock(2171, true), nullptr);
  // The block is a global memory handle, so its size can be asked of the system. A dialog number
  // without hints gives null, as the next check shows.
  EXPECT_EQ(GlobalSize(DialogHintBlock(2171, true)), 400u);
  EXPECT_EQ(DialogHintBlock(999, true), nullptr);
  const ModelInfo *first = GetSettingsModel().info;
  EnsureSettingsStarted();  // once: nothing is read again
  EXPECT_EQ(GetSettingsModel().info, first);
  // The shutdown has to undo each part of the start-up: the flag, the model, the device-data
  // binding and the hint blocks. The module is released only afterwards, because the started
  // library was given its handle.
  ShutDownSettings();
  EXPECT_FALSE(SettingsStarted());
  EXPECT_EQ(GetSettingsModel().info, nullptr);
  EXPECT_EQ(DeviceDataLibrary(), nullptr);
  EXPECT_EQ(DialogHintBlock(2171, true), nullptr);
  FreeLibrary(self);
}

// The real library loads its siblings under the activation context of its own manifest.
TEST(StartUp, SiblingsLoadUnderTheLibrarysActivationContext) {
  MakeFolder("actx", {"QVPDRJ1U.DLL", "QVPDRJ1D.VMD"}, true);
  // This loads the real DLL, which has its own copy of all the state. The getters linked into this
  // test would not see it, so the checks go through exports and module handles.
  HMODULE settings = LoadLibraryW(u"C:\\actx\\QVPDRJ1U.DLL");
  ASSERT_NE(settings, nullptr);
  // The step through void (*)() is the form that compilers accept without a warning about casting
  // between unlike function types.
  auto paperKey = reinterpret_cast<DWORD(WINAPI *)(LPSTR, DWORD, void *)>(
      reinterpret_cast<void (*)()>(GetProcAddress(settings, "Prc_GetDefaultInPaperKey")));
  ASSERT_NE(paperKey, nullptr);
  char key[64] = {};
  EXPECT_GT(paperKey(key, sizeof key, nullptr), 1u);  // the start-up runs on first need
  // GetModuleHandleW loads nothing, so a handle here proves that the call above brought the
  // sibling in. The full path tells it from copies of the same name in other folders. It adds no
  // reference, so there is nothing to free for it.
  HMODULE deviceData = GetModuleHandleW(u"C:\\actx\\QVPDRJ1D.DLL");
  ASSERT_NE(deviceData, nullptr);
  auto probe = reinterpret_cast<BOOL(WINAPI *)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(deviceData, "ProbeLoadedInContext")));
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe());
  FreeLibrary(settings);
}

using ResetSelf = BOOL(WINAPI *)(FullDevMode *, HANDLE, LPCWSTR);

TEST(StartUp, TheUiDriversResetRunsThroughTheRealSettingsLibrary) {
  MakeFolder("real", {"QVPDRJ1C.DLL", "QVPDRJ1U.DLL", "QVPDRJ1D.VMD", "QVPDRJ1C.VMD", "QVPDRJ1F.DLL"}, false);
  HMODULE ui = LoadLibraryW(u"C:\\real\\QVPDRJ1C.DLL");
  ASSERT_NE(ui, nullptr);
  auto reset = reinterpret_cast<ResetSelf>(reinterpret_cast<void *>(GetProcAddress(ui, "_UdcResetSelfDMode")));
  ASSERT_NE(reset, nullptr);
  auto record = std::make_unique<FullDevMode>();
  ASSERT_TRUE(reset(record.get(), nullptr, u"Any Printer"));
  EXPECT_STREQ(record->devmode.block.szModelId, "RXT410");
  EXPECT_EQ(record->settings.Options.OptionCount, 7u);  // the demo's device options, not a stand-in's
  // The paper is held twice, in the public DEVMODE and in the driver's block, and the reset must
  // leave both the same.
  EXPECT_EQ(record->devmode.dm.dmPaperSize, record->devmode.block.nPaperSize);
  FreeLibrary(ui);
}

// A new printer's job without a DEVMODE starts from the UI driver's reset: the model's block on the locale's
// paper.
void ResetOnLocale(LCID locale, const char *folder, SHORT paper) {
  qv::platform::Settings settings = qv::platform::settings();
  settings.locale = locale;
  qv::platform::save_settings(settings);
  // The changed locale is saved and the platform reset before any library is loaded, so that the
  // driver's reset already meets the new locale.
  qv::platform::reset();
  fs::path dir = MakeFolder(folder, {"QVPDRJ1C.DLL", "QVPDRJ1U.DLL", "QVPDRJ1D.VMD", "QVPDRJ1C.VMD"}, false);
  HMODULE ui = LoadLibraryW(WindowsPath(dir / "QVPDRJ1C.DLL").c_str());
  // A failed ASSERT returns from this helper only, not from the test that called it, and it needs
  // the helper to return void.
  ASSERT_NE(ui, nullptr);
  auto reset = reinterpret_cast<ResetSelf>(reinterpret_cast<void *>(GetProcAddress(ui, "_UdcResetSelfDMode")));
  auto record = std::make_unique<FullDevMode>();
  ASSERT_TRUE(reset(record.get(), nullptr, u"New Printer"));
  EXPECT_EQ(record->devmode.dm.dmPaperSize, paper);
  EXPECT_EQ(record->devmode.block.nPaperSize, paper);
  FreeLibrary(ui);
}

// 0x0409 is US English and paper 1 is DMPAPER_LETTER. Below, 0x0407 is German and paper 9 is
// DMPAPER_A4.
TEST(LocalePaper, AUsLocaleGivesLetter) { ResetOnLocale(0x0409, "us", 1); }
TEST(LocalePaper, AGermanLocaleGivesA4) { ResetOnLocale(0x0407, "de", 9); }

// The capability answers over the demo model, with the library's start-up and a device-data library or none.
class DeviceCapabilities : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fs::path folder = MakeFolder(GetParam() ? "dcdd" : "dcbare", {"QVPDRJ1D.VMD"}, GetParam());
    fs::copy_file(QV_FAKE_DEVICE_DATA, folder / "QVPDRJ1U.DLL", fs::copy_options::overwrite_existing);
    self_ = LoadLibraryW(WindowsPath(folder / "QVPDRJ1U.DLL").c_str());
    ASSERT_NE(self_, nullptr);
    SetSettingsInstance(self_);
    EnsureSettingsStarted();
    record_ = std::make_unique<FullDevMode>();
    DEVMODEW &dm = record_->devmode.dm;
    // These header values are arbitrary as far as the tests go, but the table test expects them
    // back as the answers for DC_SIZE, DC_VERSION, DC_DRIVER, DC_EXTRA and DC_FIELDS, so change
    // both together.
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x100;
    dm.dmDriverExtra = 7412;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    // Runs after the start-up because both resets take their defaults from the loaded model.
    Prc_ResetDocDMode(nullptr, &record_->devmode.block, 0, nullptr);
    Prc_ResetDevDMode(&record_->settings, 0, nullptr);
  }
  void TearDown() override {
    ShutDownSettings();
    // TearDown also runs when SetUp stopped at a failed ASSERT, so the handle can still be null
    // here.
    if (self_) FreeLibrary(self_);
  }
  // With a null output the call only gives the count or value. With withSettings false the device
  // settings are passed as null, and the answers fall back to the model's own.
  DWORD Ask(WORD index, void *output = nullptr, bool withSettings = true) {
    return Prc_DeviceCapabilities(&record_->devmode.dm, &record_->devmode.block,
                                  withSettings ? &record_->settings : nullptr, 0, index, output);
  }
  HMODULE self_ = nullptr;
  std::unique_ptr<FullDevMode> record_;
};

TEST_P(DeviceCapabilities, TheTableOfIndices) {
  const bool dd = GetParam();
  // The DWORD form of -1, which DeviceCapabilities returns for an index it does not support or a
  // failed call.
  const DWORD none = 0xFFFFFFFFu;
  // Only the bins and duplex answers depend on the device-data library. The two extents pack the
  // width into the low word and the length into the high word, in tenths of a millimetre: 900 by
  // 1270 is 90 by 127 mm.
  const struct {
    WORD index;
    DWORD answer;
  } cases[] = {
      {DC_FIELDS, DM_PAPERSIZE | DM_ORIENTATION},
      {DC_PAPERS, 8},  // the demo's papers; no custom papers, no forms without UseServerForm
      {DC_PAPERSIZE, 8},
      {DC_MINEXTENT, MAKELONG(900, 1270)},
      {DC_MAXEXTENT, MAKELONG(3048, 12000)},
      {DC_BINS, dd ? 2u : none},
      {DC_DUPLEX, dd ? 0u : 1u},
      {DC_SIZE, sizeof(DEVMODEW)},
      {DC_EXTRA, 7412},
      {DC_VERSION, DM_SPECVERSION},
      {DC_DRIVER, 0x100},
      {DC_BINNAMES, none},
      {DC_ENUMRESOLUTIONS, 2},
      {DC_FILEDEPENDENCIES, none},
      {DC_PAPERNAMES, 8},
      {DC_ORIENTATION, 90},
      {DC_COPIES, 9999},
      {DC_BINADJUST, none},
      {DC_EMF_COMPLIANT, none},
      {DC_DATATYPE_PRODUCED, none},
      {DC_COLLATE, 1},
      {DC_MANUFACTURER, none},
      {DC_MODEL, none},
      {DC_PERSONALITY, none},
      {DC_PRINTRATE, 40},      // the selected machine's rate, not DevInfo's 35
      {DC_PRINTRATEUNIT, 4},   // IPM
      {DC_PRINTERMEM, none},
      {DC_MEDIAREADY, 8},
      {DC_STAPLE, 1},
      {DC_PRINTRATEPPM, 40},
      {DC_COLORDEVICE, 1},
      {DC_NUP, none},
      {DC_MEDIATYPENAMES, 7},
      {DC_MEDIATYPES, 7},
      {36, none},
  };
  for (const auto &c : cases) EXPECT_EQ(Ask(c.index), c.answer) << "index " << c.index;
  // Without device settings the rates are the model's own.
  EXPECT_EQ(Ask(DC_PRINTRATE, nullptr, false), 35u);
  EXPECT_EQ(Ask(DC_PRINTRATEUNIT, nullptr, false), 1u);
  EXPECT_EQ(Ask(DC_PRINTRATEPPM, nullptr, false), 35u);
  // Without a DEVMODE even DC_FIELDS, which otherwise always has an answer, gives the failure
  // value.
  EXPECT_EQ(Prc_DeviceCapabilities(nullptr, &record_->devmode.block, nullptr, 0, DC_FIELDS, nullptr), none);
}

TEST_P(DeviceCapabilities, ListsFillTheCallersBuffer) {
  // The call takes no buffer size, so each array here has to be as large as the count the same
  // index gives with a null output.
  WORD papers[8] = {};
  ASSERT_EQ(Ask(DC_PAPERS, papers), 8u);
  EXPECT_EQ(papers[0], 9);
  EXPECT_EQ(papers[1], 1);
  POINT sizes[8] = {};
  Ask(DC_PAPERSIZE, sizes);
  EXPECT_EQ(sizes[0].x, 2100);
  EXPECT_EQ(sizes[0].y, 2970);
  // Each name takes a fixed 64 characters, so name n starts at n * 64 however short the ones
  // before it are.
  WCHAR names[8][64] = {};
  Ask(DC_PAPERNAMES, names);
  EXPECT_EQ(std::u16string(names[5]), u"B5 (JIS)");
  // Each resolution is a pair of LONGs, x then y. Two resolutions need four, and element 3 is the
  // y of the second.
  LONG resolutions[4] = {};
  Ask(DC_ENUMRESOLUTIONS, resolutions);
  EXPECT_EQ(resolutions[0], 600);
  EXPECT_EQ(resolutions[3], 1200);
  WCHAR media[7][64] = {};
  DWORD codes[7] = {};
  // Names and codes are two separate lists in the same order, so row 4 of both is the
  // transparency.
  Ask(DC_MEDIATYPENAMES, media);
  Ask(DC_MEDIATYPES, codes);
  EXPECT_EQ(std::u16string(media[4]), u"Transparency");
  EXPECT_EQ(codes[4], 5u);
  // With a buffer the extent comes as two whole LONGs, besides the packed return value.
  LONG extent[2] = {};
  Ask(DC_MAXEXTENT, extent);
  EXPECT_EQ(extent[0], 3048);
  EXPECT_EQ(extent[1], 12000);
  // The block is changed directly between calls, which works because each call reads it afresh.
  record_->devmode.block.nTTFont = 1;
  EXPECT_EQ(Ask(DC_TRUETYPE), 2u);  // DCTT_DOWNLOAD
  record_->devmode.block.nTTFont = 0;
  EXPECT_EQ(Ask(DC_TRUETYPE), 4u);  // DCTT_SUBDEV
  record_->devmode.block.bLandscape270 = 1;
  EXPECT_EQ(Ask(DC_ORIENTATION), 270u);
}

// Bool() runs each TEST_P twice, once with false and once with true.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutDeviceData, DeviceCapabilities, ::testing::Bool());

TEST(DeviceCapabilitiesResolutions, A600By600PairListedTwiceCountsOnce) {
  auto bytes = qv::vmdc::CompileFixture(
      "[Resolution] resolution default=R1\n"
      "R1 \"600\" xres=600 yres=600 depth=1\n"
      "R2 \"600 colour\" xres=600 yres=600 depth=24\n"
      "R3 \"300\" xres=300 yres=300 depth=1\n");
  fs::path file = qvtest::root() / "drive_c" / "res" / "QVPDRJ1D.VMD";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  LoadModelVmdFrom(u"C:\\res\\QVPDRJ1D.VMD");
  DEVMODEW dm{};
  OEMDEV block = GetSettingsModel().defaultBlock;
  // There is room for three pairs, so a repeated 600 by 600 would show as a wrong count and as 600
  // in element 2 instead of overrunning the array. R1 and R2 differ only in depth, which the list
  // does not report.
  LONG pairs[6] = {};
  EXPECT_EQ(Prc_DeviceCapabilities(&dm, &block, nullptr, 0, DC_ENUMRESOLUTIONS, pairs), 2u);
  EXPECT_EQ(pairs[2], 300);
  FreeModelVmdData();
}

}  // namespace
