// The path, rectangle and clip writers byte by byte, and the page clip that every page starts with.
#include <gtest/gtest.h>

#include <vector>

#include "xl_golden.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace {
using qv::render::XLBox;
using qv::render::XLPoint;
using xltest::SameBytes;
using xltest::Writer;
using Bytes = std::vector<uint8_t>;

// Pins the bytes of the path, rectangle and clip writers, with the ink marks, the page clip and
// the watermark brush that go with them. A test fills a Writer's dev, calls a writer, takes the
// bytes and compares them or reads them back with the decoder, by attribute and operator number.
// Some tests depend on state kept in dev.gs between calls: ink_marks, which gather only while
// stop_blank_paper is set, and page_clip_done, which has to be 0 before the page clip is written.
// Points supplies data for the longer paths.
std::vector<XLPoint> Points(size_t n) {
  std::vector<XLPoint> p;
  for (size_t i = 0; i < n; ++i) p.push_back(XLPoint{static_cast<int16_t>(i), static_cast<int16_t>(-int(i))});
  return p;
}

TEST(XLPath, ByteExamples) {
  const XLPoint origin{0, 0};
  const XLPoint rel[] = {{1, 2}, {1, -1}};
  const XLBox box{10, 20, 300, 400};
  struct Case {
    const char *name;
    // A plain function pointer takes only lambdas without captures, so the data reaches them
    // through the static pointers below.
    void (*write)(qv::render::XLWriterState &);
    Bytes expected;
  };
  static const XLPoint *one = &origin;
  static const XLPoint *two = rel;
  static const XLBox *rect = &box;
  // One point becomes an EndPoint with no count or data block. With two points, type 1 sends one
  // byte a coordinate, 4 in total, and type 3 two bytes, 8 in total; -1 is FF or FF FF.
  const Case cases[] = {
      {"LinePath of one point is an EndPoint",
       [](auto &dev) { qv::render::XLLinePath(dev, std::span(one, 1)); },
       {0xD3, 0, 0, 0, 0, 0xF8, 0x45, 0x9B}},
      {"LineRelPath with byte points",
       [](auto &dev) { qv::render::XLLineRelPath(dev, std::span(two, 2), 1); },
       {0xC1, 0x02, 0x00, 0xF8, 0x4D, 0xC0, 0x01, 0xF8, 0x50, 0x9D, 0xFB, 0x04, 0x01, 0x02, 0x01, 0xFF}},
      {"LineRelPath with sint16 points",
       [](auto &dev) { qv::render::XLLineRelPath(dev, std::span(two, 2), 3); },
       {0xC1, 0x02, 0x00, 0xF8, 0x4D, 0xC0, 0x03, 0xF8, 0x50, 0x9D, 0xFB, 0x08, 0x01, 0x00, 0x02, 0x00, 0x01,
        0x00, 0xFF, 0xFF}},
      {"Rectangle", [](auto &dev) { qv::render::XLRectangle(dev, rect); },
       {0xE3, 0x0A, 0x00, 0x14, 0x00, 0x2C, 0x01, 0x90, 0x01, 0xF8, 0x42, 0xA0}},
      {"RectanglePath", [](auto &dev) { qv::render::XLRectanglePath(dev, rect); },
       {0xE3, 0x0A, 0x00, 0x14, 0x00, 0x2C, 0x01, 0x90, 0x01, 0xF8, 0x42, 0xA1}},
      {"a rectangle without a box writes nothing", [](auto &dev) { qv::render::XLRectangle(dev, nullptr); }, {}},
      {"a path without points writes nothing", [](auto &dev) { qv::render::XLBezierPath(dev, {}); }, {}},
      {"SetClipRectangle",
       [](auto &dev) { qv::render::XLSetClipRectangle(dev, 1, 2, 3, 4); },
       {0xE3, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0xC0, 0x00, 0xF8, 0x53, 0x68}},
      {"SetClipIntersect", [](auto &dev) { qv::render::XLSetClipIntersect(dev); }, {0xC0, 0x00, 0xF8, 0x53, 0x67}},
      {"the operators alone",
       [](auto &dev) {
         qv::render::XLNewPath(dev);
         qv::render::XLCloseSubPath(dev);
         qv::render::XLPaintPath(dev);
       },
       {0x85, 0x84, 0x86}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    c.write(w.dev);
    Bytes out = w.take();
    EXPECT_TRUE(SameBytes(out, c.expected));
    if (!out.empty()) xltest::Decode(out);
  }
}

TEST(XLPath, EmbeddedLengthFormFollowsThePointCount) {
  // sint16 points: the one-byte length below 64 points; byte points below 128.
  const struct {
    size_t points;
    uint8_t type;
    Bytes length;
  } cases[] = {
      {63, 3, {0xFB, 252}}, {64, 3, {0xFA, 0x00, 0x01, 0x00, 0x00}}, {127, 1, {0xFB, 254}},
      {128, 1, {0xFA, 0x00, 0x01, 0x00, 0x00}},
  };
  // sint16 points take 4 bytes and byte points 2: 63 x 4 = 252 and 127 x 2 = 254 fit one byte,
  // while 64 x 4 and 128 x 2 make 256, sent as 00 01 00 00 after 0xFA.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.points);
    Writer w;
    // The points are (i, -i), so 128 of them reach 127 and -127, still within a signed byte.
    auto pts = Points(c.points);
    if (c.type == 3) {
      qv::render::XLLinePath(w.dev, pts);
    } else {
      qv::render::XLLineRelPath(w.dev, pts, c.type);
    }
    Bytes out = w.take();
    // Five bytes for the count with its attribute, four for the type, one for the operator.
    const size_t at = 10;  // after NumberOfPoints, PointType and the operator
    ASSERT_GT(out.size(), at + c.length.size());
    EXPECT_TRUE(SameBytes(Bytes(out.begin() + at, out.begin() + at + c.length.size()), c.length));
    EXPECT_EQ(out.size(), at + c.length.size() + c.points * (c.type == 3 ? 4 : 2));
    auto job = xltest::Decode(out);
    ASSERT_EQ(job.operations.size(), 1u);
    EXPECT_EQ(job.operations[0].find(77)->value.number(), double(c.points));  // NumberOfPoints
  }
}

