// Right-to-left DC layout: logical x runs leftwards from the surface's right edge. Shapes and images come
// out mirrored, text stays readable, and NOMIRRORBITMAP or LAYOUT_BITMAPORIENTATIONPRESERVED keep images
// the right way round.
#include <array>
#include <functional>

#include "gdi_fixture.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

using gditest::kBlack;
using gditest::kBlue;
using gditest::kGreen;
using gditest::kRed;
using gditest::kWhite;

constexpr int kW = 40, kH = 12;

// Columns of row `y` that are not white, as one string: '#' inked, '.' white.
std::string row_ink(const Canvas &c, int y) {
  // Goes through Canvas::at(), so column 0 is the device's left edge whatever layout the DC has.
  std::string s;
  for (int x = 0; x < c.width; ++x) s += c.at(x, y) == kWhite ? '.' : '#';
  return s;
}

// The range is in device columns, so a logical span [a, b) under RTL is written as ink(kW - b, kW
// - a).
std::string ink(int from, int to) {  // inked columns [from, to) of a kW-wide row
  std::string s(kW, '.');
  for (int x = from; x < to; ++x) s[size_t(x)] = '#';
  return s;
}

// SetLayout returns the value it replaces, so each expectation here names the flags set by the
// call before it. The order of the calls matters.
TEST(GdiLayout, SetLayoutAnswersThePreviousLayout) {
  Canvas c(kW, kH);
  EXPECT_EQ(GetLayout(c.dc), 0u);
  EXPECT_EQ(SetLayout(c.dc, LAYOUT_RTL), 0u);
  EXPECT_EQ(GetLayout(c.dc), DWORD(LAYOUT_RTL));
  EXPECT_EQ(SetLayout(c.dc, LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED), DWORD(LAYOUT_RTL));
  EXPECT_EQ(SetLayout(c.dc, 0), DWORD(LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED));
  EXPECT_EQ(SetLayout(nullptr, LAYOUT_RTL), GDI_ERROR);
}

TEST(GdiLayout, PointsMapFromTheRightEdgeAndBack) {
  Canvas c(kW, kH);
  SetLayout(c.dc, LAYOUT_RTL);
  POINT p[2] = {{0, 3}, {10, 5}};
  ASSERT_TRUE(LPtoDP(c.dc, p, 2));
  // Points map as edges, not pixels: logical 0 becomes 40, one past the last column. A pixel at
  // logical 0 spans the edges 39 to 40 and so fills column 39.
  EXPECT_EQ(p[0].x, kW);
  EXPECT_EQ(p[1].x, kW - 10);
  EXPECT_EQ(p[1].y, 5);
  // Converts the same array back in place, so this is a round trip of the values checked above.
  ASSERT_TRUE(DPtoLP(c.dc, p, 2));
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[1].x, 10);
  // The viewport origin moves the logical origin leftwards.
  SetViewportOrgEx(c.dc, 4, 0, nullptr);
  // The origin offset counts in the mirrored direction too: 40 - 4 = 36, where an unmirrored DC
  // would give 4.
  POINT q{0, 0};
  LPtoDP(c.dc, &q, 1);
  EXPECT_EQ(q.x, kW - 4);
}

// One drawing call in logical coordinates, the device row to look at and the ink expected there.
struct ShapeCase {
  const char *name;
  std::function<void(HDC)> draw;
  int row;
  std::string want;
};

TEST(GdiLayout, ShapesAreMirroredPixelForPixel) {
  const std::array<ShapeCase, 5> cases = {{
      {"rectangle fill",
       [](HDC dc) {
         RECT r{0, 0, 10, 4};
         FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
       },
       2, ink(kW - 10, kW)},
      {"pixel", [](HDC dc) { SetPixel(dc, 0, 1, kBlack); }, 1, ink(kW - 1, kW)},
      {"thin line leaves its end point out",
       [](HDC dc) {
         // The line covers logical pixels 0 to 9, which are device columns 39 down to 30. The end
         // point left out is logical 10, so column 29 stays white.
         MoveToEx(dc, 0, 5, nullptr);
         LineTo(dc, 10, 5);
       },
       5, ink(kW - 10, kW)},
      {"pattern blit",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // Logical [5, 8) becomes device [32, 35): three columns that don't touch the edge, so a
         // wrong offset shows as well as a wrong direction.
         PatBlt(dc, 5, 0, 3, 8, PATCOPY);
       },
       3, ink(kW - 8, kW - 5)},
      {"clip rectangle",
       [](HDC dc) {
         // The clip is given in logical units and must be mirrored like the fill: [0, 6) leaves
         // device columns 34 to 39 open, though the fill covers the whole surface.
         IntersectClipRect(dc, 0, 0, 6, kH);
         RECT all{0, 0, kW, kH};
         FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
       },
       7, ink(kW - 6, kW)},
  }};
  for (const ShapeCase &t : cases) {
    SCOPED_TRACE(t.name);
    // Each case gets a new canvas, because some of them leave a brush or a clip region behind in
    // the DC.
    Canvas c(kW, kH);
    SetLayout(c.dc, LAYOUT_RTL);
    t.draw(c.dc);
    EXPECT_EQ(row_ink(c, t.row), t.want);
  }
}

