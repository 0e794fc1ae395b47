// Random drawing calls into a memory sink: paths with any record counts, Bézier runs and far coordinates,
// rectangle and region clips, solid and hatch brushes, any mix. Every stream written must decode whole and
// its painted figures must make sense.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "draw/drawn_area.h"
#include "draw_record.h"
#include "entry_points.h"
#include "qv/ddi.h"

namespace {
using qv::ddi::BrushObject;
using qv::ddi::ClipObject;
using qv::ddi::PathObject;
namespace r = qv::render;

// Turns the fuzz bytes into values. Past the end every read gives 0, so a short input still
// completes the call it has begun.
struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  int32_t s32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | u8();
    return static_cast<int32_t>(v);
  }
  // Mostly near the page, sometimes anywhere.
  FIX coordinate() {
    uint8_t kind = u8();
    // 200 of the 256 kinds land here: a whole pixel from -5999 to 5999 in the 28.4 format, with
    // the low four bits of kind as its sixteenths. Kind 35 and pixel 100 give 100 * 16 + 3 = 1603.
    if (kind < 200) return static_cast<FIX>((static_cast<int16_t>(u8() << 8 | u8()) % 6000) * 16 + (kind & 15));
    return s32();
  }
  POINTFIX point() { return POINTFIX{coordinate(), coordinate()}; }
};

// Up to 23 operations in any order, so a path can be empty, begin with a line or close twice.
PathObject MakePath(Input &in) {
  PathObject po;
  int ops = in.u8() % 24;
  for (int i = 0; i < ops; ++i) {
    switch (in.u8() % 4) {
      case 0: po.move_to(in.point()); break;
      case 1: po.line_to(in.point()); break;
      case 2: {
        // Read into named points first, because the order in which call arguments are evaluated is
        // unspecified and the same input must give the same path.
        POINTFIX a = in.point(), b = in.point(), c = in.point();
        po.bezier_to(a, b, c);
        break;
      }
      default: po.close_figure(); break;
    }
  }
  return po;
}

// No rectangles gives the default clip; otherwise one to four follow. The remainder keeps its
// sign, so corners start anywhere from -4999 to 4999, and a size byte of 0 makes an empty
// rectangle.
ClipObject MakeClip(Input &in) {
  int n = in.u8() % 5;
  if (n == 0) return ClipObject();
  std::vector<RECTL> rects;
  for (int i = 0; i < n; ++i) {
    LONG l = in.s32() % 5000, t = in.s32() % 5000;
    rects.push_back(RECTL{l, t, l + static_cast<LONG>(in.u8()) * 8, t + static_cast<LONG>(in.u8()) * 8});
  }
  return ClipObject(std::move(rects));
}

void Check(const std::vector<uint8_t> &bytes) {
  if (bytes.empty()) return;
  qv::pclxl::Job job = drawtest::DecodedOrAbort(bytes);
  auto figures = qv::pclxl::painted_figures(job);
  if (!figures) {
    std::fprintf(stderr, "figures refused: %s\n", figures.error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  drawtest::DrawRecord d;
  d.block().nColorMode = in.u8() % 2 ? 1 : 2;
  d.block().bChkBlankRatio = in.u8() & 1;
  d.block().bStopBlankPaper = in.u8() & 1;
  d.pdev->bUiDrawing = in.u8() % 8 == 0;
  int calls = in.u8() % 8 + 1;
  for (int i = 0; i < calls && in.n > 0; ++i) {
    PathObject po = MakePath(in);
    ClipObject clip = MakeClip(in);
    CLIPOBJ *pco = in.u8() % 8 == 0 ? nullptr : &clip;
    ULONG color = static_cast<ULONG>(in.s32()) & 0xFFFFFF;
    ULONG hatch = in.u8() % 8;
    ULONG table[2] = {color, ~color & 0xFFFFFF};
    XLATEOBJ xlo{};
    xlo.cEntries = 2;
    xlo.pulXlate = table;
    SURFOBJ *target = &d.so;
    // The callback captures target, xlo and hatch by reference; all are declared before the brush
    // in the same pass, so they outlive it.
    BrushObject brush = in.u8() % 3 == 0 ? BrushObject::pattern([&](BrushObject &self) {
      return r::DrvRealizeBrush(&self, target, nullptr, nullptr, &xlo, hatch) != FALSE;
    })
                                         : BrushObject::solid(color, color);
    BrushObject pen = BrushObject::solid(color ^ 0x808080, color ^ 0x808080);
    // Foreground in the low byte, background in the next. The defined codes are 1 to 16, so 0 and
    // 17 reach the drawing code as well.
    MIX mix = static_cast<MIX>(in.u8() % 18 | (in.u8() % 18) << 8);
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style(in.u8() % 40);
    for (auto &s : style) s.l = in.s32();
    la.fl = in.u8() & LA_GEOMETRIC;
    // elWidth is a union: the geometric flag decides which member is read, so only that one is
    // set.
    if (la.fl) la.elWidth.e = static_cast<float>(in.s32()) / 16.0f; else la.elWidth.l = in.s32() % 100;
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.empty() ? nullptr : style.data();
    switch (in.u8() % 6) {
      case 0: r::DrvFillPath(&d.so, &po, pco, &brush, nullptr, mix, in.u8() & 3); break;
      case 1: r::DrvStrokePath(&d.so, &po, pco, nullptr, &pen, nullptr, &la, mix); break;
      case 2: r::DrvStrokeAndFillPath(&d.so, &po, pco, nullptr, &pen, &la, &brush, nullptr, mix, 1); break;
      case 3: r::DrvLineTo(&d.so, pco, &pen, in.s32(), in.s32(), in.s32(), in.s32(), nullptr, mix); break;
      case 4: r::DrvPaint(&d.so, pco, &brush, nullptr, mix); break;
      default: {
        RECTL dst{in.s32() % 9000, in.s32() % 9000, in.s32() % 9000, in.s32() % 9000};
        r::DrvBitBlt(&d.so, nullptr, nullptr, pco, nullptr, &dst, nullptr, nullptr, &brush, nullptr, in.u8());
        break;
      }
    }
  }
  // All calls are checked as one stream, since state written by one carries over to the next.
  Check(d.take());
  r::MeasurePageDrawnFraction(d.pdev.get());
  return 0;
}
