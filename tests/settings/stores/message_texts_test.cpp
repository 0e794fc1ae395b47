/*
 * Loads message texts from small models compiled in memory and checks what the lookups, message
 * boxes and authentication texts make of them. The MessageTexts fixture fills the text pools,
 * message strings and error texts before each test and releases them afterwards, since they are
 * shared state outside the fixture. Message boxes are answered with IDOK by the UI test support,
 * which also records their captions and texts. SplitNameComment is tested without the fixture
 * because it works on its arguments alone.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "message_texts.h"
#include "qv/ui_test.h"
#include "vmdc.h"

namespace {

using namespace qv::stores;

// bytes is declared before file because members are initialised in declaration order and file is
// opened from bytes. The destructor closes the file while bytes still exists.
struct Model {
  explicit Model(const std::string &lines) : bytes(qv::vmdc::CompileFixture(lines)), file(VmdOpenMemory(bytes)) {}
  ~Model() { VmdCloseFile(file); }
  std::vector<std::byte> bytes;
  VmdFile *file;
};

// The gaps are part of the tests: slots 5, 425 and 426 have no text, and neither has error 4.
// ermsg_03 and ERMSG_3 differ in case and digits, to show that case is ignored but the two digits
// are not.
const char *kMessages =
    "[MessageStr] items\n"
    "MSG_001 \"Copies\"\n"
    "MSG_002 \"Enter a number from %d\"\n"
    "MSG_011 \" to %d.\"\n"
    "MSG_012 \"Bad %s here %n\"\n"
    // The model source escapes the backslash, so the text holds a backslash and an n.
    "MSG_013 \"First\\\\nSecond\"\n"
    "MSG_014 \"Printer %s, job %s\"\n"
    "MSG_096 \"Ninety-six\"\n"
    "MSG_234 \"%d pages\"\n"
    "MSG_420 \"Login accepted\"\n"
    "MSG_422 \"Login refused\"\n"
    "MSG_424 \"Authentication failed\"\n"
    "MSG_427 \"Wrong password\"\n"
    "MSG_431 \"Server refused\"\n"
    "MSG_433 \"Server busy\"\n"
    "MSG_434 \"Setting forbids it\"\n"
    "[CstMessageStr] items\n"
    "CST_000 \"Conflict\"\n"
    "[DDZEB_ErrMsg] texts\n"
    "ERMSG_00 \"Done.\" text=\"Done.\"\n"
    "ermsg_03 \"Cannot write.\" text=\"Cannot write.\"\n"
    "ERMSG_3 \"Not a row.\" text=\"Not a row.\"\n"
    "ERMSG_XX \"Unknown.\" text=\"Unknown.\"\n";

class MessageTexts : public ::testing::Test {
 protected:
  // The model is closed when SetUp returns, so the tests also show that the loaded texts outlive
  // the file they came from.
  void SetUp() override {
    Model model(kMessages);
    ASSERT_NE(model.file, nullptr);
    VmdLoadTextPools(model.file);
    ASSERT_TRUE(VmdLoadMessageStrings(model.file));
    LoadErrorMessages(model.file);
    qv::ui_test::answer_message_box(IDOK);
  }
  void TearDown() override {
    ClearTextPools();
    FreeMessageStrings();
    FreeErrorMessages();
    qv::ui_test::reset();
  }
};

// Backslash and n become a space and a line break. Capacity counts the terminator: 6 leaves five
// characters, "First", and 1 leaves an empty text. An unloaded slot and slots -1 and 999 give an
// empty text too.
TEST_F(MessageTexts, SlotsCarryLineBreaksAndCutToCapacity) {
  struct Case {
    int slot;
    DWORD capacity;
    const char16_t *text;
  } cases[] = {
      {13, 290, u"First \nSecond"}, {13, 6, u"First"}, {13, 1, u""}, {5, 290, u""}, {-1, 290, u""}, {999, 290, u""},
  };
  for (const auto &c : cases) {
    // Starts as "x", so a call that leaves the buffer untouched does not pass for one that writes
    // an empty text.
    WCHAR out[290] = {u'x'};
    GetMessageText(c.slot, out, c.capacity);
    EXPECT_EQ(std::u16string(out), std::u16string(c.text)) << c.slot << "/" << c.capacity;
  }
  EXPECT_TRUE(HasMessageText96());
  EXPECT_TRUE(MessageHasCountFormat());
  EXPECT_EQ(PoolText(TextPool::CstMessage, 0), u"Conflict");
  ClearTextPools();
  EXPECT_FALSE(HasMessageText96());
  EXPECT_FALSE(MessageHasCountFormat());
}

TEST_F(MessageTexts, MessageBoxesShowTheFilledSlotsAndStrayConversionsVerbatim) {
  // Slot 1 is the caption; slots 2 and 11 are joined before the numbers go in, so 1 fills the %d
  // of the first and 999 that of the second.
  EXPECT_EQ(MessageBoxFromSlots(nullptr, 1, 2, 11, MB_OK, 1, 999), IDOK);
  // Slot 12 asks for %s and %n but the values are numbers. Formatting it would read 1 as a pointer
  // and write through 2, so the text must come out as it is.
  EXPECT_EQ(MessageBoxFromSlots(nullptr, 1, 12, 0, MB_OK, 1, 2), IDOK);
  EXPECT_EQ(MessageBoxFromSlots(nullptr, 1, 13, 0, MB_OK, 0, 0), IDOK);
  EXPECT_EQ(MessageBoxFromSlotsEx(nullptr, 1, 14, 0, MB_OK, u"Floor 2", u"report.doc"), IDOK);
  // The mismatch the other way round: a %d cannot take a string, so the text is shown unfilled.
  EXPECT_EQ(MessageBoxFromSlotsEx(nullptr, 1, 2, 0, MB_OK, u"text", nullptr), IDOK);
  auto boxes = qv::ui_test::message_boxes();
  ASSERT_EQ(boxes.size(), 5u);
  for (const auto &b : boxes) EXPECT_EQ(b.caption, u"Copies");
  EXPECT_EQ(boxes[0].text, u"Enter a number from 1 to 999.");
  EXPECT_EQ(boxes[1].text, u"Bad %s here %n");  // a model text that does not fit its values is not run
  EXPECT_EQ(boxes[2].text, u"First \nSecond");
  EXPECT_EQ(boxes[3].text, u"Printer Floor 2, job report.doc");
  EXPECT_EQ(boxes[4].text, u"Enter a number from %d");
}

// Status 0 gives message 420, and 1 or 6 give 424 whatever the detail says. For 2 and 4 the detail
// is compared whole and without case; with no match, as for "AuthIllegal", the result is 422. A
// matching row whose own text is not loaded gives 424 instead.
TEST_F(MessageTexts, AuthenticationTextsFollowTheFirstMatchingRow) {
  // The fixture loads no text for 425 or 426.
  struct Case {
    int status;
    const char *detail;
    const char16_t *text;
  } cases[] = {
      {0, nullptr, u"Login accepted"},
      {0, "AuthIllegalPassword", u"Login accepted"},
      {1, nullptr, u"Authentication failed"},
      {1, "AuthIllegalAccount", u"Authentication failed"},  // the status rows come first
      {6, "AuthServerBusy", u"Authentication failed"},
      {4, "authillegalpassword", u"Wrong password"},
      {4, "AuthIllegalPasswordX", u"Login refused"},  // whole texts only
      {4, "AuthIllegal", u"Login refused"},
      {2, nullptr, u"Login refused"},
      {4, "AuthIllegalAccount", u"Authentication failed"},  // row without a text: message 424, not 422
      {4, "AuthAccessDenied", u"Authentication failed"},
      {2, "authserverbusy", u"Server busy"},
      {2, "AuthServerError", u"Server refused"},
      {2, "AuthNotAllowedAuthSetting", u"Setting forbids it"},
      {4, "AuthServerErrorTrack", u"Authentication failed"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AuthenticationMessage(c.status, c.detail), std::u16string(c.text))
        << c.status << " " << (c.detail ? c.detail : "(none)");
  // With the strings freed, message 424 has no text either, so the fallback ends in an empty
  // string.
  FreeMessageStrings();
  EXPECT_EQ(AuthenticationMessage(1, nullptr), u"");
  Model none("[CstMessageStr] items\nCST_000 \"x\"\n");
  EXPECT_FALSE(VmdLoadMessageStrings(none.file));
}

// A load replaces the strings of the fixture's model: had its message 422 survived, status 2 would
// give "Login refused" in both cases.
TEST_F(MessageTexts, AnUnmatchedOutcomeFallsBackTo424ThenToNothing) {
  struct Case {
    const char *messages;
    const char16_t *text;
  } cases[] = {
      {"[MessageStr] items\nMSG_424 \"Authentication failed\"\n", u"Authentication failed"},
      {"[MessageStr] items\nMSG_420 \"Login accepted\"\n", u""},
  };
  for (const auto &c : cases) {
    Model model(c.messages);
    ASSERT_TRUE(VmdLoadMessageStrings(model.file));
    EXPECT_EQ(AuthenticationMessage(2, nullptr), std::u16string(c.text)) << c.messages;
  }
}

// Error 3 is looked up with two digits, so it finds ermsg_03 and not ERMSG_3. Error 4 has no row
// and gives an empty text, while 16 and -1 take the ERMSG_XX text.
TEST_F(MessageTexts, ErrorTextsMatchWholeKeysWithoutCase) {
  struct Case {
    int error;
    const char *text;
  } cases[] = {{0, "Done."}, {3, "Cannot write."}, {4, ""}, {16, "Unknown."}, {-1, "Unknown."}};
  for (const auto &c : cases) EXPECT_EQ(ErrorMessageText(c.error), c.text) << c.error;
}

// Within one load the first text of a key stays; a load after the texts were freed takes the new model's.
TEST_F(MessageTexts, ErrorTextsStayUntilFreedThenComeFromTheNextModel) {
  Model again("[DDZEB_ErrMsg] texts\nERMSG_00 \"Again.\" text=\"Again.\"\n");
  LoadErrorMessages(again.file);
  EXPECT_EQ(ErrorMessageText(0), "Done.");
  FreeErrorMessages();
  EXPECT_EQ(ErrorMessageText(0), "");
  // The ERMSG_XX text is freed with the others, so 16 has no fallback left.
  EXPECT_EQ(ErrorMessageText(16), "");
  LoadErrorMessages(again.file);
  EXPECT_EQ(ErrorMessageText(0), "Again.");
}

// The limits are the buffers less a terminator: 259 characters of 260 for the name and 95 of 96
// for the comment. Later commas stay in the comment, and a text without a comma leaves both parts
// empty instead of becoming the name.
TEST(SplitNameComment, SplitsAtTheFirstCommaWithinTheirLimits) {
  std::u16string long_name(300, u'n'), long_comment(120, u'c');
  struct Case {
    std::u16string text, name, comment;
  } cases[] = {
      {u"Office,Second floor, east", u"Office", u"Second floor, east"},
      {u"No comma", u"", u""},
      {u",only comment", u"", u"only comment"},
      {long_name + u"," + long_comment, long_name.substr(0, 259), long_comment.substr(0, 95)},
  };
  for (const auto &c : cases) {
    WCHAR name[260], comment[96];
    SplitNameComment(c.text.c_str(), name, comment);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(comment), c.comment);
  }
}

}  // namespace
