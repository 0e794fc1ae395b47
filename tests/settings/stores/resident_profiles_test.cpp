// The printer-resident profile lists: a shorter list after a longer one, a stored count above the buffer, an
// absent list, the impersonated user's own lists, a failed write leaving the former list, names kept inside
// their fields.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/platform.h"
#include "resident_profiles.h"
#include "spooler_fixture.h"
#include "user_key.h"
#include "value_store.h"

namespace {

using namespace qv::stores;

// This user must hold no simulation list beforehand: the impersonation test reads first and
// expects an empty one.
constexpr const char16_t *kProfileUser = u"S-1-5-21-1111111111-2222222222-3333333333-1600";

// Names are cut to 40 characters, and the zeroed record supplies the terminator behind them. Both
// name fields get the same text.
ResidentProfileRecord Record(const std::u16string &name, DWORD location = 1, DWORD space = 6) {
  ResidentProfileRecord r{};
  std::memcpy(r.szProfileName, name.data(), std::min<size_t>(name.size(), 40) * sizeof(WCHAR));
  std::memcpy(r.szDownloadName, name.data(), std::min<size_t>(name.size(), 40) * sizeof(WCHAR));
  r.dwSrcType = location;
  r.dwColorSpace = space;
  return r;
}

// Sets up the test driver and printer and opens a handle to the printer for each test. Lists are
// written and read through that handle, while Key opens the same storage directly for tests that
// inspect or plant raw values.
class ResidentProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    spltest::add_test_driver();
    spltest::add_test_printer(u"NUL:");
    h_ = spltest::open(spltest::kPrinter, PRINTER_ALL_ACCESS);
  }
  void TearDown() override {
    // Also covers a test that ended with a failure still set, which would otherwise hit a later
    // test's writes.
    FailValueChangeAt(0);
    ClosePrinter(h_);
  }
  // Expects a buffer even for an empty list and releases it with LocalFree once the names are
  // copied. Each name is read up to its terminator, so this relies on the reader ending names
  // inside their field.
  std::vector<std::u16string> Names(ResidentList list, DWORD *count = nullptr) {
    void *buffer = nullptr;
    DWORD n = 0;
    ReadResidentProfiles(h_, list, &buffer, &n);
    EXPECT_NE(buffer, nullptr);
    std::vector<std::u16string> out;
    const auto *records = static_cast<const ResidentProfileRecord *>(buffer);
    for (DWORD i = 0; i < n && buffer; ++i) out.emplace_back(records[i].szProfileName);
    if (count) *count = n;
    LocalFree(buffer);
    return out;
  }
  // Checks no result; the tests judge a write by reading the list back.
  void Write(ResidentList list, const std::vector<std::u16string> &names) {
    std::vector<ResidentProfileRecord> records;
    for (const auto &n : names) records.push_back(Record(n));
    WriteResidentProfiles(h_, list, records.data(), DWORD(records.size()));
  }
  // Opens the list's key for the user in effect at the call; the caller closes it.
  HKEY Key(const char16_t *sub) {
    HKEY k = nullptr;
    const std::u16string path = UserKeyPath(spltest::kDriver, spltest::kPrinter, sub);
    EXPECT_EQ(OpenUserRegistryKey(path.c_str(), &k), ERROR_SUCCESS);
    return k;
  }
  HANDLE h_ = nullptr;
};

