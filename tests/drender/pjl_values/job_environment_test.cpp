// The job's environment: the user's hive by token, the printer name a job's user sees, printer items and
// the user's device-option block.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

#include "job_environment.h"
#include "qv/platform.h"
#include "spooler_fixture.h"

namespace {

// Forty-four characters that serve twice: their count gives the buffer size the token test
// expects, and the text is the HKEY_USERS subkey where the unimpersonated key is looked up.
const std::u16string kProcessSid = u"S-1-5-21-3623811015-3361044348-30300820-1013";

// The caller owns the handle and must close it. A failed open is only recorded by EXPECT_TRUE, so
// the function then returns null and the test goes on.
HANDLE ProcessToken() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  return token;
}

TEST(JobEnvironment, TokenSidTextAndItsBufferRules) {
  HANDLE token = ProcessToken();
  // Sizes here count WCHARs, not bytes: 44 for the SID text plus 1 for the NUL makes 45.
  const DWORD needed = static_cast<DWORD>(kProcessSid.size() + 1);
  DWORD size = 0;
  EXPECT_EQ(GetTokenSidString(token, nullptr, &size), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, needed);
  // One WCHAR short on purpose. The size goes in as 44 and must come back as 45, so a caller can
  // allocate from it and call again.
  std::vector<WCHAR> exact(kProcessSid.size());
  size = static_cast<DWORD>(exact.size());
  EXPECT_EQ(GetTokenSidString(token, exact.data(), &size), DWORD(ERROR_INSUFFICIENT_BUFFER)) << "no room for the NUL";
  EXPECT_EQ(size, needed);
  std::vector<WCHAR> room(needed);
  size = needed;
  ASSERT_EQ(GetTokenSidString(token, room.data(), &size), 0u);
  EXPECT_EQ(std::u16string(room.data()), kProcessSid);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(GetTokenSidString(token, room.data(), nullptr), DWORD(ERROR_INVALID_PARAMETER));
  CloseHandle(token);
}

TEST(JobEnvironment, UserKeysOpenInTheHiveOfWhoeverTheThreadActsFor) {
  // The first argument decides whether a missing key is created: FALSE reports
  // ERROR_FILE_NOT_FOUND, while TRUE makes the key and returns 0.
  HKEY key = nullptr;
  EXPECT_EQ(OpenTokenUserKey(FALSE, u"Software\\QV\\Missing", &key), LONG(ERROR_FILE_NOT_FOUND)) << "open only";
  ASSERT_EQ(OpenTokenUserKey(TRUE, u"Software\\QV\\Job", &key), 0);
  RegCloseKey(key);
  HKEY check = nullptr;
  // Looking the key up through HKEY_USERS with the SID spelled out shows which hive it landed in,
  // without relying on the function under test.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, (kProcessSid + u"\\Software\\QV\\Job").c_str(), 0, KEY_READ, &check), 0)
      << "the process token's user without impersonation";
  RegCloseKey(check);
  {
    // The inner block bounds the life of this object to the one call that should act for the other
    // user.
    qv::ScopedImpersonation as(u"S-1-5-21-7-7-7-1107");
    // Even with a null printer and job 5, the key lands in the impersonated user's hive, so the
    // thread's identity is enough to choose it.
    ASSERT_EQ(OpenJobUserKey(nullptr, 5, TRUE, u"Software\\QV\\Job", &key), 0);
    RegCloseKey(key);
  }
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"S-1-5-21-7-7-7-1107\\Software\\QV\\Job", 0, KEY_READ, &check), 0);
  RegCloseKey(check);
  EXPECT_EQ(OpenTokenUserKey(TRUE, u"x", nullptr), LONG(ERROR_INVALID_PARAMETER));
}

TEST(JobEnvironment, PrinterNamesAsTheJobsUserSeesThem) {
  // Settings are read, changed in one field and saved whole, so the other settings keep their
  // values.
  auto s = qv::platform::settings();
  s.computer_name = u"prn01";
  qv::platform::save_settings(s);
  struct Case {
    const char16_t *printer;
    const char16_t *machine;
    std::u16string expected;
  };
  // The saved name prn01 is used in upper case. Machine PRN01 equals it and adds no prefix;
  // machine prn01 differs in case, counts as another computer and gives PRN01\Office. With no
  // machine, a printer name that carries a server just loses its two leading backslashes.
  const Case cases[] = {
      {u"Office", u"WS17", u"PRN01\\Office"},      // a job from another computer
      {u"Office", u"PRN01", u"Office"},            // from this computer
      {u"Office", u"prn01", u"PRN01\\Office"},     // names compare exactly
      {u"Office", nullptr, u"Office"},
      {u"\\\\SRV\\Office", nullptr, u"SRV\\Office"},
  };
  for (const Case &c : cases) {
    WCHAR out[kJobPrinterNameChars] = {};
    ASSERT_EQ(ResolveJobPrinterName(c.printer, c.machine, out), 0u) << std::string(c.expected.begin(), c.expected.end());
    EXPECT_EQ(std::u16string(out), c.expected);
  }
}

