/*
 * Drives the Win32 file calls on real files: opening with each disposition and share mode, the
 * read-only attribute, delete-on-close, then reading, writing, seeking, resizing, file times and
 * explicit offsets on open handles. Most tests prepare a file with the fixture's write and inspect
 * the result with read. Those helpers open handles of their own, write sharing nothing and read
 * sharing only reading, so a conflicting handle under test has to be closed before they run.
 * Last-error checks come before the next Win32 call, which could replace the value.
 */
#include <sys/stat.h>

#include "files_fixture.h"
#include "qv/paths.h"
#include "qv/text.h"

namespace {

using files_test::dir;
using files_test::read;
using files_test::write;

TEST(CreateFile, DispositionsGiveWindowsResultsAndErrors) {
  const std::u16string existing = dir() + u"existing.txt", missing = dir() + u"missing.txt";
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;         // last error after the call
    // Compared with the result of read(), where "<missing>" means the file could not be opened and
    // "" means it exists but holds no bytes.
    std::string after;   // content afterwards
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << k.disposition << " exists " << k.exists);
    // Both names are reset for each case, because a creating disposition in an earlier row leaves
    // the "missing" file behind. The results are ignored, since deleting an absent file is
    // expected to fail here.
    DeleteFileW(existing.c_str());
    DeleteFileW(missing.c_str());
    ASSERT_TRUE(write(existing, "old"));
    const std::u16string &name = k.exists ? existing : missing;
    // Plants a marker value, so the ERROR_SUCCESS rows pass only if CreateFileW itself sets the
    // last error on success instead of leaving the old one.
    SetLastError(12345);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, k.disposition, 0, nullptr);
    // Saved at once, because CloseHandle below may change the last error.
    DWORD err = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.opens);
    EXPECT_EQ(err, k.error);
    // The handle shares nothing, so it must be closed before read() opens the same name; otherwise
    // read() would return "<missing>".
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(read(name), k.after);
  }
}

