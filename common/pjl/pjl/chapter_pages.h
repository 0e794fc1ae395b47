// The chapter page list: the physical page numbers at which the printer starts a new chapter, once the
// sheets the job inserts (tab sheets and inserted sheets of the inter-sheet list) are counted in.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inter_sheet_list.h"

// The fields of an inter-sheet page entry (qv::stores::InterSheetPageEntry, 574 bytes) the list reads.
constexpr DWORD kSheetPageNumberAt = 0;  // UTF-16, 33 characters: "n" and "a-b" items, comma-separated
constexpr DWORD kSheetPageNumberChars = 33;
constexpr DWORD kSheetPrintTypeAt = 66;
constexpr DWORD kSheetUseTabPaperAt = 82;
constexpr DWORD kSheetTabTextAt = 86;  // UTF-16, 193 characters

constexpr int32_t kSheetKindInserted = 4;

// One page item of an inter-sheet entry, with its pages before and after the inserted sheets are counted.
struct ChapterRange {
  int32_t kind;          // the entry's print type; 4 an inserted sheet
  int32_t kindMoved;     // the kind, or 1 once the range was moved
  int32_t hasTabText;    // the entry uses tab paper and has a tab text
  int32_t useTabPaper;
  int32_t entryIndex;
  int32_t itemIndex;
  int32_t firstWritten;
  int32_t lastWritten;
  int32_t first;  // renumbered
  int32_t last;
};
static_assert(sizeof(ChapterRange) == 40);

struct PagePair {
  int32_t first;
  int32_t last;
};

// The entry's page items as range records (none for an empty page text).
std::vector<ChapterRange> ParseChapterPageList(const qv::stores::InterSheetPageEntry &entry, int32_t entryIndex);
// Every entry's records in entry order.
std::vector<ChapterRange> CollectChapterRanges(const qv::stores::InterSheetPageEntry *entries, size_t count);
// Orderings (negative, 0, positive): pairs by last page, then first; records by last page, first page as
// written, inserted sheets first, a non-zero kind before kind 0, then entry order.
int ComparePageRange(const PagePair &a, const PagePair &b);
int CompareChapterRange(const ChapterRange &a, const ChapterRange &b);

// The tab-paper setting of the model (value 2: the tab-sheet rule; any other value the inserted-sheet rule).
constexpr LONG kTabPaperSettingTabSheets = 2;
// Sorts the records and moves their renumbered pages past the sheets inserted before them.
void RenumberChapterRanges(std::vector<ChapterRange> &ranges, LONG tabPaperSetting);

// Writes the chapter page list ("1,6,9") into `out` (zeroed by the caller): the chapter text's pages, moved
// past the sheets the entries insert. Stops before a number that would not fit with the terminator.
void FormatNumberListText(const qv::stores::InterSheetPageEntry *entries, size_t entryCount, const WCHAR *chapterText,
                          char *out, size_t room, LONG tabPaperSetting);
