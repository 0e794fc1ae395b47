// The UI driver's default working record: built through the settings library beside it, refused without one.
#include <filesystem>

#include "devmode_support.h"

namespace {

namespace fs = std::filesystem;
using ResetSelf = BOOL(WINAPI *)(FullDevMode *, HANDLE, LPCWSTR);

// Loads the driver by full path and looks up its reset export. If the load fails, the result is
// null and the test goes on, so callers assert on the pointer before calling it. The module stays
// loaded, because the returned pointer leads into its code.
ResetSelf Bind(const std::u16string &uiDriver) {
  HMODULE ui = LoadLibraryW(uiDriver.c_str());
  EXPECT_NE(ui, nullptr) << GetLastError();
  return ui ? reinterpret_cast<ResetSelf>(reinterpret_cast<void *>(GetProcAddress(ui, "_UdcResetSelfDMode")))
            : nullptr;
}

TEST(UiDriverReset, TheDefaultRecordComesFromTheSettingsLibrarysResets) {
  fs::path folder = qvtest::root() / "drive_c" / "drv";
  fs::create_directories(folder);
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1C.DLL", folder / "QVPDRJ1C.DLL");
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1D.VMD", folder / "QVPDRJ1D.VMD");
  // The test settings library takes the name the driver looks for beside itself. The model file
  // has to lie in the same folder, since the library's DllMain opens it from there on load.
  fs::copy_file(QV_FAKE_SETTINGS_LIBRARY, folder / "QVPDRJ1U.DLL");
  ResetSelf reset = Bind(u"C:\\drv\\QVPDRJ1C.DLL");
  ASSERT_NE(reset, nullptr);

  auto record = std::make_unique<FullDevMode>();
  // A fill other than zero makes a field that the reset leaves unwritten show up as 0x5A bytes
  // instead of passing for a zero.
  std::memset(record.get(), 0x5A, sizeof *record);
  ASSERT_TRUE(reset(record.get(), nullptr, u"Any Printer"));
  const DEVMODEW &dm = record->devmode.dm;
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  EXPECT_EQ(dm.dmDriverVersion, 0x100);
  EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(dm.dmDriverExtra, 7412);
  // The default fields, with collate added by the public-field derivation.
  EXPECT_EQ(dm.dmFields, 0x2003F0Fu | DM_COLLATE);
  EXPECT_EQ(std::u16string(dm.dmDeviceName), u"Any Printer");
  EXPECT_EQ(dm.dmPaperSize, 9);
  EXPECT_EQ(+record->devmode.block.dwSize, kOEMDevSize);
  EXPECT_STREQ(record->devmode.block.szModelId, "RXT410");
  // LoadModel in the test settings library sets this count to 5, so finding it here shows that the
  // device options came from that library.
  EXPECT_EQ(record->settings.Options.OptionCount, 5u);
  EXPECT_EQ(record->settings.Halftone.HTPatternSize, 7u);
  // The caller seals the record.
  SealDriverDevMode(&record->devmode);
  EXPECT_EQ(CheckDriverDevMode({reinterpret_cast<const BYTE *>(record.get()), kDriverDevModeSize},
                               record->devmode.block, true),
            DevModeFault::None);
}

TEST(UiDriverReset, WithoutTheSettingsExportsTheRecordIsRefused) {
  // A folder of its own keeps the settings library copied by the other test from being found
  // beside this driver.
  fs::path folder = qvtest::root() / "drive_c" / "bare";
  fs::create_directories(folder);
  fs::copy_file(qvtest::driver_dir() / "QVPDRJ1C.DLL", folder / "QVPDRJ1C.DLL");
  ResetSelf reset = Bind(u"C:\\bare\\QVPDRJ1C.DLL");
  ASSERT_NE(reset, nullptr);
  FullDevMode record{};
  EXPECT_FALSE(reset(&record, nullptr, u"Any Printer"));
  EXPECT_EQ(record.devmode.dm.dmDriverVersion, 0);  // no settings library: no driver version either
}

}  // namespace
