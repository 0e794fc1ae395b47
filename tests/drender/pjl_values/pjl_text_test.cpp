// Job-header value text: hostile values never leave their PJL line, cuts fall at the room, and the user
// and host names come from where the job says.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include "pjl_text.h"
#include "qv/platform.h"
#include "spooler_fixture.h"

namespace {

// True when nothing in the value could end a PJL line, close a quoted value or begin an escape.
bool StaysOnItsLine(const char *value, size_t room) {
  // The scan ends at the NUL or at the room, whichever comes first, so an unterminated value is
  // not read past its buffer.
  for (size_t i = 0; i < room && value[i]; ++i) {
    // Without the unsigned cast, UTF-8 and ANSI bytes from 0x80 up could be negative where char is
    // signed and would wrongly count as controls.
    auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F || c == '"') return false;
  }
  return true;
}

struct HostileCase {
  const char *name;
  std::u16string text;
  std::string expected;
};

// Each refused character becomes one space, so the length is kept: CR LF turns into two spaces.
// The texts are pure ASCII, which lets one expected string serve both conversions. The literal
// with DEL is split so that the following c is not read as part of the hex escape.
const HostileCase kHostile[] = {
    {"a new line", u"Bob\r\n@PJL SET QTY=999", "Bob  @PJL SET QTY=999"},
    {"a bare line feed", u"Bob\n@PJL", "Bob @PJL"},
    {"a quote that would close the value", u"x\" DISPLAY=\"owned", "x  DISPLAY= owned"},
    {"the universal exit", u"\x1B%-12345X@PJL ENTER LANGUAGE=PCL", " %-12345X@PJL ENTER LANGUAGE=PCL"},
    {"other controls and DEL", u"a\tb\x7F" u"c\x01", "a b c "},
    {"a plain name", u"Alice Smith", "Alice Smith"},
    {"backslashes are kept", u"DOMAIN\\alice", "DOMAIN\\alice"},
};

TEST(PjlText, HostileValuesStayOnTheirLineInEveryConversion) {
  for (const HostileCase &c : kHostile) {
    for (BOOL utf8 : {TRUE, FALSE}) {
      char out[64];
      // Filling with Z means the terminator found later must have been written by the conversion.
      std::memset(out, 'Z', sizeof out);
      ASSERT_EQ(WideToPjlText(c.text.c_str(), utf8, out, sizeof out), 1) << c.name;
      EXPECT_EQ(std::string(out), c.expected) << c.name << (utf8 ? " (UTF-8)" : " (ANSI)");
      EXPECT_TRUE(StaysOnItsLine(out, sizeof out)) << c.name;
    }
  }
}

TEST(PjlText, CutsAtTheRoomAndAlwaysTerminates) {
  struct Case {
    const char *name;
    std::u16string text;
    size_t room;
    BOOL utf8;
    std::string expected;
  };
  // The room is in bytes and includes the terminator. With room 4, three bytes remain: in UTF-8
  // each character takes C3 A4, so the second is split after C3, while in ANSI three one-byte
  // characters fit.
  const Case cases[] = {
      {"ASCII cut", u"abcdefgh", 5, TRUE, "abcd"},
      {"fits exactly with its terminator", u"abcd", 5, TRUE, "abcd"},
      {"UTF-8 cut inside a character", u"\u00e4\u00e4\u00e4", 4, TRUE, "\xC3\xA4\xC3"},
      {"ANSI one byte a character", u"\u00e4\u00e4\u00e4", 4, FALSE, "\xE4\xE4\xE4"},
      {"room of one holds only the terminator", u"abc", 1, TRUE, ""},
  };
  for (const Case &c : cases) {
    // Sixteen bytes exceed the largest room, 5, so the byte just past the room can be inspected.
    char out[16];
    std::memset(out, 'Z', sizeof out);
    WideToPjlText(c.text.c_str(), c.utf8, out, c.room);
    EXPECT_EQ(std::string(out), c.expected) << c.name;
    EXPECT_EQ(out[c.room], 'Z') << c.name << ": nothing written past the room";
  }
}

TEST(PjlText, CountEmptyTextAndZeroFill) {
  char out[8];
  std::memset(out, 'Z', sizeof out);
  // The count stops the conversion after three characters although the text goes on, and the other
  // five bytes of the room become zero.
  EXPECT_EQ(WideToUtf8(u"abcdef", 3, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), "abc");
  EXPECT_EQ(std::string(out, out + sizeof out), std::string("abc") + std::string(5, '\0')) << "zero-filled";
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(WideToPjlText(u"", TRUE, out, sizeof out), 1);
  EXPECT_EQ(std::string(out, out + sizeof out), std::string(8, '\0'));
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(WideToCodePage(u"\u4e2d", -1, out, sizeof out, 1252), 1);  // not in the code page: its default char
  // The substitute byte itself is not pinned down; what matters is that it is neither a control
  // nor a quote.
  EXPECT_TRUE(StaysOnItsLine(out, sizeof out));
}

