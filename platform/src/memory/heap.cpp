// Private heaps. Each heap records its blocks so HeapDestroy can free everything it still holds, and so a
// pointer from another heap (or none) is refused instead of corrupting the allocator.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "win/memory.h"

namespace {

// Sizes above 2^47 bytes are refused before the allocator is asked; exactly 2^47 still passes this
// check.
constexpr SIZE_T kLargestBlock = SIZE_T(1) << 47;

// The HANDLE given to callers is the address of this record. Its lock guards blocks and in_use,
// which must change together: in_use is the sum of the sizes in blocks.
struct Heap {
  std::mutex lock;
  std::unordered_map<void *, SIZE_T> blocks;
  SIZE_T maximum = 0;  // 0: growable
  // Counts requested bytes, so a zero-byte block adds nothing.
  SIZE_T in_use = 0;
  bool process = false;
};

struct Heaps {
  std::mutex lock;
  std::unordered_set<Heap *> live;
};

// Never deleted, so heap calls made during static destruction still find the set.
Heaps &heaps() {
  static Heaps *h = new Heaps;
  return *h;
}

Heap *process_heap() {
  static Heap *h = [] {
    auto *p = new Heap;
    p->process = true;
    std::lock_guard g(heaps().lock);
    heaps().live.insert(p);
    return p;
  }();
  return h;
}

// The handle is only compared with the live addresses and not dereferenced until it matches, so a
// stray or null handle gives nullptr. Callers choose the error to set.
Heap *find_heap(HANDLE h) {
  Heaps &all = heaps();
  std::lock_guard g(all.lock);
  auto *heap = static_cast<Heap *>(h);
  if (!all.live.count(heap)) return nullptr;
  return heap;
}

// A resize gives back its old size before the limit is checked. With maximum 100 and in_use 80,
// growing a 30-byte block to 50 gives 80 - 30 + 50 = 100 and fits, while 51 does not. New blocks
// pass an old size of 0.
bool fits(const Heap &h, SIZE_T old_size, SIZE_T new_size) {
  if (new_size > kLargestBlock) return false;
  return h.maximum == 0 || h.in_use - old_size + new_size <= h.maximum;
}

}  // namespace

QVAPI HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  auto *h = new Heap;
  h->maximum = dwMaximumSize;
  std::lock_guard g(heaps().lock);
  heaps().live.insert(h);
  return h;
}

QVAPI HANDLE WINAPI GetProcessHeap(void) { return process_heap(); }

QVAPI BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  Heap *h = find_heap(hHeap);
  if (!h || h->process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    // Leaves the live set before its memory goes, so later lookups of this handle fail.
    std::lock_guard g(heaps().lock);
    heaps().live.erase(h);
  }
  for (auto &[p, size] : h->blocks) std::free(p);
  delete h;
  return TRUE;
}

QVAPI LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heap *h = find_heap(hHeap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard g(h->lock);
  if (!fits(*h, 0, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A zero-byte request still allocates one byte, so success gives a non-null pointer that can
  // serve as a key; the recorded size stays 0.
  void *p = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(dwBytes ? dwBytes : 1, 1) : std::malloc(dwBytes ? dwBytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->blocks[p] = dwBytes;
  h->in_use += dwBytes;
  return p;
}

QVAPI LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  Heap *h = find_heap(hHeap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard g(h->lock);
  auto it = h->blocks.find(lpMem);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old_size = it->second;
  if (!fits(*h, old_size, dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void *p = lpMem;
  // Only growth reaches realloc. Shrinking keeps the address and lowers the recorded size.
  if (dwBytes > old_size) {
    // realloc may move the block, so growth in place is refused outright.
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    p = std::realloc(lpMem, dwBytes);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Clears from the old recorded size on: a block cut from 100 to 40 and then grown to 80 has
    // bytes 40 to 79 zeroed.
    if (dwFlags & HEAP_ZERO_MEMORY) std::memset(static_cast<BYTE *>(p) + old_size, 0, dwBytes - old_size);
    // The address is the key and may have changed, so the entry is made anew.
    h->blocks.erase(it);
    h->blocks[p] = dwBytes;
  } else {
    it->second = dwBytes;
  }
  h->in_use = h->in_use - old_size + dwBytes;
  return p;
}

QVAPI BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  Heap *h = find_heap(hHeap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  std::lock_guard g(h->lock);
  auto it = h->blocks.find(lpMem);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  h->in_use -= it->second;
  h->blocks.erase(it);
  std::free(lpMem);
  return TRUE;
}

// Failure is (SIZE_T)-1 because 0 is a valid size for a recorded block.
QVAPI SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heap *h = find_heap(hHeap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  std::lock_guard g(h->lock);
  auto it = h->blocks.find(const_cast<void *>(lpMem));
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return it->second;
}

// A null pointer asks only whether the heap itself is live. Failures here leave the last error
// alone.
QVAPI BOOL WINAPI HeapValidate(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heap *h = find_heap(hHeap);
  if (!h) return FALSE;
  if (!lpMem) return TRUE;
  std::lock_guard g(h->lock);
  return h->blocks.count(const_cast<void *>(lpMem)) ? TRUE : FALSE;
}
