// A queue's settings carried through its driver's settings library: the library path per system, the
// results for a missing printer, a driver without a settings library, a library with and without the export,
// the call program when the library does not load; and the run-once keys.
#include "engine/settings_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "media.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;

// Asks the spooler for the driver directory of an environment, which gives the path test an
// expected value that does not come from the code under test. The buffer size is in bytes, hence
// sizeof and not MAX_PATH.
std::string DriverDir(const char16_t *environment) {
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(environment), 1, reinterpret_cast<LPBYTE>(dir), sizeof dir,
                             &needed);
  return qv::to_utf8(dir);
}

TEST(SettingsLibrary, PathPerSystemAndOnlyForBareNames) {
  struct Case {
    // Platform 2 is the NT family and 1 is Windows 95/98. Version 5 systems keep drivers in
    // subfolder 3, NT 4 in subfolder 2, and the 4.10 case uses the driver directory itself.
    DWORD major, minor, platform;
    WORD arch;
    const char16_t *environment;
    const char *version_folder;
  } cases[] = {
      {5, 2, 2, PROCESSOR_ARCHITECTURE_AMD64, u"Windows x64", "\\3\\"},
      {5, 1, 2, PROCESSOR_ARCHITECTURE_INTEL, u"Windows NT x86", "\\3\\"},
      {4, 0, 2, PROCESSOR_ARCHITECTURE_INTEL, u"Windows NT x86", "\\2\\"},
      {4, 10, 1, PROCESSOR_ARCHITECTURE_INTEL, u"Windows 4.0", "\\"},
  };
  for (const auto &c : cases) {
    mediatest::SetOs(c.major, c.minor, c.arch);
    SetWindowsVersion(c.major, c.minor, c.platform);
    // The cache is dropped only after both version settings are in place, so the type is worked
    // out from the new pair.
    ResetOsTypeCache();
    EXPECT_EQ(SettingsLibraryPath(u"QVSETLIB.DLL"), DriverDir(c.environment) + c.version_folder + "QVSETLIB.DLL")
        << c.major << "." << c.minor;
    for (const char16_t *bad : {u"..\\QVSETLIB.DLL", u"C:\\QVSETLIB.DLL", u"sub/QVSETLIB.DLL", u""})
      EXPECT_EQ(SettingsLibraryPath(bad), "") << qv::to_utf8(bad);
  }
  // The simulated system outlives the test, so a current 64-bit one is put back.
  mediatest::SetOs(10, 0, PROCESSOR_ARCHITECTURE_AMD64);
  SetWindowsVersion(10, 0);
  ResetOsTypeCache();
}

// Sets up an installed printer and a component set that describes its driver. Each test then
// varies the file at library_ or the matching component and watches what the export and import
// calls return.
class DriverSettingsCall : public testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(10, 0, PROCESSOR_ARCHITECTURE_AMD64);
    SetWindowsVersion(10, 0);
    ResetOsTypeCache();
    spltest::add_test_driver();
    spltest::add_test_printer(spltest::add_file_port(u"C:\\out.prn"));
    ComponentSet &set = TheDrvMang().media_set;
    ResetComponentSet(set);
    // The printer's driver is deliberately second: taking the first component without comparing
    // driver names would pick the wrong one.
    for (const char16_t *name : {u"Another driver", spltest::kDriver}) {
      auto c = std::make_unique<DRVINI_COMP_INF>();
      c->valid = 1;
      c->driver_name = name;
      c->driver_if_path = u"QVSETLIB.DLL";
      set.components[set.component_count++] = std::move(c);
    }
    // The library path depends on the simulated system, so it can be worked out only after the
    // version has been set above. It is then mapped to the real file on the host.
    library_ = *qv::host_path(qv::to_utf16(SettingsLibraryPath(u"QVSETLIB.DLL")));
    fs::create_directories(fs::path(library_).parent_path());
    file_ = *qv::host_path(u"C:\\settings.dat");
  }
  void TearDown() override {
    ResetComponentSet(TheDrvMang().media_set);
    TheSetupMang().sub_dir_path.clear();
  }
  // Index 1 is the printer's own driver. The downcast is valid because SetUp filled the set with
  // DRVINI_COMP_INF objects.
  DRVINI_COMP_INF &Component() { return static_cast<DRVINI_COMP_INF &>(*TheDrvMang().media_set.components[1]); }
  std::string library_, file_;
  const std::string printer_ = qv::to_utf8(spltest::kPrinter);
};

