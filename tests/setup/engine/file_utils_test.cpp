// The copy family, the tree delete and the uninstall registration over fixture trees under drive C:, with
// links that point out of the tree to show that no walk leaves its folder.
#include "engine/file_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "media.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;
using mediatest::WriteFile;
using mediatest::Exists;
using mediatest::Host;

// C:\src with files, a sub-folder and a link to C:\outside, which holds a file that must survive.
class TreeTest : public ::testing::Test {
 protected:
  // The name Driver occurs at the top and again below Sub, so a filter by folder name can be seen
  // to act on one and not the other. README has no extension and "odd." an empty one, two ways to
  // fall outside a list of extensions. Both links, one to a folder and one to a file, lead to
  // C:\outside.
  void SetUp() override {
    CreateDir(u"C:\\src\\Sub\\Driver");
    CreateDir(u"C:\\src\\Driver");
    CreateDir(u"C:\\outside");
    WriteFile(u"C:\\src\\A.INI", "a");
    WriteFile(u"C:\\src\\README", "r");
    WriteFile(u"C:\\src\\odd.", "o");
    WriteFile(u"C:\\src\\Help.chm", "h");
    WriteFile(u"C:\\src\\skip.ini", "s");
    WriteFile(u"C:\\src\\Driver\\d.inf", "d");
    WriteFile(u"C:\\src\\Sub\\Driver\\x.ini", "x");
    WriteFile(u"C:\\outside\\keep.txt", "keep");
    fs::create_directory_symlink(Host(u"C:\\outside"), Host(u"C:\\src\\Sub\\escape"));
    fs::create_symlink(Host(u"C:\\outside\\keep.txt"), Host(u"C:\\src\\filelink.txt"));
  }
};

