/*
 * Checks wildcard matching on its own through qv::wildcard_match, then through the FindFirstFile
 * family on a real folder. The listing tests use find_all, which walks a search to its end and
 * closes it, so they can compare whole results, order included. The error tests separate a search
 * without matches from a missing folder and from a handle of the wrong kind.
 */
#include <vector>

#include "files_fixture.h"
#include "qv/files.h"
#include "qv/text.h"

namespace {

using files_test::dir;
using files_test::write;

// In "*1?.*" against "qvpdrj1u.dll" the first star takes "qvpdrj", "?" takes "u" and the last star
// takes "dll". "*a*b*c*" fails on "xxaxxcxxbxx" because no "c" follows the "b". The last row needs
// case folding beyond ASCII.
TEST(Wildcards, MatchAsWindowsDoes) {
  struct Case {
    std::u16string pattern, name;
    bool match;
  } cases[] = {
      {u"*", u"anything.txt", true},
      {u"*.*", u"noext", true},
      {u"*.txt", u"A.TXT", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"a.b.txt", true},
      {u"a?c", u"abc", true},
      {u"a?c", u"ac", false},
      {u"a?c", u"abbc", false},
      {u"ab?", u"ab", true},  // '?' may match nothing at the end
      {u"a?.txt", u"a.txt", true},  // ... or before a dot
      {u"*.", u"noext", true},
      {u"*.", u"has.ext", false},
      {u"name.*", u"name", true},
      {u"QVP*.DLL", u"qvpdrj1u.dll", true},
      {u"QVP*.DLL", u"qvpdrj1u.dl", false},
      {u"*1?.*", u"qvpdrj1u.dll", true},
      {u"*a*b*c*", u"xxaxxbxxcxx", true},
      {u"*a*b*c*", u"xxaxxcxxbxx", false},
      {u"\u00e9t\u00e9.txt", u"\u00c9T\u00c9.TXT", true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.pattern) + " ~ " + qv::to_utf8(k.name));
    EXPECT_EQ(qv::wildcard_match(k.pattern, k.name), k.match);
  }
}

// Collects every name a pattern finds. A search that fails to start gives an empty list, so
// callers cannot tell why from the result.
std::vector<std::u16string> find_all(const std::u16string &pattern) {
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  // FindFirstFileW has already filled in the first entry, so it is stored before asking for the
  // next.
  do out.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  // FindNextFileW returns FALSE for any failure, so this confirms the listing ended normally. It
  // has to run before FindClose, which may change the last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return out;
}

TEST(FindFiles, ListsMatchesInNameOrder) {
  const std::u16string d = dir() + u"f\\";
  CreateDirectoryW(d.substr(0, d.size() - 1).c_str(), nullptr);
  for (auto name : {u"b.txt", u"A.txt", u"c.dat", u"noext"}) ASSERT_TRUE(write(d + name, "12345"));
  CreateDirectoryW((d + u"Sub").c_str(), nullptr);
  using V = std::vector<std::u16string>;
  EXPECT_EQ(find_all(d + u"*.txt"), (V{u"A.txt", u"b.txt"}));
  // The order ignores case: "Sub" comes last, whereas comparing raw character codes would put it
  // before "b.txt".
  EXPECT_EQ(find_all(d + u"*"), (V{u".", u"..", u"A.txt", u"b.txt", u"c.dat", u"noext", u"Sub"}));
  EXPECT_EQ(find_all(d + u"*."), (V{u".", u"..", u"noext", u"Sub"}));
  EXPECT_EQ(find_all(d + u"?.*"), (V{u".", u"..", u"A.txt", u"b.txt", u"c.dat"}));
  EXPECT_EQ(find_all(d + u"B.TXT"), (V{u"b.txt"}));  // a plain name finds the on-disk spelling

  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((d + u"c.dat").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  FindClose(h);
  h = FindFirstFileW((d + u"Sub").c_str(), &fd);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);

  WIN32_FIND_DATAA fa;
  h = FindFirstFileA("C:\\t\\f\\*.dat", &fa);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fa.cFileName, "c.dat");
  // Only c.dat matches, and FindFirstFileA has already returned it.
  EXPECT_FALSE(FindNextFileA(h, &fa));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
}

TEST(FindFiles, Errors) {
  WIN32_FIND_DATAW fd;
  struct Case {
    std::u16string pattern;
    DWORD error;
  } cases[] = {
      {dir() + u"*.none", ERROR_FILE_NOT_FOUND},
      {u"C:\\missing\\*", ERROR_PATH_NOT_FOUND},
      {dir(), ERROR_FILE_NOT_FOUND},  // a folder name ending in a separator
  };
  // An existing folder with no match gives ERROR_FILE_NOT_FOUND; a folder that does not exist
  // gives ERROR_PATH_NOT_FOUND.
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.pattern));
    EXPECT_EQ(FindFirstFileW(k.pattern.c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), k.error);
  }
  EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x4440), &fd));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x4440)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A file handle is not a find handle.
  HANDLE f = CreateFileW((dir() + u"x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_FALSE(FindClose(f));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The refused FindClose must leave the file handle open, so it still needs its own close.
  CloseHandle(f);
}

}  // namespace
