/*
 * Rewrites a chapter's page list to the numbering that results once sheets are added between the
 * pages. The sheet entries are parsed into ranges, sorted and renumbered by one of two rules; the
 * chapter's own pages are then pushed past each sheet and printed without the sheets' pages. The
 * ranges travel in one vector that each step changes in place, and the sort has to come before the
 * rules, which rely on record order. For a sheet of kind 0 with tab text at page 3, the sheet
 * moves to 4 and chapter text "1-5" becomes "1,2,3,5,6".
 */
#include "chapter_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace {

// Page numbers beyond this are not pages of any job; holding them there keeps the renumbering's
// additions inside 32 bits.
constexpr long kPageLimit = 1L << 30;
constexpr size_t kChapterTextChars = 511;

// A decimal number as the C run-time's wide conversion reads it: leading blanks, a sign, digits.
int32_t read_number(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Text without digits gives 0, and reading stops at the first other character, so "12x" gives
  // 12.
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min(kPageLimit, value * 10 + (text[i] - u'0'));
  return static_cast<int32_t>(negative ? -value : value);
}

// The comma-separated items of `text` ("n" or "a-b"), empty items skipped.
std::vector<PagePair> read_pairs(std::u16string_view text) {
  std::vector<PagePair> pairs;
  while (!text.empty()) {
    size_t comma = text.find(u',');
    std::u16string_view item = text.substr(0, comma);
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    // Splits at the first dash: "5" gives {5, 5}, "3-7" gives {3, 7} and "-5" gives {0, 5}. A
    // reversed item such as "7-3" is kept as written.
    size_t dash = item.find(u'-');
    if (dash == std::u16string_view::npos) {
      int32_t page = read_number(item);
      pairs.push_back({page, page});
    } else {
      pairs.push_back({read_number(item.substr(0, dash)), read_number(item.substr(dash + 1))});
    }
  }
  return pairs;
}

template <class T>
T read_field(const qv::stores::InterSheetPageEntry &entry, DWORD at) {
  // Copied out because the entry is raw bytes and the offset need not suit T's alignment. The
  // caller must keep `at` plus the size of T inside the entry.
  T value{};
  std::memcpy(&value, entry.bytes + at, sizeof value);
  return value;
}

// The result views the caller's text, which needs no NUL if it has at least `limit` units.
std::u16string_view bounded_text(const WCHAR *text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return {text, n};
}

// Decides which ranges count as extra pages when the chapter list is written.
bool is_sheet(const ChapterRange &r) { return (r.kind == 0 || r.kind == kSheetKindInserted) && r.hasTabText; }

// Every record after `i` moves one page on where its page lies beyond (or, with `inclusive`, at) page p.
void shift_from(std::vector<ChapterRange> &r, size_t from, size_t skip, int32_t p, bool inclusive) {
  // Starts at `from` itself; passing r.size() as `skip` leaves no record out. Both ends are tested
  // separately, so a range around p grows: with p = 5, 3-8 becomes 3-9.
  for (size_t j = from; j < r.size(); ++j) {
    if (j == skip) continue;
    if (inclusive ? r[j].first >= p : r[j].first > p) ++r[j].first;
    if (inclusive ? r[j].last >= p : r[j].last > p) ++r[j].last;
  }
}

void move_one_page(ChapterRange &r, int delta) {
  r.first += delta;
  r.last += delta;
}

// The first pass puts kind 0 sheets with tab text one page later and moves later records beyond
// the old page: a sheet at 5 goes to 6, a following 6 to 7, a following 5 stays. The second pass
// works on these shifted numbers, so the passes cannot be swapped.
void apply_inserted_sheet_rule(std::vector<ChapterRange> &r) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].kind != 0 || !r[i].hasTabText) continue;
    int32_t p = r[i].first;
    move_one_page(r[i], 1);
    r[i].kindMoved = 1;
    shift_from(r, i + 1, r.size(), p, false);
  }
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].kind != kSheetKindInserted) continue;
    if (!r[i].hasTabText) {
      move_one_page(r[i], -1);
      continue;
    }
    r[i].kindMoved = 1;
    int32_t p = r[i].first;
    // Starts at the first record written with the same first page, which may stand before this
    // one. The sheet keeps its page and the others give way: another record at 5 goes to 6.
    size_t k = 0;
    while (k < r.size() && r[k].firstWritten != r[i].firstWritten) ++k;
    shift_from(r, k, i, p, true);
  }
}

