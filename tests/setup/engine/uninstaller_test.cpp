// The uninstaller left in Program Files from a copy of the media fixture: the uninstall command line, the
// files and folders copied, the registry entry, the Start-menu shortcuts, an earlier folder emptied except in
// the run after a restart, and missing names that leave the files without a registration.
#include "engine/uninstaller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/drv_mang.h"
#include "engine/ini_keys.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "engine/shell_utils.h"
#include "media.h"
#include "win/shlobj.h"

namespace {

namespace fs = std::filesystem;
using mediatest::Exists;

// Reads one text value of the uninstall entry. The key's last part is the RegName that SetUp
// writes to Lang.ini, so the two must change together. A missing key and a missing or non-text
// value all read as "(none)".
std::u16string UninstallValue(const char16_t *name) {
  WCHAR value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QVDrivers", name,
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return u"(none)";
  return value;
}

// Each test works on its own copy of the media, so it may rewrite or add files there. manager_
// belongs to the test, but the setup manager and the program location are global; SetUp saves the
// location and TearDown puts it back.
class Uninstaller : public testing::Test {
 protected:
  void SetUp() override {
    mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
    // Needed after SetOs, as the OS type found earlier is cached.
    ResetOsTypeCache();
    CoInitialize(nullptr);
    HKEY uninstall = nullptr;  // every Windows has it
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &uninstall, nullptr);
    RegCloseKey(uninstall);
    const fs::path media = *qv::host_path(u"C:\\media");
    fs::copy(qvtest::source_dir() / "tests/setup/media", media, fs::copy_options::recursive);
    Lang("[PrgMang]\r\nRegName=QVDrivers\r\nDispName=QV Printer Drivers\r\n"
         "[StartMenu]\r\nMajorCategory=QV\r\nMinorCategory=Printers\r\nUninstallMenu=Uninstall\r\nReadmeMenu=Readme\r\n");
    mediatest::WriteFile(u"C:\\media\\Setup.exe", "installer");
    saved_dir_ = SetupMang::GetProgramDir();
    saved_file_ = SetupMang::GetProgramFileName();
    SetupMang::SetProgramLocation(u"C:\\media", u"Setup.exe");
    ASSERT_EQ(TheSetupMang().LoadSetupIni(u"C:\\media\\Setup.ini"), 1);
    TheSetupMang().install_dir_name = u"VQ Drivers";
    manager_.media_set.ini_path = u"C:\\media\\Driver\\Driver.ini";
    // Ends in a backslash, so the tests append file names directly.
    install_ = getProgramFilesDir() + u"\\VQ Drivers\\";
  }
  void TearDown() override {
    SetupMang::SetProgramLocation(saved_dir_, saved_file_);
    CoUninitialize();
  }
  static void Lang(const std::string &extra) {
    // Replaces the whole file: a second call drops the sections SetUp wrote, which is how a test
    // makes names go missing.
    mediatest::WriteFile(u"C:\\media\\Lang\\0409\\Lang.ini",
                         "[Common]\r\nLangCode=0409\r\nLangName=English\r\n" + extra);
  }
  DrvMang manager_;
  std::u16string install_, saved_dir_, saved_file_;
};

TEST_F(Uninstaller, CommandLineQuotesPathsAndNamesWithBlanks) {
  // The path contains blanks, so it is quoted in both places where it appears. The full line is
  // the installer, /UinsOnly:10, the installer again, then the tail with the ini name, which gets
  // quotes only when it has a blank itself.
  const std::u16string installer = u"\"" + install_ + u"Setup.exe\"";  // no 8.3 names here
  struct Case {
    const char16_t *ini_name;
    bool language;
    std::u16string tail;
  } cases[] = {
      {u"Setup.ini", true, u" Setup.ini /UnInst /LANG:0409"},
      {u"My Setup.ini", true, u" \"My Setup.ini\" /UnInst /LANG:0409"},
      {u"Setup.ini", false, u" Setup.ini /UnInst"},
  };
  SetupMang &setup = TheSetupMang();
  // Kept because one case sets the current language to null, which must drop the /LANG switch.
  auto *current = setup.languages.current;
  for (const auto &c : cases) {
    setup.SetSetupIniName(c.ini_name);
    setup.languages.current = c.language ? current : nullptr;
    EXPECT_EQ(BuildUninstallCommandLine(install_), installer + u" /UinsOnly:10 " + installer + c.tail)
        << qv::to_utf8(c.ini_name);
  }
  // The setup manager outlives the test, so the language and the ini name are put back.
  setup.languages.current = current;
  setup.SetSetupIniName(u"Setup.ini");
}

