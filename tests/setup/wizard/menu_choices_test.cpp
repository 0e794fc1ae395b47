// Which setup-menu choices the package's drivers allow against the drivers installed here: none installed, the
// same version, an older one, one of another driver code, one without its description file.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>

#include "../../platform/spooler/spooler_fixture.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/unf_mang.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "setuplib/lt_os.h"
#include "wizard/first_pages.h"

namespace {

namespace fs = std::filesystem;

std::string DescriptionFile(const char *date, const char *code) {
  return std::string("[Version]\r\nDriverVer=") + date + ",3.0\r\n[DriverInfo]\r\nDriverName=" +
         qv::to_utf8(spltest::kDriver) + "\r\nDriverCode=" + code + "\r\n";
}

// The driver folder of the running system's environment, as the spooler names it (host path).
fs::path InstalledDriverFolder() {
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  return fs::path(*qv::host_path(dir)) / "3";
}

TEST(MenuChoices, FromThePackagesDriverAgainstTheInstalledOne) {
  wiztest::UseWindows10x64();
  ResetOsTypeCacheA();

  // The package's driver: a description file of 20 November 2026, code 0409.
  const fs::path media = *qv::host_path(u"C:\\package");
  fs::create_directories(media);
  std::ofstream(media / "QVTEST.unf", std::ios::binary) << DescriptionFile("11/20/2026", "0409");
  DrvMang &engine = TheDrvMang();
  engine.downloaded_current = 0;
  UnfTableSelector() = 0;
  ResetComponentSet(engine.media_set);
  auto driver = std::make_unique<DRVINI_COMP_INF>();
  driver->valid = 1;
  driver->driver_name = spltest::kDriver;
  driver->uninst_info = u"C:\\package\\QVTEST.unf";
  engine.media_set.components[0] = std::move(driver);
  engine.media_set.component_count = 1;

  struct Case {
    const char *name;
    bool installed;
    const char *installed_file;  // the installed driver's description file, null for none
    MenuChoices expected;
  } cases[] = {
      {"nothing installed", false, nullptr, {true, false, false}},
      {"the same version", true, "11/20/2026|0409", {true, false, true}},
      {"an older version", true, "03/01/2025|0409", {true, true, true}},
      {"a newer version", true, "01/05/2027|0409", {true, false, true}},
      {"another driver code", true, "11/20/2026|0411", {true, true, true}},
      // Nothing tells which version is installed: an update is offered.
      {"no description file", true, nullptr, {true, true, true}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(spltest::kDriver), DPD_DELETE_ALL_FILES, 0);
    if (c.installed) spltest::add_test_driver();
    const fs::path folder = InstalledDriverFolder();
    std::error_code ec;
    fs::remove(folder / "QVTEST.unf", ec);
    if (c.installed_file) {
      const std::string entry = c.installed_file;
      const size_t bar = entry.find('|');
      fs::create_directories(folder);
      std::ofstream(folder / "QVTEST.unf", std::ios::binary)
          << DescriptionFile(entry.substr(0, bar).c_str(), entry.substr(bar + 1).c_str());
    }
    const MenuChoices got = EvaluateMenuChoices();
    EXPECT_EQ(got.install, c.expected.install);
    EXPECT_EQ(got.update, c.expected.update);
    EXPECT_EQ(got.uninstall, c.expected.uninstall);
    EXPECT_EQ(UnfSlotCount(), 1) << "the driver count shared with the engine";
  }
  // A component that is not available offers nothing.
  engine.media_set.components[0]->valid = 0;
  const MenuChoices none = EvaluateMenuChoices();
  EXPECT_FALSE(none.install || none.update || none.uninstall);

  DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(spltest::kDriver), DPD_DELETE_ALL_FILES, 0);
  for (int i = 0; i < kUnfSlots; ++i) {
    GetUnfSlot(i)->ReleasePrinters();
    GetUnfSlot(i)->ReleaseInstalled();
    GetUnfSlot(i)->loaded = 0;
  }
  UnfSlotCount() = 0;
  ResetComponentSet(engine.media_set);
}

}  // namespace
