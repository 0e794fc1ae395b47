// Image lists read back through drawing: strips cut into images, masks from a key colour or a mask bitmap,
// the draw styles, and the colour a list of each depth keeps.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <vector>

#include "canvas.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kDest = RGB(1, 2, 3);

// A strip of `count` 15x15 images: image k is colour k with its left column in the key colour.
HBITMAP strip(int count, const std::vector<COLORREF> &colours) {
  std::vector<COLORREF> px(size_t(15 * count) * 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15 * count; ++x) px[size_t(y * 15 * count + x)] = x % 15 == 0 ? kKey : colours[size_t(x / 15)];
  return colour_bitmap(15 * count, 15, px);
}

TEST(ImageList, AddMaskedCutsAStripAndDrawsEachStyle) {
  HIMAGELIST il = ImageList_Create(15, 15, ILC_COLOR24 | ILC_MASK, 3, 0);
  ASSERT_TRUE(il);
  HBITMAP bm = strip(3, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)});
  EXPECT_EQ(ImageList_AddMasked(il, bm, kKey), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 15);
  EXPECT_EQ(cy, 15);

  struct Case {
    UINT style;
    COLORREF bk;
    COLORREF key_pixel;    // what the key-coloured column shows
    COLORREF body_pixel;   // what the rest of image 1 shows
  } cases[] = {
      {ILD_TRANSPARENT, CLR_NONE, kDest, RGB(0, 255, 0)},
      {ILD_NORMAL, CLR_NONE, kDest, RGB(0, 255, 0)},  // no background colour: transparent
      {ILD_NORMAL, RGB(9, 9, 9), RGB(9, 9, 9), RGB(0, 255, 0)},
      {ILD_TRANSPARENT, RGB(9, 9, 9), kDest, RGB(0, 255, 0)},
      {ILD_MASK, CLR_NONE, RGB(255, 255, 255), RGB(0, 0, 0)},
      {ILD_IMAGE, CLR_NONE, RGB(0, 0, 0), RGB(0, 255, 0)},  // the key colour is gone from the image
  };
  for (const Case &c : cases) {
    ImageList_SetBkColor(il, c.bk);
    Canvas canvas(40, 40, kDest);
    ASSERT_TRUE(ImageList_Draw(il, 1, canvas.dc, 10, 10, c.style));
    EXPECT_EQ(canvas.at(10, 12), c.key_pixel) << "style " << c.style;
    EXPECT_EQ(canvas.at(11, 12), c.body_pixel) << "style " << c.style;
    EXPECT_EQ(canvas.at(25, 12), kDest) << "nothing right of the image, style " << c.style;
  }
  EXPECT_FALSE(ImageList_Draw(il, 3, Canvas(1, 1, 0).dc, 0, 0, ILD_NORMAL));
  DeleteObject(bm);
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));  // a second destroy is refused, not a crash
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
}

TEST(ImageList, MaskBitmapBandsAndListsWithoutMask) {
  // Three 15x15 bands side by side; the mask bitmap marks the top row of every band transparent.
  HBITMAP bm = strip(3, {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)});
  std::vector<BYTE> mask_bits(size_t(6) * 15, 0);  // 45 pixels: 6 bytes a row, padded to a word
  for (int b = 0; b < 6; ++b) mask_bits[size_t(b)] = 0xFF;
  HBITMAP mask = CreateBitmap(45, 15, 1, 1, mask_bits.data());

  HIMAGELIST masked = ImageList_Create(15, 15, ILC_COLOR32 | ILC_MASK, 3, 0);
  EXPECT_EQ(ImageList_Add(masked, bm, mask), 0);
  EXPECT_EQ(ImageList_GetImageCount(masked), 3);
  HIMAGELIST plain = ImageList_Create(15, 15, ILC_COLOR32, 3, 0);
  EXPECT_EQ(ImageList_Add(plain, bm, mask), 0);
  EXPECT_EQ(ImageList_AddMasked(plain, bm, kKey), 3);

  Canvas canvas(100, 40, kDest);
  ImageList_Draw(masked, 2, canvas.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(5, 0), kDest);                // masked top row
  EXPECT_EQ(canvas.at(5, 1), RGB(70, 80, 90));
  ImageList_Draw(plain, 2, canvas.dc, 20, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(25, 0), RGB(70, 80, 90));     // no mask: every pixel drawn
  ImageList_Draw(plain, 3, canvas.dc, 40, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(40, 5), kKey);                // nor a key colour

  EXPECT_TRUE(ImageList_Remove(masked, 0));
  EXPECT_EQ(ImageList_GetImageCount(masked), 2);
  ImageList_Draw(masked, 0, canvas.dc, 60, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(65, 5), RGB(40, 50, 60));
  EXPECT_TRUE(ImageList_RemoveAll(masked));
  EXPECT_EQ(ImageList_GetImageCount(masked), 0);
  EXPECT_EQ(ImageList_Add(masked, nullptr, nullptr), -1);
  DeleteObject(bm);
  DeleteObject(mask);
  ImageList_Destroy(masked);
  ImageList_Destroy(plain);
}

TEST(ImageList, ColourDepthDecidesTheColourKept) {
  struct Case {
    UINT depth;
    COLORREF in, kept;
  } cases[] = {
      {ILC_COLOR24, RGB(10, 200, 99), RGB(10, 200, 99)},
      {ILC_COLOR32, RGB(10, 200, 99), RGB(10, 200, 99)},
      {ILC_COLOR16, RGB(10, 200, 99), RGB(8, 206, 99)},   // five bits a channel
      {ILC_COLOR8, RGB(200, 0, 0), RGB(204, 0, 0)},
      {ILC_COLOR4, RGB(250, 10, 10), RGB(255, 0, 0)},     // the sixteen colours
      {ILC_COLOR, RGB(120, 120, 130), RGB(128, 128, 128)},
  };
  for (const Case &c : cases) {
    HIMAGELIST il = ImageList_Create(4, 4, c.depth, 1, 1);
    HBITMAP bm = colour_bitmap(4, 4, std::vector<COLORREF>(16, c.in));
    ASSERT_EQ(ImageList_Add(il, bm, nullptr), 0);
    Canvas canvas(4, 4, 0);
    ImageList_Draw(il, 0, canvas.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(canvas.at(1, 1), c.kept) << "depth " << c.depth;
    DeleteObject(bm);
    ImageList_Destroy(il);
  }
}

TEST(ImageList, IconsAddAndReplace) {
  HBITMAP colour = colour_bitmap(15, 15, std::vector<COLORREF>(225, RGB(0, 0, 200)));
  std::vector<BYTE> and_bits(size_t(2) * 15, 0);
  and_bits[0] = 0x80;  // the top-left pixel is transparent
  HBITMAP mask = CreateBitmap(15, 15, 1, 1, and_bits.data());
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_TRUE(icon);
  HIMAGELIST il = ImageList_Create(15, 15, ILC_COLOR24 | ILC_MASK, 1, 1);
  EXPECT_EQ(ImageList_AddIcon(il, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(il, 0, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(il, 5, icon), -1);
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  Canvas canvas(20, 20, kDest);
  ImageList_Draw(il, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(0, 0), kDest);
  EXPECT_EQ(canvas.at(1, 0), RGB(0, 0, 200));
  ImageList_Destroy(il);
  DestroyIcon(icon);
  DeleteObject(colour);
  DeleteObject(mask);
}

}  // namespace
