// The interim-authentication record as registry input: the count within 0..10, ids and the screen id inside
// their fields, and a stored length beyond its field refusing its command, for both generations' writer.
#include <cstring>

#include "pjl_fixture.h"
#include "pjl_interim.h"

namespace {

using qv::render::kPjlInterimRecordSize;

// A zeroed record addressed by byte offsets: the count at 36, ten items of 440 bytes from 40, and
// the screen id at 40 + 10 * 440 = 4440.
struct Record {
  std::vector<BYTE> bytes = std::vector<BYTE>(kPjlInterimRecordSize, 0);
  void count(int16_t n) { std::memcpy(bytes.data() + 36, &n, sizeof n); }
  BYTE *item(int i) { return bytes.data() + 40 + 440 * i; }
  // Offsets within the item: id at 0, type at 32, value at 36, stored length at 438. Only the id
  // is cut to its field; the value is copied whole, so callers must keep it short. The length is
  // independent of the value, which lets a test store a false one.
  void text_item(int i, const std::string &id, const std::string &value, int16_t length) {
    std::memcpy(item(i), id.data(), std::min<size_t>(id.size(), 32));
    item(i)[32] = 1;
    std::memcpy(item(i) + 36, value.data(), value.size());
    std::memcpy(item(i) + 438, &length, sizeof length);
  }
};

TEST(InterimRecord, CountIdsAndScreenIdStayInsideTheRecord) {
  struct Case {
    int16_t stored;
    LONG taken;
  };
  for (Case c : {Case{25, 10}, Case{3, 3}, Case{-4, 0}, Case{0, 0}}) {
    pjltest::Job j;
    Record r;
    r.count(c.stored);
    // Forty letters fill the 32-byte id field completely and leave no zero to stop at.
    for (int i = 0; i < 10; ++i) r.text_item(i, std::string(40, static_cast<char>('a' + i)), "v", 1);
    std::memset(r.bytes.data() + 4440, 'S', 32);  // a screen id filling its field without an end
    qv::render::ReadInterimRecord(j.job, r.bytes.data(), r.bytes.size());
    EXPECT_EQ(j.job.interim_control_count, c.taken) << c.stored;
    ASSERT_EQ(j.job.interim_controls.size(), static_cast<size_t>(c.taken));
    if (c.taken > 0) {
      EXPECT_EQ(j.job.interim_controls[0].id, std::string(32, 'a'));  // cut at its 32 bytes
    }
    // The screen id is read for every count, even when no item is taken.
    EXPECT_EQ(j.job.interim_screen_id, std::string(32, 'S'));
  }
  pjltest::Job j;
  qv::render::ReadInterimRecord(j.job, Record().bytes.data(), kPjlInterimRecordSize - 1);  // short: nothing
  EXPECT_EQ(j.job.interim_control_count, 0);
}

TEST(InterimRecord, AStoredLengthBeyondItsFieldRefusesTheCommand) {
  pjltest::Job j;
  Record r;
  r.count(3);
  r.text_item(0, "id0", "hello", 5);
  r.text_item(1, "id1", "world", 402);  // longer than the 401-byte field
  r.text_item(2, "id2", "minus", -1);
  qv::render::ReadInterimRecord(j.job, r.bytes.data(), r.bytes.size());
  const char *command = "\"@PJL SET INPUT=\\\"%s{(InpStringValue),64,ANSI,0}\\\"\\r\\n\"";
  j.job.current_control = 0;
  EXPECT_EQ(qv::render::EmitCommandText(j.job, command), 1);
  EXPECT_EQ(j.out(), "@PJL SET INPUT=\"hello\"\r\n");
  // A refused command writes nothing, not even the literal text before its placeholder.
  for (int i : {1, 2}) {
    // out() returns the whole sink, so the text of the command before must go first.
    j.sink.clear();
    j.job.current_control = i;
    EXPECT_EQ(qv::render::EmitCommandText(j.job, command), 0) << i;
    EXPECT_EQ(j.out(), "") << i;
  }
}

TEST(InterimRecord, TheInterimSequenceWritesAtMostTenItems) {
  pjltest::Job j;
  // The flags are set on a copy that the job points to; j.model stays the one the deleter frees.
  ModelInfo model = *j.job.model;
  model.UserAuthentication_M = 1;
  model.InterimAuthenticSetting = 1;
  j.job.model = &model;
  j.job.facts.user_authentication = "DevUserAuthentic_InterSV";
  j.settings.nUserType = 1;
  Record r;
  // The count claims 25 items, but the record has room for ten.
  r.count(25);
  for (int i = 0; i < 10; ++i) r.text_item(i, "id", "v", 1);
  qv::render::ReadInterimRecord(j.job, r.bytes.data(), r.bytes.size());
  int ids = 0, strings = 0;
  for (const auto &step : qv::render::PjlGroupCommands(j.job, "UserAuthentication")) {
    ids += step.name == "Interim_ControlID";
    strings += step.name == "Interim_String";
  }
  EXPECT_EQ(ids, 10);
  EXPECT_EQ(strings, 10);
}

}  // namespace