TEST(XLPath, IntHypotIsTheSmallestRootNotBelow) {
  // The result rounds up: 2 and 3 give 13, which lies between 3 x 3 and 4 x 4, so 4. The row with
  // 3000000000 sums to 2.5e19, more than even an unsigned 64-bit integer holds, and signs do not
  // matter.
  const struct {
    int64_t a, b, r;
  } cases[] = {
      {3, 4, 5}, {1, 1, 2}, {0, -7, 7}, {5, 0, 5}, {-3, -4, 5}, {0, 0, 0}, {2, 3, 4}, {3000000000, 4000000000, 5000000000},
      {32767, 32767, 46340},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(qv::render::IntHypot(c.a, c.b), c.r);
  }
}

TEST(XLPath, PathWritersMarkInkOnlyWhenTheDrawingLeavesInk) {
  Writer w;
  // Without this flag no mark is recorded, and the zero check below would prove nothing.
  w.dev.settings.stop_blank_paper = true;
  qv::render::XLSetPen(w.dev, {}, true);
  const uint8_t white = 255;
  qv::render::XLSetBrush(w.dev, {&white, 1}, 0, 0, 0, 0, false);
  const XLBox box{0, 0, 10, 10};
  qv::render::XLRectangle(w.dev, &box);
  EXPECT_EQ(w.dev.gs.ink_marks, 0u);  // white brush, null pen
  const uint8_t black = 0;
  qv::render::XLSetBrush(w.dev, {&black, 1}, 0, 0, 0, 0, false);
  qv::render::XLRectangle(w.dev, &box);
  EXPECT_EQ(w.dev.gs.ink_marks, uint32_t{qv::render::kInkRectangle});
}

// The page clip: once a page, and its size from the layout, where a zoom or fit percentage of 0 is 100 %.
TEST(XLPageClip, WrittenOncePerPageAndOnlyWhileTheFlagIsClear) {
  Writer w;
  qv::render::ResetXLGraphicsCache(w.dev, false);  // the end of a page leaves the flag set
  qv::render::XLClipToPrintableArea(w.dev);
  EXPECT_TRUE(w.take().empty());
  w.dev.gs.page_clip_done = 0;  // what each page start does
  // This call sets the flag itself, which is why the next one is silent.
  qv::render::XLClipToPrintableArea(w.dev);
  EXPECT_TRUE(SameBytes(w.take(), {0x69}));  // SetClipToPage
  qv::render::XLClipToPrintableArea(w.dev);
  EXPECT_TRUE(w.take().empty());
}

