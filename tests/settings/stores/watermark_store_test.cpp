/*
 * Runs the watermark and custom paper stores against a test spooler and checks what comes back
 * after good, failed and damaged writes. Builder helpers make records with predictable bytes, the
 * stores write them, and the reads are compared byte for byte or by title. A read hands over an
 * array that must go to LocalFree, so the helpers turn it into strings and free it in one step.
 * Trouble is provoked by failing a chosen value change, by planting printer data directly and by
 * taking administration away.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "custom_paper.h"
#include "qv/platform.h"
#include "spooler_fixture.h"
#include "stores_support.h"
#include "user_key.h"
#include "value_store.h"
#include "watermark_store.h"

namespace {

using namespace qv::stores;

using storestest::kDriverName;

// The record starts zeroed, so unused bytes are equal in two records and memcmp is a fair test.
// Zeroing also ends a cut key, since strncpy gets one byte less than the field. The title goes
// into both text fields with its terminator, two bytes a character and without a length check, so
// it must fit the smaller field.
WatermarkRecord make_record(const char *key, const char16_t *title, int angle) {
  WatermarkRecord r{};
  std::strncpy(r.szKey, key, sizeof r.szKey - 1);
  std::u16string t = title;
  std::memcpy(r.szWmkTitle, t.c_str(), (t.size() + 1) * 2);
  std::memcpy(r.szWmkStr, t.c_str(), (t.size() + 1) * 2);
  r.nAngle = static_cast<int16_t>(angle);
  r.crColor = 0x808080;
  r.bMultiStamp = 1;
  return r;
}

// Records differ in key, title and angle: make_list(u"Pub", 3) gives WM_001 PubA at 0, WM_002 PubB
// at 10 and WM_003 PubC at 20. Titles end in one letter counted up from A, so n should stay within
// 26.
std::vector<WatermarkRecord> make_list(const char16_t *prefix, int n) {
  std::vector<WatermarkRecord> list;
  for (int i = 0; i < n; ++i) {
    std::u16string title = std::u16string(prefix) + static_cast<char16_t>(u'A' + i);
    char key[16];
    std::snprintf(key, sizeof key, "WM_%03d", i + 1);
    list.push_back(make_record(key, title.c_str(), 10 * i));
  }
  return list;
}

// The titles a list read hands back, freeing it.
std::vector<std::u16string> titles(WatermarkRecord *records, DWORD count) {
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < count; ++i) out.push_back(WatermarkTitle(records[i]));
  if (records) LocalFree(records);
  return out;
}
// Overload for lists the test owns itself, so nothing is freed here.
std::vector<std::u16string> titles(const std::vector<WatermarkRecord> &list) {
  std::vector<std::u16string> out;
  for (const auto &r : list) out.push_back(WatermarkTitle(r));
  return out;
}

// Gives each test a printer with its driver and a handle opened with full access. The printer must
// exist before it can be opened by name.
class WatermarkStore : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    spltest::add_test_printer(u"NUL:");
    h_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
  }
  void TearDown() override {
    // A test that stops at an ASSERT after arming a failure leaves it armed; clearing it here
    // keeps it away from the next test's writes.
    FailValueChangeAt(0);
    ClosePrinter(h_);
  }
  // Public lists are read through the printer handle, private ones by printer and driver name.
  std::vector<std::u16string> public_titles() {
    WatermarkRecord *records = nullptr;
    DWORD n = ReadPublicWatermarks(h_, &records);
    return titles(records, n);
  }
  std::vector<std::u16string> private_titles() {
    WatermarkRecord *records = nullptr;
    DWORD n = ReadPrivateWatermarks(spltest::kPrinter, kDriverName, &records);
    return titles(records, n);
  }
  HANDLE h_ = nullptr;
};

TEST_F(WatermarkStore, PublicAndPrivateListsRoundTripWhole) {
  auto pub = make_list(u"Pub", 3);
  auto priv = make_list(u"Own", 2);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, pub.data(), 3));
  ASSERT_TRUE(WritePrivateWatermarks(spltest::kPrinter, kDriverName, priv.data(), 2));
  WatermarkRecord *records = nullptr;
  ASSERT_EQ(ReadPublicWatermarks(h_, &records), 3u);
  // Compares whole records, so a field lost or altered on the way shows even when the titles
  // agree.
  EXPECT_EQ(std::memcmp(records, pub.data(), 3 * sizeof(WatermarkRecord)), 0);
  WatermarkRecord zero{};
  EXPECT_EQ(std::memcmp(&records[3], &zero, sizeof zero), 0);  // the extra zeroed record
  LocalFree(records);
  EXPECT_EQ(private_titles(), titles(priv));
  // A shorter list replaces the longer one.
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, pub.data() + 2, 1));
  EXPECT_EQ(public_titles(), std::vector<std::u16string>{u"PubC"});
  // A null list with count 0 is a valid write and empties the private list.
  ASSERT_TRUE(WritePrivateWatermarks(spltest::kPrinter, kDriverName, nullptr, 0));
  EXPECT_TRUE(private_titles().empty());
}

// Damage to either the record data or the count must make the whole list read as empty, not as a
// shortened list.
TEST_F(WatermarkStore, DamagedPublicListReadsAsNone) {
  auto pub = make_list(u"Pub", 2);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, pub.data(), 2));
  struct Case {
    const char16_t *name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // A count far beyond the two stored records, passed as the four raw bytes of a REG_DWORD.
  DWORD huge = 0x7FFFFFFF;
  std::vector<BYTE> huge_bytes(reinterpret_cast<BYTE *>(&huge), reinterpret_cast<BYTE *>(&huge) + 4);
  Case cases[] = {
      {u"WaterMark2", REG_BINARY, std::vector<BYTE>(448, 1)},
      {u"WaterMark2", REG_BINARY, std::vector<BYTE>(450, 1)},
      {u"WMInfoCnt", REG_DWORD, huge_bytes},
  };
  for (auto &c : cases) {
    // Writes a sound list again, so that each case meets only its own damage.
    ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, pub.data(), 2));
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(c.name), c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              0u);
    // Starts as a non-null marker that is never dereferenced; the read has to replace it with null
    // even when it returns 0.
    WatermarkRecord *records = reinterpret_cast<WatermarkRecord *>(1);
    EXPECT_EQ(ReadPublicWatermarks(h_, &records), 0u);
    EXPECT_EQ(records, nullptr);
  }
}

// A rewrite that fails at any of its writes leaves the former list readable, whole.
TEST_F(WatermarkStore, WriteFailingMidwayKeepsThePreviousList) {
  auto old_list = make_list(u"Old", 4);
  auto new_list = make_list(u"New", 2);
  // Every pass expects failure, so writing two records must take at least five value changes; with
  // fewer, the pass for 5 would succeed and the test would fail.
  for (int fail_at = 1; fail_at <= 5; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // Succeeds in later passes without disarming, because the failure armed before has been used
    // up by the private write.
    ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, old_list.data(), 4));
    ASSERT_TRUE(WritePrivateWatermarks(spltest::kPrinter, kDriverName, old_list.data(), 4));
    FailValueChangeAt(fail_at);
    EXPECT_FALSE(WritePublicWatermarks(spltest::kPrinter, new_list.data(), 2));
    EXPECT_EQ(public_titles(), titles(old_list));
    // Armed again, since the public write has already spent the first one.
    FailValueChangeAt(fail_at);
    EXPECT_FALSE(WritePrivateWatermarks(spltest::kPrinter, kDriverName, new_list.data(), 2));
    EXPECT_EQ(private_titles(), titles(old_list));
  }
  FailValueChangeAt(0);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, new_list.data(), 2));
  EXPECT_EQ(public_titles(), titles(new_list));
}

TEST_F(WatermarkStore, UserWithoutAdministrationCannotReplaceThePublicList) {
  auto old_list = make_list(u"Old", 2);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, old_list.data(), 2));
  // The settings are a copy: a change takes effect only through save_settings.
  auto s = qv::platform::settings();
  s.is_admin = false;
  qv::platform::save_settings(s);
  auto new_list = make_list(u"New", 3);
  EXPECT_FALSE(WritePublicWatermarks(spltest::kPrinter, new_list.data(), 3));
  // Administration is given back before the read, so the old list is checked under the usual
  // rights.
  s.is_admin = true;
  qv::platform::save_settings(s);
  EXPECT_EQ(public_titles(), titles(old_list));
}

// Only records before the first untitled one count, so the five passed here are three defaults.
// Three replace a list of two but leave a list of five alone, and the call returns true both
// times.
TEST_F(WatermarkStore, DefaultsAreWrittenOnlyOverAShorterList) {
  auto defaults = make_list(u"Def", 3);
  defaults.push_back(WatermarkRecord{});  // the table ends at the first record without a title
  defaults.push_back(make_record("WM_X", u"After end", 0));
  auto two = make_list(u"Two", 2);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, two.data(), 2));
  ASSERT_TRUE(RegisterDefaultWatermarks(h_, defaults.data(), static_cast<DWORD>(defaults.size())));
  EXPECT_EQ(public_titles(), (std::vector<std::u16string>{u"DefA", u"DefB", u"DefC"}));
  auto five = make_list(u"Five", 5);
  ASSERT_TRUE(WritePublicWatermarks(spltest::kPrinter, five.data(), 5));
  ASSERT_TRUE(RegisterDefaultWatermarks(h_, defaults.data(), static_cast<DWORD>(defaults.size())));
  EXPECT_EQ(public_titles(), titles(five));
}

// Each list is written under one spelling of the printer name and read under the other, with and
// without the leading backslashes. The lists differ in length and titles, so a mix-up would show.
TEST_F(WatermarkStore, PrivateListsOfTwoPrintersStayApart) {
  auto a = make_list(u"A", 1), b = make_list(u"B", 2);
  ASSERT_TRUE(WritePrivateWatermarks(u"\\\\srv\\One", kDriverName, a.data(), 1));
  ASSERT_TRUE(WritePrivateWatermarks(u"srv\\Two", kDriverName, b.data(), 2));
  WatermarkRecord *records = nullptr;
  // Leading backslashes do not make another key.
  DWORD n = ReadPrivateWatermarks(u"srv\\One", kDriverName, &records);
  EXPECT_EQ(titles(records, n), titles(a));
  n = ReadPrivateWatermarks(u"\\\\srv\\Two", kDriverName, &records);
  EXPECT_EQ(titles(records, n), titles(b));
}

// Builds an order entry from a record and notes which of the two lists it belongs to.
WatermarkOrderEntry entry_of(const WatermarkRecord &r, BOOL is_public) {
  WatermarkOrderEntry e;
  CopyListEntry(e, r, is_public);
  return e;
}

// A key decides alone when the entry has one: WM_001 still matches after its title changed. An
// entry with an empty key is compared by title. No printer is needed, hence no fixture.
TEST(WatermarkOrderMatch, KeyedEntriesMatchByKeyUserMadeOnesByTitle) {
  auto model = make_record("WM_001", u"Secret", 0);
  auto renamed = make_record("WM_001", u"Other title", 0);
  auto user = make_record("", u"Mine", 0);
  auto user_other = make_record("", u"Yours", 0);
  struct Case {
    WatermarkOrderEntry entry;
    const WatermarkRecord *record;
    BOOL found;
  } cases[] = {
      {entry_of(model, TRUE), &renamed, TRUE},
      {entry_of(model, TRUE), &user, FALSE},
      {entry_of(user, FALSE), &user, TRUE},
      {entry_of(user, FALSE), &user_other, FALSE},
      {entry_of(user, FALSE), &model, FALSE},
  };
  for (const auto &c : cases) EXPECT_EQ(FindKeyInList(c.entry, *c.record), c.found);
}

// Marks public entries with + and private ones with -, so one string shows both origin and name,
// and frees the array.
std::vector<std::u16string> order_names(WatermarkOrderEntry *entries, DWORD n) {
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < n; ++i) out.push_back((entries[i].bPublic ? u"+" : u"-") + OrderEntryName(entries[i]));
  if (entries) LocalFree(entries);
  return out;
}

TEST_F(WatermarkStore, OrderDropsGoneEntriesAndAppendsUnnamedOnesPublicFirst) {
  auto pub = make_list(u"P", 2);
  std::vector<WatermarkRecord> priv = {make_record("", u"Mine", 0), make_record("", u"Gone", 0)};
  // The stored order is Gone, PB, Mine. Without Gone it reads as PB, Mine, and PA, which the order
  // does not name, goes to the end.
  std::vector<WatermarkOrderEntry> stored = {entry_of(priv[1], FALSE), entry_of(pub[1], TRUE),
                                             entry_of(priv[0], FALSE)};
  ASSERT_TRUE(WriteWatermarkOrder(spltest::kPrinter, kDriverName, stored.data(), 3));
  priv.pop_back();  // "Gone" was deleted since
  WatermarkOrderEntry *entries = nullptr;
  DWORD n = ReadWatermarkOrder(spltest::kPrinter, kDriverName, pub.data(), 2, priv.data(), 1, &entries);
  EXPECT_EQ(order_names(entries, n), (std::vector<std::u16string>{u"+PB", u"-Mine", u"+PA"}));
  // A failed rewrite of the order keeps the stored one.
  std::vector<WatermarkOrderEntry> other = {entry_of(pub[0], TRUE)};
  FailValueChangeAt(1);
  EXPECT_FALSE(WriteWatermarkOrder(spltest::kPrinter, kDriverName, other.data(), 1));
  // Gone returns to its first place, which shows that reading did not rewrite the stored order
  // when it skipped the entry.
  priv.push_back(make_record("", u"Gone", 0));
  n = ReadWatermarkOrder(spltest::kPrinter, kDriverName, pub.data(), 2, priv.data(), 2, &entries);
  EXPECT_EQ(order_names(entries, n), (std::vector<std::u16string>{u"-Gone", u"+PB", u"-Mine", u"+PA"}));
  // A shorter order replaces a longer one.
  ASSERT_TRUE(WriteWatermarkOrder(spltest::kPrinter, kDriverName, other.data(), 1));
  // Only PA is offered, so PB is neither matched nor appended.
  n = ReadWatermarkOrder(spltest::kPrinter, kDriverName, pub.data(), 1, nullptr, 0, &entries);
  EXPECT_EQ(order_names(entries, n), std::vector<std::u16string>{u"+PA"});
  EXPECT_EQ(ReadWatermarkOrder(spltest::kPrinter, kDriverName, nullptr, 0, nullptr, 0, &entries), 0u);
  EXPECT_EQ(entries, nullptr);
}

TEST_F(WatermarkStore, CustomPaperDataRoundTripsAndRefusesABadCount) {
  CustomPaperData data{};
  // Entry 0 stays zeroed though it is counted; the round trip must keep it as it is.
  data.count = 2;
  std::u16string name = u"Label 100";
  std::memcpy(data.entries[1].name, name.c_str(), (name.size() + 1) * 2);
  data.entries[1].width = 100000;
  data.entries[1].paper_id = 513;
  ASSERT_TRUE(WriteCustomPaperData(h_, data));
  CustomPaperData read;
  ASSERT_TRUE(ReadCustomPaperData(h_, &read));
  EXPECT_EQ(std::memcmp(&read, &data, sizeof data), 0);
  CustomPaperData eleven = data;
  eleven.count = 11;
  EXPECT_FALSE(WriteCustomPaperData(h_, eleven));
  // The store refuses to write this count, so the value is planted directly to make the read check
  // it as well.
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"CustomPaperData"), REG_BINARY,
                            reinterpret_cast<BYTE *>(&eleven), sizeof eleven),
            0u);
  EXPECT_FALSE(ReadCustomPaperData(h_, &read));
  std::vector<BYTE> short_value(100, 0);
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"CustomPaperData"), REG_BINARY, short_value.data(), 100), 0u);
  EXPECT_FALSE(ReadCustomPaperData(h_, &read));
  CustomPaperData zero{};
  // The struct held the data of the good read before, so zeros prove that a failed read clears its
  // output.
  EXPECT_EQ(std::memcmp(&read, &zero, sizeof zero), 0);
}

}  // namespace
