// The engine objects a driver is handed, read back through the DDI object calls.
#include <gtest/gtest.h>

#include <vector>

#include "fix_points.h"
#include "qv/ddi.h"
#include "winddi.h"

namespace {

using dditest::fx;

// One PATHDATA record with its points copied out, since the next enumeration call refills the
// PATHDATA. The defaulted comparison covers flags and points, which lets whole lists be compared
// at once.
struct Record {
  FLONG flags;
  std::vector<std::pair<FIX, FIX>> points;
  bool operator==(const Record &) const = default;
};

std::vector<Record> enumerate(PATHOBJ *po) {
  std::vector<Record> out;
  PATHOBJ_vEnumStart(po);
  PATHDATA pd;
  BOOL more;
  do {
    // The return value says whether more records follow, not whether this one is filled. The last
    // record therefore arrives together with FALSE, and a loop that tested before reading would
    // lose it.
    more = PATHOBJ_bEnum(po, &pd);
    Record r{pd.flags, {}};
    for (ULONG i = 0; i < pd.count; ++i) r.points.emplace_back(pd.pptfx[i].x, pd.pptfx[i].y);
    // An empty path answers with a count of 0, which must not become a record.
    if (pd.count) out.push_back(r);
  } while (more);
  return out;
}

TEST(PathObj, RecordsSplitByKindAndFigure) {
  qv::ddi::PathObject path;
  path.move_to(fx(0, 0));
  path.line_to(fx(10, 0));
  // A record holds either lines or curves, so this one figure is split at each change of kind:
  // line, curve, line.
  path.bezier_to(fx(12, 0), fx(14, 2), fx(14, 4));
  path.line_to(fx(14, 10));
  path.close_figure();
  path.move_to(fx(20, 20));
  // Coordinates count sixteenths of a pixel, so the added 8 makes this end point's x 22 * 16 + 8 =
  // 360, half a pixel past 22.
  path.bezier_to(fx(21, 20), fx(22, 21), POINTFIX{LTOFX(22) + 8, LTOFX(22)});
  // PD_BEGINSUBPATH stands only on a figure's first record and PD_ENDSUBPATH only on its last. A
  // later record does not repeat the point it continues from, so the first curve has three points,
  // while the second figure opens with its curve and lists four. That figure was not closed and so
  // lacks PD_CLOSEFIGURE.
  const std::vector<Record> expected = {
      {PD_BEGINSUBPATH, {{0, 0}, {160, 0}}},
      {PD_BEZIERS, {{192, 0}, {224, 32}, {224, 64}}},
      {PD_ENDSUBPATH | PD_CLOSEFIGURE, {{224, 160}}},
      {PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH, {{320, 320}, {336, 320}, {352, 336}, {360, 352}}},
  };
  EXPECT_EQ(enumerate(&path), expected);
  EXPECT_EQ(path.fl, FLONG(PO_BEZIERS));  // a half-pixel point: not all integers
  // Two lines and two curves make 4, which here is also the number of records.
  EXPECT_EQ(path.cCurves, 4u);
  // Enumeration starts over on request.
  EXPECT_EQ(enumerate(&path), expected);
}

TEST(PathObj, EmptyAndIntegerPaths) {
  qv::ddi::PathObject empty;
  // The count starts at 1, so the 0 checked below must have been written by the call.
  PATHDATA pd{1, 1, nullptr};
  PATHOBJ_vEnumStart(&empty);
  EXPECT_FALSE(PATHOBJ_bEnum(&empty, &pd));
  EXPECT_EQ(pd.count, 0u);

  qv::ddi::PathObject lines;
  lines.move_to(fx(1, 1));
  lines.line_to(fx(2, 2));
  EXPECT_EQ(lines.fl, FLONG(PO_ALL_INTEGERS));
  EXPECT_EQ(enumerate(&lines), (std::vector<Record>{{PD_BEGINSUBPATH | PD_ENDSUBPATH, {{16, 16}, {32, 32}}}}));
}

// Reads the whole clip through a buffer with room for buffer_rects rectangles; a small buffer
// forces several CLIPOBJ_bEnum calls and so tests that the enumeration resumes where it stopped.
std::vector<RECTL> clip_rects(CLIPOBJ *co, ULONG direction, ULONG buffer_rects) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(co, FALSE, CT_RECTANGLES, direction, 0);
  // The count at the front needs one ULONG; the second is slack, too small to let another
  // rectangle in. For one rectangle that is 8 + 16 = 24 bytes, where two would need 4 + 32 = 36.
  std::vector<BYTE> buffer(sizeof(ULONG) * 2 + sizeof(RECTL) * buffer_rects);
  auto *er = reinterpret_cast<ENUMRECTS *>(buffer.data());
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(co, static_cast<ULONG>(buffer.size()), reinterpret_cast<ULONG *>(er));
    // As with paths, the last batch comes with a FALSE return, so it is taken before the loop
    // condition is looked at.
    out.insert(out.end(), er->arcl, er->arcl + er->c);
  } while (more);
  return out;
}

