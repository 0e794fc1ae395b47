// The engine's own drawing calls on engine bitmaps: what a driver gets for calls it leaves to the engine.
#include <gtest/gtest.h>

#include "fix_points.h"
#include "qv/ddi.h"
#include "winddi.h"

namespace {

// An engine bitmap, locked while the test draws on it.
struct Bitmap {
  HBITMAP h;
  SURFOBJ *so;
  Bitmap(LONG w, LONG hgt, ULONG format) {
    h = EngCreateBitmap(SIZEL{w, hgt}, 0, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(h));
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(h));
  }
  ULONG pixel(LONG x, LONG y) const {
    const BYTE *row = static_cast<const BYTE *>(so->pvScan0) + y * so->lDelta;
    switch (so->iBitmapFormat) {
      case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1;
      case BMF_24BPP: return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
      default: return reinterpret_cast<const ULONG *>(row)[x];
    }
  }
  std::string row_bits(LONG y) const {
    std::string s;
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x) s += pixel(x, y) ? '#' : '.';
    return s;
  }
};

using dditest::fx;

TEST(EngineFallback, FillPathPaintsTheBrushIndexInsideThePath) {
  Bitmap b(10, 10, BMF_24BPP);
  qv::ddi::PathObject po;
  po.move_to(fx(2, 2));
  po.line_to(fx(6, 2));
  po.line_to(fx(6, 6));
  po.line_to(fx(2, 6));
  po.close_figure();
  auto brush = qv::ddi::BrushObject::solid(0x123456, RGB(0x56, 0x34, 0x12));
  qv::ddi::ClipObject all;
  ASSERT_TRUE(EngFillPath(b.so, &po, &all, &brush, nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_ALTERNATEMODE));
  EXPECT_EQ(b.pixel(3, 3), 0x123456u);
  EXPECT_EQ(b.pixel(2, 2), 0x123456u);
  EXPECT_EQ(b.pixel(8, 8), 0u);
  EXPECT_EQ(b.pixel(1, 3), 0u);
}

TEST(EngineFallback, StrokePathDrawsOnOneBitBitmaps) {
  Bitmap b(8, 8, BMF_1BPP);
  qv::ddi::PathObject po;
  po.move_to(fx(1, 4));
  po.line_to(fx(6, 4));
  auto pen = qv::ddi::BrushObject::solid(1, RGB(255, 255, 255));
  LINEATTRS la{};
  la.elWidth.l = 1;
  ASSERT_TRUE(EngStrokePath(b.so, &po, nullptr, nullptr, &pen, nullptr, &la, R2_COPYPEN | R2_COPYPEN << 8));
  EXPECT_EQ(b.row_bits(4), ".#####..");  // the last point is left out, as GDI draws lines
  EXPECT_EQ(b.row_bits(3), "........");
}

