// The interim answers record: defaults from the item definitions (read back through the login's reader),
// the zone rule, finding an item's answer, and the reset writing both stored values.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "auth_store.h"
#include "demo_cipher.h"
#include "interim_answers.h"
#include "linkapi_records.h"
#include "qvtest.h"
#include "session_login.h"
#include "../settings/test_printers.h"

using namespace qv::devlink;
using qv::linkapi::InterimItemDefinition;
using qv::linkapi::InterimUIRecord;
using qv::linkapi::MiddleServerSettingRecord;

namespace {

using Items = std::unique_ptr<qv::linkapi::InterimLoginItems, void (*)(qv::linkapi::InterimLoginItems *)>;

// Checks how default answers are built from a middle server's item definitions, found again and
// reset in the store. Defaults gathers definitions through Add, and its Login runs them through
// the builder and back through the login's own reader, so enciphered values can be compared as
// plain text. The demo cipher has to be set before values are enciphered; only the first test sets
// it itself.
struct Defaults {
  std::unique_ptr<MiddleServerSettingRecord> record{new MiddleServerSettingRecord{}};
  InterimItemDefinition &Add(uint8_t kind, const char *key) {
    InterimItemDefinition &d = record->items[record->count++];
    d.kind = kind;
    std::strncpy(d.key, key, sizeof d.key);
    return d;
  }
  // The defaults as the login reads them.
  Items Login(InterimUIRecord *answers) {
    InterimItemNode *nodes = nullptr;
    EXPECT_TRUE(BuildInterimItemNodes(record.get(), &nodes));
    EXPECT_TRUE(BuildDefaultInterimAnswers(nullptr, record.get(), nodes, answers));
    // The nodes serve only to build the answers and can go before the answers are read; the
    // returned items free themselves through their deleter.
    FreeInterimItemNodes(nodes);
    return Items(BuildInterimLoginItems(nullptr, reinterpret_cast<const BYTE *>(answers)), FreeInterimLoginItems);
  }
};

// The fields are month, day, hour, minute, zone hours and zone minutes, in that order. Fields left
// out of the list stay as they were, which is empty in a new definition.
void SetDate(InterimItemDefinition &d, int16_t year, std::vector<const char *> fields, uint8_t format, uint8_t none = 0) {
  d.date.year = year;
  for (size_t i = 0; i < fields.size(); ++i) std::strncpy(d.date.fields[i], fields[i], 8);
  d.date.format = format;
  d.date.noDefault = none;
}

TEST(InterimDefaults, EachKindsDefaultHeldToItsRange) {
  ASSERT_NO_FATAL_FAILURE(simdev::UseDemoCipher());
  Defaults f;
  std::strcpy(f.record->name, "Ctl");
  std::strcpy(f.record->controlText, "Closing");
  std::strcpy(f.Add(1, "Text").text.text, "hello");
  f.Add(2, "Num").number.value = -42;
  f.Add(3, "Flag").onOff.value = 1;
  // Every part lies past its limit: year 12000 becomes 9999, month 13 becomes 12, day 40 becomes
  // 31, 25:61 becomes 23:59 and zone +14:45 becomes 13:30.
  SetDate(f.Add(4, "Clamped"), 12000, {"13", "40", "25", "61", "+14", "45"}, 4);
  // With zero zone hours the sign has only the minutes to sit on, so 0 and -20 are sent as 00,-30.
  SetDate(f.Add(4, "HalfBehind"), 2024, {"3", "7", "9", "5", "0", "-20"}, 4);
  // The no-default flag wins over the fields that are filled in, so only the six commas are sent.
  SetDate(f.Add(4, "Empty"), 2024, {"3", "7", "9", "5", "", ""}, 1, 1);
  std::strcpy(f.Add(5, "Fixed").fixedText, "fixed text");
  InterimItemDefinition &list = f.Add(6, "Pick");
  // The default matches its entry regardless of case, and the entry's own spelling, "EntryB", is
  // what gets sent.
  std::strcpy(list.list.defaultKey, "entryb");
  list.list.count = 2;
  std::strcpy(list.list.entries[0].key, "EntryA");
  std::strcpy(list.list.entries[1].key, "EntryB");
  InterimItemDefinition &none = f.Add(6, "NoPick");
  // A default that names no entry gives an empty value instead of the first entry.
  std::strcpy(none.list.defaultKey, "Other");
  none.list.count = 1;
  std::strcpy(none.list.entries[0].key, "EntryA");
  std::strcpy(f.Add(10, "Long").longText[1].text, "long ten");
  std::unique_ptr<InterimUIRecord> answers(new InterimUIRecord{});
  Items items = f.Login(answers.get());
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(answers->count, 10);
  EXPECT_STREQ(answers->name, "Ctl");
  EXPECT_STREQ(answers->controlText, "Closing");
  struct Want {
    const char *key;
    const char *value;  // null: no value sent
  } want[] = {{"Text", "hello"}, {"Num", "-42"}, {"Flag", "true"},
              {"Clamped", "9999,12,31,23,59,13,30"}, {"HalfBehind", "2024,03,07,09,05,00,-30"},
              {"Empty", ",,,,,,"}, {"Fixed", "fixed text"}, {"Pick", "EntryB"}, {"NoPick", ""}, {"Long", "long ten"}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_STREQ(items->items[i].name, want[i].key);
    // An item without a value and one with an empty text compare alike here.
    const char *value = items->items[i].valueCount ? items->items[i].values[0] : "";
    EXPECT_STREQ(value, want[i].value);
  }
  // The list's flag says whether the default named an entry; no value is ever stored in the clear.
  EXPECT_EQ(answers->answers[7].value.list.named, 1);
  EXPECT_EQ(answers->answers[8].value.list.named, 0);
  EXPECT_NE(std::memcmp(answers->answers[0].value.text.text, "hello", 5), 0);
}

TEST(InterimDefaults, ZoneTexts) {
  struct Case {
    const char *hours, *minutes, *wantHours, *wantMinutes;
  } cases[] = {{"+14", "45", "13", "30"}, {"-13", "0", "-12", "0"}, {"0", "-20", "-0", "30"},
               {"-5", "30", "-5", "30"},  {"9", "15", "9", "0"},    {"", "", "0", "0"},
               {"3", "-46", "3", "0"},    {"-0", "-30", "-0", "30"}};
  // Hours are held to -12 through 13, and minutes come out as 0 or 30: 15 drops to 0, while -20
  // becomes 30. A minus on the minutes of a zero hour moves to the hour, so "0" and "-20" give
  // "-0" and "30".
  for (const Case &c : cases) {
    char hours[8], minutes[8];
    InterimDefaultZone(c.hours, c.minutes, hours, minutes);
    EXPECT_STREQ(hours, c.wantHours) << c.hours << " " << c.minutes;
    EXPECT_STREQ(minutes, c.wantMinutes) << c.hours << " " << c.minutes;
  }
}

TEST(InterimDefaults, AnAnswerIsFoundOnlyForTheSameKindAndTheWhole32ByteKey) {
  std::unique_ptr<InterimUIRecord> answers(new InterimUIRecord{});
  answers->count = 12;  // read as ten
  // The first two keys are equal as C strings and differ only after the terminator, so a string
  // comparison could not tell them apart.
  std::memcpy(answers->answers[0].key, "Name\0x", 6);
  answers->answers[0].kind = 1;
  std::memcpy(answers->answers[1].key, "Name\0y", 6);
  answers->answers[1].kind = 2;
  std::memcpy(answers->answers[9].key, "Last", 4);
  answers->answers[9].kind = 5;
  InterimItemDefinition d{};
  struct Case {
    const char *key;
    size_t keyBytes;
    uint8_t kind;
    int found;  // index, -1 none
  } cases[] = {{"Name\0x", 6, 1, 0}, {"Name\0y", 6, 2, 1}, {"Name\0y", 6, 1, -1},
               {"Name", 4, 1, -1},   {"Last", 4, 5, 9},   {"Last", 4, 1, -1}};
  for (const Case &c : cases) {
    std::memset(d.key, 0, sizeof d.key);
    std::memcpy(d.key, c.key, c.keyBytes);
    d.kind = c.kind;
    const auto *a = FindStoredAnswer(&d, answers.get());
    EXPECT_EQ(a ? int(a - answers->answers) : -1, c.found) << c.key << " " << int(c.kind);
  }
}

TEST(InterimDefaults, ResetWritesBothValuesAndNoItemsLeavesNoAnswers) {
  settingstest::AddLocalPort(u"C:\\interim.prn");
  HANDLE printer = settingstest::AddPrinterOn(u"Interim Printer", u"C:\\interim.prn", u"Interim Driver");
  ASSERT_NE(printer, nullptr);
  const qv::auth::StorePlace place = qv::auth::LibraryPlace(printer);
  Defaults f;
  std::strcpy(f.Add(1, "Text").text.text, "fresh");
  // The planted bytes are no valid answers, so reading "fresh" from both values below proves that
  // each was overwritten.
  BYTE planted[qv::auth::kInterimRecordSize] = {9, 9, 9};
  ASSERT_TRUE(qv::auth::WriteInterimUI(place, planted));
  ASSERT_TRUE(qv::auth::WriteInterimUITmp(place, planted));
  ASSERT_TRUE(ResetInterimAnswers(printer, f.record.get()));
  for (auto read : {&qv::auth::ReadInterimUI, &qv::auth::ReadInterimUITmp}) {
    BYTE stored[qv::auth::kInterimRecordSize] = {};
    ASSERT_TRUE(read(place, stored));
    Items items(BuildInterimLoginItems(printer, stored), FreeInterimLoginItems);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->head.itemCount, 1);
    EXPECT_STREQ(items->items[0].values[0], "fresh");
  }
  // A definition without items deletes both values, so answers to an earlier definition cannot be
  // sent later.
  f.record->count = 0;
  ASSERT_TRUE(ResetInterimAnswers(printer, f.record.get()));
  BYTE stored[qv::auth::kInterimRecordSize] = {};
  EXPECT_FALSE(qv::auth::ReadInterimUI(place, stored));
  EXPECT_FALSE(qv::auth::ReadInterimUITmp(place, stored));
  ClosePrinter(printer);
}

}  // namespace
