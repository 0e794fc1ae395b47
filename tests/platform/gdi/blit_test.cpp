// Block transfers: every ROP3 code evaluated exactly, monochrome/colour conversions, DIB scan-line order,
// stretching, and the DIB formats in and out.
#include <array>
#include <cstring>
#include <functional>

#include "gdi_fixture.h"
#include "palette_display.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

// A COLORREF keeps red in its low byte, while a 24-bit DIB pixel is stored blue first. Swapping
// the ends makes both comparable as one integer: RGB(0x3C, 0xA5, 0x5A) becomes 0x3CA55A, the value
// the bytes 5A A5 3C give when read low byte first.
uint32_t bgr(COLORREF c) { return (uint32_t)GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16); }

struct RopCase {
  const char *name;
  DWORD rop;
  // Works on whole 32-bit words, so a complement also sets the unused top byte. The caller has to
  // mask the result to 24 bits before comparing it.
  std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> expect;
};

// Bits 16 to 23 of a ROP3 code are its truth table, found by evaluating the expression with P =
// 0xF0, S = 0xCC, D = 0xAA. For PSDPxax, D ^ P is 0x5A, & S gives 0x48, ^ P gives 0xB8, the byte
// in 0x00B8074A. The last two rows are selections: PSDPxax takes D where S is 1 and P where it is
// 0, DSPDxax takes P where S is 1 and D where it is 0.
const std::array<RopCase, 15> kRops = {{
    {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
    {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
    {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
    {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
    {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
    {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
    {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
    {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
    {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
    {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
    {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
    {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
    {"PSDPxax", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((d ^ p) & s) ^ p; }},
    {"DSPDxax", 0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return ((p ^ d) & s) ^ d; }},
}};

// Writes the pixel bytes directly, without going through GDI drawing. Each channel follows a
// different function of x and y, so a shifted, flipped or channel-swapped copy does not match by
// accident. Sums wrap at 256: with seed 11, x = 7 gives blue 7 * 37 + 11 = 270, stored as 14.
void paint_gradient(Canvas &c, int seed) {
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      uint8_t *p = c.row(y) + x * 3;
      p[0] = (uint8_t)(x * 37 + seed);
      p[1] = (uint8_t)(y * 53 + seed * 3);
      p[2] = (uint8_t)((x ^ y) * 29 + seed * 7);
    }
}

TEST(GdiBlit, Rop3CodesAreExactOn24BitDibSections) {
  const COLORREF brush_color = RGB(0x3C, 0xA5, 0x5A);
  for (const RopCase &rc : kRops) {
    SCOPED_TRACE(rc.name);
    Canvas src(16, 12), dst(16, 12);
    paint_gradient(src, 11);
    paint_gradient(dst, 90);
    // The blit overwrites the destination in place, so the D operand of each expected value has to
    // come from a copy taken beforehand.
    std::vector<uint8_t> before(dst.bits, dst.bits + dst.stride * dst.height);
    Gdi brush(CreateSolidBrush(brush_color));
    // The selected brush supplies the P operand. Being solid, it gives the same P for each pixel,
    // which is why the expectation needs no pattern origin.
    SelectObject(dst.dc, brush);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 16, 12, src.dc, 0, 0, rc.rop));
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        // The copied rows lie bottom row first: image row y is stored at 11 - y, so y = 0 is read
        // from stored row 11.
        const uint8_t *d0 = before.data() + (size_t)(11 - y) * dst.stride + x * 3;
        uint32_t d = d0[0] | (d0[1] << 8) | (d0[2] << 16);
        // The mask drops what a complement leaves above the pixel: for NOTSRCCOPY, s = 0x000010
        // gives 0xFFFFFFEF, and 0xFFFFEF is what the pixel can hold.
        uint32_t want = rc.expect(bgr(brush_color), bgr(src.at(x, y)), d) & 0xFFFFFF;
        // Mismatches are counted, so a broken code reports one failure with its count, not up to
        // 192 separate ones.
        wrong += bgr(dst.at(x, y)) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GdiBlit, BlitsClipToTheDestinationAndMoveBySourceOrigin) {
  Canvas src(10, 10, 24, true, RGB(0, 0, 0)), dst(10, 10);
  SetPixel(src.dc, 3, 4, RGB(1, 2, 3));
  // A source pixel lands at destination origin plus its distance from the source origin: (3, 4)
  // goes to (5 + 3 - 2, 5 + 4 - 2) = (6, 7). The rectangle would run to x = 14 on a canvas 10
  // wide, so the part past the edge has to be clipped.
  BitBlt(dst.dc, 5, 5, 10, 10, src.dc, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.at(6, 7), RGB(1, 2, 3));
  EXPECT_EQ(dst.at(4, 4), RGB(255, 255, 255));
  // The last destination pixel reads source pixel (6, 6), which is black, so the copy reaches the
  // corner. (4, 4) lies just outside the rectangle and keeps the canvas's white.
  EXPECT_EQ(dst.at(9, 9), RGB(0, 0, 0));
}

TEST(GdiBlit, MonochromeBitmapsUseTheTextAndBackgroundColours) {
  const BYTE rows[2 * 2] = {0xA0, 0, 0x50, 0};  // 1010 / 0101, rows padded to 16 bits
  Gdi mono(CreateBitmap(4, 2, 1, 1, rows));
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  Canvas dst(4, 2);
  // Both colours are set on the destination DC, since that is where a monochrome source gets its
  // colours from. The reverse conversion further down takes the background colour of the source
  // DC.
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  BitBlt(dst.dc, 0, 0, 4, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 255)) << "1 bits take the background colour";
  EXPECT_EQ(dst.at(1, 0), RGB(255, 0, 0)) << "0 bits take the text colour";
  EXPECT_EQ(dst.at(0, 1), RGB(255, 0, 0));

  // Colour to monochrome: the source's background colour becomes white, everything else black.
  Canvas src(4, 2, 24, true, RGB(0, 128, 0));
  // One pixel that differs from the background, at x = 2 of the second row, is what must turn into
  // a 0 bit.
  SetPixel(src.dc, 2, 1, RGB(9, 9, 9));
  SetBkColor(src.dc, RGB(0, 128, 0));
  BitBlt(mdc, 0, 0, 4, 2, src.dc, 0, 0, SRCCOPY);
  BYTE out[4] = {};
  // Bitmap bits come back with rows padded to 16 bits, so the second row starts at out[2]. Its
  // pixels are background, background, other, background, thus 1101 or 0xD0; the 0xF0 mask leaves
  // out the padding bits.
  GetBitmapBits(mono, sizeof out, out);
  EXPECT_EQ(out[0] & 0xF0, 0xF0);
  EXPECT_EQ(out[2] & 0xF0, 0xD0);
  // A compatible bitmap of a fresh memory DC is monochrome too.
  Gdi compat(CreateCompatibleBitmap(CreateCompatibleDC(nullptr), 8, 8));
  BITMAP bm;
  GetObjectW(compat, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // The bitmap is taken out of the DC before the DC is deleted, so that it is no longer selected
  // when its owner lets go of it.
  SelectObject(mdc, old);
  DeleteDC(mdc);
}

// A 4x4 8-bit DIB whose rows are the palette indices 0..3 from the top.
struct SmallDib {
  // BITMAPINFO declares room for a single colour. This layout has the same start but a full table
  // of 256, and it can be passed as a BITMAPINFO because the colours follow the header directly.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  BYTE bits[4 * 4];
  explicit SmallDib(bool bottom_up) {
    info.h.biSize = sizeof info.h;
    info.h.biWidth = 4;
    // The sign of the height carries the row order: positive means the bottom row is stored first,
    // negative means the top row is.
    info.h.biHeight = bottom_up ? 4 : -4;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biClrUsed = 4;
    // RGBQUAD stores blue, green, red, so these entries are red, green, blue and white. The
    // row_color table of the scan-line test lists the same colours in the same order.
    const RGBQUAD pal[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(info.colors, pal, sizeof pal);
    for (int top_row = 0; top_row < 4; ++top_row) {
      // Both variants show the same picture: top row 0 of a bottom-up image goes to stored row 3,
      // of a top-down one to stored row 0. Four 8-bit pixels fill exactly the 4 bytes a DIB row is
      // aligned to, so no padding is needed.
      int stored = bottom_up ? 3 - top_row : top_row;
      std::memset(bits + stored * 4, top_row, 4);
    }
  }
  const BITMAPINFO *bmi() const { return (const BITMAPINFO *)&info; }
};

TEST(GdiBlit, DibSourceRectanglesCountFromTheImageOrigin) {
  const COLORREF row_color[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (bool bottom_up : {true, false}) {
    SCOPED_TRACE(bottom_up ? "bottom-up" : "top-down");
    SmallDib dib(bottom_up);
    Canvas dst(4, 4, 24, true, RGB(7, 7, 7));
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    // Two rows from y = 0: the last two rows of a bottom-up image, the first two of a top-down one.
    ASSERT_EQ(StretchDIBits(dst.dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits, dib.bmi(), DIB_RGB_COLORS, SRCCOPY), 4);
    // In the bottom-up case the rectangle at y = 0 covers picture rows 2 and 3, blue above white;
    // top-down it covers rows 0 and 1, red above green. The expected return value is 4, the
    // image's height, even though two rows are copied.
    EXPECT_EQ(dst.at(0, 0), row_color[bottom_up ? 2 : 0]);
    EXPECT_EQ(dst.at(0, 1), row_color[bottom_up ? 3 : 1]);
    // Doubling repeats each source pixel.
    Canvas big(8, 8);
    StretchDIBits(big.dc, 0, 0, 8, 8, 0, 0, 4, 4, dib.bits, dib.bmi(), DIB_RGB_COLORS, SRCCOPY);
    // Destination rows 0 and 1 show source row 0, rows 2 and 3 source row 1, and so on, which is y
    // / 2.
    for (int y = 0; y < 8; ++y) EXPECT_EQ(big.at(5, y), row_color[y / 2]);
    // SetDIBitsToDevice with the whole image as scan lines.
    Canvas same(4, 4);
    ASSERT_EQ(SetDIBitsToDevice(same.dc, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits, dib.bmi(), DIB_RGB_COLORS), 4);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(same.at(2, y), row_color[y]);
  }
}

TEST(GdiBlit, SetDIBitsToDevicePlacesPartialScanLines) {
  SmallDib dib(true);
  Canvas dst(4, 4, 24, true, RGB(7, 7, 7));
  // Scan lines 0 and 1 of a bottom-up image are its two bottom rows.
  ASSERT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 4, 4, 0, 0, 0, 2, dib.bits, dib.bmi(), DIB_RGB_COLORS), 2);
  // The image is placed at its full height of 4, with its bottom on destination row 3. Two scan
  // lines thus fill rows 3 and 2, while rows 0 and 1 keep the (7, 7, 7) the canvas started with.
  EXPECT_EQ(dst.at(1, 0), RGB(7, 7, 7));
  EXPECT_EQ(dst.at(1, 1), RGB(7, 7, 7));
  EXPECT_EQ(dst.at(1, 2), RGB(0, 0, 255));
  EXPECT_EQ(dst.at(1, 3), RGB(255, 255, 255));
}

TEST(GdiBlit, DibFormatsRoundTripThroughGetAndSetDIBits) {
  // Colours that every tested depth can hold exactly: full or zero channels survive 16 bits. Black
  // and white come first because the 1-bit pass uses just those two.
  const COLORREF colors[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  // The bitmaps below are made compatible with this screen, so its 32-bit depth is a precondition:
  // a shallower bitmap could lose colours before any DIB conversion ran.
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    Gdi ddb(CreateCompatibleBitmap(screen, 4, 1));
    HDC mdc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mdc, ddb);
    int n = bpp == 1 ? 2 : 4;
    for (int x = 0; x < n; ++x) SetPixel(mdc, x, 0, colors[x]);
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out once its
    // pixels are drawn.
    SelectObject(mdc, old);
    struct {
      BITMAPINFOHEADER h;
      // GetDIBits writes a colour table here for depths up to 8 bits, so there must be room for
      // 256 entries at the largest.
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = 4;
    info.h.biHeight = 1;
    info.h.biPlanes = 1;
    info.h.biBitCount = (WORD)bpp;
    // Holds one row at the deepest format: 4 pixels of 4 bytes. Shallower rows are padded to
    // 4-byte steps and still fit, for example 12 bytes at 24 bits and 4 bytes at 1 bit.
    BYTE buf[16] = {};
    ASSERT_EQ(GetDIBits(mdc, ddb, 0, 1, buf, (BITMAPINFO *)&info, DIB_RGB_COLORS), 1);
    Gdi back(CreateCompatibleBitmap(screen, 4, 1));
    // The header and table filled by GetDIBits are passed back unchanged, since the indices in buf
    // have a meaning only with that table.
    ASSERT_EQ(SetDIBits(mdc, back, 0, 1, buf, (BITMAPINFO *)&info, DIB_RGB_COLORS), 1);
    SelectObject(mdc, back);
    for (int x = 0; x < n; ++x) EXPECT_EQ(GetPixel(mdc, x, 0), colors[x]) << x;
    SelectObject(mdc, old);
    DeleteDC(mdc);
  }
  DeleteDC(screen);
}

TEST(GdiBlit, BitfieldsSectionsPackChannelsByTheirMasks) {
  struct {
    BITMAPINFOHEADER h;
    // With BI_BITFIELDS the three channel masks, red, green, blue, sit directly after the 40-byte
    // header, where a colour table would otherwise begin.
    DWORD masks[3];
  } info{};
  info.h.biSize = sizeof info.h;
  info.h.biWidth = 2;
  info.h.biHeight = -1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 16;
  info.h.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  // Receives the address of the section's own pixel memory, so what SetPixel draws can be read
  // through it without a copy. The memory belongs to the section and lasts no longer than it.
  void *bits = nullptr;
  Gdi dib(CreateDIBSection(nullptr, (BITMAPINFO *)&info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 1, 0, RGB(0, 255, 0));
  // Red 255 keeps its top five bits, 31 << 11 = 0xF800, and green its top six, 63 << 5 = 0x07E0.
  // Reading the green pixel back must widen 63 to 255 again, not to 252.
  EXPECT_EQ(((WORD *)bits)[0], 0xF800);
  EXPECT_EQ(((WORD *)bits)[1], 0x07E0);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  DIBSECTION ds;
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), (int)sizeof ds);
  EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  DeleteDC(dc);
}

TEST(GdiBlit, PalettesSelectAndResolveIndices) {
  // LOGPALETTE has room for one entry; this has the same layout with three.
  struct {
    WORD version, count;
    PALETTEENTRY e[3];
  } lp{0x300, 3, {{10, 20, 30, 0}, {200, 0, 0, 0}, {0, 0, 250, 0}}};
  Gdi pal(CreatePalette((LOGPALETTE *)&lp));
  ASSERT_NE((HPALETTE)pal, nullptr);
  Canvas c(2, 2);
  HPALETTE old = SelectPalette(c.dc, pal, TRUE);
  EXPECT_NE(old, nullptr);
  EXPECT_NE(RealizePalette(c.dc), GDI_ERROR);
  // PALETTEINDEX names an entry of the palette selected into the DC, so entry 1 must be looked up
  // and stored as its colour, (200, 0, 0), in a bitmap that holds no indices.
  SetPixel(c.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(c.at(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 0, 240)), 2u);
  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(c.dc, 0, 256, sys), 256u);
  EXPECT_EQ(sys[255].peRed, 255);
  // Puts the former palette back so that pal is no longer selected when it goes out of scope.
  SelectPalette(c.dc, old, TRUE);
}

// A single entry fits LOGPALETTE as declared, so no larger struct is needed. The caller owns the
// palette returned.
HPALETTE OneColourPalette(COLORREF c) {
  LOGPALETTE lp{0x300, 1, {{GetRValue(c), GetGValue(c), GetBValue(c), 0}}};
  return CreatePalette(&lp);
}

TEST(GdiDisplay, ModesDepthAndCaps) {
  // The rows depend on their order, as the depth one row sets stays in force for the next. The
  // refused rows must leave 32 bits in place, the fourth really switches to 8, and the last
  // switches back. The same 8 bits that succeed alone are refused together with a width of 800.
  struct Case {
    DWORD fields, bpp, width, flags;
    LONG result;
    int depthAfter;
  } cases[] = {
      {DM_BITSPERPEL, 8, 0, CDS_TEST, DISP_CHANGE_SUCCESSFUL, 32},  // a test changes nothing
      {DM_BITSPERPEL, 16, 0, 0, DISP_CHANGE_BADMODE, 32},
      {DM_BITSPERPEL | DM_PELSWIDTH, 8, 800, 0, DISP_CHANGE_BADMODE, 32},
      {DM_BITSPERPEL, 8, 0, 0, DISP_CHANGE_SUCCESSFUL, 8},
      {DM_BITSPERPEL, 32, 0, 0, DISP_CHANGE_SUCCESSFUL, 32},
  };
  // Taken once, before any change, and kept throughout: the capabilities of an existing screen DC
  // have to follow the current mode.
  HDC screen = GetDC(nullptr);
  for (const Case &c : cases) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = c.fields;
    mode.dmBitsPerPel = c.bpp;
    mode.dmPelsWidth = c.width;
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, c.flags), c.result) << c.bpp;
    DEVMODEW now{};
    now.dmSize = sizeof now;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &now));
    EXPECT_EQ(int(now.dmBitsPerPel), c.depthAfter);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.depthAfter);
    EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, c.depthAfter == 8);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), c.depthAfter == 8 ? 256 : 0);
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  // Mode numbers start at 0, and the first number past the end returns false. Two modes are
  // expected, 8 bits and then 32.
  EXPECT_TRUE(EnumDisplaySettingsW(nullptr, 0, &mode));
  EXPECT_EQ(mode.dmBitsPerPel, 8u);
  EXPECT_TRUE(EnumDisplaySettingsW(nullptr, 1, &mode));
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_FALSE(EnumDisplaySettingsW(nullptr, 2, &mode));
  EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  ReleaseDC(nullptr, screen);
}