TEST_F(Uninstaller, CopiesRegistersAndMakesShortcuts) {
  fs::create_directories(*qv::host_path(u"C:\\media\\Readme\\0409"));
  mediatest::WriteFile(u"C:\\media\\Readme\\0409\\Readme.txt", "read me");
  fs::create_directories(*qv::host_path(install_));
  mediatest::WriteFile(install_ + u"stale.txt", "from before");
  ASSERT_EQ(installUninstaller(manager_), 1);
  EXPECT_FALSE(Exists(install_ + u"stale.txt")) << "an earlier folder is emptied";
  for (const char16_t *file : {u"Setup.exe", u"Setup.ini", u"Driver\\Driver.ini", u"Lang\\0409\\Lang.ini",
                               u"Lang\\EULA\\EULA.ini", u"Readme\\Readme.ini", u"Readme\\0409\\Readme.txt",
                               u"P2P\\P2P.ini", u"Driver\\Drivers\\VS64"})
    EXPECT_TRUE(Exists(install_ + file)) << qv::to_utf8(file);
  // The folder VS64 was copied, as the loop above checks, but not the file inside it.
  EXPECT_FALSE(Exists(install_ + u"Driver\\Drivers\\VS64\\QVPCLXL.inf")) << "driver files stay on the media";
  EXPECT_EQ(UninstallValue(u"DisplayName"), u"QV Printer Drivers");
  EXPECT_EQ(UninstallValue(u"UninstallString"), BuildUninstallCommandLine(install_));
  EXPECT_EQ(UninstallValue(u"Publisher"), u"(none)") << "Lang.ini names no publisher";
  // The menu folder is made of MajorCategory and MinorCategory from Lang.ini.
  const std::u16string menu = GetProgramPath(u"QV\\Printers");
  EXPECT_TRUE(Exists(menu + u"\\Uninstall.lnk"));
  EXPECT_FALSE(Exists(menu + u"\\Readme.lnk")) << "no browser registered";

  // The run after a restart keeps what is there; with a browser the readme gets its shortcut.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string browser = u"C:\\Program Files\\Browser\\iexplore.exe";
  // A null name writes the key's default value, where App Paths entries keep the program's path.
  // The size counts bytes, closing null included.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(browser.c_str()),
                 static_cast<DWORD>((browser.size() + 1) * 2));
  RegCloseKey(key);
  mediatest::WriteFile(install_ + u"stale.txt", "from before");
  // With true as the second argument the folder isn't emptied, so the stale file written again
  // above must survive this time.
  ASSERT_EQ(installUninstaller(manager_, true), 1);
  EXPECT_TRUE(Exists(install_ + u"stale.txt"));
  EXPECT_TRUE(Exists(menu + u"\\Readme.lnk"));
}

TEST_F(Uninstaller, MissingNamesLeaveTheFilesUnregisteredAndNoFolderNameDoesNothing) {
  // RegName is gone, so there is no key to register under: the result is 0 although the files are
  // copied and the shortcut is made.
  Lang("[PrgMang]\r\nDispName=QV Printer Drivers\r\n");
  EXPECT_EQ(installUninstaller(manager_), 0);
  EXPECT_TRUE(Exists(install_ + u"Setup.exe"));
  EXPECT_EQ(UninstallValue(u"DisplayName"), u"(none)");
  // A text missing from Lang.ini appears as its section and key in brackets, so [StartMenu]
  // MajorCategory becomes "(StartMenu_MajorCategory)", and the menu folder and shortcut carry
  // those names.
  EXPECT_TRUE(Exists(GetProgramPath(u"(StartMenu_MajorCategory)\\(StartMenu_MinorCategory)") +
                     u"\\(StartMenu_UninstallMenu).lnk"));

  // Two backslashes hold no folder name; joined to the Program Files path they would mean that
  // folder itself.
  TheSetupMang().install_dir_name = u"\\\\";
  // Removes the folder of the first part, so that the last check is about a folder the final call
  // would have made.
  fs::remove_all(*qv::host_path(install_));
  EXPECT_EQ(installUninstaller(manager_), 0);
  // A Driver.ini that cannot be copied takes the new folder with it.
  TheSetupMang().install_dir_name = u"VQ Drivers";
  manager_.media_set.ini_path = u"C:\\media\\Driver\\Missing.ini";
  EXPECT_EQ(installUninstaller(manager_), 0);
  EXPECT_FALSE(Exists(install_));
}

}  // namespace
