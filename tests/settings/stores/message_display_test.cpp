// The stop-icon strip cut from the image library's two bitmaps, the redraw guard of hosted pages and the
// nested wait cursor.
#include <gtest/gtest.h>

#include <vector>

#include "message_display.h"
#include "windows.h"

namespace {
using namespace qv::stores;

// Draws image `index` of the list over a grey 15 x 15 DIB and returns its pixels (0x00RRGGBB).
std::vector<ULONG> drawn(HIMAGELIST list, int index) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 15, -15, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, dib);
  auto *px = static_cast<ULONG *>(bits);
  for (int i = 0; i < 15 * 15; ++i) px[i] = 0x808080;
  EXPECT_TRUE(ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL));
  std::vector<ULONG> out(px, px + 15 * 15);
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  return out;
}

TEST(StopIconStrip, ThreeMaskedIconsFromTheLibrarysBitmaps) {
  HIMAGELIST list = BuildStopIconStrip(GetModuleHandleW(nullptr));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ImageList_GetImageCount(list), 3);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 15);
  EXPECT_EQ(cy, 15);
  // Band 0 is opaque red, band 1 green on its masked left half, band 2 wholly transparent.
  auto red = drawn(list, 0), green = drawn(list, 1), blue = drawn(list, 2);
  EXPECT_EQ(red[7 * 15 + 7], 0xFF0000u);
  EXPECT_EQ(green[7 * 15 + 2], 0x00FF00u);
  EXPECT_EQ(green[7 * 15 + 12], 0x808080u);
  EXPECT_EQ(blue[7 * 15 + 7], 0x808080u);
  ImageList_Destroy(list);
}

TEST(StopIconStrip, AMissingLibraryLeavesTheListEmpty) {
  HIMAGELIST list = BuildStopIconStrip(nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  ImageList_Destroy(list);
}

TEST(WaitCursor, TheOutermostStepPutsTheSavedCursorBack) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), wait = LoadCursorW(nullptr, IDC_WAIT);
  SetCursor(arrow);
  WaitCursorState *state = WaitCursor();
  ASSERT_NE(state, nullptr);
  WaitCursorShow(state);
  WaitCursorShow(state);
  EXPECT_EQ(GetCursor(), wait);
  WaitCursorRestore(state);
  EXPECT_EQ(GetCursor(), wait);
  WaitCursorRestore(state);
  EXPECT_EQ(GetCursor(), arrow);
  WaitCursorRestore(state);  // one end too many changes nothing
  EXPECT_EQ(GetCursor(), arrow);
  // Deleting with a step still open restores the cursor too.
  WaitCursorShow(state);
  WaitCursorDelete(state);
  EXPECT_EQ(GetCursor(), arrow);
  WaitCursorDelete(nullptr);
}

TEST(ValidateControlRect, TheControlLeavesTheUpdateRegionOfThePaintingWindow) {
  HWND root = CreateWindowExW(0, u"STATIC", u"root", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  HWND page = CreateWindowExW(0, u"STATIC", u"page", WS_CHILD | WS_VISIBLE, 50, 40, 300, 200, root, nullptr,
                              nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(1201)), nullptr, nullptr);
  ASSERT_TRUE(root && page && control);
  RECT r;
  // A page of its own: the page paints the control's area.
  RECT on_page{10, 10, 70, 30};
  InvalidateRect(page, &on_page, FALSE);
  ValidateControlRect(nullptr, page, 1201);
  EXPECT_FALSE(GetUpdateRect(page, &r, FALSE));
  // A hosted page: the root window paints it, at the page's offset.
  RECT on_root{60, 50, 120, 70};
  InvalidateRect(root, &on_root, FALSE);
  ValidateControlRect("VQMT", page, 1201);
  EXPECT_FALSE(GetUpdateRect(root, &r, FALSE));
  // An unknown control changes nothing.
  InvalidateRect(page, &on_page, FALSE);
  ValidateControlRect(nullptr, page, 9999);
  EXPECT_TRUE(GetUpdateRect(page, &r, FALSE));
  DestroyWindow(root);
}

}  // namespace
