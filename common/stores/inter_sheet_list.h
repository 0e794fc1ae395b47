// Inter-sheet lists: a named list of per-page entries and the tab-paper settings, kept per user and printer.
#pragma once

#include <windows.h>

#include <cstdint>

namespace qv::stores {

inline constexpr DWORD kInterSheetPageEntrySize = 574;

struct InterSheetPageEntry {
  BYTE bytes[kInterSheetPageEntrySize];  // written and read whole
};
static_assert(sizeof(InterSheetPageEntry) == 574);

struct InterSheetList {
  WCHAR name[17];
  DWORD page_count;
  InterSheetPageEntry *entries;  // page_count entries, owned by the list
  int32_t tab_settings[9];
};
static_assert(sizeof(InterSheetList::tab_settings) == 36);

// The list's key "Software\<company>\<driver>\<printer>\InterSheetList<n>" in the per-user hive; none on failure.
HKEY OpenInterSheetListKey(const WCHAR *printer, const WCHAR *driver, int number);
// A new list (empty when the key does not open); none only when memory runs out. Reading stops at the first
// missing page entry, and the count becomes the number read.
InterSheetList *ReadInterSheetList(const WCHAR *printer, const WCHAR *driver, int number);
// 1 when every value was written; on a failure the former list stays as it was.
BOOL WriteInterSheetList(const WCHAR *printer, const WCHAR *driver, int number, const InterSheetList &list);
InterSheetList *CopyInterSheetList(const InterSheetList &list);
void FreeInterSheetList(InterSheetList *list);

}  // namespace qv::stores
