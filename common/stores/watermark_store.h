// Watermarks: public ones shared by all users of a printer (printer data), private ones of one user and
// the user's order of the list (current-user registry).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "oemdev.h"

namespace qv::stores {

// The watermark record is the one the private settings block carries (oemdev.h), 449 bytes.
using WatermarkRecord = ::WatermarkRecord;

#pragma pack(push, 1)
struct WatermarkOrderEntry {
  char szKey[32];
  int32_t bPublic;
  WCHAR szName[32];
};
#pragma pack(pop)
static_assert(sizeof(WatermarkRecord) == 449);
static_assert(sizeof(WatermarkOrderEntry) == 100 && offsetof(WatermarkOrderEntry, bPublic) == 32 &&
              offsetof(WatermarkOrderEntry, szName) == 36);

// A stored count above this is damage, not a list: the read fails rather than allocate for it.
inline constexpr DWORD kMaxStoredWatermarks = 999;

// Writes `defaults` (the records with a title, from the first) as the public list unless the printer already
// holds at least as many.
BOOL RegisterDefaultWatermarks(HANDLE printer, const WatermarkRecord *defaults, DWORD count);

// The reads hand out count + 1 zeroed records (LocalAlloc; the caller frees them with LocalFree) and return
// the count; a missing or damaged record fails the whole read with 0 and nothing handed out.
DWORD ReadPublicWatermarks(HANDLE printer, WatermarkRecord **records);
DWORD ReadPrivateWatermarks(const WCHAR *printer, const WCHAR *driver, WatermarkRecord **records);

// The writes replace the whole list or, on a failure, leave the former list in place; 1 when written.
BOOL WritePublicWatermarks(const WCHAR *printer, const WatermarkRecord *records, DWORD count);
BOOL WritePrivateWatermarks(const WCHAR *printer, const WCHAR *driver, const WatermarkRecord *records, DWORD count);

// The stored order, with entries for gone watermarks dropped and watermarks it does not name appended (public
// first). Entries are allocated as above; the result is their number.
DWORD ReadWatermarkOrder(const WCHAR *printer, const WCHAR *driver, const WatermarkRecord *pub, DWORD pub_count,
                         const WatermarkRecord *priv, DWORD priv_count, WatermarkOrderEntry **entries);
BOOL WriteWatermarkOrder(const WCHAR *printer, const WCHAR *driver, const WatermarkOrderEntry *entries,
                         DWORD count);

// The title and the entry name as texts (the records lie unaligned in their lists).
std::u16string WatermarkTitle(const WatermarkRecord &record);
std::u16string OrderEntryName(const WatermarkOrderEntry &entry);

BOOL FindKeyInList(const WatermarkOrderEntry &entry, const WatermarkRecord &record);

// Readers that keep their lists apart from the settings library's: the private list and the order from the
// open hive `root` (read only), the order's entries kept and appended by the reader's own `matches`.
using WatermarkMatcher = BOOL (*)(const WatermarkOrderEntry &entry, const WatermarkRecord &record);
DWORD ReadPrivateWatermarksIn(HKEY root, const WCHAR *printer, const WCHAR *driver, WatermarkRecord **records);
DWORD ReadWatermarkOrderIn(HKEY root, WatermarkMatcher matches, const WCHAR *printer, const WCHAR *driver,
                           const WatermarkRecord *pub, DWORD pub_count, const WatermarkRecord *priv,
                           DWORD priv_count, WatermarkOrderEntry **entries);
void CopyListEntry(WatermarkOrderEntry &entry, const WatermarkRecord &record, BOOL is_public);

}  // namespace qv::stores
