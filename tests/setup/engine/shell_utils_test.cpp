// The program folders, shortcuts written there (read back by lnkinfo) and the removal of the installer's
// program-menu folders, with fixtures that try to lead a delete or a shortcut out of the program folder.
#include "engine/shell_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/file_utils.h"
#include "media.h"
#include "win/shlobj.h"

namespace {

namespace fs = std::filesystem;
using mediatest::WriteFile;
using mediatest::Exists;
using mediatest::Host;

// The flag asks the shell for the path without checking that the folder exists. SetUp needs that,
// as it creates the folder from this answer, and so does the test that removes both folders. The
// buffer starts zeroed, so a failed call gives an empty string.
std::u16string Folder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path);
  return path;
}

class ProgramMenuTest : public ::testing::Test {
 protected:
  // COM is started for each test and closed again in TearDown. The file in C:\outside is the
  // witness: it lies beyond the program folder, so no removal may reach it.
  void SetUp() override {
    CoInitialize(nullptr);
    common_ = Folder(CSIDL_COMMON_PROGRAMS);
    CreateDir(common_.c_str());
    CreateDir(u"C:\\outside");
    WriteFile(u"C:\\outside\\keep.txt", "keep");
  }
  void TearDown() override { CoUninitialize(); }
  std::u16string common_;
};

TEST_F(ProgramMenuTest, FoldersComeFromTheShell) {
  EXPECT_EQ(getProgramFilesDir(), u"C:\\Program Files");
  EXPECT_EQ(GetProgramPath(u"QV\\Printer"), common_ + u"\\QV\\Printer");
  EXPECT_EQ(GetProgramPath(u""), common_);
  // Parent steps, a drive path and a path from the root are all refused with an empty string. In
  // the second one QV takes one step down and the two parent steps lead one level above the
  // program folder.
  for (const char16_t *outside : {u"..\\Startup", u"QV\\..\\..\\x", u"C:\\outside", u"\\outside"})
    EXPECT_EQ(GetProgramPath(outside), u"") << qv::to_utf8(outside);

  // Without the common folder the user's is used; without either there is none.
  fs::remove_all(Host(common_));
  const std::u16string user = Folder(CSIDL_PROGRAMS);
  EXPECT_EQ(GetProgramPath(u"QV"), user + u"\\QV");
  // Only the existence of the folders decides: the same call gave the user's path a moment ago and
  // gives an empty string once that folder is gone too.
  fs::remove_all(Host(user));
  EXPECT_EQ(GetProgramPath(u"QV"), u"");
}

// The extension is added only where the name has none: "Readme.LNK" counts as having it in spite
// of the capitals, and "a.lnk.txt" is left alone although .lnk stands in the middle.
TEST_F(ProgramMenuTest, ShortcutNamesGetTheLinkExtensionOnce) {
  const ShortcutInfo info{u"C:\\Program Files\\QV\\Uninst.exe", u"/remove", u"Remove QV", u"", 0,
                          u"C:\\Program Files\\QV"};
  const struct {
    const char16_t *link;
    const char16_t *file;
  } rows[] = {{u"Uninstall", u"Uninstall.lnk"}, {u"Readme.LNK", u"Readme.LNK"}, {u"a.lnk.txt", u"a.lnk.txt"}};
  for (const auto &row : rows) {
    EXPECT_EQ(SetShortcutTarget(u"QV\\Printer", row.link, info), 1);
    EXPECT_TRUE(Exists(common_ + u"\\QV\\Printer\\" + row.file)) << qv::to_utf8(row.file);
  }
  EXPECT_EQ(fs::directory_entry(Host(common_ + u"\\QV\\Printer\\Readme.LNK")).path().filename(), "Readme.LNK");
}