// On a palette display a window shows only what the system palette holds: a colour becomes exact once a
// realised palette put it there, a foreground palette takes the free entries from the others, a background
// one only what is left, and pixels drawn earlier show what their entry holds now.
TEST(GdiDisplay, PaletteDisplayShowsRealisedColours) {
  qvtest::PaletteDisplay display;
  ASSERT_TRUE(display.ok);
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const COLORREF rose = RGB(200, 30, 90), teal = RGB(20, 140, 150);
  HDC dc = GetDC(window);
  SetPixel(dc, 0, 0, rose);
  EXPECT_NE(GetPixel(dc, 0, 0), rose) << "not in the system palette yet";
  // By squared distance, purple is 72² + 30² + 38² = 7528 away from rose, and pure red is 12025
  // away.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 0, 128)) << "the nearest static colour";
  SetPixel(dc, 1, 0, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255)) << "a static colour is exact";

  Gdi rosePalette(OneColourPalette(rose)), tealPalette(OneColourPalette(teal));
  HPALETTE old = SelectPalette(dc, rosePalette, FALSE);
  EXPECT_EQ(RealizePalette(dc), 1u);
  EXPECT_EQ(RealizePalette(dc), 1u) << "a foreground palette takes the free entries again";
  PALETTEENTRY sys[256];
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
  // The twenty static colours occupy entries 0 to 9 and 246 to 255, so the first free entry is 10.
  EXPECT_EQ(RGB(sys[10].peRed, sys[10].peGreen, sys[10].peBlue), rose);
  // Drawn while entry 10 is rose, so the pixel refers to that entry. It is not drawn again, and
  // the check for teal further down relies on that.
  SetPixel(dc, 2, 0, rose);
  EXPECT_EQ(GetPixel(dc, 2, 0), rose);

  // In the background the second palette takes what is left; the first keeps its entry.
  SelectPalette(dc, tealPalette, TRUE);
  EXPECT_EQ(RealizePalette(dc), 1u);
  GetSystemPaletteEntries(dc, 0, 256, sys);
  EXPECT_EQ(RGB(sys[10].peRed, sys[10].peGreen, sys[10].peBlue), rose);
  EXPECT_EQ(RGB(sys[11].peRed, sys[11].peGreen, sys[11].peBlue), teal);
  // In the foreground it has every free entry: the rose pixel's entry now shows teal.
  SelectPalette(dc, tealPalette, FALSE);
  EXPECT_EQ(RealizePalette(dc), 1u);
  EXPECT_EQ(GetPixel(dc, 2, 0), teal);
  SelectPalette(dc, old, FALSE);
  EXPECT_EQ(RealizePalette(dc), 0u) << "the default palette holds static colours only";
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

}  // namespace

