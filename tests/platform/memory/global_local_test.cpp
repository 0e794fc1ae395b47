/*
 * Exercises the Win32 global and local memory calls on fixed blocks, whose handle is their
 * address, and on moveable ones, whose handle stays the same while the block may move. Handles are
 * taken through locking, resizing and freeing, with the thread's last error read straight after
 * the call that sets it. The local calls are also mixed with the global ones on the same block,
 * since both accept each other's handles.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

namespace {

TEST(GlobalMemory, FixedHandleIsThePointer) {
  HGLOBAL h = GlobalAlloc(GPTR, 32);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 32u);
  const auto *bytes = static_cast<const BYTE *>(h);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, MoveableHandleCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  auto *p = static_cast<char *>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void *>(p), h);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  std::strcpy(p, "kept");

  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // GlobalUnlock returns FALSE both when the count reaches zero and on an error, so only the last
  // error tells them apart. Presetting another value proves that the call itself stores NO_ERROR.
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // Unlocked, the block may move while the handle stays; the contents come along and the tail is zeroed.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  auto *q = static_cast<char *>(GlobalLock(h));
  EXPECT_STREQ(q, "kept");
  EXPECT_EQ(q[4095], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, LockedOrFixedBlocksGrowOnlyWhenAllowedToMove) {
  HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, 8);
  void *p = GlobalLock(m);
  // With no flags a locked block may not move, so growing to 1 MiB is refused and the old block
  // stays valid at the same address.
  EXPECT_EQ(GlobalReAlloc(m, 1 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalLock(m), p);
  // GMEM_MOVEABLE allows the move even while the block is locked. The handle is unchanged, but p
  // may be stale from here on.
  EXPECT_EQ(GlobalReAlloc(m, 1 << 20, GMEM_MOVEABLE), m);
  GlobalFree(m);

  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(f, "abcdefg", 8);
  EXPECT_EQ(GlobalReAlloc(f, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalReAlloc(f, 4, 0), f);  // shrinking stays in place
  EXPECT_EQ(GlobalSize(f), 4u);
  // A fixed block that moves gets a new handle, so f must not be used after this. Only "abcd" is
  // compared because the shrink to 4 bytes dropped the rest.
  HGLOBAL moved = GlobalReAlloc(f, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalLock(moved), moved);  // still a fixed block: the handle is its address
  EXPECT_EQ(std::memcmp(moved, "abcd", 4), 0);
  GlobalFree(moved);
}

TEST(GlobalMemory, BadHandlesFailWithoutCrashing) {
  alignas(16) static char not_a_block[16];
  HGLOBAL h = GlobalAlloc(GHND, 4);
  ASSERT_EQ(GlobalFree(h), nullptr);
  // A handle already freed, a readable address that was never allocated, and an address that is no
  // real block at all.
  struct Case {
    HGLOBAL handle;
  } cases[] = {{h}, {not_a_block}, {reinterpret_cast<HGLOBAL>(0x1234)}};
  for (const auto &c : cases) {
    SetLastError(0);
    // GlobalFree returns null on success and its argument on failure, so the same handle coming
    // back means refusal.
    EXPECT_EQ(GlobalFree(c.handle), c.handle);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(c.handle), nullptr);
    EXPECT_EQ(GlobalSize(c.handle), 0u);
    EXPECT_EQ(GlobalFlags(c.handle), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(LocalFree(c.handle), c.handle);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(LocalMemory, SharesTheGlobalTable) {
  HLOCAL l = LocalAlloc(LHND, 10);
  ASSERT_NE(l, nullptr);
  auto *p = static_cast<BYTE *>(LocalLock(l));
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(LocalSize(l), 10u);
  EXPECT_FALSE(LocalUnlock(l));
  EXPECT_EQ(LocalReAlloc(l, 20, LMEM_MOVEABLE | LMEM_ZEROINIT), l);
  EXPECT_EQ(GlobalSize(l), 20u);
  EXPECT_EQ(GlobalFree(l), nullptr);  // a local block freed through the global call

  HLOCAL fixed = LocalAlloc(LPTR, 3);
  EXPECT_EQ(LocalLock(fixed), fixed);
  EXPECT_EQ(LocalFree(fixed), nullptr);
}

}  // namespace