class JobNames : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    spltest::add_test_printer(spltest::add_file_port(u"C:\\out.prn"));
    // The user must be set before the document starts, because the job takes its owner then. Later
    // SetUser calls change the current user but leave this job with Alice.
    SetUser(u"Alice");
    printer_ = spltest::open(spltest::kPrinter);
    DOC_INFO_1W doc{};
    std::u16string name = u"report";
    doc.pDocName = name.data();
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u) << GetLastError();
  }
  void TearDown() override {
    EndDocPrinter(printer_);
    ClosePrinter(printer_);
  }
  static void SetUser(const std::u16string &name) {
    auto s = qv::platform::settings();
    s.user_name = name;
    qv::platform::save_settings(s);
  }
  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
};

TEST_F(JobNames, TheSpoolerAccountIsReplacedByTheJobOwner) {
  struct Case {
    std::u16string thread;
    std::string expected;
  };
  // Two exact spellings count as the spooler account, SYSTEM and system. System in mixed case is
  // treated as an ordinary user and returned as it is.
  const Case cases[] = {{u"SYSTEM", "Alice"}, {u"system", "Alice"}, {u"System", "System"}, {u"Bob", "Bob"}};
  for (const Case &c : cases) {
    SetUser(c.thread);
    char utf8[32] = {}, ansi[32] = {};
    // The fourth argument picks the conversion: 1 for UTF-8, 2 for ANSI.
    EXPECT_EQ(GetUserNameText(printer_, utf8, sizeof utf8, 1, job_), 1);
    EXPECT_EQ(GetUserNameText(printer_, ansi, sizeof ansi, 2, job_), 1);
    EXPECT_EQ(std::string(utf8), c.expected);
    EXPECT_EQ(std::string(ansi), c.expected);
  }
  WCHAR owner[kJobUserNameChars];
  // The current user is Bob by now, left from the last case, so the answer Alice must come from
  // the job.
  ASSERT_TRUE(GetJobUserName(printer_, job_, owner));
  EXPECT_EQ(std::u16string(owner), u"Alice");
  EXPECT_FALSE(GetJobUserName(printer_, job_ + 100, owner));
}

TEST_F(JobNames, AHostileUserNameStaysOnItsLine) {
  // This user is not the spooler account, so the name is used directly and still cleaned: both
  // quotes and the escape become spaces.
  SetUser(u"eve\" ECHO=\"x\x1B");
  char out[32] = {};
  GetUserNameText(printer_, out, sizeof out, 1, job_);
  EXPECT_EQ(std::string(out), "eve  ECHO= x ");
}

TEST_F(JobNames, SpoolerAccountWithoutAReadableJobGivesNoName) {
  SetUser(u"SYSTEM");
  // When the owner cannot be read the result is 0 and the buffer is left alone, so a caller's
  // default survives.
  char out[8] = "keep";
  EXPECT_EQ(GetUserNameUtf8(printer_, job_ + 100, out, sizeof out), 0);
  EXPECT_STREQ(out, "keep");
}

TEST(PjlText, HostNameFromTheDeviceSettings) {
  // The zeroed block supplies the terminator behind the nine characters copied in, of which CR, LF
  // and the quote come out as three spaces.
  std::vector<BYTE> settings(kDeviceSettingsSize, 0);
  const std::u16string host = u"ws-07\r\n\"x";
  std::memcpy(settings.data() + kDeviceSettingsHostNameAt, host.data(), host.size() * sizeof(WCHAR));
  char out[32] = {};
  EXPECT_EQ(GetHostNameText(settings.data(), sizeof out, out, 1), 1);
  EXPECT_EQ(std::string(out), "ws-07   x");
  // Selector 3 is neither of the two conversions and is refused with 0.
  EXPECT_EQ(GetHostNameText(settings.data(), sizeof out, out, 3), 0);

  // 17 characters fill the field; the 18th is not part of it.
  std::u16string full(18, u'h');
  std::memcpy(settings.data() + kDeviceSettingsHostNameAt, full.data(), full.size() * sizeof(WCHAR));
  char ansi[32] = {};
  EXPECT_EQ(GetHostNameText(settings.data(), sizeof ansi, ansi, 2), 1);
  EXPECT_EQ(std::string(ansi), std::string(17, 'h'));

  // An empty host name counts as success but writes nothing, unlike WideToPjlText, which
  // zero-fills the room for empty text.
  std::vector<BYTE> empty(kDeviceSettingsSize, 0);
  char untouched[8] = "keep";
  EXPECT_EQ(GetHostNameText(empty.data(), sizeof untouched, untouched, 1), 1);
  EXPECT_STREQ(untouched, "keep");
}

}  // namespace