namespace {

TEST(GdiBlit, HalftoneAveragesWhatItShrinks) {
  Canvas src(4, 4, 24, true, RGB(255, 255, 255));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2) SetPixel(src.dc, x, y, RGB(0, 0, 0));
  // The source is a chequerboard of 8 white and 8 black pixels with a mean of 127.5, so the
  // averaging mode may round either way within the tolerance. The other mode must pick one
  // existing pixel.
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    gditest::Canvas dst(1, 1);
    SetStretchBltMode(dst.dc, mode);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 4, 4, SRCCOPY));
    BYTE g = GetGValue(dst.at(0, 0));
    if (mode == HALFTONE)
      EXPECT_NEAR(g, 127, 1);
    else
      EXPECT_TRUE(g == 0 || g == 255) << "a source pixel, not a mix";
  }
}

// A shrink by a fraction weighs each source pixel by the part of it a target pixel covers: a one-pixel black
// line at x = 3 of 8, shrunk to 6 (target pixels 4/3 wide), lies wholly in target pixel 2 ([2.67, 4)) and
// darkens it by 3/4, its neighbours not at all.
TEST(GdiBlit, HalftoneWeighsPartlyCoveredPixels) {
  Canvas src(8, 1, 24, true, RGB(255, 255, 255));
  SetPixel(src.dc, 3, 0, RGB(0, 0, 0));
  gditest::Canvas dst(6, 1);
  SetStretchBltMode(dst.dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 8, 1, SRCCOPY));
  std::vector<int> greens;
  for (int x = 0; x < 6; ++x) greens.push_back(GetGValue(dst.at(x, 0)));
  // Target pixel 2 is 4/3 wide and 1/3 of that is white, a share of 1/4: 255 / 4 = 63.75, rounded
  // to 64.
  EXPECT_EQ(greens, (std::vector<int>{255, 255, 64, 255, 255, 255}));
}

}  // namespace
