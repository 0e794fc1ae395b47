// The chapter page list, from a chapter text and the sheets the inter-sheet entries insert.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chapter_pages.h"

namespace {

using qv::stores::InterSheetPageEntry;

// Builds inter-sheet entries from readable sheet descriptions and checks the page lists made from
// them together with a chapter text. Most checks go through the whole formatter and compare its
// text; the last test looks at the steps beneath it, parsing an entry into ranges, collecting the
// ranges of several entries, and ordering and renumbering them. The formatter writes into a buffer
// with guard bytes behind it, so each list is also checked against its room.
struct Sheet {
  std::u16string pages;
  int32_t kind;  // 0 a tab or printed sheet, 4 an inserted sheet
  int32_t useTab;
  std::u16string tabText;
};

// Fields are placed by byte offset in a zeroed entry, which is what terminates both texts. Lengths
// are not checked, so a text has to be shorter than its field.
InterSheetPageEntry Entry(const Sheet &s) {
  InterSheetPageEntry e{};
  std::memcpy(e.bytes + kSheetPageNumberAt, s.pages.data(), s.pages.size() * sizeof(WCHAR));
  std::memcpy(e.bytes + kSheetPrintTypeAt, &s.kind, 4);
  std::memcpy(e.bytes + kSheetUseTabPaperAt, &s.useTab, 4);
  std::memcpy(e.bytes + kSheetTabTextAt, s.tabText.data(), s.tabText.size() * sizeof(WCHAR));
  return e;
}

std::string List(const std::vector<Sheet> &sheets, const std::u16string &chapters, size_t room = 64,
                 LONG tabSetting = 0) {
  std::vector<InterSheetPageEntry> entries;
  for (const Sheet &s : sheets) entries.push_back(Entry(s));
  // Eight guard bytes follow the room. The room itself is zeroed, and the first guard byte must
  // still be 'Z' after the call.
  std::vector<char> out(room + 8, 'Z');
  std::memset(out.data(), 0, room);
  FormatNumberListText(entries.data(), entries.size(), chapters.c_str(), out.data(), room, tabSetting);
  EXPECT_EQ(out[room], 'Z') << "written past the room";
  return std::string(out.data());
}

TEST(ChapterPages, ListsFromChapterTextsAndSheets) {
  struct Case {
    const char *name;
    std::vector<Sheet> sheets;
    std::u16string chapters;
    LONG tabSetting;
    std::string expected;
  };
  // Expected lists hold page numbers after the sheets are inserted. With one tab sheet at page 3,
  // chapter pages 1 and 5 become 1 and 6, and 1-6 becomes 1,2,3,5,6,7, leaving out 4. Under tab
  // setting 2, sheets at pages 2 and 4 both count for page 6, which gives 8.
  const Case cases[] = {
      {"pages without sheets", {}, u"1,5", 0, "1,5"},
      {"a range", {}, u"3-5", 0, "3,4,5"},
      {"a range written backwards", {}, u"9-3", 0, ""},
      {"empty items and blanks", {}, u",, 2 ,,4-4,", 0, "2,4"},
      {"overlapping ranges list a page once", {}, u"2-4,3-6", 0, "2,3,4,5,6"},
      {"page 0 is not a page", {}, u"0,2", 0, "2"},
      {"no chapter text", {}, u"", 0, ""},
      {"text without numbers", {}, u"abc", 0, ""},
      {"a tab sheet before page 3 moves page 5 on", {{u"3", 0, 1, u"Tab"}}, u"1,5", 0, "1,6"},
      {"tab paper without a tab text inserts nothing", {{u"3", 0, 1, u""}}, u"1,5", 0, "1,5"},
      {"the sheet's own page is no chapter", {{u"3", 0, 1, u"Tab"}}, u"1-6", 0, "1,2,3,5,6,7"},
      {"an inserted sheet without tab text gives its page back", {{u"3", 4, 0, u""}, {u"5", 0, 1, u"T"}}, u"1,7", 0,
       "1,8"},
      {"tab-sheet rule moves later sheets at or after the page", {{u"2", 0, 1, u"A"}, {u"4", 0, 1, u"B"}}, u"1,6", 2,
       "1,8"},
      {"tab-sheet rule: an inserted sheet on tab paper", {{u"3", 4, 1, u"T"}}, u"1,5", 2, "1,6"},
  };
  for (const Case &c : cases) EXPECT_EQ(List(c.sheets, c.chapters, 64, c.tabSetting), c.expected) << c.name;
}

TEST(ChapterPages, AListThatDoesNotFitEndsAtTheLastWholeNumber) {
  EXPECT_EQ(List({}, u"1-20", 10), "1,2,3,4,5");  // "1,2,3,4,5" is 9 bytes and its terminator the 10th
  EXPECT_EQ(List({}, u"10,20", 3), "10");
  // Three digits and the terminator need four bytes, so a room of three yields an empty text and
  // not a shortened number.
  EXPECT_EQ(List({}, u"100", 3), "") << "not even the first number fits";
  // A huge range costs only what fits.
  EXPECT_EQ(List({}, u"1-2000000000", 8), "1,2,3,4");
  EXPECT_EQ(List({}, u"99999999999999999999", 16), "1073741824") << "numbers are held below 2^30 + 1";
}

TEST(ChapterPages, RangeRecordsAndTheirOrder) {
  auto records = ParseChapterPageList(Entry({u"7,2-3,,5", 4, 1, u"x"}), 3);
  // The empty item between the commas makes no record and uses up no index: 7, 2-3 and 5 get the
  // item indexes 0, 1 and 2.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].firstWritten, 2);
  EXPECT_EQ(records[1].lastWritten, 3);
  EXPECT_EQ(records[1].itemIndex, 1);
  EXPECT_EQ(records[2].itemIndex, 2);
  EXPECT_EQ(records[0].entryIndex, 3);
  EXPECT_EQ(records[0].hasTabText, 1);
  EXPECT_TRUE(ParseChapterPageList(Entry({u"", 0, 0, u""}), 0).empty());

  // Same pages: an inserted sheet first, then a non-zero kind, then kind 0; then entry order.
  std::vector<ChapterRange> r = CollectChapterRanges(
      std::vector<InterSheetPageEntry>{Entry({u"4", 0, 0, u""}), Entry({u"4", 2, 0, u""}),
                                       Entry({u"4", 4, 0, u""}), Entry({u"1-4", 0, 0, u""}), Entry({u"4", 0, 0, u""})}
          .data(),
      5);
  RenumberChapterRanges(r, 0);
  std::vector<int32_t> order;
  for (const ChapterRange &c : r) order.push_back(c.entryIndex);
  // Entry 3 leads because its range 1-4 starts earliest. The others all name page 4 and follow by
  // kind: entry 2 (kind 4), entry 1 (kind 2), then entries 0 and 4 (kind 0) in the order given.
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1, 0, 4}));
  EXPECT_EQ(r[1].first, 3) << "the inserted sheet without tab text moved back a page";
}

}  // namespace
