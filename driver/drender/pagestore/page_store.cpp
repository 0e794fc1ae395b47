// Page stores and the page index.
#include "page_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace qv::render {
namespace {

constexpr DWORD kLongestTempPath = 246;
constexpr int kNameAttempts = 64;

// A new file only: a name already taken (by a leftover or by someone planting it) is never opened.
HANDLE CreateUniqueFile(DWORD jobId, WCHAR (&name)[MAX_PATH]) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!MakePageStoreFileName(jobId, name)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    // Another name helps just against a collision; other errors, such as a missing folder, would
    // repeat, so the loop stops.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Reads and writes share the handle's one file pointer, so each transfer seeks first.
BOOL SeekTo(HANDLE file, DWORD offset) {
  return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

BOOL WriteFileStore(PageStore *store, DWORD offset, const BYTE *bytes, DWORD length) {
  if (!SeekTo(store->file, offset)) return FALSE;
  while (length > 0) {
    DWORD written = 0;
    // WriteFile may take fewer bytes than asked, hence the loop; a call that writes nothing counts
    // as failure, or the loop might not end.
    if (!WriteFile(store->file, bytes, length, &written, nullptr) || written == 0) return FALSE;
    bytes += written;
    length -= std::min(written, length);
  }
  return TRUE;
}

// Splits the bytes at block edges. offset >> 16 picks the block, so this holds for 65,536-byte
// blocks: 0x20 bytes at 0x1FFF0 put 16 at the end of block 1 and 16 at the start of block 2. The
// blocks must exist already; WritePageStore grows the store first.
void CopyIntoBlocks(PageStore *store, DWORD offset, const BYTE *bytes, DWORD length) {
  while (length > 0) {
    DWORD at = offset & (kPageStoreBlock - 1);
    DWORD n = std::min(length, kPageStoreBlock - at);
    std::memcpy(store->blocks[offset >> 16] + at, bytes, n);
    offset += n;
    bytes += n;
    length -= n;
  }
}

void CopyFromBlocks(const PageStore *store, DWORD offset, BYTE *out, DWORD length) {
  while (length > 0) {
    DWORD at = offset & (kPageStoreBlock - 1);
    DWORD n = std::min(length, kPageStoreBlock - at);
    std::memcpy(out, store->blocks[offset >> 16] + at, n);
    offset += n;
    out += n;
    length -= n;
  }
}

// Points `into` at the record's bytes: copied to the end of `destination`, or where they are.
BOOL PlaceRecord(const PageRecord *record, PageStore *destination, DWORD pageNumber, PageRecord *into) {
  *into = *record;
  into->pageNumber = pageNumber;
  // Without a destination the new record points into the same store, which must then outlive it.
  if (destination == nullptr) return TRUE;
  // Taken before the copy, because the write moves used forward.
  DWORD at = destination->used;
  // An empty record skips the copy, which would refuse a source offset at the end of the used
  // bytes.
  if (record->length > 0 && !CopyPageStoreRange(record->store, static_cast<DWORD>(record->offset), destination, at,
                                                static_cast<DWORD>(record->length))) {
    return FALSE;
  }
  into->store = destination;
  into->offset = static_cast<LONG>(at);
  return TRUE;
}

}  // namespace

BOOL MakePageStoreFileName(DWORD jobId, WCHAR (&name)[MAX_PATH]) {
  WCHAR folder[MAX_PATH] = {};
  DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n > kLongestTempPath) return FALSE;
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char tail[32];
  // Uses the low 24 bits of the job id and 32 random bits: job 0x12345678 gives a name that starts
  // with kp345678-.
  std::snprintf(tail, sizeof tail, "kp%06x-%08llx.tmp", static_cast<unsigned>(jobId & 0xFFFFFF),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFull));
  std::memset(name, 0, sizeof name);
  std::memcpy(name, folder, n * sizeof(WCHAR));
  for (size_t i = 0; tail[i] != '\0' && n + i < MAX_PATH - 1; ++i) name[n + i] = static_cast<WCHAR>(tail[i]);
  return TRUE;
}

