// The user32 painting helpers and the window-surface DC other areas build on.
#include "gdi_fixture.h"
#include "qv/gdi_internal.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

TEST(GdiUser, SurfaceDcsDrawIntoTheWindowsBitmap) {
  void *bits = nullptr;
  HBITMAP surface = qv::gdi::create_surface_bitmap(50, 40, &bits);
  ASSERT_NE(surface, nullptr);
  HDC dc = qv::gdi::create_surface_dc(surface);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), (DWORD)OBJ_DC);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  RECT r{10, 5, 20, 6};
  FillRect(dc, &r, (HBRUSH)(COLOR_HIGHLIGHT + 1));
  const DWORD *px = (const DWORD *)bits;
  EXPECT_EQ(px[5 * 50 + 10], 0x000078D7u) << "32-bit top-down, blue in the low byte";
  EXPECT_EQ(px[5 * 50 + 20], 0u);
  EXPECT_EQ(SelectObject(dc, surface), nullptr) << "a window DC has no bitmap to swap";
  ASSERT_TRUE(DeleteDC(dc));
  BITMAP bm;
  EXPECT_EQ(GetObjectW(surface, sizeof bm, &bm), (int)sizeof bm) << "the bitmap outlives the DC";
  EXPECT_TRUE(DeleteObject(surface));
}

TEST(GdiUser, SystemColoursAreWindowsDefaults) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(160, 160, 160));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
  LOGBRUSH lb;
  GetObjectW(b, sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(240, 240, 240));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), (DWORD)OBJ_BRUSH) << "system brushes cannot be deleted";
}

TEST(GdiUser, DrawEdgePaintsTheThreeDimensionalRings) {
  Canvas c(20, 20);
  RECT r{2, 2, 12, 12};
  ASSERT_TRUE(DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST));
  EXPECT_EQ(c.at(2, 2), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.at(11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.at(3, 3), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.at(10, 10), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.at(6, 6), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.right, 10);
  RECT push{0, 0, 20, 20};
  Canvas b(20, 20);
  ASSERT_TRUE(DrawFrameControl(b.dc, &push, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  int dark = 0;
  for (int y = 4; y < 16; ++y)
    for (int x = 4; x < 16; ++x) dark += b.at(x, y) == RGB(0, 0, 0);
  EXPECT_GT(dark, 5) << "a check mark";
}

TEST(GdiUser, IconsDrawThroughTheirMask) {
  // A 2x1 icon: the left pixel is opaque red, the right one transparent.
  Canvas colour(2, 1, 24, true, RGB(255, 0, 0));
  SetPixel(colour.dc, 1, 0, RGB(0, 0, 0));  // icons keep black where they are transparent
  const WORD mask_rows[1] = {0x40};  // bits 0 1: the second pixel shows the background
  Gdi mask(CreateBitmap(2, 1, 1, 1, mask_rows));
  ICONINFO info{TRUE, 0, 0, mask, colour.bitmap};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  Canvas dst(4, 2, 24, true, RGB(0, 0, 255));
  ASSERT_TRUE(DrawIconEx(dst.dc, 1, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dst.at(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.at(2, 0), RGB(0, 0, 255)) << "black colour over a set mask bit leaves the background";
  ICONINFO back;
  ASSERT_TRUE(qv::gdi::icon_info(icon, &back));
  BITMAP bm;
  GetObjectW(back.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  DeleteObject(back.hbmColor);
  DeleteObject(back.hbmMask);
  EXPECT_TRUE(qv::gdi::destroy_icon(icon));
  EXPECT_FALSE(qv::gdi::destroy_icon(icon));
}

// A 2x2 RT_ICON image: 24-bit XOR rows (bottom-up) then the AND mask; only the top-left pixel is opaque.
struct IconImage {
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE xor_rows[2][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 255, 0, 0, 0, 0, 0, 0}};
  BYTE and_rows[2][4] = {{0xC0, 0, 0, 0}, {0x40, 0, 0, 0}};
};
const IconImage kImage;
HICON const kResourceIcon = (HICON)(uintptr_t)0x7777;

bool fake_source(HICON h, const void **image, size_t *size) {
  if (h != kResourceIcon) return false;
  *image = &kImage;
  *size = sizeof kImage;
  return true;
}

TEST(GdiUser, IconsFromResourcesDrawThroughTheImageSource) {
  Canvas dst(4, 4, 24, true, RGB(0, 0, 255));
  EXPECT_FALSE(DrawIconEx(dst.dc, 0, 0, kResourceIcon, 0, 0, 0, nullptr, DI_NORMAL));
  qv::gdi::set_icon_image_source(fake_source);
  ASSERT_TRUE(DrawIconEx(dst.dc, 1, 1, kResourceIcon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dst.at(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(dst.at(2, 1), RGB(0, 0, 255));
  EXPECT_EQ(dst.at(1, 2), RGB(0, 0, 255));
  qv::gdi::set_icon_image_source(nullptr);
  EXPECT_FALSE(qv::gdi::is_gdi_icon(kResourceIcon));
}

}  // namespace
