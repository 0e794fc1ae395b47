// GradientFill on a DC with pixels: rectangles run from colour to colour, triangles blend their corners.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A 32-bit top-down DIB section selected into a memory DC.
struct Canvas {
  // Member initialisers run before the constructor body, so the DC already exists when
  // CreateDIBSection and SelectObject use it.
  HDC dc = CreateCompatibleDC(nullptr);
  uint32_t *bits = nullptr;
  HBITMAP bmp;
  HGDIOBJ old;
  Canvas(int w, int h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // The negative height puts the top row first in memory. With 32 bits per pixel the rows have
    // no padding, so pixel (x, y) is bits[y * w + x]; the tests' index 4 + 2 is column 2 of row 1.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    // The old bitmap goes back in first, because a bitmap that is still selected into a DC cannot
    // be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

TEST(GradientFill, RectanglesRunAcrossOrDown) {
  Canvas c(4, 2);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(c.bits[0], 0x000000u);
  // Column 2 of 4 gives 0xFF * 2 / 4 = 127.5, expected rounded up to 0x80.
  EXPECT_EQ(c.bits[2], 0x800000u);  // half way across: half the red
  EXPECT_EQ(c.bits[4 + 2], 0x800000u);
  // The second fill repaints the same pixels; now only the row counts, so column 3 is black in row
  // 0 and half red in row 1 of 2.
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.bits[3], 0x000000u);
  EXPECT_EQ(c.bits[4 + 3], 0x800000u);
}

TEST(GradientFill, TrianglesCoverOnlyTheirInside) {
  Canvas c(4, 4);
  TRIVERTEX v[3] = {{0, 0, 0, 0xFF00, 0, 0}, {3, 0, 0, 0xFF00, 0, 0}, {0, 3, 0, 0xFF00, 0, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  ASSERT_TRUE(GradientFill(c.dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(c.bits[0], 0x00FF00u);
  EXPECT_EQ(c.bits[4 + 1], 0x00FF00u);
  // The hypotenuse runs along x + y = 3: pixel (1, 1) lies inside it, while (3, 3) and (2, 2) lie
  // outside and keep their zero.
  EXPECT_EQ(c.bits[4 * 3 + 3], 0u);  // beyond the hypotenuse
  EXPECT_EQ(c.bits[4 * 2 + 2], 0u);
}

TEST(GradientFill, RefusesMeshesNamingMissingVertices) {
  Canvas c(2, 2);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}};
  // Only vertices 0 and 1 exist, so index 2 points just past the array.
  GRADIENT_RECT r{0, 2};
  SetLastError(0);
  EXPECT_FALSE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GradientFill(c.dc, v, 2, &r, 1, 7));
}

}  // namespace
