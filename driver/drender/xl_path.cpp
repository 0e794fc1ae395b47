// PCL XL path, rectangle and clip writers. Each path writer sets its ink mark first, so the blank-page check
// sees a page that drew something visible even when the writer is given no points.
#include "xl_path.h"

#include <algorithm>
#include <cmath>

#include "xl_encoder.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

// The cached bit is tested first, so once a kind of drawing has left its mark, the ink test is not
// run for it again.
void MarkDrawing(XLWriterState &dev, uint32_t mark) {
  if ((dev.gs.ink_marks & mark) == 0 && DrawingLeavesInk(dev)) MarkInk(dev, mark);
}

// The length counts bytes, four to a point, so 3 points announce 12. The cast keeps the two's
// complement bits: -1 goes out as FF FF.
void AppendPoints16(XLBytes &b, std::span<const XLPoint> points) {
  b.data_length(points.size() * 4);
  for (XLPoint p : points) b.u16le(static_cast<uint16_t>(p.x)).u16le(static_cast<uint16_t>(p.y));
}

// NumberOfPoints, PointType, the operator and the embedded points.
void WritePointsOperator(XLWriterState &dev, uint8_t op, std::span<const XLPoint> points, uint8_t point_type) {
  // NumberOfPoints is a uint16, so points past 65535 are dropped rather than sent in a second
  // operator. The span is cut to the same count, which keeps the embedded length in step with the
  // attribute.
  size_t count = std::min<size_t>(points.size(), 0xFFFF);
  points = points.first(count);
  XLBytes b;
  b.uint16(static_cast<uint16_t>(count)).attr(xl::kNumberOfPoints);
  b.ubyte(point_type).attr(xl::kPointType).op(op);
  // Byte points keep only the low eight bits: -3 becomes 0xFD, but 300 would become 44. Callers
  // choosing type 0 or 1 must keep their offsets within that type's range.
  if (point_type <= 1) {
    b.data_length(count * 2);
    for (XLPoint p : points) b.u8(static_cast<uint8_t>(p.x)).u8(static_cast<uint8_t>(p.y));
  } else {
    AppendPoints16(b, points);
  }
  WriteStreamBytes(dev, b);
}

constexpr uint8_t kSInt16Points = 3;

void WriteBox(XLWriterState &dev, uint8_t op, uint32_t mark, const XLBox *box) {
  MarkDrawing(dev, mark);
  if (box == nullptr) return;
  WriteStreamBytes(
      dev, XLBytes().sint16_box(box->left, box->top, box->right, box->bottom).attr(xl::kBoundingBox).op(op));
}

// Only 0 is replaced; a negative percentage passes through unchanged.
int32_t NonZeroPercent(int32_t percent) { return percent == 0 ? 100 : percent; }

// Adding half the denominator rounds non-negative ratios to the nearest whole number, halves
// upward: 7 / 2 gives (7 + 1) / 2 = 4. A zero denominator yields 0 instead of a division fault.
int64_t RoundedRatio(int64_t numerator, int64_t denominator) {
  return denominator == 0 ? 0 : (numerator + denominator / 2) / denominator;
}

// The page clip's size; false when the page's own clip is the whole page.
bool PageClipSize(const XLWriterState &dev, bool with_nup_turn, int32_t &width, int32_t &height) {
  const XLPageClipInputs &in = dev.page_clip;
  if (in.relayout || in.booklet) {
    GetSheetClipSize(dev, width, height);
    if (with_nup_turn && (in.nup_kind == 1 || in.nup_kind == 3 || in.booklet)) std::swap(width, height);
    if (!in.scale_auto) {
      // A zoom or a fit percentage of 0 means 100 %: the clip never divides by zero.
      int64_t c = int64_t{NonZeroPercent(in.scale)} * 100 / NonZeroPercent(in.fit_percent);
      // Integer division can bring the combined percentage down to 0, as a zoom of 1 with a fit of
      // 200 does (100 / 200), and the two divisions below need at least 1.
      c = std::max<int64_t>(c, 1);
      // The clip is in page units before the zoom, so it grows as the zoom shrinks: at c = 50 a
      // width of 4000 becomes 8000, at c = 200 it becomes 2000.
      width = static_cast<int32_t>(width * int64_t{100} / c);
      height = static_cast<int32_t>(height * int64_t{100} / c);
    }
    return true;
  }
  if (in.output_as_page && in.scale_auto && !in.poster) return false;
  GetPageClipSize(dev, width, height);
  return true;
}

}  // namespace