// RECTL is a plain C struct without a comparison operator, so the members are compared one by one.
// Order counts: the same rectangles in another sequence are not the same.
bool same(const std::vector<RECTL> &a, const std::vector<RECTL> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
      return false;
  return true;
}

TEST(ClipObj, RectanglesComeInTheDirectionAskedForAndFitTheBuffer) {
  const RECTL a{0, 0, 10, 10}, b{20, 0, 30, 10}, c{0, 10, 30, 20};
  qv::ddi::ClipObject clip({c, b, a, RECTL{5, 5, 5, 9}});  // the empty one is dropped
  EXPECT_EQ(clip.iDComplexity, DC_COMPLEX);
  // The bounds enclose the three remaining rectangles: c reaches right to 30 and down to 20.
  EXPECT_EQ(clip.rclBounds.right, 30);
  EXPECT_EQ(clip.rclBounds.bottom, 20);
  // Three rectangles exceed a limit of 2, which is answered with all bits set instead of a count;
  // a limit of exactly 3 is still met.
  EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 3), 3u);
  struct Case {
    ULONG direction;
    ULONG buffer;
    std::vector<RECTL> expected;
  };
  // The up or down part orders the rows, and the left or right part orders the rectangles within a
  // row. With a and b side by side above c, CD_RIGHTUP gives c first and then a, b. The buffer
  // sizes cover one rectangle per call, a split list and everything in a single call.
  const Case cases[] = {
      {CD_RIGHTDOWN, 1, {a, b, c}},
      {CD_LEFTDOWN, 2, {b, a, c}},
      {CD_RIGHTUP, 8, {c, a, b}},
      {CD_LEFTUP, 1, {c, b, a}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.direction);
    EXPECT_TRUE(same(clip_rects(&clip, k.direction, k.buffer), k.expected));
  }
  // This buffer holds the count and nothing more.
  ULONG tiny = 0;
  CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
  EXPECT_FALSE(CLIPOBJ_bEnum(&clip, sizeof(tiny), &tiny));  // no room for a rectangle
}

TEST(ClipObj, SingleRectangleAndTrivialClip) {
  qv::ddi::ClipObject one({RECTL{1, 2, 3, 4}});
  EXPECT_EQ(one.iDComplexity, DC_RECT);
  EXPECT_TRUE(same(clip_rects(&one, CD_ANY, 4), {RECTL{1, 2, 3, 4}}));
  qv::ddi::ClipObject none;
  EXPECT_EQ(none.iDComplexity, DC_TRIVIAL);
  // Even a clip without rectangles enumerates as one, so a driver's loop over the clip runs once.
  EXPECT_EQ(clip_rects(&none, CD_ANY, 4).size(), 1u);
}

TEST(BrushObj, SolidColourAndRealizedPattern) {
  auto solid = qv::ddi::BrushObject::solid(3, RGB(10, 20, 30));
  EXPECT_EQ(solid.iSolidColor, 3u);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&solid), ULONG(RGB(10, 20, 30)));

  int realizations = 0;
  // The callback stands in for the driver's realization: it allocates storage on the brush and
  // fills it. It runs when the realized brush is first asked for, not when the brush is made, and
  // counts its runs so the test can tell.
  auto pattern = qv::ddi::BrushObject::pattern([&](qv::ddi::BrushObject &b) {
    ++realizations;
    auto *p = static_cast<ULONG *>(BRUSHOBJ_pvAllocRbrush(&b, 16));
    if (!p) return false;
    p[0] = 0xFEED;
    return true;
  });
  // A pattern has no single colour, which is reported as all bits set.
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&pattern), 0xFFFFFFFFu);
  auto *r = static_cast<ULONG *>(BRUSHOBJ_pvGetRbrush(&pattern));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 0xFEEDu);
  EXPECT_EQ(r[1], 0u);  // realization storage starts zeroed
  // The second request returns the stored realization at the same address, without running the
  // callback again.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&pattern), r);
  EXPECT_EQ(realizations, 1);

  auto failing = qv::ddi::BrushObject::pattern([](qv::ddi::BrushObject &) { return false; });
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&failing), nullptr);
}

