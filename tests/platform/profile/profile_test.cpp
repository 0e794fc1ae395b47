/*
 * Checks the Windows profile (.ini) calls against real files, in both directions: bytes put on
 * disk are read through the calls, and what the calls write is compared byte for byte. The fixture
 * ties the two views together, since name is the Windows path given to the calls and host() is the
 * same file on the host. Expected lengths matter as much as text, because lists contain NULs and
 * cut results have their own return values. The last test forks several writers to show that
 * updates to one file do not overwrite each other.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qv/paths.h"
#include "qv/text.h"
#include "qvtest.h"
#include "read_file.h"

namespace {

// A profile file written byte for byte, and read back the same way.
class ProfileFile : public testing::Test {
 protected:
  // The folder is created first, as opening a stream does not create it. Binary mode keeps the CR
  // LF pairs as given, and earlier content is replaced.
  void write_bytes(const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(host()).parent_path());
    std::ofstream(host(), std::ios::binary) << bytes;
  }
  std::string read_bytes() {
    return qvtest::read_file(host());
  }
  // Writes the byte order mark FF FE, then each unit low byte first: U+65E5 becomes E5 65.
  static std::string utf16_file(const std::u16string &text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
  std::string host() { return *qv::host_path(name); }
  std::u16string get(const WCHAR *app, const WCHAR *key, const WCHAR *def = u"") {
    WCHAR buf[256];
    DWORD n = GetPrivateProfileStringW(app, key, def, buf, 256, name);
    // Built from the returned length, not up to the first NUL, so that name lists keep their inner
    // NULs. Results longer than the 256-character buffer would arrive cut.
    return std::u16string(buf, n);
  }

  const WCHAR *name = u"C:\\Data\\settings.ini";
};

// The byte E9 is é in the Windows Western code page; with no byte order mark the file is read as
// ANSI. Several tests depend on the exact order and lengths of these lines.
const std::string kAnsiFile =
    "; a comment\r\n"
    "[Printer]\r\n"
    "Name = Office \xE9t\xE9 \r\n"
    "Copies=3\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    ";Hidden=1\r\n"
    "Negative=-5\r\n"
    "Hex=0x1F\r\n"
    "\r\n"
    "[Empty]\r\n"
    "[ports]\r\n"
    "LPT1:=\r\n";

TEST_F(ProfileFile, ReadsValuesWithWindowsTrimmingAndQuotes) {
  write_bytes(kAnsiFile);
  struct Case {
    const WCHAR *app, *key, *expected;
  } cases[] = {
      {u"Printer", u"Name", u"Office \u00E9t\u00E9"},
      {u"printer", u"NAME", u"Office \u00E9t\u00E9"},
      {u"Printer", u"Quoted", u"  padded  "},
      {u"Printer", u"Single", u"x"},
      {u"Printer", u"Hidden", u"dflt"},
      {u"Printer", u"Missing", u"dflt"},
      {u"Nowhere", u"Name", u"dflt"},
      {u"ports", u"LPT1:", u""},
  };
  // The default is passed with two trailing blanks and expected without them. A key with nothing
  // after its equals sign counts as found and gives an empty string, not the default.
  for (const auto &c : cases) EXPECT_EQ(get(c.app, c.key, u"dflt  "), c.expected) << qv::to_utf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntW(u"Printer", u"Copies", 9, name), 3u);
  // The function returns an unsigned value, so -5 arrives wrapped and needs the cast.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(u"Printer", u"Negative", 9, name)), -5);
  EXPECT_EQ(GetPrivateProfileIntW(u"Printer", u"Hex", 9, name), 31u);
  // Text that does not start with a number gives 0, while the empty value on the next line gives
  // the default 9.
  EXPECT_EQ(GetPrivateProfileIntW(u"Printer", u"Name", 9, name), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(u"ports", u"LPT1:", 9, name), 9u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Printer", u"Missing", 7, name), 7u);
}

TEST_F(ProfileFile, SectionAndKeyListsAreDoubleNulTerminated) {
  write_bytes(kAnsiFile);
  // "Printer", "Empty" and "ports" with a NUL each take 8 + 6 + 6 = 20; the extra NUL that ends
  // the list is not counted. The length is spelled out because a plain literal would stop at its
  // first NUL.
  EXPECT_EQ(get(nullptr, nullptr), std::u16string(u"Printer\0Empty\0ports\0", 20));
  EXPECT_EQ(get(u"ports", nullptr), std::u16string(u"LPT1:\0", 6));
  EXPECT_EQ(get(u"Empty", nullptr), u"");
  WCHAR buf[64];
  // The section form returns whole lines: 6 characters of "LPT1:=" and their NUL.
  EXPECT_EQ(GetPrivateProfileSectionW(u"ports", buf, 64, name), 7u);
  EXPECT_EQ(std::u16string(buf, 7), std::u16string(u"LPT1:=\0\0", 7));
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 64, name), 20u);
  EXPECT_EQ(buf[20], u'\0');
}

TEST_F(ProfileFile, TruncationReturnValues) {
  write_bytes(kAnsiFile);
  WCHAR buf[8];
  // The filler shows that the terminators found later were written by the call and were not there
  // before.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // One value: cut, terminated, nSize - 1.
  EXPECT_EQ(GetPrivateProfileStringW(u"Printer", u"Name", u"", buf, 5, name), 4u);
  EXPECT_EQ(std::u16string(buf), u"Offi");
  // A list: the last name cut and two NULs, nSize - 2.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // Of 8 characters two go to the closing NULs, leaving 6 for "Printe".
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 8, name), 6u);
  EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"Printe\0\0", 8));
  EXPECT_EQ(GetPrivateProfileSectionW(u"Printer", buf, 8, name), 6u);
  EXPECT_EQ(buf[6], u'\0');
  EXPECT_EQ(buf[7], u'\0');
  // With no room at all the result is 0.
  EXPECT_EQ(GetPrivateProfileStringW(u"Printer", u"Name", u"", buf, 0, name), 0u);
  // The default is cut the same way.
  EXPECT_EQ(GetPrivateProfileStringW(u"x", u"y", u"long default", buf, 4, name), 3u);
  EXPECT_EQ(std::u16string(buf), u"lon");
  // The narrow form counts bytes.
  char narrow[6];
  EXPECT_EQ(GetPrivateProfileStringA("Printer", "Name", "", narrow, 6, "C:\\Data\\settings.ini"), 5u);
  EXPECT_STREQ(narrow, "Offic");
}

TEST_F(ProfileFile, Utf16FileIsReadAndWrittenAsUtf16) {
  write_bytes(utf16_file(u"[Model]\r\nName=\u65E5\u672C\u8A9E\r\n"));
  EXPECT_EQ(get(u"Model", u"Name"), u"\u65E5\u672C\u8A9E");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Model", u"Tray", u"\u624B\u5DEE\u3057", name));
  // The existing byte order mark decides the encoding, so the added line is written in UTF-16 as
  // well.
  EXPECT_EQ(read_bytes(), utf16_file(u"[Model]\r\nName=\u65E5\u672C\u8A9E\r\nTray=\u624B\u5DEE\u3057\r\n"));
}

// The whole content is compared, so the file must not exist when this test begins.
TEST_F(ProfileFile, WritesCreateUpdateAndDelete) {
  std::filesystem::create_directories(std::filesystem::path(host()).parent_path());
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k1", u"v1", name));  // creates the file, ANSI
  ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"k", u"v", name));
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k2", u"v2", name));
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"K1", u"new \u00E9", name));
  // Section and key matched despite their case, and the file keeps the old spelling k1. The later
  // k2 joined the end of [A], ahead of the blank line that separates [B].
  EXPECT_EQ(read_bytes(), "[A]\r\nk1=new \xE9\r\nk2=v2\r\n\r\n[B]\r\nk=v\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k2", nullptr, name));  // NULL value deletes the key
  ASSERT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, name));  // NULL key deletes the section
  EXPECT_EQ(read_bytes(), "[A]\r\nk1=new \xE9\r\n\r\n");
  EXPECT_EQ(get(nullptr, nullptr), std::u16string(u"A\0", 2));
  // Replaces every key of the section, so k1 disappears. The literal's own closing NUL supplies
  // the second one that ends the list.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"A", u"x=1\0y=2\0", name));
  EXPECT_EQ(get(u"A", nullptr), std::u16string(u"x\0y\0", 4));
  ASSERT_TRUE(WritePrivateProfileStringA("Narrow", "key", "\xE9", "C:\\Data\\settings.ini"));
  EXPECT_EQ(get(u"Narrow", u"key"), u"\u00E9");
}

TEST_F(ProfileFile, CommentsAndOtherLinesSurviveAWrite) {
  write_bytes("; keep me\r\n[S]\r\n; and me\r\nk=1\r\n\r\n[T]\r\nz=9\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", name));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"added", u"3", name));
  // The new key goes after the last key of its section and before the blank line, so the spacing
  // between sections stays as it was.
  EXPECT_EQ(read_bytes(), "; keep me\r\n[S]\r\n; and me\r\nk=2\r\nadded=3\r\n\r\n[T]\r\nz=9\r\n");
}

TEST_F(ProfileFile, BareNameMeansTheWindowsFolderAndErrors) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"bare.ini"));
  EXPECT_TRUE(std::filesystem::exists(*qv::host_path(u"C:\\Windows\\bare.ini")));
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 8, u"BARE.INI"), 1u);
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", u"Printer,winspool,LPT1:"));
  WCHAR dev[64];
  // "Printer,winspool,LPT1:" has 7 + 1 + 8 + 1 + 5 = 22 characters.
  EXPECT_EQ(GetProfileStringW(u"windows", u"device", u"", dev, 64), 22u);
  // Cleared so that the code read below must come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\No\\Such\\Dir\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The result is the length of the default "d"; only the last error tells that the file is
  // missing.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"d", buf, 8, u"C:\\missing.ini"), 1u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Writers in several processes each add their own keys; none is lost to another's read-change-write.
TEST_F(ProfileFile, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  write_bytes("[S]\r\n");
  constexpr int kWriters = 4, kKeys = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        const std::u16string key = qv::to_utf16("w" + std::to_string(w) + "k" + std::to_string(k));
        // Collects the results, so one failed write is enough to make the child report failure.
        ok &= WritePrivateProfileStringW(u"S", key.c_str(), u"1", name) != 0;
      }
      // _exit leaves the child without running the test framework's remaining work or flushing
      // output buffers inherited from the parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  WCHAR buf[4096];
  const DWORD n = GetPrivateProfileStringW(u"S", nullptr, u"", buf, 4096, name);
  int keys = 0;
  // Each key name in the list ends in one NUL, so counting them counts the keys: 4 writers with 25
  // each give 100. Their names take 560 characters, well within the buffer.
  for (DWORD i = 0; i < n; ++i) keys += buf[i] == u'\0';
  EXPECT_EQ(keys, kWriters * kKeys);
}

}  // namespace