TEST(EngineFallback, LineToAndPaintDrawThroughTheStrokeAndTheBlit) {
  Bitmap b(8, 4, BMF_1BPP);
  auto ink = qv::ddi::BrushObject::solid(1, RGB(255, 255, 255));
  ASSERT_TRUE(EngLineTo(b.so, nullptr, &ink, 1, 0, 6, 0, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
  EXPECT_EQ(b.row_bits(0), ".#####..");  // the end point is left out, as GDI draws lines
  qv::ddi::ClipObject clip({RECTL{2, 1, 5, 3}});
  ASSERT_TRUE(EngPaint(b.so, &clip, &ink, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
  EXPECT_EQ(b.row_bits(1), "..###...");
  EXPECT_EQ(b.row_bits(2), "..###...");
  EXPECT_EQ(b.row_bits(3), "........");
  // Without a clip the whole surface is painted; R2_NOT inverts what is there.
  ASSERT_TRUE(EngPaint(b.so, nullptr, &ink, nullptr, R2_NOT | R2_NOT << 8));
  EXPECT_EQ(b.row_bits(3), "########");
  EXPECT_EQ(b.row_bits(1), "##...###");
  EXPECT_FALSE(EngPaint(b.so, nullptr, nullptr, nullptr, R2_COPYPEN));
  EXPECT_FALSE(EngLineTo(nullptr, nullptr, &ink, 0, 0, 1, 1, nullptr, R2_COPYPEN));
}

TEST(EngineFallback, BitBltHonoursTheRopAndTheClip) {
  Bitmap b(8, 4, BMF_1BPP);
  RECTL all{0, 0, 8, 4};
  ASSERT_TRUE(EngBitBlt(b.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
  EXPECT_EQ(b.row_bits(0), "########");
  qv::ddi::ClipObject clip({RECTL{2, 1, 4, 3}, RECTL{6, 1, 7, 2}});
  ASSERT_TRUE(EngBitBlt(b.so, nullptr, nullptr, &clip, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0x0000));
  EXPECT_EQ(b.row_bits(0), "########");
  EXPECT_EQ(b.row_bits(1), "##..##.#");
  EXPECT_EQ(b.row_bits(2), "##..####");
}

TEST(EngineFallback, CopyAndStretchReadTheSourceThroughTheTranslation) {
  Bitmap src(2, 1, BMF_32BPP), dst(4, 2, BMF_32BPP);
  auto *px = static_cast<ULONG *>(src.so->pvScan0);
  px[0] = 0xFF0000;
  px[1] = 0x0000FF;
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  {
    qv::ddi::XlateObject xlo(bgr, rgb);
    RECTL d{1, 0, 3, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, &xlo, &d, &from));
    EXPECT_EQ(dst.pixel(1, 0), 0x0000FFu);  // red, with red in the low byte
    EXPECT_EQ(dst.pixel(2, 0), 0xFF0000u);
    EXPECT_EQ(dst.pixel(0, 0), 0u);
    RECTL whole{0, 0, 4, 2}, s{0, 0, 2, 1};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, &xlo, nullptr, nullptr, &whole, &s, nullptr,
                              COLORONCOLOR));
    EXPECT_EQ(dst.pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(dst.pixel(2, 1), 0xFF0000u);
  }
  EngDeletePalette(bgr);
  EngDeletePalette(rgb);
}

// A ROP4 with two codes takes the foreground where the mask is set, the background elsewhere; stretched, the
// mask follows the source.
TEST(EngineFallback, MaskChoosesBetweenTheTwoCodes) {
  Bitmap mask(4, 1, BMF_1BPP), src(4, 1, BMF_1BPP);
  static_cast<BYTE *>(mask.so->pvScan0)[0] = 0xA0;  // #.#.
  static_cast<BYTE *>(src.so->pvScan0)[0] = 0xF0;   // ####
  {
    Bitmap dst(8, 1, BMF_1BPP);
    RECTL d{2, 0, 6, 1};
    POINTL from{0, 0}, at{0, 0};
    // Foreground source copy, background leaves the target: 0xAACC.
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &d, &from, &at, nullptr, nullptr, 0xAACC));
    EXPECT_EQ(dst.row_bits(0), "..#.#...");
    // Background whiteness (all ones), foreground kept: 0xFFAA.
    ASSERT_TRUE(EngBitBlt(dst.so, nullptr, mask.so, nullptr, nullptr, &d, nullptr, &at, nullptr, nullptr, 0xFFAA));
    EXPECT_EQ(dst.row_bits(0), "..####..");
  }
  {
    Bitmap dst(8, 1, BMF_1BPP);
    RECTL d{2, 0, 6, 1};
    POINTL from{0, 0}, at1{1, 0};  // the mask read from its second pixel; past its end it is set
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, nullptr, &d, &from, &at1, nullptr, nullptr, 0xAACC));
    EXPECT_EQ(dst.row_bits(0), "...#.#..");
  }
  {
    Bitmap dst(8, 1, BMF_1BPP);
    RECTL d{0, 0, 8, 1}, s{0, 0, 4, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(EngStretchBltROP(dst.so, src.so, mask.so, nullptr, nullptr, nullptr, nullptr, &d, &s, &at,
                                 COLORONCOLOR, nullptr, 0xAACC));
    EXPECT_EQ(dst.row_bits(0), "##..##..");
    // Equal codes need no mask: the one given is not read.
    ASSERT_TRUE(EngStretchBltROP(dst.so, src.so, mask.so, nullptr, nullptr, nullptr, nullptr, &d, &s, &at,
                                 COLORONCOLOR, nullptr, 0xCCCC));
    EXPECT_EQ(dst.row_bits(0), "########");
  }
}

TEST(EngineFallback, DeviceSurfacesAreTheDriversToDraw) {
  HSURF dev = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP);
  SURFOBJ *so = EngLockSurface(dev);
  RECTL r{0, 0, 8, 8};
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EngUnlockSurface(so);
  EngDeleteSurface(dev);
}

