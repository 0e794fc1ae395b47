/*
 * Stores inter-sheet lists in the registry, reads them back and compares name, page entries and
 * tab settings. ListPtr frees what the library returns, while OwnedList holds the input in its own
 * array, so the two kinds are never released the same way. The cases cover two users' lists under
 * one printer name, a deleted page value, a write made to fail part-way and a printer name too
 * long for a key.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "inter_sheet_list.h"
#include "stores_support.h"
#include "user_key.h"
#include "value_store.h"

namespace {

using namespace qv::stores;

using storestest::kDriverName;
using storestest::kOtherUser;

struct ListDeleter {
  void operator()(InterSheetList *l) const { FreeInterSheetList(l); }
};
using ListPtr = std::unique_ptr<InterSheetList, ListDeleter>;

// A list of `pages` entries whose bytes all carry `fill`.
struct OwnedList {
  // list.entries points into the array held by entries, so this list must not go to
  // FreeInterSheetList.
  InterSheetList list{};
  std::unique_ptr<InterSheetPageEntry[]> entries;
  OwnedList(const char16_t *name, DWORD pages, BYTE fill) : entries(new InterSheetPageEntry[pages]) {
    std::u16string n = name;
    std::memcpy(list.name, n.c_str(), (n.size() + 1) * 2);
    // Entry i is filled with fill + i: three pages from fill 1 carry 1, 2 and 3, so entries read
    // back in the wrong order would not compare equal.
    for (DWORD i = 0; i < pages; ++i) std::memset(entries[i].bytes, fill + i, kInterSheetPageEntrySize);
    list.page_count = pages;
    list.entries = entries.get();
    for (int i = 0; i < 9; ++i) list.tab_settings[i] = fill * 10 + i;
  }
};

void expect_same(const InterSheetList &got, const InterSheetList &want) {
  EXPECT_EQ(std::u16string(got.name), std::u16string(want.name));
  // Stops here on a differing count, since the loop below indexes got.entries up to
  // want.page_count.
  ASSERT_EQ(got.page_count, want.page_count);
  for (DWORD i = 0; i < want.page_count; ++i)
    EXPECT_EQ(std::memcmp(got.entries[i].bytes, want.entries[i].bytes, kInterSheetPageEntrySize), 0) << i;
  EXPECT_EQ(std::memcmp(got.tab_settings, want.tab_settings, sizeof want.tab_settings), 0);
}

ListPtr read(const char16_t *printer = u"Printer") { return ListPtr(ReadInterSheetList(printer, kDriverName, 1)); }

TEST(InterSheetLists, RoundTripPerUserAndCopyDeeply) {
  OwnedList mine(u"Chapters", 3, 1), theirs(u"Theirs", 1, 50);
  ASSERT_TRUE(WriteInterSheetList(u"\\\\srv\\Printer", kDriverName, 1, mine.list));
  {
    qv::ScopedImpersonation other(kOtherUser);
    ASSERT_TRUE(WriteInterSheetList(u"srv\\Printer", kDriverName, 1, theirs.list));
    expect_same(*read(u"srv\\Printer"), theirs.list);
  }
  // Written as \\srv\Printer and read as srv\Printer: both spellings must lead to the same list.
  ListPtr got = read(u"srv\\Printer");
  expect_same(*got, mine.list);
  ListPtr copy(CopyInterSheetList(*got));
  // Freed before the comparison, so a copy that still shared the entries would be caught.
  got.reset();
  expect_same(*copy, mine.list);
}

TEST(InterSheetLists, MissingKeyGivesAnEmptyListAndAGapEndsTheEntries) {
  ListPtr empty = read(u"Never written");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->page_count, 0u);
  EXPECT_EQ(empty->entries, nullptr);
  OwnedList five(u"Five", 5, 1);
  ASSERT_TRUE(WriteInterSheetList(u"Printer", kDriverName, 1, five.list));
  HKEY key = OpenInterSheetListKey(u"Printer", kDriverName, 1);
  ASSERT_NE(key, nullptr);
  // Page values count from 1. With the third of five gone, reading ends after values 1 and 2,
  // hence a count of 2 although 4 and 5 are still stored.
  ASSERT_EQ(RegDeleteValueW(key, u"ISPageListData3"), 0);
  RegCloseKey(key);
  ListPtr got = read();
  EXPECT_EQ(got->page_count, 2u);
}

TEST(InterSheetLists, WriteFailingMidwayKeepsTheFormerList) {
  OwnedList old_list(u"Old", 3, 1), new_list(u"New", 2, 90);
  // Each round moves the failure one value change further and first stores the old list again, so
  // a round does not depend on what the one before left.
  for (int fail_at = 1; fail_at <= 5; ++fail_at) {
    SCOPED_TRACE(fail_at);
    ASSERT_TRUE(WriteInterSheetList(u"Printer", kDriverName, 1, old_list.list));
    FailValueChangeAt(fail_at);
    EXPECT_FALSE(WriteInterSheetList(u"Printer", kDriverName, 1, new_list.list));
    // Turned off before the next round, whose first write has to succeed.
    FailValueChangeAt(0);
    expect_same(*read(), old_list.list);
  }
}

TEST(InterSheetLists, NameTooLongForTheKeyOpensNone) {
  // A registry key name holds at most 255 characters, so 300 cannot be opened or created.
  std::u16string name(300, u'p');
  EXPECT_EQ(OpenInterSheetListKey(name.c_str(), kDriverName, 1), nullptr);
  OwnedList list(u"X", 1, 1);
  EXPECT_FALSE(WriteInterSheetList(name.c_str(), kDriverName, 1, list.list));
}

}  // namespace