// Dispositions run from 1 (CREATE_NEW) to 5 (TRUNCATE_EXISTING), so 0 and 6 fall just outside the
// range. The three C:\x.txt rows expect ERROR_INVALID_PARAMETER although this test never creates
// that file, so arguments are judged before the file is looked up.
TEST(CreateFile, BadArgumentsAndPaths) {
  struct Case {
    std::u16string name;
    DWORD access, disposition, error;
  } cases[] = {
      {u"C:\\no\\such\\folder\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\no_such_folder\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\x.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {u"C:\\x.txt", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {u"C:\\x.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},  // truncation needs write
      {u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder without backup semantics
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(qv::to_utf8(k.name));
    HANDLE h = CreateFileW(k.name.c_str(), k.access, 0, nullptr, k.disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), k.error);
  }
  // The same folder that is refused in the last row opens once FILE_FLAG_BACKUP_SEMANTICS is
  // given.
  HANDLE d = CreateFileW(u"C:\\", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(d, INVALID_HANDLE_VALUE);
  CloseHandle(d);
}

// Sharing is checked in both directions: the first handle's share mode must allow the second's
// access, and the second's share mode must allow the access the first already holds. For {W, SR,
// R, SR} the first handle permits a reader, but the second does not share writing, which the first
// is doing, so it is refused. Changing the last SR to SRW makes the same pair succeed.
TEST(CreateFile, SharingBetweenHandles) {
  const std::u16string f = dir() + u"shared.bin";
  ASSERT_TRUE(write(f, "data"));
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case {
    DWORD first_access, first_share, second_access, second_share;
    bool second_opens;
  } cases[] = {
      {R, SR, R, SR, true},     {R, 0, R, SR, false},     {R, SR, W, SRW, false}, {R, SRW, W, SRW, true},
      {W, SR, R, SRW, true},    {W, SR, R, SR, false},    {RW, 0, R, SRW, false}, {RW, SRW, RW, SRW, true},
      {0, 0, RW, 0, true},  // an attributes-only open never conflicts
      {R, SW, W, SR, true},     {R, SW, R, SW, false},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.first_access << "/" << k.first_share << " then "
                                    << k.second_access << "/" << k.second_share);
    HANDLE a = CreateFileW(f.c_str(), k.first_access, k.first_share, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the first handle the second open would have nothing to conflict with, so the test
    // stops here.
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = CreateFileW(f.c_str(), k.second_access, k.second_share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, k.second_opens);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(b);
    }
    // Both handles are gone before the next row; a leftover one would clash with that row's first
    // open.
    CloseHandle(a);
  }
  // Once the first handle is closed the file opens again.
  HANDLE a = CreateFileW(f.c_str(), RW, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // This opener shares reading and writing, so the refusal comes only from the first handle's
  // share mode of 0.
  EXPECT_EQ(CreateFileW(f.c_str(), R, SRW, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  CloseHandle(a);
  HANDLE b = CreateFileW(f.c_str(), R, SRW, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
}

// CREATE_ALWAYS empties an existing file, so the sharing check has to come before the truncation.
// In the opposite order the call would fail and still destroy the content.
TEST(CreateFile, SharingViolationLeavesTruncationUndone) {
  const std::u16string f = dir() + u"keep.txt";
  ASSERT_TRUE(write(f, "precious"));
  HANDLE a = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // The first handle reads and this one shares reading, so that direction is fine; the conflict is
  // that it wants to write while the first shares only reading.
  EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  EXPECT_EQ(read(f), "precious");
}

TEST(CreateFile, ReadOnlyFilesRefuseWritingOpens) {
  const std::u16string f = dir() + u"ro.txt";
  ASSERT_TRUE(write(f, "x"));
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(f.c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  // The file exists throughout, so the creating dispositions also act on the read-only file.
  // CREATE_NEW is absent because an existing file makes it fail with ERROR_FILE_EXISTS anyway.
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
    EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  HANDLE r = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  CloseHandle(r);
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The attribute must be cleared first: the delete just above was refused because of it.
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(f.c_str()));
}

TEST(CreateFile, DeleteOnCloseRemovesTheFileWhenTheLastHandleCloses) {
  const std::u16string f = dir() + u"doomed.tmp";
  HANDLE a = CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // The second opener has to share writing, which the first handle holds, and deletion, which the
  // first handle's delete-on-close flag implies.
  HANDLE b = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  // Closing the flagged handle does not remove the name yet, because the other one is still open.
  // The file goes when that handle closes, though it was opened without the flag.
  CloseHandle(a);
  EXPECT_NE(GetFileAttributesW(f.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(b);
  EXPECT_EQ(GetFileAttributesW(f.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileIo, PointerSizeEndOfFileAndAccess) {
  const std::u16string f = dir() + u"io.bin";
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Moving by 0 from the current position is a way to ask where the pointer is; the write left it
  // at 10.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // 10 - 4 = 6, so the next read asks for 16 bytes and gets the last four, "6789".
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success with nothing read
  EXPECT_EQ(n, 0u);
  // The failure value 0xFFFFFFFF could also be the low half of a real position, so the last error
  // is what settles that the call failed.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LARGE_INTEGER to, now;
  to.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 4);
  // Cuts the file at the current pointer, which was just set to 4.
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a non-zero value to show that GetFileSize really writes the high half, even when it
  // is 0.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 4u);
  EXPECT_EQ(high, 0u);
  // Growing past 4 GiB is sparse on the host; the high part must carry.
  LONG hi = 1;
  // The distance is 64 bits wide, split in two: high 1 and low 16 give 4294967296 + 16. The low
  // half is returned and the high half comes back through hi.
  EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
  EXPECT_EQ(hi, 1);
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, (1LL << 32) + 16);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);

  HANDLE r = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Access is fixed when the handle is opened: a read-only handle can neither write nor move the
  // end of the file, and a write-only one cannot read.
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(r));
  CloseHandle(r);
  HANDLE w = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(w);
}

TEST(FileIo, BadHandlesFailWithInvalidHandle) {
  HANDLE bad = reinterpret_cast<HANDLE>(0x7770);
  DWORD n;
  char c;
  EXPECT_FALSE(ReadFile(bad, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // GetFileSize has no BOOL result, so failure shows as INVALID_FILE_SIZE.
  EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A closed handle is not open any more.
  HANDLE h = CreateFileW((dir() + u"c.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  // No other handle is opened between the two closes, so the old value cannot have been given out
  // again.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileIo, FileTimesRoundTrip) {
  const std::u16string f = dir() + u"times.txt";
  ASSERT_TRUE(write(f, "t"));
  HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The third field is the day of the week, which the conversion ignores, so this is 29 February
  // 2020, 13:14:15, a leap day with no fraction of a second.
  SYSTEMTIME st{2020, 2, 0, 29, 13, 14, 15, 0};
  FILETIME ft, got_write, got_access;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // The order is creation, access, write. A null pointer leaves the creation time alone.
  ASSERT_TRUE(SetFileTime(h, nullptr, &ft, &ft));
  ASSERT_TRUE(GetFileTime(h, nullptr, &got_access, &got_write));
  CloseHandle(h);
  EXPECT_EQ(CompareFileTime(&ft, &got_write), 0);
  EXPECT_EQ(CompareFileTime(&ft, &got_access), 0);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Looks the time up by path after the handle is closed, so the value must be stored with the
  // file and not just with the handle.
  ASSERT_TRUE(GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&ft, &data.ftLastWriteTime), 0);
  EXPECT_EQ(data.nFileSizeLow, 1u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(FileIo, AnsiNamesReachTheSameFiles) {
  ASSERT_TRUE(write(dir() + u"ansi.txt", "abc"));
  // Forward slashes, a lower-case drive letter and different letter case must all lead to
  // C:\t\ansi.txt.
  HANDLE h = CreateFileA("c:/T/ANSI.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA("C:\\t\\ansi.txt"));
  EXPECT_EQ(GetFileAttributesA("C:\\t\\ansi.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

TEST(FileIo, OverlappedOffsetsAndAppendOnlyAccess) {
  const std::u16string f = files_test::dir() + u"ov.bin";
  ASSERT_TRUE(files_test::write(f, "0123456789"));
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Manual-reset and initially unsignaled, so the zero-timeout wait below succeeds only if the
  // read has signaled it.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED ov{};
  ov.Offset = 6;
  ov.hEvent = done;
  char buf[8] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, n), "678");
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0u);  // the file pointer did not move
  // Overwrites two bytes at offset 2, turning "0123" into "01ab" and leaving the length at 10.
  ov.Offset = 2;
  ASSERT_TRUE(WriteFile(h, "ab", 2, &n, &ov));
  CloseHandle(h);
  CloseHandle(done);
  EXPECT_EQ(files_test::read(f), "01ab456789");

  HANDLE a = CreateFileW(f.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // With append-only access the write must still land at the end; if this move counted, "!" would
  // replace the leading "0".
  SetFilePointer(a, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(WriteFile(a, "!", 1, &n, nullptr));
  CloseHandle(a);
  EXPECT_EQ(files_test::read(f), "01ab456789!");
}

}  // namespace