TEST(EngineFallback, GradientFillRunsFromColourToColour) {
  Bitmap b(3, 1, BMF_32BPP);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {3, 1, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(EngGradientFill(b.so, nullptr, nullptr, v, 2, &gr, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(b.pixel(0, 0), 0u);
  EXPECT_EQ(b.pixel(1, 0) & 0xFF, 85u);
  EXPECT_EQ(b.pixel(2, 0) & 0xFF, 170u);
}

TEST(EngineFallback, AClipIsAPathOfItsRectangles) {
  qv::ddi::ClipObject clip({RECTL{1, 2, 3, 4}, RECTL{5, 2, 6, 3}});
  PATHOBJ *po = CLIPOBJ_ppoGetPath(&clip);
  ASSERT_NE(po, nullptr);
  std::vector<std::vector<POINTFIX>> figures;
  PATHOBJ_vEnumStart(po);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(po, &pd);
    if (pd.flags & PD_BEGINSUBPATH) figures.emplace_back();
    figures.back().insert(figures.back().end(), pd.pptfx, pd.pptfx + pd.count);
    EXPECT_EQ((pd.flags & PD_CLOSEFIGURE) != 0, (pd.flags & PD_ENDSUBPATH) != 0);
  } while (more);
  ASSERT_EQ(figures.size(), 2u);
  auto corners = [](const std::vector<POINTFIX> &f) {
    std::vector<std::pair<FIX, FIX>> out;
    for (const POINTFIX &p : f) out.emplace_back(p.x, p.y);
    return out;
  };
  using C = std::vector<std::pair<FIX, FIX>>;
  EXPECT_EQ(corners(figures[0]), (C{{16, 32}, {48, 32}, {48, 64}, {16, 64}}));
  EXPECT_EQ(corners(figures[1]), (C{{80, 32}, {96, 32}, {96, 48}, {80, 48}}));
  // The driver's own enumeration of the clip is not disturbed.
  EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0), 2u);
  EngDeletePath(po);
}

TEST(EngineFallback, GlyphSetMapsTheCodePageInRuns) {
  FD_GLYPHSET *gs = EngComputeGlyphSet(1252, 0x20, 0x60);
  ASSERT_NE(gs, nullptr);
  ASSERT_EQ(gs->cRuns, 1u);
  EXPECT_EQ(gs->cGlyphsSupported, 0x60u);
  EXPECT_EQ(gs->awcrun[0].wcLow, u' ');
  EXPECT_EQ(gs->awcrun[0].phg[0x21], 0x41u);  // 'A' is its own code
  EngFreeMem(gs);
  // The upper half of 1252 holds characters far from their codes: the euro sign comes as its own run.
  gs = EngComputeGlyphSet(1252, 0x80, 1);
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->awcrun[0].wcLow, u'\u20AC');
  EXPECT_EQ(gs->awcrun[0].phg[0], 0x80u);
  EngFreeMem(gs);
  EXPECT_EQ(EngComputeGlyphSet(1252, 0xF0, 0x20), nullptr);  // past the code page's 256 codes
}

}  // namespace