void XLNewPath(XLWriterState &dev) { WriteStreamBytes(dev, XLBytes().op(xl::kNewPath)); }

void XLCloseSubPath(XLWriterState &dev) {
  MarkDrawing(dev, kInkCloseSubPath);
  WriteStreamBytes(dev, XLBytes().op(xl::kCloseSubPath));
}

void XLPaintPath(XLWriterState &dev) {
  MarkDrawing(dev, kInkPaintPath);
  WriteStreamBytes(dev, XLBytes().op(xl::kPaintPath));
}

void XLLinePath(XLWriterState &dev, std::span<const XLPoint> points) {
  MarkDrawing(dev, kInkLinePath);
  if (points.empty()) return;
  if (points.size() == 1) {
    WriteStreamBytes(dev, XLBytes().sint16_xy(points[0].x, points[0].y).attr(xl::kEndPoint).op(xl::kLinePath));
    return;
  }
  WritePointsOperator(dev, xl::kLinePath, points, kSInt16Points);
}

// A PCL XL curve takes three points, two controls and an end. The count is not checked here, so
// callers must pass whole triples.
void XLBezierPath(XLWriterState &dev, std::span<const XLPoint> points) {
  MarkDrawing(dev, kInkBezierPath);
  if (points.empty()) return;
  WritePointsOperator(dev, xl::kBezierPath, points, kSInt16Points);
}

void XLLineRelPath(XLWriterState &dev, std::span<const XLPoint> points, uint8_t point_type) {
  MarkDrawing(dev, kInkLineRelPath);
  if (points.empty()) return;
  WritePointsOperator(dev, xl::kLineRelPath, points, point_type);
}

void XLBezierRelPath(XLWriterState &dev, std::span<const XLPoint> points, uint8_t point_type) {
  MarkDrawing(dev, kInkBezierRelPath);
  if (points.empty()) return;
  WritePointsOperator(dev, xl::kBezierRelPath, points, point_type);
}

void XLRectanglePath(XLWriterState &dev, const XLBox *box) {
  WriteBox(dev, xl::kRectanglePath, kInkRectanglePath, box);
}

// Rectangle paints at once with the current brush and pen, whereas RectanglePath only adds the box
// to the current path.
void XLRectangle(XLWriterState &dev, const XLBox *box) { WriteBox(dev, xl::kRectangle, kInkRectangle, box); }

void XLRectanglePathU16(XLWriterState &dev, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
  MarkDrawing(dev, kInkRectanglePath);
  WriteStreamBytes(dev,
                   XLBytes().uint16_box(left, top, right, bottom).attr(xl::kBoundingBox).op(xl::kRectanglePath));
}

// ClipRegion 0 selects the interior of the current path, so a path must have been built before
// this call.
void XLSetClipIntersect(XLWriterState &dev) {
  WriteStreamBytes(dev, XLBytes().ubyte(0).attr(xl::kClipRegion).op(xl::kSetClipIntersect));
}

// Unlike XLSetClipToBox, this neither intersects the page clip again nor touches the page clip
// done flag.
void XLSetClipRectangle(XLWriterState &dev, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  XLBytes b;
  b.sint16_box(left, top, right, bottom).attr(xl::kBoundingBox);
  b.ubyte(0).attr(xl::kClipRegion).op(xl::kSetClipRectangle);
  WriteStreamBytes(dev, b);
}

void XLSetClipToPage(XLWriterState &dev) { WriteStreamBytes(dev, XLBytes().op(xl::kSetClipToPage)); }

void XLSetClipReplace(XLWriterState &dev) {
  // The replacement must go out before XLIntersectPageClip, which starts a new path and so
  // discards the one meant to become the clip.
  WriteStreamBytes(dev, XLBytes().ubyte(0).attr(xl::kClipRegion).op(xl::kSetClipReplace));
  dev.gs.page_clip_done = 0;
  XLIntersectPageClip(dev);
}

void XLSetClipToBox(XLWriterState &dev, uint16_t width, uint16_t height) {
  XLBytes b;
  b.uint16_box(0, 0, width, height).attr(xl::kBoundingBox);
  b.ubyte(0).attr(xl::kClipRegion).op(xl::kSetClipRectangle);
  WriteStreamBytes(dev, b);
  dev.gs.page_clip_done = 0;
  XLIntersectPageClip(dev);
}