// Goes by the tab paper setting rather than the tab text, in a single pass. Later records at the
// sheet's old page move as well: a kind 0 sheet at 4 goes to 5, a following 4 to 5 and a following
// 5 to 6.
void apply_tab_sheet_rule(std::vector<ChapterRange> &r) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].kind == kSheetKindInserted && !r[i].useTabPaper) {
      move_one_page(r[i], -1);
    } else if ((r[i].kind == 0 || r[i].kind == kSheetKindInserted) && r[i].useTabPaper) {
      int32_t p = r[i].first;
      if (r[i].kind == 0) move_one_page(r[i], 1);
      r[i].kindMoved = 1;
      shift_from(r, i + 1, r.size(), p, true);
    }
  }
}

// Writes the pages in ascending order as "%d" then ",%d" items; false once an item does not fit.
class PageListWriter {
 public:
  PageListWriter(char *out, size_t room) : out_(out), room_(room) {}
  bool add(int32_t page) {
    char item[16];
    int n = std::snprintf(item, sizeof item, used_ ? ",%d" : "%d", page);
    // The extra 1 is the NUL. With room for 6 bytes, pages 1, 12 and 3 give "1,12": the last item
    // would need 7, and the text so far stays whole.
    if (n <= 0 || used_ + static_cast<size_t>(n) + 1 > room_) return false;
    std::memcpy(out_ + used_, item, static_cast<size_t>(n));
    used_ += static_cast<size_t>(n);
    out_[used_] = '\0';
    return true;
  }

 private:
  char *out_;
  size_t room_;
  size_t used_ = 0;
};

}  // namespace

std::vector<ChapterRange> ParseChapterPageList(const qv::stores::InterSheetPageEntry &entry, int32_t entryIndex) {
  // One unit longer than the field, so the copy ends in a NUL even when the field is full.
  WCHAR pages[kSheetPageNumberChars + 1] = {};
  std::memcpy(pages, entry.bytes + kSheetPageNumberAt, kSheetPageNumberChars * sizeof(WCHAR));
  auto kind = read_field<int32_t>(entry, kSheetPrintTypeAt);
  auto useTab = read_field<int32_t>(entry, kSheetUseTabPaperAt);
  bool tabText = read_field<WCHAR>(entry, kSheetTabTextAt) != 0;
  std::vector<ChapterRange> ranges;
  int32_t item = 0;
  for (const PagePair &pair : read_pairs(bounded_text(pages, kSheetPageNumberChars))) {
    // The pair is stored twice: renumbering moves first and last, while the written copies keep
    // the original pages for sorting and matching. The tab text flag needs both tab paper and a
    // non-empty text.
    ranges.push_back({kind, kind, useTab && tabText ? 1 : 0, useTab, entryIndex, item++, pair.first, pair.last,
                      pair.first, pair.last});
  }
  return ranges;
}