TEST_F(DriverSettingsCall, ResultsOfTheLibraryAndItsAbsence) {
  fs::copy_file(QV_SETTINGS_LIBRARY, library_, fs::copy_options::overwrite_existing);
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), 0);
  EXPECT_EQ(CallSettingImport(printer_.c_str(), "C:\\settings.dat"), 7) << "the library's own code";
  EXPECT_EQ(qvtest::read_file(file_), "export " + printer_ + "\nimport " + printer_ + "\n");
  fs::remove(file_);
  EXPECT_EQ(CallSettingExport("No such printer", "C:\\settings.dat"), -1);
  // The name without its first character belongs to no printer, so a near match must not count as
  // a hit.
  EXPECT_EQ(CallSettingExport(qv::to_utf8(spltest::kPrinter).substr(1).c_str(), "C:\\settings.dat"), -1);
  EXPECT_EQ(CallDriverSettingsLibrary(printer_.c_str(), "C:\\settings.dat", "SPRINST_Missing"), -1);
  // The file was removed before the three failing calls, so its absence shows that none of them
  // got as far as writing through the library.
  EXPECT_FALSE(fs::exists(file_));

  fs::copy_file(QV_SETTINGS_LIBRARY_BARE, library_, fs::copy_options::overwrite_existing);
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), -1) << "loads, lacks the export";
  // An empty path means that the driver has no settings to carry, which counts as success. A
  // library that is named but lacks the export, as just before, is a failure.
  Component().driver_if_path.clear();
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), 0) << "no settings library";
  Component().driver_if_path = u"..\\QVSETLIB.DLL";
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), -1) << "not a bare name";
  EXPECT_FALSE(fs::exists(file_));
  // Now neither component carries the printer's driver name, so the call fails even though the
  // library name is valid again.
  Component().driver_name = u"Not the printer's driver";
  Component().driver_if_path = u"QVSETLIB.DLL";
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), -1);
}

TEST_F(DriverSettingsCall, CallProgramWhenTheLibraryDoesNotLoad) {
  // A text file at the library's path makes loading fail, which is what brings the call program
  // into play.
  std::ofstream(library_) << "not a library";
  TheSetupMang().sub_dir_path = u"C:\\media\\Sub";
  fs::create_directories(*qv::host_path(u"C:\\media\\Sub"));
  const std::string args = *qv::host_path(u"C:\\call-args.txt");
  const std::string program = *qv::host_path(u"C:\\media\\Sub\\DriverCall.exe");
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\nexit $(cat '" << args << ".status')\n";
  chmod(program.c_str(), 0755);
  // The program's exit status is the export's outcome.
  for (const char *status : {"3", "0"}) {
    std::ofstream(args + ".status") << status;
    EXPECT_EQ(CallSettingImport(printer_.c_str(), "C:\\settings.dat"), std::atoi(status));
    // The order of the arguments is fixed: library path, export name, printer, settings file.
    EXPECT_EQ(qvtest::read_file(args), SettingsLibraryPath(u"QVSETLIB.DLL") + "\nSPRINST_SettingImport\n" + printer_ +
                                           "\nC:\\settings.dat\n");
    // The record is removed after each round; otherwise a leftover file would make it look as if
    // the program had run for the quoted name below.
    fs::remove(args);
  }
  // A quote in a value would change the program's command line: it does not run, which is a failure.
  EXPECT_EQ(CallSettingImport(printer_.c_str(), "C:\\a\" \"b.dat"), -1);
  EXPECT_FALSE(fs::exists(args));
  // A program that cannot be started.
  fs::remove(program);
  // The library still does not load and the program is gone, so neither way is left and the result
  // is -1.
  EXPECT_EQ(CallSettingExport(printer_.c_str(), "C:\\settings.dat"), -1);
}

TEST(RunOnce, FirstKeyThatDidNotExist) {
  // Keys 0001 and 0002 are taken, so the next command has to land in 0003. Closing the handle
  // leaves the key itself in place.
  for (const char *existing : {"0001", "0002"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              (std::string("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\") + existing).c_str(),
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ASSERT_EQ(LTSetRunOnce("C:\\setup\\Setup.exe /import"), 1);
  HKEY written = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\0003", 0,
                          KEY_READ, &written),
            ERROR_SUCCESS);
  char value[MAX_PATH] = {};
  DWORD size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueExA(written, "RunAfterReboot", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size),
            ERROR_SUCCESS);
  RegCloseKey(written);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(value, "C:\\setup\\Setup.exe /import");
  // The search must stop at the first free number, so 0004 must not have been created as well.
  HKEY none = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\0004", 0,
                          KEY_READ, &none),
            ERROR_SUCCESS);
}

TEST(InstallerMessageBox, RightToLeftFollowsTheCurrentLanguage) {
  SetupMang &setup = TheSetupMang();
  ASSERT_EQ(setup.LoadSetupIni(mediatest::MediaPath("Setup.ini").c_str()), 1);
  // The scripted answer stands in for a user, so both boxes return IDNO without waiting for input.
  qv::ui_test::answer_message_box(IDNO);
  struct Case {
    LANGID lang;
    // 0x0401 is Arabic, read from right to left; 0x0409 is US English.
    bool rtl;
  } cases[] = {{0x0401, true}, {0x0409, false}};
  for (const auto &c : cases) {
    setup.SetLanguage(c.lang);
    EXPECT_EQ(ShowMessageBoxText(u"Remove the printers?", MB_YESNO | MB_ICONQUESTION, 0), IDNO);
  }
  auto boxes = qv::ui_test::message_boxes();
  // The boxes are matched to the cases by position, so the count has to be right before the loop
  // indexes both lists.
  ASSERT_EQ(boxes.size(), 2u);
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, u"Remove the printers?");
    EXPECT_EQ((boxes[i].flags & MB_RTLREADING) != 0, cases[i].rtl) << cases[i].lang;
    // The flags also hold the icon and the reading direction, so the mask isolates the button type
    // before the comparison.
    EXPECT_EQ(boxes[i].flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_FALSE(boxes[i].caption.empty());
  }
  qv::ui_test::reset();
}

}  // namespace
