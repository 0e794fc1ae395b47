/*
 * Checks private heaps and the process heap: zeroing, resizing, ownership of blocks, a size limit
 * and destruction. Most tests create their own heap and destroy it at the end, so a block left
 * allocated goes with its heap. Refusals are checked by return value, often with the last error as
 * well.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

TEST(Heap, ZeroMemoryOnAllocAndGrowth) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto *p = static_cast<BYTE *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
  // A non-zero pattern separates old bytes from new: byte 63 must keep 0xAB, while 64, the first
  // byte added, must be 0.
  std::memset(p, 0xAB, 64);
  auto *q = static_cast<BYTE *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 8192));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[63], 0xAB);
  EXPECT_EQ(q[64], 0);
  EXPECT_EQ(q[8191], 0);
  EXPECT_EQ(HeapSize(heap, 0, q), 8192u);
  // A refused in-place growth leaves q valid and still owned by the caller, who frees it next.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 1 << 20), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_TRUE(HeapDestroy(heap));
}

// Destroying a heap frees every block it still holds (the sanitizer build reports any leak).
TEST(Heap, DestroyFreesEverythingAndRefusesLaterUse) {
  HANDLE heap = HeapCreate(0, 4096, 0);
  std::vector<void *> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(HeapAlloc(heap, 0, 100 + i));
  ASSERT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST(Heap, RefusesPointersFromElsewhere) {
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 0);
  void *p = HeapAlloc(a, 0, 16);
  EXPECT_FALSE(HeapFree(b, 0, p));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // HeapSize reports failure as the largest SIZE_T, not 0.
  EXPECT_EQ(HeapSize(b, 0, p), static_cast<SIZE_T>(-1));
  EXPECT_FALSE(HeapValidate(b, 0, p));
  EXPECT_TRUE(HeapValidate(a, 0, p));
  EXPECT_TRUE(HeapFree(a, 0, p));
  EXPECT_FALSE(HeapFree(a, 0, p));  // a second free is refused, not a double free
  HeapDestroy(a);
  HeapDestroy(b);
}

TEST(Heap, FixedMaximumIsEnforced) {
  // The third argument caps the heap at 1000 bytes: two blocks of 600 would need 1200, so the
  // second fits only after the first is freed.
  HANDLE heap = HeapCreate(0, 0, 1000);
  void *p = HeapAlloc(heap, 0, 600);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HeapFree(heap, 0, p);
  EXPECT_NE(HeapAlloc(heap, 0, 600), nullptr);
  HeapDestroy(heap);
}

TEST(Heap, ProcessHeapIsUsable) {
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(heap, GetProcessHeap());
  void *p = HeapAlloc(heap, 0, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 5u);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

}  // namespace