TEST(XlateObj, TranslatesBetweenEnginePalettes) {
  ULONG mono_colors[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  ULONG four[] = {RGB(255, 255, 255), RGB(250, 10, 10), RGB(5, 5, 5), RGB(10, 10, 240)};
  HPALETTE mono = EngCreatePalette(PAL_INDEXED, 2, mono_colors, 0, 0, 0);
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 4, four, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE r5g6b5 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  ASSERT_TRUE(mono && indexed && bgr && rgb && r5g6b5);
  // An indexed palette needs entries and a bitfield palette needs channel masks; without them no
  // palette is made.
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0, 0, 0), nullptr);

  qv::ddi::XlateObject to_bgr(indexed, bgr);
  EXPECT_EQ(to_bgr.flXlate, FLONG(XO_TABLE));
  EXPECT_EQ(to_bgr.cEntries, 4u);
  // Entry 1 is RGB(250, 10, 10); in a PAL_BGR value red sits in the high byte, which gives
  // 0xFA0A0A.
  EXPECT_EQ(XLATEOBJ_iXlate(&to_bgr, 1), 0xFA0A0Au);
  EXPECT_EQ(to_bgr.pulXlate[3], 0x0A0AF0u);

  qv::ddi::XlateObject to_mono(indexed, mono);
  EXPECT_TRUE(to_mono.flXlate & XO_TO_MONO);
  // Each colour goes to the nearest entry of the target: white is matched exactly at index 1, and
  // RGB(5, 5, 5) falls to black at index 0.
  EXPECT_EQ(XLATEOBJ_iXlate(&to_mono, 0), 1u);
  EXPECT_EQ(XLATEOBJ_iXlate(&to_mono, 2), 0u);

  qv::ddi::XlateObject rgb_to_indexed(rgb, indexed);
  // No entry equals this blue. RGB(10, 10, 240) has a squared distance of 100 + 100 + 1600 = 1800,
  // while the near-black entry is at 38075, so index 3 wins.
  EXPECT_EQ(XLATEOBJ_iXlate(&rgb_to_indexed, RGB(0, 0, 200)), 3u);
  qv::ddi::XlateObject rgb_to_565(rgb, r5g6b5);
  // Full red fills the top five bits (0xF800) and full blue the low five (0x001F), together
  // 0xF81F.
  EXPECT_EQ(XLATEOBJ_iXlate(&rgb_to_565, RGB(255, 0, 255)), 0xF81Fu);
  // With no source palette there is nothing to convert from, so values pass through unchanged.
  qv::ddi::XlateObject none(nullptr, rgb);
  EXPECT_EQ(none.flXlate, FLONG(XO_TRIVIAL));
  EXPECT_EQ(XLATEOBJ_iXlate(&none, 0x123456), 0x123456u);

  for (HPALETTE p : {mono, indexed, bgr, rgb, r5g6b5}) EXPECT_TRUE(EngDeletePalette(p));
  // The handle was deleted in the loop above, so a second deletion is refused.
  EXPECT_FALSE(EngDeletePalette(mono));
}

