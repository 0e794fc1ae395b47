// Page stores: the recorded page in 64 KB memory blocks and the job's recorded pages in a temporary file,
// a flat byte space addressed by 32-bit offsets, with the page index that says where each page lies.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace qv::render {

inline constexpr DWORD kPageStoreBlock = 65536;
inline constexpr DWORD kPageSettingsSize = 520;

enum PageStoreKind : WORD { kPageStoreMemory = 1, kPageStoreFile = 2 };

struct PageStore {
  WORD kind = kPageStoreMemory;
  WCHAR fileName[MAX_PATH] = {};
  HANDLE file = INVALID_HANDLE_VALUE;
  BYTE **blocks = nullptr;
  WORD blockCount = 0;
  DWORD capacity = 0;
  DWORD used = 0;  // one past the highest byte written since the last reset
};

#pragma pack(push, 1)
struct PageRecord {
  LONG kind;         // job parts: 1 before the first page, 2 the job's end; pages: the 1-based place
  DWORD pageNumber;  // the document's page counter when the record was added
  PageStore *store;  // null for an empty page
  LONG offset;
  LONG length;
  BYTE settings[kPageSettingsSize];  // its last four bytes carry the page's drawn fraction once sent
};
#pragma pack(pop)
static_assert(sizeof(PageRecord) == 544);
static_assert(offsetof(PageRecord, store) == 8 && offsetof(PageRecord, offset) == 16);
static_assert(offsetof(PageRecord, settings) == 24);

// Kind 2: a new temporary file in the user's temporary folder that no other file can stand in for; any
// other kind: memory with one block. Null when the file or the memory cannot be had.
PageStore *CreatePageStore(DWORD jobId, WORD kind);
// "kp" and the job id's low 24 bits as six hexadecimal digits, then a random part, in the temporary folder.
BOOL MakePageStoreFileName(DWORD jobId, WCHAR (&name)[MAX_PATH]);
// Keep: empty the store for reuse. No keep: release its file (closed and deleted) or blocks.
void ResetPageStore(PageStore *store, BOOL keep);
// Frees a store after releasing it.
void FreePageStore(PageStore *store);
BOOL GrowPageStore(PageStore *store, DWORD size);
BOOL WritePageStore(PageStore *store, DWORD offset, const void *bytes, DWORD length);
BOOL ReadPageStore(PageStore *store, DWORD offset, void *destination, DWORD length, DWORD *read);
BOOL CopyPageStoreRange(PageStore *source, DWORD sourceOffset, PageStore *destination, DWORD destinationOffset,
                        DWORD length);

void InitPageRecord(PageRecord *record, LONG kind, PageStore *store, const BYTE *settings);
PageRecord *ClonePageRecord(const PageRecord *record, PageStore *destination, DWORD pageNumber);
// The list one record longer (the old one freed), or null with the old list untouched.
PageRecord *AppendPageRecord(PageRecord *list, DWORD count, const PageRecord *record, PageStore *destination,
                             DWORD pageNumber);

}  // namespace qv::render