// The larger of the two opposite margins is taken off both sides, which keeps the area centred on
// the sheet. With paper 5000, printable 4700 and left offset 100, the right margin is 200 and the
// width 5000 - 2 * 200 = 4600.
void GetSheetClipSize(const XLWriterState &dev, int32_t &width, int32_t &height) {
  const XLPageClipInputs &in = dev.page_clip;
  int32_t right = in.paper_width - in.printable_width - in.left_offset;
  int32_t bottom = in.paper_height - in.printable_height - in.top_offset;
  width = in.paper_width - 2 * std::max(right, in.left_offset);
  height = in.paper_height - 2 * std::max(bottom, in.top_offset);
}

void GetPageClipSize(const XLWriterState &dev, int32_t &width, int32_t &height) {
  const XLPageClipInputs &in = dev.page_clip;
  width = in.printable_width;
  height = in.printable_height;
  // Without a manual zoom, or with a size that is not positive, the printable area stands as it
  // is. The printable pixel sizes are divisors further down, so they must be positive past this
  // point.
  if (in.scale_auto || in.booklet || in.page_printable_width_mm10 <= 0 || in.page_printable_height_mm10 <= 0 ||
      in.printable_width <= 0 || in.printable_height <= 0)
    return;
  // The largest whole percentage at which both sides fit: the tighter axis decides. A page of 2000
  // x 2900 on an output of 1000 x 1450 gives 50.
  int64_t fits = std::min(RoundedRatio(int64_t{in.out_printable_width_mm10} * 100, in.page_printable_width_mm10),
                          RoundedRatio(int64_t{in.out_printable_height_mm10} * 100, in.page_printable_height_mm10));
  int32_t scale = NonZeroPercent(in.scale);
  // At or below the fitting zoom the entire printable area lands on the paper, so nothing needs
  // cutting.
  if (scale <= fits) return;
  // The printed paper's printable area at the zoom, in the page's pixels.
  int64_t f = std::min(int64_t{in.out_printable_width} * 10000 / in.printable_width * 100,
                       int64_t{in.out_printable_height} * 10000 / in.printable_height * 100);
  // The side is first scaled to the printed paper's pixels, then divided by the zoom to return to
  // page pixels. With equal page and output areas f is 1000000, so a side of 4800 at 200 % gives a
  // cut of 4800 and a result of 2400. Both sides share f, which preserves the page's proportions.
  auto side = [&](int32_t s) {
    auto cut = static_cast<int16_t>(static_cast<uint16_t>(f / 100 * s / 10000));
    return static_cast<int32_t>(int64_t{cut} * 10000 / (int64_t{scale} * 100));
  };
  width = side(width);
  height = side(height);
}

void XLIntersectPageClip(XLWriterState &dev) {
  int32_t width = 0, height = 0;
  if (!PageClipSize(dev, false, width, height)) return;
  // A path of its own: the clip path just used must not join the page rectangle.
  XLNewPath(dev);
  // Clamping comes before the cast: a negative size becomes an empty rectangle, and 70000 is held
  // at 65535 where the bare cast would wrap to 4464.
  XLRectanglePathU16(dev, 0, 0, static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF)),
                     static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF)));
  XLSetClipIntersect(dev);
}

void XLClipToPrintableArea(XLWriterState &dev) {
  // The flag starts as 0xFFFF, so no page clip is written here until something clears it to 0.
  if (dev.gs.page_clip_done != 0) return;
  int32_t width = 0, height = 0;
  if (!PageClipSize(dev, true, width, height)) {
    XLSetClipToPage(dev);
    dev.gs.page_clip_done = 1;
    return;
  }
  XLSetClipToBox(dev, static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF)),
                 static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF)));
}

// Rounds up, never down: (3, 4) gives 5, while (1, 1) starts from a root of 1 and is raised to 2
// because 1 is less than the sum 2.
int64_t IntHypot(int64_t a, int64_t b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  if (a == 0) return b;
  if (b == 0) return a;
  // The squares are formed in floating point because their sum can exceed int64_t. The root is
  // then only an estimate, which the two loops move up or down to the smallest r that satisfies
  // the rule.
  long double sum = static_cast<long double>(a) * a + static_cast<long double>(b) * b;
  auto r = static_cast<int64_t>(std::sqrt(sum));
  while (static_cast<long double>(r) * r < sum) ++r;
  while (r > 0 && static_cast<long double>(r - 1) * (r - 1) >= sum) --r;
  return r;
}

}  // namespace qv::render