TEST_F(ProgramMenuTest, LnkinfoReadsTheShortcut) {
  const ShortcutInfo info{u"C:\\Program Files\\QV\\Uninst.exe", u"/remove /lang 0409", u"Remove the QV printer",
                          u"C:\\Program Files\\QV\\Uninst.exe", 1, u"C:\\Program Files\\QV"};
  ASSERT_EQ(SetShortcutTarget(u"QV", u"Uninstall", info), 1);
  std::string out;
  // Needs the lnkinfo tool on the host. Its error output is joined to the normal output, so a
  // failed check below prints what the tool said. The quotes keep a path with spaces in one piece.
  ASSERT_EQ(qvtest::run("lnkinfo '" + Host(common_ + u"\\QV\\Uninstall.lnk").string() + "' 2>&1", &out), 0);
  for (const char *expected :
       {"Local path\t\t\t: C:\\Program Files\\QV\\Uninst.exe", "Command line arguments\t\t: /remove /lang 0409",
        "Description\t\t\t: Remove the QV printer", "Icon location\t\t\t: C:\\Program Files\\QV\\Uninst.exe",
        "Working directory\t\t: C:\\Program Files\\QV"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST_F(ProgramMenuTest, ShortcutsStayInsideTheProgramFolder) {
  const ShortcutInfo info{u"C:\\x.exe", u"", u"", u"", 0, u""};
  // The folder and the link name are checked separately, since either could climb out. An empty
  // link name is refused as well, and each refusal returns 0.
  EXPECT_EQ(SetShortcutTarget(u"..\\..\\..\\..\\..\\..\\outside", u"Evil", info), 0);
  EXPECT_EQ(SetShortcutTarget(u"QV", u"..\\..\\Evil", info), 0);
  EXPECT_EQ(SetShortcutTarget(u"QV", u"", info), 0);
  EXPECT_FALSE(Exists(u"C:\\outside\\Evil.lnk"));
  EXPECT_FALSE(Exists(common_ + u"\\Evil.lnk"));
}

TEST_F(ProgramMenuTest, RemoveDirTreeTakesTheSubFolderAndTheEmptyParents) {
  CreateDir((common_ + u"\\QV\\Printer\\Tools").c_str());
  WriteFile(common_ + u"\\QV\\Printer\\Tools\\Probe.lnk", "l");
  WriteFile(common_ + u"\\QV\\Printer\\Uninstall.lnk", "l");
  // Only Tools goes, with the link in it. The walk up then stops at Printer, which still holds
  // Uninstall.lnk.
  RemoveDirTree(u"QV", u"Printer\\Tools", 0);
  EXPECT_FALSE(Exists(common_ + u"\\QV\\Printer\\Tools"));
  EXPECT_TRUE(Exists(common_ + u"\\QV\\Printer\\Uninstall.lnk"));  // not empty: kept

  // Here Printer goes together with its link, which leaves QV empty, so QV goes as well. The walk
  // ends at the common programs folder, which is kept even when nothing is left in it.
  RemoveDirTree(u"QV", u"Printer", 0);
  EXPECT_FALSE(Exists(common_ + u"\\QV"));
  EXPECT_TRUE(Exists(common_));
}

TEST_F(ProgramMenuTest, RemoveDirTreeLeavesAFolderAnotherProgramStillUses) {
  CreateDir((common_ + u"\\QV\\Printer").c_str());
  WriteFile(common_ + u"\\QV\\Printer\\Uninstall.lnk", "l");
  WriteFile(common_ + u"\\QV\\Scanner.lnk", "other program");
  // The sub-folder is removed with its contents, but its parent is removed only when empty, so
  // Scanner.lnk keeps QV in place.
  RemoveDirTree(u"QV", u"Printer", 100);
  EXPECT_FALSE(Exists(common_ + u"\\QV\\Printer"));
  EXPECT_TRUE(Exists(common_ + u"\\QV\\Scanner.lnk"));

  // Without a sub-folder the named folder goes whole.
  RemoveDirTree(u"QV", nullptr, 0);
  EXPECT_FALSE(Exists(common_ + u"\\QV"));
}

TEST_F(ProgramMenuTest, RemoveDirTreeStaysInsideTheProgramFolder) {
  WriteFile(common_ + u"\\Other.lnk", "another program's shortcut");
  CreateDir((common_ + u"\\QV").c_str());
  // The path through this link looks as if it lies inside the program folder, so a check of the
  // text alone would let the delete through to C:\outside.
  fs::create_directory_symlink(Host(u"C:\\outside"), Host(common_ + u"\\QV\\escape"));
  const struct {
    const char16_t *name;
    const char16_t *sub;
  } rows[] = {
      {u"", nullptr},          {u"..\\..\\..\\..\\..\\..\\outside", nullptr},
      {u"C:\\outside", nullptr}, {u"QV", u"..\\.."},
      {u"QV", u"escape"},      {u"QV\\escape", nullptr},
  };
  // The empty name stands for the program folder itself, and Other.lnk would be lost if it were
  // accepted. What counts is what is left on disk after all the rows have run.
  for (const auto &row : rows) RemoveDirTree(row.name, row.sub, 0);
  EXPECT_TRUE(Exists(u"C:\\outside\\keep.txt"));
  EXPECT_TRUE(Exists(common_ + u"\\Other.lnk"));
}

}  // namespace