// A 4x1 source: red, green, blue, black from the left.
struct Strip {
  // RGBQUAD stores blue first, then green, red and a reserved byte, so {0, 0, 255, 0} is red.
  std::array<RGBQUAD, 4> px{{{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}}};
  BITMAPINFO bmi{};
  Strip() {
    // The negative height makes the strip top-down; the image size may stay 0 for BI_RGB.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  }
};

// A way of putting the strip on a DC, the layout flags it runs under and whether the columns come
// out reversed.
struct ImageCase {
  const char *name;
  DWORD layout;
  std::function<void(HDC, const Strip &)> draw;
  bool mirrored;  // red on the right
};

TEST(GdiLayout, ImagesAreMirroredUnlessTheyKeepTheirOrientation) {
  // Builds a draw function for one raster operation. The inner lambda copies rop, since it is
  // called long after this one has returned.
  auto blit = [](DWORD rop) {
    return [rop](HDC dc, const Strip &s) {
      // The source DC keeps the default left-to-right layout, so only the destination's layout can
      // mirror the image.
      Canvas src(4, 1, 32, false);
      SetDIBitsToDevice(src.dc, 0, 0, 4, 1, 0, 0, 0, 1, s.px.data(), &s.bmi, DIB_RGB_COLORS);
      BitBlt(dc, 0, 0, 4, 1, src.dc, 0, 0, rop);
    };
  };
  auto set_bits = [](HDC dc, const Strip &s) {
    SetDIBitsToDevice(dc, 0, 0, 4, 1, 0, 0, 0, 1, s.px.data(), &s.bmi, DIB_RGB_COLORS);
  };
  auto stretch = [](HDC dc, const Strip &s) {
    StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, s.px.data(), &s.bmi, DIB_RGB_COLORS, SRCCOPY);
  };
  const std::array<ImageCase, 7> cases = {{
      {"BitBlt", LAYOUT_RTL, blit(SRCCOPY), true},
      {"BitBlt with NOMIRRORBITMAP", LAYOUT_RTL, blit(SRCCOPY | NOMIRRORBITMAP), false},
      {"BitBlt with the orientation preserved", LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, blit(SRCCOPY), false},
      {"SetDIBitsToDevice", LAYOUT_RTL, set_bits, true},
      {"SetDIBitsToDevice with the orientation preserved", LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, set_bits,
       false},
      {"StretchDIBits", LAYOUT_RTL, stretch, true},
      {"StretchDIBits with the orientation preserved", LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, stretch,
       false},
  }};
  for (const ImageCase &t : cases) {
    SCOPED_TRACE(t.name);
    Canvas c(kW, kH);
    SetLayout(c.dc, t.layout);
    t.draw(c.dc, Strip{});
    // Whichever way round, the image covers the four rightmost columns.
    EXPECT_EQ(row_ink(c, 0), ink(kW - 4, kW));
    const std::array<COLORREF, 4> order{kRed, kGreen, kBlue, kBlack};
    for (int i = 0; i < 4; ++i) {
      // Red (i = 0) is expected at column 39 when mirrored and at 36 when not; black (i = 3) is
      // the other way round.
      int x = t.mirrored ? kW - 1 - i : kW - 4 + i;
      EXPECT_EQ(c.at(x, 0), order[size_t(i)]) << "source column " << i;
    }
  }
}

// Here the source DC has the layout. The strip is stored before SetLayout, so its pixels lie left
// to right in memory and only the reading is mirrored.
TEST(GdiLayout, BlittingFromAMirroredSourceReadsItMirrored) {
  Canvas src(4, 1, 32, false), dst(4, 1, 32, false);
  Strip s;
  SetDIBitsToDevice(src.dc, 0, 0, 4, 1, 0, 0, 0, 1, s.px.data(), &s.bmi, DIB_RGB_COLORS);
  SetLayout(src.dc, LAYOUT_RTL);
  BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  // Logical column 0 of the source is now its device column 3, which holds black.
  EXPECT_EQ(dst.at(0, 0), kBlack);
  EXPECT_EQ(dst.at(3, 0), kRed);
  // Both mirrored: the logical pixels land where they were.
  SetLayout(dst.dc, LAYOUT_RTL);
  // The first blit left black on the left, so these two checks fail if the second one draws
  // nothing or mirrors only one side.
  BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), kRed);
  EXPECT_EQ(dst.at(3, 0), kBlack);
}