TEST(XLPageClip, LaidOutSheetsClipToTheCentredArea) {
  const struct {
    const char *name;
    int nup_kind;
    bool scale_auto;
    int scale, fit;
    uint16_t width, height;
  } cases[] = {
      {"automatic zoom", 2, true, 0, 0, 880, 600},
      {"N-up kinds 1 and 3 turn the cell", 1, true, 100, 100, 600, 880},
      {"zoom 0 and fit 0 count as 100", 2, false, 0, 0, 880, 600},
      {"a manual zoom of 50 at fit 100", 2, false, 50, 100, 1760, 1200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    auto &in = w.dev.page_clip;
    in.relayout = true;
    in.nup_kind = c.nup_kind;
    in.scale_auto = c.scale_auto;
    in.scale = c.scale;
    in.fit_percent = c.fit;
    // 1000 x 800 with margins 40/60 left/right and 50/100 top/bottom: twice the larger margin off each axis.
    in.paper_width = 1000, in.paper_height = 800, in.left_offset = 40, in.top_offset = 50;
    // The right margin is 1000 - 900 - 40 = 60 and the bottom one 800 - 650 - 50 = 100, so the
    // size is 1000 - 120 = 880 by 800 - 200 = 600. Kind 1 swaps the two, and a zoom of 50 doubles
    // them to 1760 x 1200.
    in.printable_width = 900, in.printable_height = 650;
    w.dev.gs.page_clip_done = 0;
    qv::render::XLClipToPrintableArea(w.dev);
    auto job = xltest::Decode(w.take());
    ASSERT_GE(job.operations.size(), 1u);
    const auto &box = job.operations[0].find(66)->value;  // SetClipRectangle's BoundingBox
    EXPECT_EQ(job.operations[0].op, 0x68);
    EXPECT_EQ(box.number(2), c.width);
    EXPECT_EQ(box.number(3), c.height);
  }
}

TEST(XLWatermark, ScreenBrushInRgbAndGrey) {
  Writer w;
  w.dev.settings.color_mode = 2;
  w.dev.settings.watermark_color = 0x00302010;  // R 10, G 20, B 30
  EXPECT_EQ(qv::render::XLSetWatermarkScreenBrush(w.dev), 1);
  Bytes out = w.take();
  // Colour space 2, palette depth 2, then a six-byte palette: entry 0 is the watermark colour, red
  // from the low byte, and entry 1 is white.
  const Bytes head{0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC1, 0x06, 0x00,
                   0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xF8, 0x06, 0x6A};
  ASSERT_GT(out.size(), head.size());
  EXPECT_TRUE(SameBytes(Bytes(out.begin(), out.begin() + head.size()), head));
  auto job = xltest::Decode(out);
  std::vector<uint8_t> ops;
  for (const auto &op : job.operations) ops.push_back(op.op);
  // The pattern is defined, selected, then painted transparently.
  EXPECT_EQ(ops, (Bytes{0x6A, 0xB3, 0xB4, 0xB5, 0x63, 0x78, 0x7C}));
  const auto *rows = job.all(0xB4).front();
  EXPECT_EQ(rows->find(101)->value.number(), 3);  // delta row
  ASSERT_TRUE(rows->data);
  // The screen takes 44 bytes of delta rows; the solid fill further down takes 64.
  EXPECT_EQ(rows->data->size(), 44u);

  Writer grey;
  grey.dev.settings.color_mode = 1;
  // White stays 255 when reduced to one grey byte, so the palette holds 255 twice, one byte an
  // entry instead of three.
  grey.dev.settings.watermark_color = 0x00FFFFFF;
  grey.dev.settings.watermark_solid = true;
  qv::render::XLSetWatermarkScreenBrush(grey.dev);
  auto gjob = xltest::Decode(grey.take());
  EXPECT_EQ(gjob.operations[0].find(6)->value.bytes, (Bytes{255, 255}));  // PaletteData {grey, white}
  EXPECT_EQ(gjob.all(0xB4).front()->data->size(), 64u);  // the colour alone
}

}  // namespace