class PrinterItems : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    // The port is added first because its name is passed on to the new printer; the same port text
    // is read back by the item test.
    spltest::add_test_printer(spltest::add_file_port(u"C:\\out.prn"));
    printer_ = spltest::open(spltest::kPrinter);
  }
  void TearDown() override { ClosePrinter(printer_); }
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterItems, SelectorsCopyTheirItem) {
  WCHAR text[64];
  ASSERT_TRUE(GetPrinterInfoItem(printer_, nullptr, text, sizeof text, kPrinterInfoPrinterName));
  EXPECT_EQ(std::u16string(text), spltest::kPrinter);
  ASSERT_TRUE(GetPrinterInfoItem(printer_, nullptr, text, sizeof text, kPrinterInfoDriverName));
  EXPECT_EQ(std::u16string(text), spltest::kDriver);
  ASSERT_TRUE(GetPrinterInfoItem(printer_, nullptr, text, sizeof text, kPrinterInfoPrintProcessor));
  EXPECT_EQ(std::u16string(text), u"winprint");
  // The size is in bytes: 8 bytes hold four WCHARs, so C:\out.prn is cut to three characters and a
  // NUL.
  ASSERT_TRUE(GetPrinterInfoItem(printer_, nullptr, text, 8, kPrinterInfoPortName));
  EXPECT_EQ(std::u16string(text), u"C:\\") << "cut to the buffer and terminated";

  DWORD attributes = 0;
  ASSERT_TRUE(GetPrinterInfoItem(printer_, nullptr, &attributes, 4, kPrinterInfoAttributes));
  EXPECT_TRUE(attributes & PRINTER_ATTRIBUTE_LOCAL);
  // Attributes need a whole DWORD, so two bytes are refused rather than half filled. The start
  // value 0x5555 makes the clearing visible.
  WORD two = 0x5555;
  EXPECT_FALSE(GetPrinterInfoItem(printer_, nullptr, &two, 2, kPrinterInfoAttributes));
  EXPECT_EQ(two, 0) << "the buffer is cleared first";
  EXPECT_FALSE(GetPrinterInfoItem(printer_, nullptr, text, sizeof text, 3));
  EXPECT_FALSE(GetPrinterInfoItem(nullptr, nullptr, text, sizeof text, kPrinterInfoPrinterName));
}

TEST_F(PrinterItems, TheJobsMachineNamesTheServerPrefix) {
  DOC_INFO_1W doc{};
  // DOC_INFO_1W takes a non-const pointer, hence a writable string that outlives the
  // StartDocPrinterW call.
  std::u16string name = u"doc";
  doc.pDocName = name.data();
  DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  WCHAR out[kJobPrinterNameChars] = {};
  ASSERT_EQ(ResolvePrinterNameForJob(u"Office", printer_, job, out), 0u);
  EXPECT_EQ(std::u16string(out), u"Office") << "a job of this computer";
  // An id that belongs to no job is not an error: the call still returns 0 and leaves the printer
  // name without a prefix.
  ASSERT_EQ(ResolvePrinterNameForJob(u"Office", printer_, job + 100, out), 0u);
  EXPECT_EQ(std::u16string(out), u"Office") << "no job: no machine name";
  EndDocPrinter(printer_);
}

TEST(JobEnvironment, UserDeviceOptionBlockReplacesOnlyWhatWasStored) {
  HKEY key = nullptr;
  ASSERT_EQ(OpenTokenUserKey(TRUE, u"Software\\QV\\Printer", &key), 0);
  // The 0xAA fill marks bytes the reader has not touched, both after a failed read and behind a
  // short value.
  std::vector<BYTE> block(kUserDeviceOptionBlockSize, 0xAA);
  EXPECT_FALSE(ReadUserDeviceOptionBlock(block.data(), key)) << "no value yet";
  EXPECT_EQ(block[0], 0xAA);

  // A value shorter than the block is accepted: bytes 0 to 499 are replaced and byte 500 onwards
  // keeps the caller's content.
  std::vector<BYTE> stored(500, 0x11);
  ASSERT_EQ(RegSetValueExW(key, u"QA521149_HKCU", 0, REG_BINARY, stored.data(), 500), 0);
  ASSERT_TRUE(ReadUserDeviceOptionBlock(block.data(), key));
  EXPECT_EQ(block[499], 0x11);
  EXPECT_EQ(block[500], 0xAA) << "the rest is kept";

  // One byte over the block size is refused outright instead of being cut, and the block still
  // holds the 0x11 from the earlier read.
  std::vector<BYTE> tooLong(kUserDeviceOptionBlockSize + 1, 0x22);
  ASSERT_EQ(RegSetValueExW(key, u"QA521149_HKCU", 0, REG_BINARY, tooLong.data(), static_cast<DWORD>(tooLong.size())), 0);
  EXPECT_FALSE(ReadUserDeviceOptionBlock(block.data(), key));
  EXPECT_EQ(block[0], 0x11);
  RegCloseKey(key);
}

}  // namespace