std::vector<ChapterRange> CollectChapterRanges(const qv::stores::InterSheetPageEntry *entries, size_t count) {
  std::vector<ChapterRange> all;
  for (size_t i = 0; entries && i < count; ++i) {
    std::vector<ChapterRange> one = ParseChapterPageList(entries[i], static_cast<int32_t>(i));
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

int ComparePageRange(const PagePair &a, const PagePair &b) {
  if (a.last != b.last) return a.last < b.last ? -1 : 1;
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  return 0;
}

// For equal written pages the order is inserted sheets, other non-zero kinds, then kind 0, and
// after that the entry index. Items of one entry can compare equal.
int CompareChapterRange(const ChapterRange &a, const ChapterRange &b) {
  if (a.lastWritten != b.lastWritten) return a.lastWritten < b.lastWritten ? -1 : 1;
  if (a.firstWritten != b.firstWritten) return a.firstWritten < b.firstWritten ? -1 : 1;
  bool aInserted = a.kind == kSheetKindInserted;
  bool bInserted = b.kind == kSheetKindInserted;
  if (aInserted != bInserted) return aInserted ? -1 : 1;
  if (!aInserted && (a.kind == 0) != (b.kind == 0)) return a.kind != 0 ? -1 : 1;
  if (a.entryIndex != b.entryIndex) return a.entryIndex < b.entryIndex ? -1 : 1;
  return 0;
}

void RenumberChapterRanges(std::vector<ChapterRange> &ranges, LONG tabPaperSetting) {
  // Stable, so equal items of one entry keep their order in the list.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const ChapterRange &a, const ChapterRange &b) { return CompareChapterRange(a, b) < 0; });
  if (tabPaperSetting == kTabPaperSettingTabSheets)
    apply_tab_sheet_rule(ranges);
  else
    apply_inserted_sheet_rule(ranges);
}

// Leaves `out` untouched when there is no chapter text, no item in it or no page to write, so the
// caller must set its starting content.
void FormatNumberListText(const qv::stores::InterSheetPageEntry *entries, size_t entryCount, const WCHAR *chapterText,
                          char *out, size_t room, LONG tabPaperSetting) {
  if (!chapterText || !chapterText[0] || !out || room == 0) return;
  std::vector<ChapterRange> ranges = CollectChapterRanges(entries, entryCount);
  RenumberChapterRanges(ranges, tabPaperSetting);

  std::vector<PagePair> pairs = read_pairs(bounded_text(chapterText, kChapterTextChars));
  if (pairs.empty()) return;
  std::sort(pairs.begin(), pairs.end(), [](const PagePair &a, const PagePair &b) { return ComparePageRange(a, b) < 0; });
  // Uses the sheets' renumbered pages, and each sheet acts on pairs already moved by the ones
  // before it.
  for (const ChapterRange &sheet : ranges) {
    if (!is_sheet(sheet)) continue;
    for (PagePair &pair : pairs) {
      if (pair.first > sheet.first) ++pair.first;
      if (pair.last > sheet.first) ++pair.last;
    }
  }
  // The pairs were sorted by last page, and the shifts above keep that order, so the final pair
  // still has the highest one.
  const int32_t lastPage = pairs.back().last;
  std::set<int32_t> sheetPages;
  for (const ChapterRange &sheet : ranges)
    if (is_sheet(sheet) && sheet.first >= 1 && sheet.first <= lastPage) sheetPages.insert(sheet.first);

  // The marked pages are the union of the pairs from page 1 on, less the sheets' own pages; walking the
  // pairs by first page visits each page once and stops when the output is full.
  std::vector<PagePair> spans;
  // Cuts off pages below 1 and drops reversed pairs.
  for (const PagePair &pair : pairs)
    if (std::max(pair.first, 1) <= pair.last) spans.push_back({std::max(pair.first, 1), pair.last});
  std::sort(spans.begin(), spans.end(), [](const PagePair &a, const PagePair &b) { return a.first < b.first; });
  PageListWriter writer(out, room);
  int32_t done = 0;
  for (const PagePair &span : spans) {
    // Starting after `done` avoids repeats: after 2-6, a span 4-8 adds just 7 and 8.
    for (int32_t page = std::max(span.first, done + 1); page <= span.last; ++page) {
      if (sheetPages.count(page)) continue;
      if (!writer.add(page)) return;
    }
    // A span inside an earlier one must not pull the mark back: after 1-10, a span 3-4 leaves it
    // at 10.
    done = std::max(done, span.last);
  }
}
