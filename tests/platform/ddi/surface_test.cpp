// Engine surfaces, palettes and modules as a driver uses them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/ddi.h"
#include "winddi.h"

namespace {

struct BitmapCase {
  const char *name;
  ULONG format;
  LONG width;
  LONG stride;  // 0: the engine picks
  FLONG flags;
  LONG expected_stride;
};

TEST(EngSurface, BitmapLayoutFollowsFormatAndOrientation) {
  // Rows round up to whole dwords when the stride is 0: 33 pixels at 1bpp need 5 bytes and get 8,
  // 3 at 4bpp need 2 and get 4, 5 at 24bpp need 15 and get 16.
  const BitmapCase cases[] = {
      {"1bpp rounds to a whole dword", BMF_1BPP, 33, 0, 0, 8},
      {"4bpp odd width", BMF_4BPP, 3, 0, BMF_TOPDOWN, 4},
      {"24bpp pads each row", BMF_24BPP, 5, 0, 0, 16},
      {"32bpp exact", BMF_32BPP, 4, 0, BMF_TOPDOWN, 16},
      {"a wider stride asked for is kept", BMF_8BPP, 3, 64, 0, 64},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bm = EngCreateBitmap(SIZEL{c.width, 3}, c.stride, c.format, c.flags, nullptr);
    ASSERT_NE(bm, nullptr);
    SURFOBJ *so = EngLockSurface(reinterpret_cast<HSURF>(bm));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    EXPECT_EQ(so->cjBits, ULONG(c.expected_stride * 3));
    auto *bits = static_cast<BYTE *>(so->pvBits);
    if (c.flags & BMF_TOPDOWN) {
      EXPECT_EQ(so->pvScan0, bits);
      EXPECT_EQ(so->lDelta, c.expected_stride);
    } else {
      // A bottom-up bitmap keeps its top row last in memory, so scan 0 of three rows starts two
      // strides in and the step is negative: 32 and -16 for the 24bpp case.
      EXPECT_EQ(so->pvScan0, bits + 2 * c.expected_stride);
      EXPECT_EQ(so->lDelta, -c.expected_stride);
    }
    // Bits the engine allocates itself must start out zeroed, padding included.
    EXPECT_EQ(std::vector<BYTE>(bits, bits + so->cjBits), std::vector<BYTE>(so->cjBits, 0));
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bm)));
  }
}

TEST(EngSurface, BadBitmapRequestsAreRefused) {
  BYTE caller_bits[16];
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 4}, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 0, 42, 0, nullptr), nullptr);
  // The byte count of this size is far beyond 32 bits, so it has to be refused and not wrapped to
  // a small allocation.
  EXPECT_EQ(EngCreateBitmap(SIZEL{0x7FFFFFFF, 0x7FFFFFFF}, 0, BMF_32BPP, 0, nullptr), nullptr);
  // Caller's rows narrower than the pixels they must hold.
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 2, BMF_8BPP, 0, caller_bits), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(0x1234)), nullptr);
  EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(0x1234)));
}

TEST(EngSurface, CallerBitsAreUsedInPlaceAndErased) {
  // The 0xAA fill makes untouched bytes visible, and also shows that creating the bitmap does not
  // clear the caller's memory.
  std::vector<BYTE> bits(4 * 3, 0xAA);
  auto hs = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 3}, 4, BMF_8BPP, BMF_TOPDOWN, bits.data()));
  SURFOBJ *so = EngLockSurface(hs);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->pvBits, bits.data());
  RECTL r{1, 1, 9, 9};  // runs past the surface: only what lies inside changes
  EXPECT_TRUE(EngEraseSurface(so, &r, 0x07));
  // Clipped to the 4x3 surface the rectangle becomes 1,1 to 4,3 with right and bottom exclusive:
  // row 0 keeps its fill, and rows 1 and 2 change from column 1 on.
  EXPECT_EQ(bits, (std::vector<BYTE>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 7, 7, 7, 0xAA, 7, 7, 7}));
  EngUnlockSurface(so);
  EngDeleteSurface(hs);
}

