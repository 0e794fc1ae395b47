// The media's peer-to-peer monitor against the installed one: versions compared word by word (files that
// carry only a version), the installed language found by its file, the installed file lists, and the
// spooler's monitor names.
#include "engine/p2p_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../setuplib/os_version.h"
#include "engine/setup_mang.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"
#include "winspool.h"

namespace {

namespace fs = std::filesystem;

// The tests put files in place through host paths, while the code under test finds them through
// Windows paths. media_ and system_ are the host side of the monitor folder on the media and of
// the system folder.
class P2PSetup : public testing::Test {
 protected:
  void SetUp() override {
    SetWindowsVersion(4, 10, 1);
    // The setup manager outlives the test, so its folder is saved here and put back in TearDown.
    saved_ = TheSetupMang().port_mon_dir;
    TheSetupMang().port_mon_dir = u"C:\\media\\p2p\\";
    media_ = *qv::host_path(u"C:\\media\\p2p");
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    system_ = *qv::host_path(system);
    fs::create_directories(media_);
    fs::create_directories(system_);
  }
  void TearDown() override {
    TheSetupMang().port_mon_dir = saved_;
    SetWindowsVersion(5, 1);
  }
  // Each call replaces the whole file. The stream is a temporary that closes at the end of the
  // statement, so the text is on disk before anything reads it.
  void Ini(const std::string &text) { std::ofstream(media_ / "P2P.ini") << text; }
  static void Place(const char *version, const fs::path &folder) {
    // The old file goes first because copy_file refuses an existing target by default. With a null
    // version the removal is all that happens, which stands for "no monitor in this folder".
    fs::remove(folder / "VQP-P2P.DLL");
    if (!version) return;
    fs::copy_file(fs::path(QV_P2P_VERSIONS) / (std::string("p2p-") + version) / "VQP-P2P.DLL", folder / "VQP-P2P.DLL");
  }
  std::u16string saved_;
  fs::path media_, system_;
};

TEST_F(P2PSetup, MediaIsNewerOnlyWhenNoWordIsLower) {
  Ini("[Install]\r\n");
  struct Case {
    const char *media, *installed;
    int newer;
  } cases[] = {
      {"1.0.1.0", "1.0.0.5", 0}, {"1.0.0.6", "1.0.0.5", 1}, {"1.0.0.5", "1.0.0.5", 0},
      {"2.0.0.0", "1.5.0.0", 0}, {"1.6.0.0", "1.5.0.0", 1},
      {"1.0.0.5", nullptr, 1},  // nothing installed
      {nullptr, "1.0.0.5", 0},  // nothing to install
  };
  for (const auto &c : cases) {
    Place(c.media, media_);
    Place(c.installed, system_);
    // Starts at a value the call is not expected to give, so the 0 checked below must have been
    // written. It is 0 because this P2P.ini lists no languages.
    WORD lang = 0xFFFF;
    EXPECT_EQ(LoadP2PSetupInfo(&lang), c.newer) << (c.media ? c.media : "-") << " / " << (c.installed ? c.installed : "-");
    EXPECT_EQ(lang, 0);
  }
  // A media file without version information cannot be newer.
  std::ofstream(media_ / "VQP-P2P.DLL") << "no version";
  EXPECT_EQ(LoadP2PSetupInfo(nullptr), 0);
  WORD words[4];
  EXPECT_EQ(GetFileVersionWords(u"C:\\media\\p2p\\VQP-P2P.DLL", words), 0);
  Place("1.0.1.0", media_);
  ASSERT_EQ(GetFileVersionWords(u"C:\\media\\p2p\\VQP-P2P.DLL", words), 1);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[2], 1);
  EXPECT_EQ(words[3], 0);
}