TEST_F(ResidentProfiles, AShorterListReadsBackShortTheThreeListsApart) {
  Write(ResidentList::kRgbSource, {u"A", u"B", u"C", u"D", u"E"});
  // Three records over five: the stored count, not the values present, decides how many are read.
  Write(ResidentList::kRgbSource, {u"X", u"Y", u"Z"});
  Write(ResidentList::kSimulation, {u"Sim"});
  EXPECT_EQ(Names(ResidentList::kRgbSource), (std::vector<std::u16string>{u"X", u"Y", u"Z"}));
  EXPECT_EQ(Names(ResidentList::kSimulation), (std::vector<std::u16string>{u"Sim"}));
  EXPECT_TRUE(Names(ResidentList::kDestination).empty());
  // The values 3 and 4 of the longer list stay, unread.
  HKEY k = Key(u"Printer Resident\\RGB Source Profiles");
  // No data is asked for, so this tests existence alone. Records are numbered from 0, which makes
  // RGBSc4 the fifth.
  EXPECT_EQ(RegQueryValueExW(k, u"RGBSc4", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  DWORD count = 0, size = sizeof count;
  EXPECT_EQ(RegQueryValueExW(k, u"RGBScNum", nullptr, nullptr, reinterpret_cast<BYTE *>(&count), &size), ERROR_SUCCESS);
  EXPECT_EQ(count, 3u);
  RegCloseKey(k);
}

TEST_F(ResidentProfiles, StoredValuesAreOutsideInput) {
  HKEY k = Key(u"Printer Resident\\Destination Profiles");
  // A count of 13 reads 12; a record of the wrong size stays zero; a name without its terminator ends at 40.
  const DWORD count = 13;
  RegSetValueExW(k, u"DESTiNum", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), sizeof count);
  for (DWORD i = 0; i < 13; ++i) {
    // The names run from Pa to Pm, so the twelfth, Pl, is the last one read and Pm falls outside
    // the limit.
    ResidentProfileRecord r = Record(u"P" + std::u16string(1, char16_t(u'a' + i)));
    const std::string digits = std::to_string(i);
    const std::u16string value = u"DESTi" + std::u16string(digits.begin(), digits.end());
    // Overwrites the terminator along with the name, leaving it to the reader to end the name
    // after 40 characters.
    if (i == 2) std::fill(std::begin(r.szProfileName), std::end(r.szProfileName), u'W');
    const DWORD size = i == 1 ? 100 : sizeof r;
    RegSetValueExW(k, reinterpret_cast<LPCWSTR>(value.c_str()), 0, REG_BINARY, reinterpret_cast<const BYTE *>(&r), size);
  }
  RegCloseKey(k);
  DWORD n = 0;
  const auto names = Names(ResidentList::kDestination, &n);
  // The refused record 1 keeps its place in the list with an empty name, so the records behind it
  // do not move up.
  EXPECT_EQ(n, 12u);
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[0], u"Pa");
  EXPECT_EQ(names[1], u"");
  EXPECT_EQ(names[2], std::u16string(40, u'W'));
  EXPECT_EQ(names[11], u"Pl");
}

TEST_F(ResidentProfiles, AnImpersonatedUserHasItsOwnLists) {
  Write(ResidentList::kSimulation, {u"Mine"});
  {
    qv::ScopedImpersonation other(kProfileUser);
    // An empty result here shows that the read does not fall back to the process user's list.
    EXPECT_TRUE(Names(ResidentList::kSimulation).empty());
    Write(ResidentList::kSimulation, {u"Theirs", u"Too"});
    EXPECT_EQ(Names(ResidentList::kSimulation), (std::vector<std::u16string>{u"Theirs", u"Too"}));
  }
  EXPECT_EQ(Names(ResidentList::kSimulation), (std::vector<std::u16string>{u"Mine"}));
}

TEST_F(ResidentProfiles, AFailedWritePutsTheFormerListBack) {
  Write(ResidentList::kRgbSource, {u"A", u"B"});
  // The count, then the first record go through; the second record fails.
  FailValueChangeAt(3);
  // Without the restore, the new count of 3 and the record X would stay and the list would read X,
  // B and one more.
  Write(ResidentList::kRgbSource, {u"X", u"Y", u"Z"});
  FailValueChangeAt(0);
  EXPECT_EQ(Names(ResidentList::kRgbSource), (std::vector<std::u16string>{u"A", u"B"}));
}

}  // namespace