TEST_F(TreeTest, DeleteDirTreeRemovesLinksButNotWhatTheyPointAt) {
  // Windows refuses to delete a read-only file, so the result 1 also tells that the attribute did
  // not stop the tree delete.
  SetFileAttributesW(u"C:\\src\\A.INI", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(DeleteDirTree(u"C:\\src", TRUE), 1);
  EXPECT_FALSE(Exists(u"C:\\src"));
  EXPECT_TRUE(Exists(u"C:\\outside\\keep.txt"));
}

TEST_F(TreeTest, DeleteDirTreeRefusesFoldersThatAreNotItsOwn) {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  CreateDir(temp);
  // GetTempPathW ends its result with a backslash, so the name is added directly; the expanded
  // Start Menu path below has none and needs one before Other.lnk.
  const std::u16string in_temp = std::u16string(temp) + u"other.txt";
  WriteFile(in_temp, "t");
  WCHAR programs[MAX_PATH];
  ExpandEnvironmentStringsW(u"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs", programs, MAX_PATH);
  CreateDir(programs);
  const std::u16string shortcut = std::u16string(programs) + u"\\Other.lnk";
  WriteFile(shortcut, "l");
  // An empty path, the drive root in two spellings, the temporary folder itself, the Start Menu's
  // Programs folder and a link must each give 0. The files laid in the last three show afterwards
  // that nothing was deleted before the refusal.
  const std::array<std::u16string, 6> kRefused = {u"", u"C:\\", u"C:", temp, programs,
                                                  u"C:\\src\\Sub\\escape"};  // a link is not walked
  for (const auto &f : kRefused) EXPECT_EQ(DeleteDirTree(f.c_str(), TRUE), 0) << qv::to_utf8(f);
  EXPECT_EQ(DeleteDirTree(nullptr, FALSE), 0);
  EXPECT_TRUE(Exists(in_temp));
  EXPECT_TRUE(Exists(shortcut));
  EXPECT_TRUE(Exists(u"C:\\outside\\keep.txt"));
  // Below the temporary folder a work folder can go.
  int created = 0;
  const std::u16string work = CreateWorkDir(nullptr, &created);
  ASSERT_EQ(created, 1);
  // rfind with position 0 tests the start of the string alone. The path ends in a backslash, so
  // DeleteDirTree is also tried here with a trailing separator.
  EXPECT_EQ(work.rfind(std::u16string(temp) + u"PrnSetup", 0), 0u);
  EXPECT_EQ(work.back(), u'\\');
  EXPECT_EQ(DeleteDirTree(work.c_str(), TRUE), 1);
  EXPECT_FALSE(Exists(work));
  EXPECT_TRUE(Exists(in_temp));
}

TEST_F(TreeTest, CopiesDoNotFollowLinksOutOfTheTree) {
  ASSERT_EQ(CpyFilesInDir(u"C:\\src", u"C:\\dst", FALSE), 1);
  EXPECT_TRUE(Exists(u"C:\\dst\\Sub\\Driver\\x.ini"));
  EXPECT_FALSE(Exists(u"C:\\dst\\Sub\\escape"));
  EXPECT_FALSE(Exists(u"C:\\dst\\filelink.txt"));
  ASSERT_EQ(CpyDirsOnly(u"C:\\src", u"C:\\dirs"), 1);
  EXPECT_TRUE(Exists(u"C:\\dirs\\Sub\\Driver"));
  EXPECT_FALSE(Exists(u"C:\\dirs\\A.INI"));
  EXPECT_FALSE(Exists(u"C:\\dirs\\Sub\\escape"));
  EXPECT_EQ(RemoveReadonlyAttrInDir(u"C:\\src"), 1);
}

TEST_F(TreeTest, ReadOnlyDestinationsAndFailIfExists) {
  CreateDir(u"C:\\dst");
  WriteFile(u"C:\\dst\\A.INI", "old");
  SetFileAttributesW(u"C:\\dst\\A.INI", FILE_ATTRIBUTE_READONLY);
  // With the last argument TRUE an existing file keeps its content, "old", yet loses its read-only
  // attribute. The attribute is therefore set again before the second call, whose FALSE has to
  // replace the text with "a" in a file that is read-only once more.
  ASSERT_EQ(CpyOnlyFilesInDir(u"C:\\src", u"C:\\dst", {}, TRUE), 1);  // "exists" is not a failure
  EXPECT_EQ(GetFileAttributesW(u"C:\\dst\\A.INI") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(qvtest::read_file(Host(u"C:\\dst\\A.INI")), "old");
  SetFileAttributesW(u"C:\\dst\\A.INI", FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(CpyOnlyFilesInDir(u"C:\\src", u"C:\\dst", {}, FALSE), 1);
  EXPECT_EQ(qvtest::read_file(Host(u"C:\\dst\\A.INI")), "a");
  EXPECT_FALSE(Exists(u"C:\\dst\\Sub"));
  EXPECT_EQ(CpyFilesInDir(u"", u"C:\\dst", FALSE), 0);
}

TEST_F(TreeTest, FilteredCopies) {
  // The name is matched at the top of the source and not deeper: Driver is left out while
  // Sub\Driver is copied. An empty name to leave out is an error, 0, and not a plain copy.
  ASSERT_EQ(CpyFilesInDirExcept(u"C:\\src", u"C:\\ex", u"Driver", FALSE), 1);
  EXPECT_FALSE(Exists(u"C:\\ex\\Driver"));
  EXPECT_TRUE(Exists(u"C:\\ex\\Sub\\Driver\\x.ini"));
  EXPECT_EQ(CpyFilesInDirExcept(u"C:\\src", u"C:\\ex2", u"", FALSE), 0);

  // The count passed is 2, so inf is not used and Driver\d.inf stays behind. A.INI matches ini, so
  // case does not matter; skip.ini matches too but is taken out by the list of excepted names.
  const LPCWSTR exts[] = {u"ini", u"chm", u"inf"};
  ASSERT_EQ(CpyFilesInDirOnlyExts(u"C:\\src", u"C:\\ext", exts, 2, {u"skip.ini"}, FALSE), 1);
  EXPECT_TRUE(Exists(u"C:\\ext\\A.INI"));
  EXPECT_TRUE(Exists(u"C:\\ext\\Help.chm"));
  EXPECT_TRUE(Exists(u"C:\\ext\\Sub\\Driver\\x.ini"));
  EXPECT_FALSE(Exists(u"C:\\ext\\README"));
  EXPECT_FALSE(Exists(u"C:\\ext\\odd."));
  EXPECT_FALSE(Exists(u"C:\\ext\\skip.ini"));
  EXPECT_FALSE(Exists(u"C:\\ext\\Driver\\d.inf"));  // inf is beyond the count
}

TEST(FileUtils, NamesFromTheMediaStayInsideTheirFolder) {
  // A name passes when it is relative, not empty and made of proper parts between slashes of
  // either kind. One part that is ".." or ".", a drive, a leading slash or a doubled one refuses
  // the whole name.
  constexpr std::array<std::pair<const char16_t *, bool>, 11> kNames = {{
      {u"Drivers", true}, {u"Drivers\\VS64", true}, {u"a/b", true}, {u"..", false}, {u"Drivers\\..\\..\\x", false},
      {u".\\x", false}, {u"C:\\Windows", false}, {u"\\Windows", false}, {u"/etc", false}, {u"a\\\\b", false},
      {u"", false},
  }};
  for (auto [name, safe] : kNames) {
    EXPECT_EQ(IsSafeSubPath(name), safe) << qv::to_utf8(name);
    // JoinInside applies the same rule and answers a refused name with an empty string.
    EXPECT_EQ(JoinInside(u"C:\\work\\", name).empty(), !safe);
  }
  EXPECT_EQ(JoinInside(u"C:\\work\\", u"Drivers"), u"C:\\work\\Drivers");
}

TEST(FileUtils, CreateDirAndIsEmptyDir) {
  CreateDir(u"C:\\a\\b\\c");
  EXPECT_TRUE(Exists(u"C:\\a\\b\\c"));
  // Sub-folders count as content: C:\a holds b and gives 0. A folder that does not exist gives 1.
  EXPECT_EQ(IsEmptyDir(u"C:\\a\\b\\c"), 1);
  EXPECT_EQ(IsEmptyDir(u"C:\\a"), 0);
  EXPECT_EQ(IsEmptyDir(u"C:\\"), 0);
  EXPECT_EQ(IsEmptyDir(u"C:\\nothing"), 1);
}

// Reads one text value and hands the registry's result back through rc. The buffer starts as
// zeros, so a missing value reads as an empty string; size is in bytes, 512 for the 256
// characters.
std::u16string ReadText(HKEY key, LPCWSTR name, LONG *rc) {
  WCHAR out[256] = {};
  DWORD size = sizeof out;
  *rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(out), &size);
  return out;
}

TEST(FileUtils, UninstallRegistration) {
  HKEY base = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &base, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(base);
  // The word false as publisher, in mixed case here, means that no Publisher value is written.
  for (auto [publisher, written] : {std::pair{u"VELDRA QUORSEN", true}, std::pair{u"fAlSe", false}}) {
    ASSERT_EQ(RegisterUninstallEntry(u"QVSetup", u"QV Printer Setup", publisher, u"C:\\Program Files\\QV",
                                     u"C:\\Program Files\\QV\\Setup.exe /UnInst"),
              1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QVSetup", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    LONG rc = 0;
    EXPECT_EQ(ReadText(key, u"DisplayName", &rc), u"QV Printer Setup");
    ReadText(key, u"Publisher", &rc);
    EXPECT_EQ(rc == ERROR_SUCCESS, written);
    DWORD no_modify = 0, size = sizeof no_modify;
    EXPECT_EQ(RegQueryValueExW(key, u"NoModify", nullptr, nullptr, reinterpret_cast<BYTE *>(&no_modify), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(no_modify, 1u);
    RegCloseKey(key);
    // The entry goes before the next round, so a Publisher value from the first cannot be taken
    // for one written by the second.
    EXPECT_EQ(DeleteUninstallEntry(u"QVSetup"), ERROR_SUCCESS);
  }
  // A subkey name never reaches beyond the Uninstall key.
  EXPECT_EQ(RegisterUninstallEntry(u"..\\..\\Run", u"x", u"x", u"x", u"x"), 0);
  EXPECT_NE(DeleteUninstallEntry(u"..\\Uninstall"), ERROR_SUCCESS);
}

// A system where nothing registered an uninstaller yet has no Uninstall key: the first registration makes it, and
// taking back an entry there changes nothing.
TEST(FileUtils, UninstallRegistrationWithoutTheUninstallKey) {
  // The results are not looked at, because the open just below must fail before the test goes on.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  HKEY key = nullptr;
  ASSERT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(DeleteUninstallEntry(u"QVSetup"), ERROR_SUCCESS);
  ASSERT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS)
      << "taking back an entry made no key";
  ASSERT_EQ(RegisterUninstallEntry(u"QVSetup", u"QV Printer Setup", u"FALSE", u"C:\\Program Files\\QV",
                                   u"C:\\Program Files\\QV\\Setup.exe /UnInst"),
            1);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QVSetup", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  LONG rc = 0;
  EXPECT_EQ(ReadText(key, u"DisplayName", &rc), u"QV Printer Setup");
  RegCloseKey(key);
  EXPECT_EQ(DeleteUninstallEntry(u"QVSetup"), ERROR_SUCCESS);
}

}  // namespace
