// Special folders below the platform root: where each one is, that an installation has them, that a missing
// one is reported (and made on request), and the item-list form of a folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"
#include "win/shlobj.h"
#include "windows.h"

namespace {

// Asks for special folders by CSIDL and compares the answers with fixed Windows paths, and with
// paths under the profile of the user named in the platform settings. The wide, ANSI and
// BOOL-returning calls must agree, and host_path turns each answer into a real directory to look
// for. One test deletes a folder and has the shell make it again; the last goes through item
// lists, which the caller frees.
std::u16string Profile() { return u"C:\\Users\\" + qv::platform::settings().user_name; }

TEST(SHGetFolderPath, EachFolderIsWhereAnInstallationHasIt) {
  const std::u16string menu = u"\\Microsoft\\Windows\\Start Menu";
  const std::u16string roaming = Profile() + u"\\AppData\\Roaming";
  const struct {
    int csidl;
    std::u16string path;
  } rows[] = {
      {CSIDL_PROGRAMS, roaming + menu + u"\\Programs"},
      {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData" + menu + u"\\Programs"},
      {CSIDL_STARTMENU, roaming + menu},
      {CSIDL_STARTUP, roaming + menu + u"\\Programs\\Startup"},
      {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
      {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files"},
      {CSIDL_APPDATA, roaming},
      {CSIDL_DESKTOPDIRECTORY, Profile() + u"\\Desktop"},
      {CSIDL_PERSONAL, Profile() + u"\\Documents"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(qv::to_utf8(row.path));
    // Starts non-empty, so a call that wrote nothing could not pass the comparison below.
    WCHAR wide[MAX_PATH] = {u'x'};
    ASSERT_EQ(SHGetFolderPathW(nullptr, row.csidl, nullptr, SHGFP_TYPE_CURRENT, wide), S_OK);
    EXPECT_EQ(std::u16string(wide), row.path);
    char ansi[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, row.csidl, nullptr, 0, ansi), S_OK);
    EXPECT_EQ(std::string(ansi), qv::to_utf8(row.path));
    WCHAR special[MAX_PATH];
    // This older form returns a BOOL and takes the buffer before the CSIDL; the final FALSE means
    // a missing folder is not created.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, special, row.csidl, FALSE));
    EXPECT_EQ(std::u16string(special), row.path);
    EXPECT_TRUE(std::filesystem::is_directory(*qv::host_path(row.path)));
  }
}

// The steps depend on each other: the path is fetched while the folder exists, the failures are
// checked while it is gone, and the creating call comes last, which also puts the folder back.
TEST(SHGetFolderPath, AMissingFolderFailsUntilItIsAskedToBeCreated) {
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path), S_OK);
  std::filesystem::remove_all(*qv::host_path(path));

  WCHAR again[MAX_PATH] = {u'x'};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, again), E_FAIL);
  // Failure must leave an empty string, not the x put there beforehand.
  EXPECT_EQ(again[0], 0);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, again, CSIDL_COMMON_PROGRAMS, FALSE));
  // With this flag the path is given without looking at the disk; the next check shows that
  // nothing was created either.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, again), S_OK);
  EXPECT_FALSE(std::filesystem::exists(*qv::host_path(path)));

  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, again, CSIDL_COMMON_PROGRAMS, TRUE));
  EXPECT_EQ(std::u16string(again), std::u16string(path));
  EXPECT_TRUE(std::filesystem::is_directory(*qv::host_path(path)));
}

TEST(SHGetFolderPath, UnknownFoldersAndMissingBuffersAreInvalid) {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x00FE, nullptr, 0, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, 0, nullptr), E_INVALIDARG);
  // A non-null dummy value shows that the failing call itself sets the pointer to null.
  PIDLIST_ABSOLUTE pidl = reinterpret_cast<PIDLIST_ABSOLUTE>(1);
  EXPECT_EQ(SHGetFolderLocation(nullptr, 0x00FE, nullptr, 0, &pidl), E_INVALIDARG);
  EXPECT_EQ(pidl, nullptr);
}

TEST(SHGetFolderLocation, TheItemListNamesTheFolderPath) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_EQ(SHGetFolderLocation(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, &pidl), S_OK);
  WCHAR wide[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, wide));
  EXPECT_EQ(std::u16string(wide), u"C:\\Program Files");
  char ansi[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(pidl, ansi));
  EXPECT_STREQ(ansi, "C:\\Program Files");
  // Freed here because the next call overwrites pidl with a new list.
  CoTaskMemFree(pidl);

  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAMS, &pidl), S_OK);
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, wide));
  // Only the tail is compared, since the start of the path depends on the user name.
  EXPECT_NE(std::u16string(wide).find(u"\\Start Menu\\Programs"), std::u16string::npos);
  ILFree(pidl);

  // The first two bytes are the item's size, 6: themselves plus the four letters. The zero size
  // after them ends the list, so it is well formed but holds no path.
  const BYTE foreign[] = {6, 0, 'a', 'b', 'c', 'd', 0, 0};  // not an item list of a file-system path
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), wide));
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, wide));
}

}  // namespace
