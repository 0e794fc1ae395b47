/*
 * Puts a demo printer on the UI driver and gives tests access to the driver as the spooler
 * installed it. An install step copies the driver files to C:\media, then AddDemoPrinter registers
 * driver and printer and loads the UI driver from the path the spooler reports. The printer
 * handle, module and path it leaves in the fixture are what the remaining helpers work on, so a
 * test installs first. TearDown releases handle and module.
 */
#include "ui_fixture.h"

#include <filesystem>
#include <vector>

#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest_driver.h"

namespace fs = std::filesystem;

void UiDriverTest::SetUp() {
  qv::ui_test::reset();
  // Failures reported by the UI harness become non-fatal test failures, so the test goes on to its
  // own checks.
  qv::ui_test::on_failure([](const std::string &m) { ADD_FAILURE() << m; });
}

void UiDriverTest::TearDown() {
  // Both may still be null, when a test installed nothing or an ASSERT ended the installation
  // early.
  if (printer_) ClosePrinter(printer_);
  if (ui_) FreeLibrary(ui_);
  qv::ui_test::reset();
}

void UiDriverTest::Install(bool withSettings, const char *graphicsDriver) {
  fs::path folder = qvtest::root() / "drive_c" / "media";
  fs::create_directories(folder);
  for (const char *f : {"QVPDRJ1C.DLL", "QVPDRJ1D.VMD", "QVPDRJ1S.DLL", "QVPDRJ1R.DLL", "QVPDRJ1G.DLL"})
    fs::copy_file(qvtest::driver_dir() / f, folder / f, fs::copy_options::overwrite_existing);
  // Must follow the loop above, which has just copied the demo's model file under the same name.
  if (!modelFile_.empty()) fs::copy_file(modelFile_, folder / "QVPDRJ1D.VMD", fs::copy_options::overwrite_existing);
  // Graphics, data and configuration files have fields of their own in the driver record, so they
  // are not listed here.
  std::vector<std::u16string> dependent = {u"C:\\media\\QVPDRJ1S.DLL", u"C:\\media\\QVPDRJ1R.DLL"};
  if (withSettings) {
    fs::copy_file(QV_FAKE_SETTINGS_LIBRARY, folder / "QVPDRJ1U.DLL", fs::copy_options::overwrite_existing);
    dependent.push_back(u"C:\\media\\QVPDRJ1U.DLL");
  }
  std::u16string graphics = u"C:\\media\\QVPDRJ1G.DLL";
  // The replacement gets its own file name; QVPDRJ1G.DLL is still copied but the driver record no
  // longer names it.
  if (graphicsDriver) {
    fs::copy_file(graphicsDriver, folder / "QVTSTGD1.DLL", fs::copy_options::overwrite_existing);
    graphics = u"C:\\media\\QVTSTGD1.DLL";
  }
  AddDemoPrinter(graphics, dependent);
}

void UiDriverTest::InstallDemoDriver() {
  fs::path folder = qvtest::root() / "drive_c" / "media";
  fs::create_directories(folder);
  std::vector<std::u16string> dependent;
  for (const auto &f : fs::directory_iterator(qvtest::driver_dir())) {
    std::string file = f.path().filename().string();
    // rfind with position 0 tests the prefix: QVPDRJ1S.DLL passes, QVPDRA1S.DLL is skipped.
    if (file.rfind("QVPDRJ1", 0) != 0) continue;
    fs::copy_file(f.path(), folder / file, fs::copy_options::overwrite_existing);
    if (file != "QVPDRJ1G.DLL" && file != "QVPDRJ1C.DLL" && file != "QVPDRJ1D.VMD")
      dependent.push_back(u"C:\\media\\" + qv::to_utf16(file));
  }
  AddDemoPrinter(u"C:\\media\\QVPDRJ1G.DLL", dependent);
}

// Returns void because GoogleTest's ASSERT macros need that. The strings are locals since
// PRINTER_INFO_2W takes pointers to writable text that must live until AddPrinterW returns.
void UiDriverTest::AddDemoPrinter(const std::u16string &graphics, const std::vector<std::u16string> &dependent) {
  std::u16string driver = u"RXT410 PCL";
  ASSERT_EQ(qvtest::add_printer_driver(driver, graphics, u"C:\\media\\QVPDRJ1D.VMD",
                                       u"C:\\media\\QVPDRJ1C.DLL", dependent, APD_COPY_NEW_FILES),
            0u);
  PRINTER_INFO_2W pi{};
  std::u16string port = u"NUL:", processor = u"winprint";
  pi.pPrinterName = name_.data();
  pi.pPortName = port.data();
  pi.pDriverName = driver.data();
  pi.pPrintProcessor = processor.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(printer_, nullptr) << GetLastError();
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, info.data(), DWORD(info.size()), &needed));
  // The structure's pointers lead into `info`, so the path is copied before that buffer goes away.
  uiPath_ = reinterpret_cast<DRIVER_INFO_3W *>(info.data())->pConfigFile;
  ui_ = LoadLibraryW(uiPath_.c_str());
  ASSERT_NE(ui_, nullptr) << GetLastError();
}

HMODULE UiDriverTest::Settings() const {
  // 12 is the length of "QVPDRJ1C.DLL"; cutting it off leaves the folder with its trailing
  // backslash. GetModuleHandleW neither loads the library nor adds a reference, so the result is
  // null until the UI driver has loaded it.
  std::u16string path = uiPath_.substr(0, uiPath_.size() - 12) + u"QVPDRJ1U.DLL";
  return GetModuleHandleW(path.c_str());
}

std::string UiDriverTest::SettingsLog() const {
  HMODULE s = Settings();
  auto fn = s ? reinterpret_cast<const char *(WINAPI *)()>(reinterpret_cast<void (*)()>(GetProcAddress(s, "QvFakeLog")))
              : nullptr;
  // A library that is not loaded reads as an empty log.
  return fn ? fn() : "";
}

void UiDriverTest::ClearSettingsLog() const {
  HMODULE s = Settings();
  if (auto fn = s ? reinterpret_cast<void(WINAPI *)()>(reinterpret_cast<void (*)()>(GetProcAddress(s, "QvFakeClearLog")))
                  : nullptr)
    fn();
}

std::vector<BYTE> UiDriverTest::DriverDefault() {
  std::vector<BYTE> dm(kDriverDevModeSize);
  // In and out: the capacity goes in, and the driver may write back the size it needs.
  LONG size = LONG(dm.size());
  auto convert = Export<PFN_DrvConvertDevMode>("DrvConvertDevMode");
  EXPECT_TRUE(convert(name(), nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), &size, CDM_DRIVER_DEFAULT));
  return dm;
}

void UiDriverTest::SetUserExcelJobCtrl(DWORD value) {
  std::u16string path = u"Software\\VELDRA QUORSEN\\RXT410 PCL\\" + name_;
  HKEY key = nullptr;
  // Opens the key or creates it, so this works before a sheet has ever made it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
  RegCloseKey(key);
}

void UiDriverTest::RemoveLocalPrinterKey() {
  HKEY printers = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                          KEY_ALL_ACCESS, &printers),
            ERROR_SUCCESS);
  // Removes the printer's key with everything below it; the keys of other printers stay.
  ASSERT_EQ(RegDeleteTreeW(printers, name()), ERROR_SUCCESS);
  RegCloseKey(printers);
}
