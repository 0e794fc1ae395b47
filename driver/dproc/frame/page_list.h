// The page lists of the Layout page's chapters ("2,4,6-10"): parsed, checked against the allowed highest page
// and total, overlaps reported, and written back in normal form (sorted, merged).
#pragma once

#include <windows.h>

#pragma pack(push, 1)
struct PageRangeItem {
  DWORD first;
  DWORD last;
  LONG kind;   // 0 for ranges read from a text
  LONG paper;  // 32767 for ranges read from a text
  LONG reserved;
};
#pragma pack(pop)
static_assert(sizeof(PageRangeItem) == 20);

enum PageListResult : int {
  kPageListOk = 0,
  kPageListBadArgument = 2,
  kPageListFormatFailed = 3,
  kPageListNoMemory = 4,
  kPageListOverlap = 5,
  kPageListAboveHighest = 6,
  kPageListZero = 7,
  kPageListEmptyNumber = 8,
  kPageListBadChar = 9,
  kPageListMisplacedComma = 10,
  kPageListSecondDash = 11,
  kPageListTotalTooLarge = 12,
};

constexpr int kPageListTextChars = 512;

// The highest allowed page number and total of pages (both 9999 until set).
void SetPageListLimits(DWORD highestPage, DWORD highestTotal);

// Replaces `text` (kPageListTextChars) by its normal form on 0; on 5 `*conflicts` receives the overlapping
// pages as a new text (GlobalAlloc; the caller frees it). Any other result leaves the text alone.
int NormalizeChapterPageList(WCHAR *text, WCHAR **conflicts);

// The steps, for tests and for callers with their own ranges.
int CheckPageListChars(const WCHAR *text, const WCHAR *allowed);
int CheckPageNumberText(const WCHAR *text, size_t length);
int ParsePageList(const WCHAR *text, PageRangeItem **items, int *count);
void MergePageRanges(PageRangeItem *items, int *count);
int FindPageRangeConflicts(const PageRangeItem *items, int count, PageRangeItem **conflicts, int *conflictCount);
int FormatPageList(const PageRangeItem *items, int count, WCHAR **text);
