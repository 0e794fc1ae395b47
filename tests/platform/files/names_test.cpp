/*
 * Tests the calls that act on names instead of open handles: delete, copy, move, folder creation
 * and removal, and attributes. Each checks both the result and the last error, then often reads a
 * file back to show that a refused call changed nothing. Handles are opened with chosen share
 * modes to block an operation and closed again before the next step. Several tables and sequences
 * depend on their order, because one step sets up the state the next expects.
 */
#include "files_fixture.h"
#include "qv/files.h"
#include "qv/text.h"

namespace {

using files_test::dir;
using files_test::read;
using files_test::write;

TEST(DeleteFile, ResultsAndErrors) {
  ASSERT_TRUE(write(dir() + u"a.txt", "a"));
  CreateDirectoryW((dir() + u"sub").c_str(), nullptr);
  struct Case {
    std::u16string name;
    BOOL ok;
    DWORD error;
  } cases[] = {
      {dir() + u"A.TXT", TRUE, 0},  // case does not matter
      {dir() + u"a.txt", FALSE, ERROR_FILE_NOT_FOUND},
      {u"C:\\nowhere\\a.txt", FALSE, ERROR_PATH_NOT_FOUND},
      {dir() + u"sub", FALSE, ERROR_ACCESS_DENIED},
  };
  // The first row removes a.txt under another letter case, which is why the second finds nothing.
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.name));
    EXPECT_EQ(DeleteFileW(k.name.c_str()), k.ok);
    // The last error is compared only after a failure, since success says nothing about its value.
    if (!k.ok) {
      EXPECT_EQ(GetLastError(), k.error);
    }
  }
}

TEST(DeleteFile, OpenFileNeedsShareDelete) {
  const std::u16string f = dir() + u"open.txt";
  ASSERT_TRUE(write(f, "x"));
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  // Deletion is now shared, so the delete succeeds while the handle is still open.
  h = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(DeleteFileW(f.c_str()));
  CloseHandle(h);
}

TEST(CopyFile, FailIfExistsSharingAndReadOnlyTargets) {
  const std::u16string src = dir() + u"src.txt", dst = dir() + u"dst.txt";
  ASSERT_TRUE(write(src, "source"));
  EXPECT_FALSE(CopyFileW((dir() + u"none.txt").c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // TRUE means fail if the target exists; here it does not exist yet.
  ASSERT_TRUE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(read(dst), "source");
  // The source gets new content, so reading the target tells whether a later copy took place.
  ASSERT_TRUE(write(src, "second"));
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(read(dst), "source");
  ASSERT_TRUE(CopyFileA("C:\\t\\src.txt", "C:\\t\\dst.txt", FALSE));
  EXPECT_EQ(read(dst), "second");

  // A target held open without sharing, or a source being written without read sharing, stops the copy.
  HANDLE h = CreateFileW(dst.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  // The copy has to read the source, which this handle does not share.
  h = CreateFileW(src.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);

  // Overwriting is allowed by the FALSE below, yet the target's read-only attribute still blocks
  // it.
  ASSERT_TRUE(SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(MoveFile, ReplaceExistingAndDelayedRenames) {
  const std::u16string a = dir() + u"a.txt", b = dir() + u"b.txt";
  ASSERT_TRUE(write(a, "A"));
  ASSERT_TRUE(write(b, "B"));
  // Without MOVEFILE_REPLACE_EXISTING an existing target is an error, and MoveFileW has no way to
  // pass that flag.
  EXPECT_FALSE(MoveFileW(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(read(b), "A");
  EXPECT_EQ(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
  // Now the source is gone while the target exists; the missing source decides the error.
  EXPECT_FALSE(MoveFileW(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(MoveFileW(b.c_str(), a.c_str()));
  EXPECT_EQ(read(a), "A");

  // An open file without delete sharing cannot be renamed.
  HANDLE h = CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(MoveFileW(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);

  // Delayed renames and deletions are recorded, in order, and nothing moves now.
  ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  // A null target asks for deletion and is recorded with an empty "to".
  ASSERT_TRUE(MoveFileExW(a.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(read(a), "A");
  auto pending = qv::pending_renames();
  // Stops before the indexing below if entries are missing. The exact count also requires that
  // nothing was recorded before this test's two calls.
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].from, a);
  EXPECT_EQ(pending[0].to, b);
  EXPECT_EQ(pending[1].from, a);
  EXPECT_EQ(pending[1].to, u"");
}

// The steps form one story and cannot be reordered: d\x\y fails while d\x is absent, d cannot be
// removed while it holds x, and removing x first lets the final step succeed.
TEST(Directories, CreateAndRemoveResults) {
  const std::u16string d = dir() + u"d";
  struct Step {
    bool create;  // else remove
    std::u16string name;
    BOOL ok;
    DWORD error;
  } steps[] = {
      {true, d, TRUE, 0},
      {true, d, FALSE, ERROR_ALREADY_EXISTS},
      {true, d + u"\\x\\y", FALSE, ERROR_PATH_NOT_FOUND},
      {true, d + u"\\x", TRUE, 0},
      {false, d, FALSE, ERROR_DIR_NOT_EMPTY},
      {false, d + u"\\x", TRUE, 0},
      {false, d + u"\\x", FALSE, ERROR_FILE_NOT_FOUND},
      {false, d, TRUE, 0},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(qv::to_utf8(s.name) + (s.create ? " create" : " remove"));
    EXPECT_EQ(s.create ? CreateDirectoryW(s.name.c_str(), nullptr) : RemoveDirectoryW(s.name.c_str()), s.ok);
    if (!s.ok) {
      EXPECT_EQ(GetLastError(), s.error);
    }
  }
  ASSERT_TRUE(write(dir() + u"f", "x"));
  // The name exists but is a file, so the error is ERROR_DIRECTORY and not a not-found one.
  EXPECT_FALSE(RemoveDirectoryW((dir() + u"f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(CreateDirectoryA("C:\\t\\ansi", nullptr));
  EXPECT_TRUE(RemoveDirectoryA("C:\\t\\ANSI"));
}

TEST(Attributes, StoredAndReported) {
  const std::u16string f = dir() + u"attr.txt";
  ASSERT_TRUE(write(f, "x"));
  EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(u"C:\\t"), FILE_ATTRIBUTE_DIRECTORY);
  const DWORD sets[] = {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                        FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_TEMPORARY};
  // Each call replaces the whole set instead of adding to it, so the exact comparison would catch
  // a bit left from the previous round. The third round also shows that a read-only file still
  // accepts new attributes.
  for (DWORD a : sets) {
    ASSERT_TRUE(SetFileAttributesW(f.c_str(), a));
    EXPECT_EQ(GetFileAttributesW(f.c_str()), a);
  }
  EXPECT_EQ(GetFileAttributesW(u"C:\\t\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Here the parent folder is missing too, which changes the error from file not found to path not
  // found.
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesW(u"C:\\t\\none", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A file created with attributes keeps them.
  HANDLE h = CreateFileW((dir() + u"h.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                         nullptr);
  CloseHandle(h);
  // Only HIDDEN was asked for; creating a file adds ARCHIVE.
  EXPECT_EQ(GetFileAttributesW((dir() + u"h.txt").c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

}  // namespace
