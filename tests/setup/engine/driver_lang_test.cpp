// The driver language the media's set is read for: the installed driver's, looked up once per run, else the
// current language; and the downloaded set from the LatestDriver folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "../setuplib/installed_unf_driver.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/search_threads.h"
#include "engine/setup_mang.h"
#include "media.h"
#include "setuplib/lt_os.h"

namespace {

class DriverLang : public testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
    ResetOsTypeCache();
    ResetOsTypeCacheA();
    ResetDriverLangCache();
    SetupMang &setup = TheSetupMang();
    setup.driver_dir = mediatest::MediaPath("Driver");
    setup.SetCmdLineLangId(0x0411);
  }
  void TearDown() override {
    SetupMang &setup = TheSetupMang();
    setup.driver_dir.clear();
    setup.latest_driver_dir.clear();
    setup.SetCmdLineLangId(0);
    ResetDriverLangCache();
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
};

TEST_F(DriverLang, InstalledDriversLanguageElseTheCurrentOneKeptForTheRun) {
  DrvMang manager;
  const LANGID current = TheSetupMang().GetCurrentLangId();
  EXPECT_EQ(manager.GetDriverLangId(), current) << "nothing installed";
  // Installed later in the run: the first answer stands.
  InstallDriver(u"Windows x64", u"QV PCL XL", "Driver/Drivers/VS64");
  EXPECT_EQ(manager.GetDriverLangId(), current);
  // A new run looks again and finds the installed driver's own language.
  ResetDriverLangCache();
  EXPECT_EQ(manager.GetDriverLangId(), 0x0409);
  TheSetupMang().driver_dir = u"C:\\nowhere";
  EXPECT_EQ(manager.GetDriverLangId(), 0x0409) << "kept, Driver.ini is not read again";
}

TEST_F(DriverLang, DownloadedSetBecomesCurrentOnlyWhenItReads) {
  DrvMang manager;
  manager.media_set.name = u"Media set";
  TheSetupMang().latest_driver_dir = u"C:\\work\\LatestDriver";
  std::filesystem::create_directories(*qv::host_path(u"C:\\work\\LatestDriver"));
  EXPECT_EQ(manager.LoadComponentSets(), 0) << "no Driver.ini there";
  EXPECT_EQ(manager.downloaded_current, 0);
  EXPECT_EQ(manager.GetCurrentComponentSet().name, u"Media set");
  std::filesystem::copy_file(qvtest::source_dir() / "tests/setup/media/Driver/Driver.ini",
                             *qv::host_path(u"C:\\work\\LatestDriver\\Driver.ini"));
  ASSERT_EQ(manager.LoadComponentSets(), 1);
  EXPECT_EQ(manager.downloaded_current, 1);
  EXPECT_EQ(manager.GetCurrentComponentSet().name, u"QV Page Printer");
  EXPECT_EQ(manager.media_set.name, u"Media set");
  EXPECT_GT(manager.downloaded_set.component_count, 0);
}

}  // namespace