// The language section's files are added to those of [Install], except help: VQPEN.HLP replaces
// VQP.HLP. When the language section has no CopyHelp, the general one is not used in its place.
TEST_F(P2PSetup, InstalledLanguageAndFileLists) {
  Ini("[Install]\r\nLangIDs=0411,0409, 0407\r\nCopyToWin=VQP-P2P.INI\r\nCopyHelp=VQP.HLP\r\n"
      "[Install.0411]\r\nCopyToSys=ja\\VQPJA.DLL\r\n"
      "[Install.0409]\r\nCopyToSys=en\\VQPEN.DLL\r\nCopyToWin=VQPEN.INI\r\nCopyHelp=VQPEN.HLP\r\n"
      "[Install.0407]\r\nCopyToSys=VQPDE.DLL\r\n");
  char system_list[1024], windows_list[1024];
  // Not installed: no lists.
  EXPECT_EQ(GetP2PFileLists(system_list, windows_list), 0);
  EXPECT_STREQ(system_list, "");
  EXPECT_STREQ(windows_list, "");
  Place("1.0.0.5", system_);
  struct Case {
    const char *language_file;  // in the system folder besides the monitor
    WORD lang;
    const char *system_list, *windows_list;
  } cases[] = {
      {"VQPEN.DLL", 0x0409, "VQP-P2P.DLL,en\\VQPEN.DLL,VQPEN.HLP", "VQP-P2P.INI,VQPEN.INI"},
      {"VQPDE.DLL", 0, "VQP-P2P.DLL,VQP.HLP", "VQP-P2P.INI"},  // " 0407" names "Install. 0407", not there
      {"VQPJA.DLL", 0x0411, "VQP-P2P.DLL,ja\\VQPJA.DLL,", "VQP-P2P.INI"},  // no help files: the list ends with a comma
  };
  for (const auto &c : cases) {
    // Removes the language file of the previous case, so that exactly one is present and decides
    // the language.
    for (const char *f : {"VQPEN.DLL", "VQPDE.DLL", "VQPJA.DLL"}) fs::remove(system_ / f);
    std::ofstream(system_ / c.language_file) << "language";
    WORD lang = 0xFFFF;
    LoadP2PSetupInfo(&lang);
    EXPECT_EQ(lang, c.lang) << c.language_file;
    ASSERT_EQ(GetP2PFileLists(system_list, windows_list), 1);
    EXPECT_STREQ(system_list, c.system_list) << c.language_file;
    EXPECT_STREQ(windows_list, c.windows_list) << c.language_file;
  }
}

TEST_F(P2PSetup, MonitorNamesEndWithANullPointer) {
  SetWindowsVersion(10, 0);
  MONITOR_INFO_2A added{const_cast<LPSTR>("QV Listed Monitor"), nullptr, const_cast<LPSTR>("QVLISTED.DLL")};
  ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&added)));
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only reports the size needed; the second fills a buffer of
  // that size.
  EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumMonitorsW(nullptr, 1, buffer.data(), needed, &needed, &count));
  WCHAR **names = nullptr;
  // The returned number leaves out the closing null pointer, which sits at names[count].
  ASSERT_EQ(LTgetMonitorNames(&names), static_cast<int>(count));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[count], nullptr);
  const auto *monitors = reinterpret_cast<const MONITOR_INFO_1W *>(buffer.data());
  for (DWORD i = 0; i < count; ++i) EXPECT_EQ(std::u16string(names[i]), std::u16string(monitors[i].pName));
  LTfreeMonitorNames(names);
  LTfreeMonitorNames(nullptr);
  EXPECT_TRUE(IsMonitorInstalled(u"QV Listed Monitor"));
  // The whole name has to match; a leading part of it is not enough.
  EXPECT_FALSE(IsMonitorInstalled(u"QV Listed"));
  // The monitor is registered with the spooler, not with the fixture, so TearDown would not remove
  // it.
  DeleteMonitorA(nullptr, nullptr, const_cast<LPSTR>("QV Listed Monitor"));
}

}  // namespace
