/*
 * Covers the calls that produce or resolve paths: system and temp folders, temp file names, full
 * paths, the current folder, short and long names, and free disk space. Many checks rest on one
 * length rule: a call that fits returns the length without the terminator, and one whose buffer is
 * too small returns the size needed with it. Tests that move the current folder hold a
 * KeepCurrentFolder, since that setting belongs to the whole process.
 */
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "files_fixture.h"
#include "qv/paths.h"
#include "qv/platform.h"
#include "qv/text.h"

namespace {

using files_test::dir;

TEST(Folders, SystemWindowsAndTempFoldersExistUnderC) {
  WCHAR buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows\\System32");
  EXPECT_EQ(GetFileAttributesW(buf), FILE_ATTRIBUTE_DIRECTORY);
  n = GetWindowsDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows");
  char abuf[MAX_PATH];
  // "C:\Windows\System32" has 19 characters, hence 20 below when the buffer is too small.
  EXPECT_EQ(GetSystemDirectoryA(abuf, MAX_PATH), 19u);
  EXPECT_STREQ(abuf, "C:\\Windows\\System32");
  // Too small: the size needed, counting the terminator.
  EXPECT_EQ(GetSystemDirectoryW(buf, 5), 20u);
  EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 11u);

  n = GetTempPathW(MAX_PATH, buf);
  std::u16string temp(buf, n);
  std::u16string want = u"C:\\Users\\" + qv::platform::settings().user_name + u"\\AppData\\Local\\Temp\\";
  EXPECT_EQ(temp, want);
  EXPECT_EQ(GetFileAttributesW(buf), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetTempPathW(3, buf), n + 1);
  EXPECT_EQ(GetTempPathA(MAX_PATH, abuf), n);
}

// Only the first three characters of the prefix are used, so "prefix" gives names starting with
// "pre". A number of 0 asks for a free name and creates the file to reserve it; any other number
// is written in hexadecimal, so 0x1A2B becomes "1A2B".
TEST(TempFileNames, NamesFollowThePatternAndFilesAreCreated) {
  // Called only to make sure C:\t exists.
  dir();
  WCHAR name[MAX_PATH];
  UINT u = GetTempFileNameW(u"C:\\t", u"prefix", 0, name);
  ASSERT_NE(u, 0u);
  std::u16string s(name);
  EXPECT_EQ(s.rfind(u"C:\\t\\pre", 0), 0u);
  EXPECT_EQ(s.substr(s.size() - 4), u".tmp");
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  // With a number given, the name is made but no file.
  EXPECT_EQ(GetTempFileNameW(u"C:\\t\\", u"ab", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name), u"C:\\t\\ab1A2B.tmp");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  char aname[MAX_PATH];
  EXPECT_NE(GetTempFileNameA("C:\\t", "a", 0, aname), 0u);
  EXPECT_EQ(GetFileAttributesA(aname), FILE_ATTRIBUTE_ARCHIVE);
}

TEST(TempFileNames, UniqueUnderConcurrency) {
  dir();
  constexpr int kThreads = 8, kEach = 60;
  // Sized before the threads start, and each thread appends only to its own element, so no lock is
  // needed.
  std::vector<std::vector<std::u16string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) {
        WCHAR name[MAX_PATH];
        // A failed call is not reported here; it shows up as a count below kEach after the join.
        if (GetTempFileNameW(u"C:\\t", u"qv", 0, name)) got[t].push_back(name);
      }
    });
  for (auto &th : threads) th.join();
  std::set<std::u16string> all;
  for (auto &v : got) {
    EXPECT_EQ(v.size(), static_cast<size_t>(kEach));
    all.insert(v.begin(), v.end());
  }
  // 8 threads of 60 names must give 480 distinct ones; a name handed out twice would make the set
  // smaller.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  // A second process sees the files already made and never hands out the same name.
  WCHAR first[MAX_PATH];
  ASSERT_NE(GetTempFileNameW(u"C:\\t", u"qv", 0, first), 0u);
  EXPECT_EQ(all.count(first), 0u);
}