// Direct-colour palettes that read values alike pass them unchanged; the driver reads either side's
// entries or channel masks back, or how many there are.
TEST(XlateObj, SameFormatsAreTrivialAndPalettesReadBack) {
  ULONG four[] = {RGB(255, 255, 255), RGB(250, 10, 10), RGB(5, 5, 5), RGB(10, 10, 240)};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 4, four, 0, 0, 0);
  HPALETTE bgr1 = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE bgr2 = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE f555 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  HPALETTE f565 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE f565b = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  ASSERT_TRUE(indexed && bgr1 && bgr2 && f555 && f565 && f565b);

  // The palettes are different handles with the same layout; the layout decides, not the handle.
  EXPECT_EQ(qv::ddi::XlateObject(bgr1, bgr2).flXlate, FLONG(XO_TRIVIAL));
  EXPECT_EQ(qv::ddi::XlateObject(f565, f565b).flXlate, FLONG(XO_TRIVIAL));
  qv::ddi::XlateObject widen(f555, f565);
  // No flag is set: the values do change, so it is not trivial, and direct colours have no table
  // to look them up in.
  EXPECT_EQ(widen.flXlate, 0u);
  EXPECT_EQ(XLATEOBJ_iXlate(&widen, 0x7C00), 0xF800u);

  qv::ddi::XlateObject to_bgr(indexed, bgr1);
  // A null buffer asks only for the number of entries.
  EXPECT_EQ(XLATEOBJ_cGetPalette(&to_bgr, XO_SRCPALETTE, 0, nullptr), 4u);
  ULONG got[4] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(&to_bgr, XO_SRCPALETTE, 2, got), 2u);  // no more than the buffer holds
  EXPECT_EQ(got[1], four[1]);
  // The third slot keeps its initial zero, which shows that nothing was written past the two
  // entries asked for.
  EXPECT_EQ(got[2], 0u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(&to_bgr, XO_DESTPALETTE, 4, got), 0u);  // direct colours have no entries
  // The three masks come in the order red, green, blue, so got[0] is the red mask.
  EXPECT_EQ(XLATEOBJ_cGetPalette(&to_bgr, XO_DESTBITFIELDS, 4, got), 3u);
  EXPECT_EQ(got[0], 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(&widen, XO_SRCBITFIELDS, 3, got), 3u);
  EXPECT_EQ(got[0], 0x7C00u);
  EXPECT_EQ(got[2], 0x001Fu);
  EXPECT_EQ(XLATEOBJ_cGetPalette(&to_bgr, 99, 4, got), 0u);

  for (HPALETTE p : {indexed, bgr1, bgr2, f555, f565, f565b}) EXPECT_TRUE(EngDeletePalette(p));
}

TEST(XformObj, AppliesMatrixAndInverseInBothUnits) {
  // The members are the matrix row by row and then the offset, so x' = 2x + 10 and y' = 3y - 5.
  // (1, 1) becomes (12, -2) and (-4, 2) becomes (2, 1).
  qv::ddi::XformObject x(XFORML{2, 0, 0, 3, 10, -5});  // 2x, 3y, then move
  EXPECT_EQ(XFORMOBJ_iGetXform(&x, nullptr), ULONG(GX_SCALE));
  POINTL in[2] = {{1, 1}, {-4, 2}};
  POINTL out[2];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_LTOL, 2, in, out));
  EXPECT_EQ(out[0].x, 12);
  EXPECT_EQ(out[0].y, -2);
  EXPECT_EQ(out[1].x, 2);
  EXPECT_EQ(out[1].y, 1);
  POINTFIX f[1];
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_LTOFX, 1, in, f));
  EXPECT_EQ(f[0].x, LTOFX(12));
  EXPECT_EQ(f[0].y, LTOFX(-2));
  POINTL back[1];
  // Going back removes the offset first and then the scale: (12 - 10) / 2 = 1 and (-2 + 5) / 3 =
  // 1.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_INV_FXTOL, 1, f, back));
  EXPECT_EQ(back[0].x, 1);
  EXPECT_EQ(back[0].y, 1);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(&x, XF_INV_LTOL, 1, out, back));
  EXPECT_EQ(back[0].x, 1);

  // The determinant is 1 * 1 - 1 * 1 = 0, so the matrix flattens the plane onto a line and cannot
  // be undone.
  qv::ddi::XformObject flat(XFORML{1, 1, 1, 1, 0, 0});
  EXPECT_EQ(XFORMOBJ_iGetXform(&flat, nullptr), ULONG(GX_GENERAL));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&flat, XF_INV_LTOL, 1, in, out));  // no inverse exists
  // This matrix can be inverted, so the unknown mode 7 is the only reason for the refusal.
  EXPECT_FALSE(XFORMOBJ_bApplyXform(&x, 7, 1, in, out));
  qv::ddi::XformObject id(XFORML{1, 0, 0, 1, 0, 0});
  EXPECT_EQ(XFORMOBJ_iGetXform(&id, nullptr), ULONG(GX_IDENTITY));
}

}  // namespace