TEST(EngSurface, EraseWritesEachPixelFormat) {
  struct Case {
    ULONG format;
    ULONG color;
    std::vector<BYTE> first_row;  // a 3-pixel-wide bitmap, pixels 1..2 erased
  };
  // Expected bytes follow the packing of each format. Below 8bpp the leftmost pixel sits in the
  // high bits, so pixels 1 and 2 at 1bpp are 0x40 | 0x20 = 0x60, and at 4bpp they are the low
  // nibble of byte 0 and the high nibble of byte 1. Wider colours are stored low byte first, so
  // 0x112233 becomes 33 22 11.
  const Case cases[] = {
      {BMF_1BPP, 1, {0x60, 0, 0, 0}},
      {BMF_4BPP, 0xC, {0x0C, 0xC0, 0, 0}},
      {BMF_16BPP, 0x1234, {0, 0, 0x34, 0x12, 0x34, 0x12, 0, 0}},
      {BMF_24BPP, 0x112233, {0, 0, 0, 0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    auto hs = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{3, 2}, 0, c.format, BMF_TOPDOWN, nullptr));
    SURFOBJ *so = EngLockSurface(hs);
    ASSERT_NE(so, nullptr);
    RECTL r{1, 0, 3, 1};
    ASSERT_TRUE(EngEraseSurface(so, &r, c.color));
    auto *row = static_cast<BYTE *>(so->pvScan0);
    // Top-down makes lDelta positive, so it serves as the row length here, and the comparison
    // covers the padding too.
    EXPECT_EQ(std::vector<BYTE>(row, row + so->lDelta), c.first_row);
    EngUnlockSurface(so);
    EngDeleteSurface(hs);
  }
}

TEST(EngSurface, DeviceSurfaceIsAssociatedWithItsPdev) {
  // Only an opaque marker to compare later; the test never dereferences it.
  auto dhpdev = reinterpret_cast<DHPDEV>(0xD0);
  HDEV hdev = qv::ddi::register_device(dhpdev);
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x5), SIZEL{4960, 7016}, BMF_24BPP);
  ASSERT_NE(hs, nullptr);
  // An HDEV that was not registered is refused, and the failed attempt must leave the surface free
  // for the real association below.
  EXPECT_FALSE(EngAssociateSurface(hs, reinterpret_cast<HDEV>(0x99), HOOK_BITBLT));
  ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT | HOOK_TEXTOUT));
  ASSERT_TRUE(EngMarkBandingSurface(hs));
  qv::ddi::SurfaceInfo info;
  ASSERT_TRUE(qv::ddi::surface_info(hs, info));
  EXPECT_EQ(info.hooks, FLONG(HOOK_BITBLT | HOOK_TEXTOUT));
  EXPECT_TRUE(info.banding);
  SURFOBJ *so = EngLockSurface(hs);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x5));
  EXPECT_EQ(so->dhpdev, dhpdev);
  EXPECT_EQ(so->hdev, hdev);
  EXPECT_EQ(so->pvBits, nullptr);
  RECTL r{0, 0, 1, 1};
  EXPECT_FALSE(EngEraseSurface(so, &r, 0));  // no bits to erase
  // Deleted while locked, the surface stays until the driver lets go of it.
  EXPECT_TRUE(EngDeleteSurface(hs));
  // Deletion closes the handle to new locks at once, while the SURFOBJ already held stays
  // readable.
  EXPECT_EQ(EngLockSurface(hs), nullptr);
  EXPECT_EQ(so->sizlBitmap.cx, 4960);
  EngUnlockSurface(so);
  // The unlock above released the last hold, which completes the pending delete, so the handle no
  // longer resolves. The device is unregistered only after that.
  EXPECT_FALSE(qv::ddi::surface_info(hs, info));
  qv::ddi::unregister_device(hdev);
}

TEST(EngModule, ResourcesOfADataModule) {
  std::u16string path;
  // Widens char by char, which is right only for an ASCII path.
  for (char ch : std::string(QV_TEST_GRAPHICS_DRIVER)) path += char16_t(ch);
  HANDLE h = EngLoadModule(path.data());
  ASSERT_NE(h, nullptr);
  // Starts at a value neither lookup should leave behind: a hit must store the real size, and the
  // miss below must reset it to 0.
  ULONG size = 99;
  auto *data = static_cast<const char *>(EngFindResource(h, 301, 10, &size));
  ASSERT_NE(data, nullptr);
  // Fatal on mismatch, because the checks below read 13 bytes of the resource.
  ASSERT_EQ(size, 14u);
  EXPECT_EQ(std::string(data, 12), "device table");
  EXPECT_EQ(static_cast<BYTE>(data[12]), 0x02);
  EXPECT_EQ(EngFindResource(h, 302, 10, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EngFreeModule(h);
  std::u16string missing = u"/nonexistent/NOPE.DLL";
  EXPECT_EQ(EngLoadModule(missing.data()), nullptr);
}

TEST(EngMemory, ZeroedOnRequest) {
  auto *p = static_cast<BYTE *>(EngAllocMem(FL_ZERO_MEMORY, 64, 0x64647671));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<BYTE>(p, p + 64), std::vector<BYTE>(64, 0));
  EngFreeMem(p);
  // Freeing null must be harmless; the test passes simply by getting past this call.
  EngFreeMem(nullptr);
}

}  // namespace
