// GlobalAlloc/LocalAlloc blocks. Both families share one table so a block from either can be passed to the
// other, as on Windows. Every handle and pointer is looked up before use: a stray or freed handle fails with
// ERROR_INVALID_HANDLE instead of touching memory.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win/memory.h"

namespace {

struct Block {
  void *data = nullptr;
  SIZE_T size = 0;
  bool moveable = false;
  UINT locks = 0;
};

// A moveable block's handle is the address of this slot; a fixed block's handle is its data pointer.
struct Table {
  std::mutex lock;
  std::unordered_map<void *, Block *> by_handle;
  std::unordered_map<void *, void *> handle_by_data;
};

Table &table() {
  static Table *t = new Table;  // outlives static destructors: blocks may be freed during exit
  return *t;
}

// Distinct, never-dereferenced handle values for moveable blocks.
void *new_moveable_handle(Block *b) { return static_cast<void *>(b); }

// The block behind a handle; nullptr (and ERROR_INVALID_HANDLE) for anything the table does not hold.
Block *find(Table &t, HGLOBAL h) {
  auto it = t.by_handle.find(h);
  if (it != t.by_handle.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void *allocate_bytes(SIZE_T size, bool zero) {
  void *p = zero ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  return p;
}

HGLOBAL block_alloc(UINT flags, SIZE_T size) {
  if (size > (SIZE_T(1) << 47)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *b = new Block;
  b->data = allocate_bytes(size, (flags & GMEM_ZEROINIT) != 0);
  if (!b->data) {
    delete b;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->size = size;
  b->moveable = (flags & GMEM_MOVEABLE) != 0;
  void *h = b->moveable ? new_moveable_handle(b) : b->data;
  Table &t = table();
  std::lock_guard g(t.lock);
  t.by_handle[h] = b;
  t.handle_by_data[b->data] = h;
  return h;
}

HGLOBAL block_free(HGLOBAL h) {
  if (!h) return nullptr;
  Table &t = table();
  Block *b;
  {
    std::lock_guard g(t.lock);
    b = find(t, h);
    if (!b) return h;
    t.by_handle.erase(h);
    t.handle_by_data.erase(b->data);
  }
  std::free(b->data);
  delete b;
  return nullptr;
}

LPVOID block_lock(HGLOBAL h) {
  Table &t = table();
  std::lock_guard g(t.lock);
  Block *b = find(t, h);
  if (!b) return nullptr;
  if (b->moveable && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL block_unlock(HGLOBAL h) {
  Table &t = table();
  std::lock_guard g(t.lock);
  Block *b = find(t, h);
  if (!b) return FALSE;
  if (!b->moveable) return FALSE;  // fixed blocks are never locked; Windows answers FALSE without an error
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T block_size(HGLOBAL h) {
  Table &t = table();
  std::lock_guard g(t.lock);
  Block *b = find(t, h);
  if (!b) return 0;
  return b->size;
}

HGLOBAL block_handle(LPCVOID p) {
  Table &t = table();
  std::lock_guard g(t.lock);
  auto it = t.handle_by_data.find(const_cast<void *>(p));
  if (it == t.handle_by_data.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

UINT block_flags(HGLOBAL h) {
  Table &t = table();
  std::lock_guard g(t.lock);
  Block *b = find(t, h);
  if (!b) return GMEM_INVALID_HANDLE;
  return b->locks & GMEM_LOCKCOUNT;
}

// Grows or shrinks a block. A fixed block, or a locked moveable one, may move only when the caller passes
// GMEM_MOVEABLE; a fixed block that moves gets a new handle (its new address).
HGLOBAL block_realloc(HGLOBAL h, SIZE_T size, UINT flags) {
  Table &t = table();
  std::lock_guard g(t.lock);
  Block *b = find(t, h);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    if (!b->moveable && (flags & GMEM_MOVEABLE)) {
      t.by_handle.erase(h);
      b->moveable = true;
      void *nh = new_moveable_handle(b);
      t.by_handle[nh] = b;
      t.handle_by_data[b->data] = nh;
      return nh;
    }
    return h;
  }
  if (size > (SIZE_T(1) << 47)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool may_move = (b->moveable && b->locks == 0) || (flags & GMEM_MOVEABLE);
  if (size > b->size && !may_move) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void *data = b->data;
  if (size > b->size) {
    data = std::realloc(b->data, size);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(static_cast<BYTE *>(data) + b->size, 0, size - b->size);
  }
  t.handle_by_data.erase(b->data);
  b->data = data;
  b->size = size;
  void *nh = h;
  if (!b->moveable) {
    t.by_handle.erase(h);
    nh = data;
    t.by_handle[nh] = b;
  }
  t.handle_by_data[data] = nh;
  return nh;
}

}  // namespace

QVAPI HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return block_alloc(uFlags, dwBytes); }
QVAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return block_realloc(hMem, dwBytes, uFlags);
}
QVAPI LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return block_lock(hMem); }
QVAPI BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return block_unlock(hMem); }
QVAPI HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return block_free(hMem); }
QVAPI SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return block_size(hMem); }
QVAPI HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return block_handle(pMem); }
QVAPI UINT WINAPI GlobalFlags(HGLOBAL hMem) { return block_flags(hMem); }

QVAPI HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return block_alloc(uFlags, uBytes); }
QVAPI HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return block_realloc(hMem, uBytes, uFlags);
}
QVAPI LPVOID WINAPI LocalLock(HLOCAL hMem) { return block_lock(hMem); }
QVAPI BOOL WINAPI LocalUnlock(HLOCAL hMem) { return block_unlock(hMem); }
QVAPI HLOCAL WINAPI LocalFree(HLOCAL hMem) { return block_free(hMem); }
QVAPI SIZE_T WINAPI LocalSize(HLOCAL hMem) { return block_size(hMem); }
QVAPI HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return block_handle(pMem); }
QVAPI UINT WINAPI LocalFlags(HLOCAL hMem) { return block_flags(hMem); }
