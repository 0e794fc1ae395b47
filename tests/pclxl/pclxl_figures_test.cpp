/*
 * Builds PCL XL pages from small byte writers, decodes them and checks the figures that
 * painted_figures finds: their points, bounding boxes, pens, brushes and page numbers. Most tests
 * go through job_of_pages and figures_of, with a table of pages that each paint a single figure.
 * The refusal test calls the decoder itself, to show that the stream is well formed and the fault
 * lies in the drawing. The last test compares the listing with what the pclxldump program prints
 * for the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "job_bytes.h"
#include "pclxl_figures.h"
#include "qvtest.h"

namespace {

using namespace pclxl_test;
using namespace qv::pclxl;

// Copies by length, so a NUL inside the view is kept.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

const Bytes kBeginPage = {0xC0, 0x02, 0xF8, 0x25, 0x43};
const Bytes kEndPage = {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44};

// Each entry of pages is the inside of one page; the page and session operators are added here, so
// the fixtures must not bring their own. No PJL lines are put around the stream.
Bytes job_of_pages(std::initializer_list<Bytes> pages, std::string_view header = ") HP-PCL XL;2;1;\n") {
  Bytes out = cat({text(header), kOpening});
  for (const auto &p : pages) out = cat({out, kBeginPage, p, kEndPage});
  return cat({out, kClosing});
}

// Small value writers for the fixtures.
Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// One signed 16-bit pair with its attribute id. Going through uint16_t keeps the two's complement
// bits, so -10 is written as 0xF6 0xFF.
Bytes xy(int16_t x, int16_t y, uint8_t attr) {
  return cat({{0xD3}, u16(static_cast<uint16_t>(x)), u16(static_cast<uint16_t>(y)), {0xF8, attr}});
}
Bytes set_cursor(int16_t x, int16_t y) { return cat({xy(x, y, 76), {0x6B}}); }
// NumberOfPoints, PointType, the operator and its data.
Bytes points_op(uint8_t op, uint8_t type, const std::vector<int> &coords) {
  // Types 0 and 1 are unsigned and signed bytes, 2 and 3 unsigned and signed 16-bit values. The
  // unknown type 4 is also written in 16 bits, so its data has a plausible length and the type
  // itself is what gets refused.
  size_t esize = type < 2 ? 1 : 2;
  Bytes data;
  for (int c : coords) {
    if (esize == 1) data.push_back(static_cast<uint8_t>(c));
    else data = cat({data, u16(static_cast<uint16_t>(c))});
  }
  // coords holds x and y in turn, so its size must be even, and the point count is half of it.
  Bytes out = cat({{0xC1}, u16(static_cast<uint16_t>(coords.size() / 2)), {0xF8, 0x4D, 0xC0, type, 0xF8, 0x50, op}});
  // The short block has a one-byte length and so ends at 255 bytes. The long one has four, written
  // as a low half and a zero high half, which holds for data below 65536 bytes.
  if (data.size() < 256) return cat({out, {0xFB, static_cast<uint8_t>(data.size())}, data});
  return cat({out, {0xFA}, u16(static_cast<uint16_t>(data.size())), u16(0), data});
}
const Bytes kPaint = {0x86};
// Goes before rgb_pen and rgb_brush in the fixtures, since their three bytes are read in the
// current colour space.
const Bytes kRgbSpace = {0xC0, 0x02, 0xF8, 0x03, 0x6A};
Bytes rgb_pen(uint8_t r, uint8_t g, uint8_t b) { return {0xC8, 0xC1, 0x03, 0x00, r, g, b, 0xF8, 0x0B, 0x79}; }
// Same colour bytes as rgb_pen; the final operator alone decides between brush (0x63) and pen
// (0x79).
Bytes rgb_brush(uint8_t r, uint8_t g, uint8_t b) { return {0xC8, 0xC1, 0x03, 0x00, r, g, b, 0xF8, 0x0B, 0x63}; }
const Bytes kNullBrush = {0xC0, 0x00, 0xF8, 0x04, 0x63};
const Bytes kNullPen = {0xC0, 0x00, 0xF8, 0x05, 0x79};
// Attribute 9 is a grey level here, but under a palette the same attribute is an index, as the
// palette case below uses it.
Bytes grey_brush(uint8_t level) { return {0xC0, level, 0xF8, 0x09, 0x63}; }
Bytes pen_width(uint16_t w) { return cat({{0xC1}, u16(w), {0xF8, 0x4B, 0x7A}}); }

// The ASSERT macros work only in functions that return void, so a failed decode is recorded with
// EXPECT and an empty result goes back to the caller.
FigureResult figures_of(const Bytes &job) {
  auto r = decode_job(job);
  EXPECT_TRUE(r) << r.error.offset << ": " << r.error.message;
  if (!r) return {};
  return painted_figures(*r.job);
}

// Leaves gray at its default, so an expected colour matches only if the code under test does so
// too.
Source rgb(uint8_t r, uint8_t g, uint8_t b) {
  Source s;
  s.kind = Source::Kind::Rgb;
  s.rgb[0] = r, s.rgb[1] = g, s.rgb[2] = b;
  return s;
}
// Sets the three colour channels along with gray, because the tests compare whole Source values.
// The kind stays at its default.
Source grey(uint8_t level) {
  Source s;
  s.gray = s.rgb[0] = s.rgb[1] = s.rgb[2] = level;
  return s;
}
Source none() {
  Source s;
  s.kind = Source::Kind::None;
  return s;
}

// n points on a straight line, (0, 0), (10, 5), (20, 10) and so on, flattened to x and y in turn.
std::vector<int> line_of(int n) {
  std::vector<int> c;
  for (int i = 0; i < n; ++i) c.insert(c.end(), {10 * i, 5 * i});
  return c;
}

// The cursor is the first point of a path. In a relative line each delta counts from the point
// before it: from (1000, 1000), (-500, 20) gives (500, 1020), and then (300, -1000) gives (800,
// 20). In a relative curve all three deltas count from the curve's start: the second curve starts
// at (20, 10), so (5, 5), (5, 5), (20, 0) give (25, 15), (25, 15), (40, 10).
TEST(PclXlFigures, PathFormsGiveTheirPoints) {
  // Byte deltas depend on the point type: 0xFF is -1 as a signed byte and 255 as an unsigned one,
  // so 10 + 255 gives 265 in the unsigned case.
  struct Case {
    const char *what;
    Bytes page;
    std::vector<Point> points;
  } cases[] = {
      {"LinePath of one EndPoint", cat({set_cursor(5, 6), {0xD3, 0, 0, 0, 0, 0xF8, 0x45, 0x9B}, kPaint}),
       {{5, 6}, {0, 0}}},
      {"LinePath, sint16 data", cat({set_cursor(1, 1), points_op(0x9B, 3, {100, 200, -20, 300}), kPaint}),
       {{1, 1}, {100, 200}, {-20, 300}}},
      {"LinePath, uint16 data", cat({set_cursor(0, 0), points_op(0x9B, 2, {40000, 7}), kPaint}),
       {{0, 0}, {40000, 7}}},
      // the byte form from the render core's own writer: deltas (1, 2) and (1, -1)
      {"LineRelPath, signed bytes",
       cat({set_cursor(100, 200), {0xC1, 0x02, 0x00, 0xF8, 0x4D, 0xC0, 0x01, 0xF8, 0x50, 0x9D, 0xFB, 0x04, 0x01, 0x02,
                                   0x01, 0xFF},
            kPaint}),
       {{100, 200}, {101, 202}, {102, 201}}},
      {"LineRelPath, unsigned bytes", cat({set_cursor(10, 10), points_op(0x9D, 0, {200, 255}), kPaint}),
       {{10, 10}, {210, 265}}},
      {"LineRelPath, sint16", cat({set_cursor(1000, 1000), points_op(0x9D, 3, {-500, 20, 300, -1000}), kPaint}),
       {{1000, 1000}, {500, 1020}, {800, 20}}},
      {"LineRelPath of one EndPoint", cat({set_cursor(50, 50), xy(-10, 20, 69), {0x9D}, kPaint}),
       {{50, 50}, {40, 70}}},
      {"BezierPath, sint16", cat({set_cursor(0, 0), points_op(0x93, 3, {0, 100, 100, 100, 100, 0}), kPaint}),
       {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
      {"BezierPath of attributes", cat({set_cursor(0, 0), xy(1, 2, 81), xy(3, 4, 82), xy(5, 6, 69), {0x93}, kPaint}),
       {{0, 0}, {1, 2}, {3, 4}, {5, 6}}},
      // each curve's points from the end of the curve before it
      {"BezierRelPath, two curves",
       cat({set_cursor(10, 10), points_op(0x95, 1, {0, 10, 10, 10, 10, 0, 5, 5, 5, 5, 20, 0}), kPaint}),
       {{10, 10}, {10, 20}, {20, 20}, {20, 10}, {25, 15}, {25, 15}, {40, 10}}},
      {"RectanglePath", cat({{0xE3}, u16(10), u16(20), u16(300), u16(400), {0xF8, 0x42, 0xA1}, kPaint}),
       {{10, 20}, {300, 20}, {300, 400}, {10, 400}}},
      {"two sub-paths",
       cat({set_cursor(0, 0), points_op(0x9B, 3, {10, 0}), {0x84}, set_cursor(50, 50), points_op(0x9D, 1, {5, 5}),
            kPaint}),
       {{0, 0}, {10, 0}, {50, 50}, {55, 55}}},
  };
  for (const auto &c : cases) {
    auto f = figures_of(job_of_pages({c.page}));
    ASSERT_TRUE(f) << c.what << ": " << f.error;
    ASSERT_EQ(f.figures.size(), 1u) << c.what;
    // points() joins the sub-paths in drawing order and keeps a curve's control points, not points
    // along the curve.
    EXPECT_EQ(f.figures[0].points(), c.points) << c.what;
    EXPECT_EQ(f.figures[0].op, 0x86) << c.what;
  }
}

TEST(PclXlFigures, LongPointArraysUseTheFourByteLength) {
  // Points take 4 bytes each, so 63 make 252 bytes and still fit the short data block, while 64
  // make 256 and are the first to need the long one.
  for (int n : {63, 64, 300}) {
    auto f = figures_of(job_of_pages({cat({set_cursor(0, 0), points_op(0x9B, 3, line_of(n)), kPaint})}));
    ASSERT_TRUE(f) << n << ": " << f.error;
    ASSERT_EQ(f.figures.size(), 1u);
    // The cursor counts as a point of its own even though it coincides with the line's first
    // point, hence n + 1.
    EXPECT_EQ(f.figures[0].points().size(), static_cast<size_t>(n + 1)) << n;
    EXPECT_EQ(f.figures[0].box, (Box{0, 0, 10.0 * (n - 1), 5.0 * (n - 1)})) << n;
  }
}

// Boxes are measured after the page's origin, scale and rotation are applied: with a scale of 2, a
// line from (1, 2) to (10, 20) spans (2, 4) to (20, 40). For the curve, y is 1200 t (1 - t), which
// peaks at 300 for t = 0.5, so the box stops short of the control points at 400.
TEST(PclXlFigures, BoxesFollowTheGeometry) {
  struct Case {
    const char *what;
    Bytes page;
    Box box;
  } cases[] = {
      {"Rectangle paints by itself", cat({{0xE3, 0x0A, 0x00, 0x14, 0x00, 0x2C, 0x01, 0x90, 0x01, 0xF8, 0x42, 0xA0}}),
       {10, 20, 300, 400}},
      {"a Bézier by its curve, not its control points",
       cat({set_cursor(0, 0), points_op(0x93, 3, {0, 400, 400, 400, 400, 0}), kPaint}), {0, 0, 400, 300}},
      {"Ellipse", cat({{0xE1}, u16(5), u16(6), u16(105), u16(56), {0xF8, 0x42, 0x98}}), {5, 6, 105, 56}},
      {"SetPageOrigin moves the page", cat({xy(100, 50, 42), {0x75}, set_cursor(0, 0), points_op(0x9B, 3, {10, 10}),
                                            kPaint}),
       {100, 50, 110, 60}},
      {"SetPageScale scales it",
       cat({{0xD5, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0xF8, 0x2B, 0x77}, set_cursor(1, 2),
            points_op(0x9B, 3, {10, 20}), kPaint}),
       {2, 4, 20, 40}},
      {"SetPageRotation 90 turns x down the page",
       cat({{0xC3, 90, 0, 0xF8, 0x29, 0x76}, set_cursor(0, 0), points_op(0x9B, 3, {100, 0}), kPaint}),
       {0, 0, 0, 100}},
  };
  for (const auto &c : cases) {
    auto f = figures_of(job_of_pages({c.page}));
    ASSERT_TRUE(f) << c.what << ": " << f.error;
    ASSERT_EQ(f.figures.size(), 1u) << c.what;
    const Box &b = f.figures[0].box;
    // The curve's extremes and the rotation go through floating-point arithmetic, so the edges are
    // compared with a small tolerance.
    EXPECT_NEAR(b.left, c.box.left, 0.01) << c.what;
    EXPECT_NEAR(b.top, c.box.top, 0.01) << c.what;
    EXPECT_NEAR(b.right, c.box.right, 0.01) << c.what;
    EXPECT_NEAR(b.bottom, c.box.bottom, 0.01) << c.what;
  }
}

TEST(PclXlFigures, PenAndBrushInForceWhenPainted) {
  // The path itself does not matter here; it gives the paint operator something to draw with the
  // current pen and brush.
  const Bytes line = cat({set_cursor(0, 0), points_op(0x9B, 3, {10, 10})});
  // width is the expected pen width after the page scale, so a width of 3 under a scale of 2 gives
  // 6. In the PopGS case 0x61 saves the state and 0x60 brings it back, undoing both the green pen
  // and the width of 9. The palette holds two RGB triples, and index 1 picks the second, (40, 50,
  // 60), for the brush while the pen stays black.
  struct Case {
    const char *what;
    Bytes page;
    bool stroked, filled;
    Source pen, brush;
    double width;
  } cases[] = {
      {"defaults: black pen and brush", cat({line, kPaint}), true, true, grey(0), grey(0), 1},
      {"a red outline", cat({kRgbSpace, rgb_pen(255, 0, 0), kNullBrush, pen_width(7), line, kPaint}), true, false,
       rgb(255, 0, 0), none(), 7},
      {"a blue fill under a green pen", cat({kRgbSpace, rgb_pen(0, 255, 0), rgb_brush(0, 0, 255), line, kPaint}), true,
       true, rgb(0, 255, 0), rgb(0, 0, 255), 1},
      {"a grey fill", cat({kNullPen, grey_brush(128), line, kPaint}), false, true, none(), grey(128), 1},
      {"PopGS restores the pen",
       cat({kRgbSpace, rgb_pen(0, 0, 255), {0x61}, rgb_pen(0, 255, 0), pen_width(9), {0x60}, line, kPaint}), true,
       true, rgb(0, 0, 255), grey(0), 1},
      {"a palette index",
       cat({{0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x08, 0xF8, 0x02, 0xC8, 0xC1, 0x06, 0x00, 1, 2, 3, 40, 50, 60, 0xF8, 0x06,
             0x6A},
            {0xC0, 0x01, 0xF8, 0x09, 0x63}, line, kPaint}),
       true, true, grey(0), rgb(40, 50, 60), 1},
      {"a pen width under a page scale",
       cat({{0xD5, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0xF8, 0x2B, 0x77}, pen_width(3), line, kPaint}),
       true, true, grey(0), grey(0), 6},
  };
  for (const auto &c : cases) {
    auto f = figures_of(job_of_pages({c.page}));
    ASSERT_TRUE(f) << c.what << ": " << f.error;
    ASSERT_EQ(f.figures.size(), 1u) << c.what;
    const Figure &g = f.figures[0];
    // stroked and filled must turn false when the pen or brush is null, so such a figure is still
    // reported, but without that part.
    EXPECT_EQ(g.stroked, c.stroked) << c.what;
    EXPECT_EQ(g.filled, c.filled) << c.what;
    EXPECT_EQ(g.pen, c.pen) << c.what << ": " << g.pen.describe();
    EXPECT_EQ(g.brush, c.brush) << c.what << ": " << g.brush.describe();
    EXPECT_DOUBLE_EQ(g.pen_width, c.width) << c.what;
  }
}

TEST(PclXlFigures, ClipPathsAreNoFiguresAndPagesAreCounted) {
  // A rectangle path from (0, 0) to (16, 16) that is used up by the clip operator 0x67 without
  // being painted. It must not show up as a figure, nor leave its corners in the path that
  // follows.
  const Bytes clip = {0xE1, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0xF8, 0x42, 0xA1, 0xC0, 0x00, 0xF8, 0x53, 0x67};
  const Bytes first = cat({clip, set_cursor(0, 0), points_op(0x9B, 3, {10, 0}), kPaint, set_cursor(5, 5),
                           points_op(0x9B, 3, {6, 6}), kPaint});
  const Bytes second = cat({clip, {0xE3}, u16(1), u16(2), u16(3), u16(4), {0xF8, 0x42, 0xA0}});
  auto f = figures_of(job_of_pages({first, second}));
  ASSERT_TRUE(f) << f.error;
  // Two painted lines on the first page and one rectangle on the second.
  ASSERT_EQ(f.figures.size(), 3u);
  EXPECT_EQ(f.figures[0].page, 1);
  EXPECT_EQ(f.figures[0].points(), (std::vector<Point>{{0, 0}, {10, 0}}));
  // a paint consumes the path: the second figure has only its own points
  EXPECT_EQ(f.figures[1].points(), (std::vector<Point>{{5, 5}, {6, 6}}));
  // Pages count from 1 and go on across the whole job.
  EXPECT_EQ(f.figures[2].page, 2);
  EXPECT_EQ(f.figures[2].op, 0xA0);
}

TEST(PclXlFigures, RefusesPointsThatDoNotMakeSense) {
  // The byte counts come from the point count: three points of two 16-bit values need 12 bytes,
  // and the case supplies 4. A curve takes its points in threes, so two are refused.
  struct Case {
    const char *what;
    Bytes page;
    const char *message_part;
  } cases[] = {
      {"no current point", cat({points_op(0x9B, 3, {1, 1}), kPaint}), "no current point"},
      {"data shorter than the count", cat({set_cursor(0, 0), {0xC1, 0x03, 0x00, 0xF8, 0x4D, 0xC0, 0x03, 0xF8, 0x50, 0x9B,
                                                               0xFB, 0x04, 1, 0, 1, 0}}),
       "need 12 bytes"},
      {"no data", cat({set_cursor(0, 0), {0xC1, 0x01, 0x00, 0xF8, 0x4D, 0xC0, 0x03, 0xF8, 0x50, 0x9B}}), "no embedded"},
      {"a curve of two points", cat({set_cursor(0, 0), points_op(0x93, 3, {1, 1, 2, 2})}), "no run of"},
      {"an unknown point type", cat({set_cursor(0, 0), points_op(0x9B, 4, {1, 1})}), "PointType 4"},
      {"a rectangle without a box", {0xA0}, "no BoundingBox"},
      {"PopGS without PushGS", {0x60}, "PopGS without"},
  };
  for (const auto &c : cases) {
    // The stream has to decode first, so that the refusal below is known to come from
    // painted_figures and not from the decoder.
    auto r = decode_job(job_of_pages({c.page}));
    ASSERT_TRUE(r) << c.what << ": " << r.error.message;
    auto f = painted_figures(*r.job);
    EXPECT_FALSE(f) << c.what;
    // A refused job gives no figures at all, not those found before the fault.
    EXPECT_TRUE(f.figures.empty()) << c.what;
    EXPECT_NE(f.error.find(c.message_part), std::string::npos) << c.what << ": " << f.error;
  }
}

// Another producer ends the header's comment with a NUL: the listing and pclxldump show the whole stream.
TEST(PclXlListing, AHeaderCommentWithANulIsListedWhole) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal; through a plain char pointer the header would
  // end at the NUL and lose its line feed.
  Bytes b = job_of_pages({cat({kRgbSpace})}, ") HP-PCL XL;2;0;Comment Copyright 2005\0\n"sv);
  auto r = decode_job(b);
  ASSERT_TRUE(r) << r.error.message;
  std::string l = listing(*r.job);
  // The NUL is shown as the four characters \x00, and the operators after the header must still be
  // listed.
  EXPECT_NE(l.find("; ) HP-PCL XL;2;0;Comment Copyright 2005\\x00\n"), std::string::npos) << l;
  EXPECT_NE(l.find("SetColorSpace"), std::string::npos) << l;
  EXPECT_EQ(l.find('\0'), std::string::npos);

  std::string path = (qvtest::root() / "nul_header.pxl").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program below reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<long>(b.size()));
  std::string command = std::string(PCLXLDUMP) + " " + path;
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // Appending by count keeps any NUL bytes in the output, which a string append would cut at.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // Called after the output is read to its end, so the program is not stopped by a full or closed
  // pipe. The result is its exit status, and 0 means success.
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(out, l);
}

}  // namespace