// Kinds other than kPageStoreFile give a memory store, which starts with one zeroed block. On
// failure what was made so far is undone and null returned; the caller releases the result with
// FreePageStore.
PageStore *CreatePageStore(DWORD jobId, WORD kind) {
  auto *store = new (std::nothrow) PageStore;
  if (store == nullptr) return nullptr;
  if (kind == kPageStoreFile) {
    store->kind = kPageStoreFile;
    store->file = CreateUniqueFile(jobId, store->fileName);
    if (store->file == INVALID_HANDLE_VALUE) {
      delete store;
      return nullptr;
    }
    return store;
  }
  store->kind = kPageStoreMemory;
  store->blocks = static_cast<BYTE **>(std::calloc(1, sizeof(BYTE *)));
  BYTE *block = store->blocks ? static_cast<BYTE *>(std::calloc(1, kPageStoreBlock)) : nullptr;
  if (block == nullptr) {
    std::free(store->blocks);
    delete store;
    return nullptr;
  }
  store->blocks[0] = block;
  store->blockCount = 1;
  store->capacity = kPageStoreBlock;
  return store;
}

// Empties the store. With keep the file or the blocks stay for reuse, and old block contents are
// hidden by used being 0; without it the file is deleted or the blocks are freed.
void ResetPageStore(PageStore *store, BOOL keep) {
  if (store == nullptr) return;
  store->used = 0;
  if (store->kind == kPageStoreFile) {
    if (store->file == INVALID_HANDLE_VALUE) return;
    if (keep) {
      if (SeekTo(store->file, 0)) SetEndOfFile(store->file);
      return;
    }
    // Closed before the delete, because the file was opened without delete sharing. The handle is
    // also marked invalid, so a second reset does nothing more to the file.
    CloseHandle(store->file);
    store->file = INVALID_HANDLE_VALUE;
    DeleteFileW(store->fileName);
    return;
  }
  if (keep) return;
  for (WORD i = 0; i < store->blockCount; ++i) std::free(store->blocks[i]);
  std::free(store->blocks);
  store->blocks = nullptr;
  store->blockCount = 0;
  store->capacity = 0;
}

void FreePageStore(PageStore *store) {
  ResetPageStore(store, FALSE);
  delete store;
}

// Grows by whole blocks and does not shrink. The new table is completed first, so a failure leaves
// the store as it was.
BOOL GrowPageStore(PageStore *store, DWORD size) {
  if (store == nullptr || store->kind != kPageStoreMemory) return FALSE;
  // Rounded up in 64 bits, since a size near 4 GiB would wrap in 32. With 65,536-byte blocks,
  // 65,537 bytes need 2.
  uint64_t wanted = (uint64_t{size} + kPageStoreBlock - 1) / kPageStoreBlock;
  DWORD count = static_cast<DWORD>(std::max<uint64_t>(wanted, store->blockCount));
  if (count > 0xFFFF) return FALSE;
  if (count == store->blockCount) return TRUE;
  auto **table = static_cast<BYTE **>(std::calloc(count, sizeof(BYTE *)));
  if (table == nullptr) return FALSE;
  std::copy(store->blocks, store->blocks + store->blockCount, table);
  for (DWORD i = store->blockCount; i < count; ++i) {
    table[i] = static_cast<BYTE *>(std::calloc(1, kPageStoreBlock));
    if (table[i] == nullptr) {
      for (DWORD k = store->blockCount; k < i; ++k) std::free(table[k]);
      std::free(table);
      return FALSE;
    }
  }
  // Frees the old table alone; its blocks now belong to the new one.
  std::free(store->blocks);
  store->blocks = table;
  store->blockCount = static_cast<WORD>(count);
  store->capacity = count * kPageStoreBlock;
  return TRUE;
}

BOOL WritePageStore(PageStore *store, DWORD offset, const void *bytes, DWORD length) {
  if (store == nullptr || bytes == nullptr || length == 0) return FALSE;
  uint64_t end = uint64_t{offset} + length;
  if (end > 0xFFFFFFFFull) return FALSE;  // past what a 32-bit offset can address
  const auto *data = static_cast<const BYTE *>(bytes);
  if (store->kind == kPageStoreFile) {
    if (!WriteFileStore(store, offset, data, length)) return FALSE;
  } else {
    if (store->capacity < end && !GrowPageStore(store, static_cast<DWORD>(end))) return FALSE;
    CopyIntoBlocks(store, offset, data, length);
  }
  // used marks the furthest byte written, so rewriting earlier bytes does not shorten the store.
  store->used = std::max(store->used, static_cast<DWORD>(end));
  return TRUE;
}