TEST(GdiLayout, TextStaysReadableAndEndsAtTheMirroredPoint) {
  // The same text drawn left-to-right where the mirrored run must land gives the same pixels: the glyphs are
  // not mirrored and their order is kept.
  Gdi font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Liberation Sans"));
  const std::u16string text = u"Lg1";
  for (UINT align : {UINT(TA_LEFT), UINT(TA_RIGHT), UINT(TA_CENTER)}) {
    SCOPED_TRACE(align);
    Canvas ltr(kW, kH), rtl(kW, kH);
    SelectObject(ltr.dc, font);
    SelectObject(rtl.dc, font);
    SIZE size{};
    GetTextExtentPoint32W(ltr.dc, text.data(), int(text.size()), &size);
    // Guards the comparison: with no measurable text both canvases would stay blank and match.
    ASSERT_GT(size.cx, 4);
    SetLayout(rtl.dc, LAYOUT_RTL);
    SetTextAlign(rtl.dc, align);
    TextOutW(rtl.dc, 3, 0, text.data(), int(text.size()));
    // TA_LEFT: the run's logical start (x = 3) is its device right end; TA_RIGHT the reverse.
    int left = align == TA_LEFT ? kW - 3 - size.cx : align == TA_RIGHT ? kW - 3 : kW - 3 - size.cx / 2;
    // With a run 18 pixels wide, left is 19 for TA_LEFT, 37 for TA_RIGHT and 28 for TA_CENTER. In
    // the right-aligned case most of the run falls off the surface, on both canvases alike.
    TextOutW(ltr.dc, left, 0, text.data(), int(text.size()));
    for (int y = 0; y < kH; ++y) EXPECT_EQ(row_ink(rtl, y), row_ink(ltr, y)) << "row " << y;
  }
}

// DT_LEFT on the mirrored DC must give the same pixels as DT_RIGHT on a plain one. The ampersand
// isn't drawn but underlines the b, so a mark placed from the wrong side would differ in its row.
TEST(GdiLayout, DrawTextHugsTheRightEdgeWithItsPrefixMarkUnderItsLetter) {
  Gdi font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Liberation Sans"));
  Canvas ltr(kW, kH + 4), rtl(kW, kH + 4);
  SelectObject(ltr.dc, font);
  SelectObject(rtl.dc, font);
  SetLayout(rtl.dc, LAYOUT_RTL);
  SetBkMode(ltr.dc, TRANSPARENT);
  SetBkMode(rtl.dc, TRANSPARENT);
  RECT r{0, 0, kW, kH + 4};
  DrawTextW(rtl.dc, u"a&bc", -1, &r, DT_LEFT | DT_SINGLELINE);
  DrawTextW(ltr.dc, u"a&bc", -1, &r, DT_RIGHT | DT_SINGLELINE);
  for (int y = 0; y < kH + 4; ++y) EXPECT_EQ(row_ink(rtl, y), row_ink(ltr, y)) << "row " << y;
}

// The mirror's width isn't fixed when SetLayout is called: logical 0 maps to 10 with the narrow
// bitmap selected and to 40 again once the canvas's own is back.
TEST(GdiLayout, TheMirrorFollowsTheSelectedBitmapsWidth) {
  Canvas c(kW, kH);
  SetLayout(c.dc, LAYOUT_RTL);
  HBITMAP narrow = CreateCompatibleBitmap(c.dc, 10, 4);
  HGDIOBJ old = SelectObject(c.dc, narrow);
  POINT p{0, 0};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 10);
  // The canvas's bitmap goes back before the narrow one is deleted, as a selected bitmap can't be.
  SelectObject(c.dc, old);
  DeleteObject(narrow);
  p = {0, 0};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, kW);
}

TEST(GdiLayout, IconsAreMirroredUnlessDrawnWithNoMirror) {
  // A 2x1 icon: red left, blue right, all opaque.
  Canvas color(2, 1, 32, false);
  color.fill(kBlue);
  SetPixel(color.dc, 0, 0, kRed);
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ mold = SelectObject(mdc, mask);
  // CreateBitmap without bits leaves the contents undefined, so the mask is cleared here. Zero
  // mask bits make the icon's pixels opaque.
  PatBlt(mdc, 0, 0, 2, 1, BLACKNESS);
  SelectObject(mdc, mold);
  DeleteDC(mdc);
  SelectObject(color.dc, color.old);  // the icon copies the bitmap, which must not be selected
  ICONINFO info{TRUE, 0, 0, mask, color.bitmap};
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copy by now, so the section can return to the canvas's DC.
  SelectObject(color.dc, color.bitmap);
  ASSERT_NE(icon, nullptr);
  for (bool no_mirror : {false, true}) {
    SCOPED_TRACE(no_mirror);
    Canvas c(kW, kH);
    SetLayout(c.dc, LAYOUT_RTL);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 2, 1, 0, nullptr, DI_NORMAL | (no_mirror ? DI_NOMIRROR : 0)));
    // Logical column 0 is device column 39. Mirrored, it shows the icon's left pixel, red; with
    // DI_NOMIRROR the icon keeps red on the left, so blue ends up at the edge.
    EXPECT_EQ(c.at(kW - 1, 0), no_mirror ? kBlue : kRed);
    EXPECT_EQ(c.at(kW - 2, 0), no_mirror ? kRed : kBlue);
    EXPECT_EQ(c.at(kW - 3, 0), kWhite);
  }
  DestroyIcon(icon);
  DeleteObject(mask);
}

}  // namespace