TEST(FullPathName, JoinsAndFoldsAsWindows) {
  // Its destructor also runs when an ASSERT leaves the test early.
  files_test::KeepCurrentFolder keep;
  ASSERT_TRUE(SetCurrentDirectoryW(dir().c_str()));
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"x.txt", u"C:\\t\\x.txt"},
      {u"..\\y\\.\\z.txt", u"C:\\y\\z.txt"},
      {u"C:\\a\\..\\..\\b", u"C:\\b"},
      {u"c:/a/b/", u"C:\\a\\b\\"},  // the drive letter is upper-cased
      {u"\\rooted", u"C:\\rooted"},
      {u"C:rel", u"C:\\t\\rel"},
      {u"D:rel", u"D:\\rel"},
      {u"C:\\dots...\\name. ", u"C:\\dots\\name"},
      {u"\\\\server\\share\\..\\x", u"\\\\server\\share\\x"},
  };
  // Relative inputs start from C:\t. ".." stops at the root, so C:\a\..\..\b gives C:\b, and
  // \\server\share counts as a root too. Trailing dots and spaces are dropped from each component.
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.in));
    WCHAR buf[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD n = GetFullPathNameW(k.in.c_str(), MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string(buf, n), k.out);
    // A result ending in a separator has no file part, so the pointer must be set to null.
    if (k.out.back() == u'\\') {
      EXPECT_EQ(part, nullptr);
    } else {
      EXPECT_EQ(std::u16string(part), k.out.substr(k.out.find_last_of(u'\\') + 1));
    }
  }
  WCHAR small[4];
  // "C:\t\x.txt" has 10 characters, plus the terminator.
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 4, small, nullptr), 11u);
  char abuf[MAX_PATH];
  LPSTR apart = nullptr;
  EXPECT_EQ(GetFullPathNameA("q.txt", MAX_PATH, abuf, &apart), 10u);
  EXPECT_STREQ(abuf, "C:\\t\\q.txt");
  EXPECT_STREQ(apart, "q.txt");
}

TEST(CurrentDirectory, SetAndGet) {
  files_test::KeepCurrentFolder keep;
  dir();
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\T"));
  WCHAR buf[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
  // The folder was set as "c:\T" but is reported with an upper-case drive and its on-disk
  // spelling.
  EXPECT_EQ(std::u16string(buf, n), u"C:\\t");
  EXPECT_EQ(GetCurrentDirectoryW(2, buf), n + 1);
  ASSERT_TRUE(files_test::write(u"rel.txt", "r"));  // relative names follow the current folder
  EXPECT_NE(GetFileAttributesW(u"C:\\t\\rel.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\t\\nowhere"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\t\\rel.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  ASSERT_TRUE(SetCurrentDirectoryW(u"Z:\\"));
  n = GetCurrentDirectoryW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string(buf, n), u"Z:\\");
}

TEST(ShortAndLongNames, ReturnTheNameOfAnExistingFile) {
  ASSERT_TRUE(files_test::write(dir() + u"Long Name.txt", "x"));
  WCHAR buf[MAX_PATH];
  // The "short" name is simply the long one, with no 8.3 form: 5 characters of folder plus 13 of
  // name make 18.
  EXPECT_EQ(GetShortPathNameW(u"C:\\t\\Long Name.txt", buf, MAX_PATH), 18u);
  EXPECT_EQ(std::u16string(buf), u"C:\\t\\Long Name.txt");
  EXPECT_EQ(GetShortPathNameW(u"C:\\t\\Long Name.txt", buf, 4), 19u);
  EXPECT_EQ(GetShortPathNameW(u"C:\\t\\none.txt", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  char abuf[MAX_PATH];
  EXPECT_EQ(GetShortPathNameA("C:\\t\\Long Name.txt", abuf, MAX_PATH), 18u);
  EXPECT_EQ(GetLongPathNameW(u"C:\\t\\Long Name.txt", buf, MAX_PATH), 18u);
}

TEST(DiskFreeSpace, ReportsTheHostFileSystem) {
  ULARGE_INTEGER avail, total, free_bytes;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &avail, &total, &free_bytes));
  EXPECT_GT(total.QuadPart, 0u);
  // The space available to the caller can be less than the total free space, for example under a
  // quota, but never more.
  EXPECT_LE(avail.QuadPart, free_bytes.QuadPart);
  EXPECT_LE(free_bytes.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\missing\\", &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