BOOL ReadPageStore(PageStore *store, DWORD offset, void *destination, DWORD length, DWORD *read) {
  if (read != nullptr) *read = 0;
  if (store == nullptr || destination == nullptr || offset >= store->used || length == 0) return FALSE;
  // A request past the used bytes is cut, not refused: 100 bytes at offset 950 of 1000 give 50.
  // Callers learn the amount from read.
  length = std::min(length, store->used - offset);
  auto *out = static_cast<BYTE *>(destination);
  DWORD total = 0;
  if (store->kind == kPageStoreFile) {
    if (!SeekTo(store->file, offset)) return FALSE;
    while (total < length) {
      DWORD got = 0;
      if (!ReadFile(store->file, out + total, length - total, &got, nullptr)) return FALSE;
      if (got == 0) break;
      total += got;
    }
  } else {
    CopyFromBlocks(store, offset, out, length);
    total = length;
  }
  if (read != nullptr) *read = total;
  return TRUE;
}

// Moves the range through a one-block buffer, so the two stores can be of different kinds. If the
// source runs out early it fails, and the bytes already written stay in the destination.
BOOL CopyPageStoreRange(PageStore *source, DWORD sourceOffset, PageStore *destination, DWORD destinationOffset,
                        DWORD length) {
  if (source == nullptr || destination == nullptr || sourceOffset >= source->used) return FALSE;
  auto buffer = std::make_unique<BYTE[]>(kPageStoreBlock);
  while (length > 0) {
    DWORD got = 0;
    if (!ReadPageStore(source, sourceOffset, buffer.get(), std::min(length, kPageStoreBlock), &got) || got == 0) {
      return FALSE;
    }
    if (!WritePageStore(destination, destinationOffset, buffer.get(), got)) return FALSE;
    sourceOffset += got;
    destinationOffset += got;
    length -= got;
  }
  return TRUE;
}

// The record covers the whole store from offset 0 and borrows the pointer. With null settings that
// part stays zero.
void InitPageRecord(PageRecord *record, LONG kind, PageStore *store, const BYTE *settings) {
  std::memset(record, 0, sizeof *record);
  record->kind = kind;
  record->store = store;
  record->length = store ? static_cast<LONG>(store->used) : 0;
  if (settings != nullptr) std::memcpy(record->settings, settings, kPageSettingsSize);
}

PageRecord *ClonePageRecord(const PageRecord *record, PageStore *destination, DWORD pageNumber) {
  if (record == nullptr) return nullptr;
  auto *clone = static_cast<PageRecord *>(std::calloc(1, sizeof(PageRecord)));
  if (clone == nullptr) return nullptr;
  if (!PlaceRecord(record, destination, pageNumber, clone)) {
    std::free(clone);
    return nullptr;
  }
  return clone;
}

// On success the old list is freed and the caller must use the returned one; on null the old list
// is untouched and still the caller's. A null list goes with a count of 0, and a mismatch is
// refused.
PageRecord *AppendPageRecord(PageRecord *list, DWORD count, const PageRecord *record, PageStore *destination,
                             DWORD pageNumber) {
  if (record == nullptr) return nullptr;
  if (list == nullptr && count == 0) return ClonePageRecord(record, destination, pageNumber);
  if (list == nullptr || count == 0) return nullptr;
  PageRecord placed{};
  // Placed before the old list is freed, so record may be one of its entries.
  if (!PlaceRecord(record, destination, pageNumber, &placed)) return nullptr;
  auto *grown = static_cast<PageRecord *>(std::calloc(count + 1, sizeof(PageRecord)));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, list, count * sizeof(PageRecord));
  grown[count] = placed;
  std::free(list);
  return grown;
}

}  // namespace qv::render
