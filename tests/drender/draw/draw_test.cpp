// The drawing entry points as the engine calls them: each paint is read back from the stream as a figure
// with its points, pen and brush.
#include <gtest/gtest.h>

#include "pclxl_images.h"

#include <cmath>
#include <string>

#include "draw/path_output.h"
#include "draw/pens_brushes.h"
#include "draw_record.h"
#include "entry_points.h"
#include "qv/ddi.h"

namespace {
using drawtest::Decoded;
using drawtest::DrawRecord;
using qv::ddi::BrushObject;
using qv::ddi::ClipObject;
using qv::ddi::PathObject;
using qv::pclxl::Point;
namespace r = qv::render;

// R2_COPYPEN (0x0D) in both bytes: foreground in the low one, background in the high one.
constexpr MIX kCopyPen = 0x0D0D;
// Whole pixels in the 28.4 fixed point that paths carry: pixel 500 is 8000.
POINTFIX Px(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Decodes the bytes and collects what they paint. A failure here does not stop the calling test,
// which gets an empty list when decoding failed, so each test asserts the size before it indexes.
std::vector<qv::pclxl::Figure> Figures(const std::vector<uint8_t> &bytes) {
  auto decoded = qv::pclxl::decode_stream(bytes);
  EXPECT_TRUE(decoded) << decoded.error.offset << ": " << decoded.error.message;
  if (!decoded) return {};
  auto result = qv::pclxl::painted_figures(*decoded.job);
  EXPECT_TRUE(result) << result.error;
  return result.figures;
}

size_t Count(const std::vector<uint8_t> &bytes, uint8_t op) { return Decoded(bytes).all(op).size(); }

TEST(DrawPaths, RelativeStepsUseBytesUntilOneNeedsSixteenBits) {
  // A signed byte holds -128 to 127, so 128 is the first step that needs the wider type. Each path
  // also has a step of 10, which alone would fit in bytes.
  const struct {
    const char *name;
    LONG step;
    double point_type;
  } cases[] = {{"steps of 127", 127, 1}, {"steps of -128", -128, 1}, {"one step of 128", 128, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DrawRecord d;
    PathObject po;
    po.move_to(Px(500, 500));
    po.line_to(Px(500 + 10, 500));
    po.line_to(Px(500 + 10, 500 + c.step));
    po.close_figure();
    BrushObject brush = BrushObject::solid(0x0000FF, 0x0000FF);
    ClipObject clip;
    ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &clip, &brush, nullptr, kCopyPen, FP_ALTERNATEMODE));
    auto bytes = d.take();
    auto job = Decoded(bytes);
    auto rel = job.all(0x9D);
    // One operator for both steps: the single large step widens the whole list rather than
    // splitting it.
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0]->find(80)->value.number(), c.point_type);  // PointType
    auto figures = Figures(bytes);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].points(), (std::vector<Point>{{500, 500}, {510, 500}, {510, 500.0 + c.step}}));
    EXPECT_TRUE(figures[0].filled);
    EXPECT_FALSE(figures[0].stroked);
    EXPECT_EQ(figures[0].brush.kind, qv::pclxl::Source::Kind::Rgb);
    EXPECT_EQ(figures[0].brush.rgb[0], 0xFF);  // red: the colour's low byte
    EXPECT_TRUE(figures[0].subpaths[0].closed);
  }
}

// Coordinates too large for 16 bits must stop at the limit. Cut to 16 bits, 600,000 would become
// 10,176 and the line would end in the wrong place.
TEST(DrawPaths, FarPointsAreClampedAndNeverWrap) {
  DrawRecord d;
  PathObject po;
  po.move_to(Px(100, 100));
  po.line_to(POINTFIX{9600000, 100 * 16});   // 600,000 pixels to the right
  po.line_to(POINTFIX{-9600000, 200 * 16});  // as far to the left
  BrushObject pen = BrushObject::solid(0, 0);
  LINEATTRS la{};
  la.elWidth.l = 1;
  ClipObject clip;
  ASSERT_TRUE(r::DrvStrokePath(&d.so, &po, &clip, nullptr, &pen, nullptr, &la, kCopyPen));
  auto figures = Figures(d.take());
  ASSERT_EQ(figures.size(), 1u);
  // The limit is 32767 on both sides, not -32768 on the left, and y passes through unchanged.
  EXPECT_EQ(figures[0].points(), (std::vector<Point>{{100, 100}, {32767, 100}, {-32767, 200}}));
  EXPECT_TRUE(figures[0].stroked);
}

TEST(DrawPaths, BeziersLinesAndStrokeWithFill) {
  DrawRecord d;
  PathObject po;
  po.move_to(Px(10, 10));
  // Each call adds two control points and an end point to the current point. Two curves, the move
  // and the line make the eight points expected below; closing adds none.
  po.bezier_to(Px(20, 0), Px(30, 20), Px(40, 10));
  po.bezier_to(Px(50, 0), Px(60, 20), Px(70, 10));
  po.line_to(Px(70, 60));
  po.close_figure();
  BrushObject pen = BrushObject::solid(0x00FF00, 0x00FF00), fill = BrushObject::solid(0xFFFFFF, 0xFFFFFF);
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  // With LA_GEOMETRIC the float member of the union holds the width. No transform is passed, so
  // 6.0 comes out as 6.
  la.elWidth.e = 6.0f;
  ClipObject clip;
  ASSERT_TRUE(r::DrvStrokeAndFillPath(&d.so, &po, &clip, nullptr, &pen, &la, &fill, nullptr, kCopyPen, 0));
  // DrvLineTo takes whole pixels, not 28.4 values, so Px is not used here.
  ASSERT_TRUE(r::DrvLineTo(&d.so, &clip, &pen, 5, 6, 300, 6, nullptr, kCopyPen));
  auto figures = Figures(d.take());
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].points(), (std::vector<Point>{{10, 10}, {20, 0}, {30, 20}, {40, 10}, {50, 0}, {60, 20},
                                                     {70, 10}, {70, 60}}));
  EXPECT_TRUE(figures[0].stroked && figures[0].filled);
  EXPECT_EQ(figures[0].pen_width, 6);
  EXPECT_EQ(figures[0].pen.rgb[1], 0xFF);
  EXPECT_EQ(figures[0].brush.rgb[2], 0xFF);
  // A line is a cosmetic one-pixel stroke.
  EXPECT_EQ(figures[1].points(), (std::vector<Point>{{5, 6}, {300, 6}}));
  EXPECT_EQ(figures[1].pen_width, 1);
  EXPECT_FALSE(figures[1].filled);
}

TEST(DrawClip, TheSameClipPathIsWrittenOnce) {
  DrawRecord d;
  // Two rectangles of different widths form an L, which no single rectangle can express, so the
  // clip has to go out as a path.
  ClipObject clip(std::vector<RECTL>{{0, 0, 100, 50}, {0, 50, 40, 100}});
  BrushObject brush = BrushObject::solid(0, 0);
  PathObject po;
  po.move_to(Px(0, 0));
  po.line_to(Px(90, 90));
  po.line_to(Px(0, 90));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &clip, &brush, nullptr, kCopyPen, 0));
  auto bytes = d.take();
  EXPECT_EQ(Count(bytes, 0x62), 1u);  // SetClipReplace
  EXPECT_EQ(Count(bytes, 0x86), 2u);  // PaintPath: none for the clip, one per fill
  // A rectangle clip replaces it, written once as well; no clip goes back to the page.
  ClipObject rect(std::vector<RECTL>{{10, 20, 30, 40}});
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(r::DrvFillPath(&d.so, &po, &rect, &brush, nullptr, kCopyPen, 0));
  ASSERT_TRUE(r::DrvFillPath(&d.so, &po, nullptr, &brush, nullptr, kCopyPen, 0));
  // take() empties only the sink. The job keeps its graphics state, so these counts cover the
  // changes from the clip path set above.
  bytes = d.take();
  auto job = Decoded(bytes);
  ASSERT_EQ(job.all(0x68).size(), 1u);  // SetClipRectangle
  EXPECT_EQ(job.all(0x68)[0]->find(66)->value.numbers, (std::vector<double>{10, 20, 30, 40}));
  EXPECT_EQ(job.all(0x69).size(), 2u);  // SetClipToPage before the rectangle and for no clip
}

TEST(DrawPaint, PaintsTheClipBoundsAndNothingWithoutAClip) {
  DrawRecord d;
  BrushObject brush = BrushObject::solid(0x808080, 0x808080);
  // Without a clip there are no bounds to fill: the call succeeds and writes nothing.
  EXPECT_TRUE(r::DrvPaint(&d.so, nullptr, &brush, nullptr, kCopyPen));
  EXPECT_TRUE(d.take().empty());
  ClipObject clip(std::vector<RECTL>{{10, 20, 110, 220}});
  EXPECT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
  auto figures = Figures(d.take());
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].op, 0xA0);  // Rectangle
  EXPECT_EQ(figures[0].box, (qv::pclxl::Box{10, 20, 110, 220}));
  // An outline would reach beyond the box, so the pen has to be off.
  EXPECT_FALSE(figures[0].pen.paints());
}

TEST(DrawPaint, MonochromeJobsSendGreyLevels) {
  DrawRecord d;
  d.block().nColorMode = 1;
  BrushObject brush = BrushObject::solid(0x3264C8, 0x3264C8);  // R 200, G 100, B 50
  ClipObject clip(std::vector<RECTL>{{0, 0, 10, 10}});
  EXPECT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
  auto figures = Figures(d.take());
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].brush.kind, qv::pclxl::Source::Kind::Gray);
  // Weights of 30, 59 and 11 percent in whole numbers: 12450 / 100 gives 124, the remainder
  // dropped.
  EXPECT_EQ(figures[0].brush.gray, (200 * 30 + 100 * 59 + 50 * 11) / 100);
}

// The first white fill of an older presentation program's page is dropped when the user asks for it.
TEST(DrawBlockFill, PresentationProgramWhiteBackground) {
  // The first three rows all come out white: 0xF0F0 copies the brush, 0x0F0F inverts it, so black
  // turns white, and 0xFFFF ignores it. The second row also shows that the case of the host name
  // does not matter. Each later row changes one condition of the first row, which is enough to let
  // the fill through.
  const struct {
    const char16_t *host;
    DWORD version;
    LONG remove;
    ULONG color;
    ROP4 rop;
    bool second_call;
    bool printed;
  } cases[] = {
      {u"POWERPNT.EXE", 11, 1, 0xFFFFFF, 0xF0F0, false, false},
      {u"powerpnt.exe", 11, 1, 0x000000, 0x0F0F, false, false},
      {u"POWERPNT.EXE", 11, 1, 0x123456, 0xFFFF, false, false},
      {u"POWERPNT.EXE", 12, 1, 0xFFFFFF, 0xF0F0, false, true},
      {u"WINWORD.EXE", 11, 1, 0xFFFFFF, 0xF0F0, false, true},
      {u"POWERPNT.EXE", 11, 0, 0xFFFFFF, 0xF0F0, false, true},
      {u"POWERPNT.EXE", 11, 1, 0xFFFFFE, 0xF0F0, false, true},
      {u"POWERPNT.EXE", 11, 1, 0xFFFFFF, 0xF0F0, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::u16string(c.host).size() << " " << c.version << " " << c.rop);
    DrawRecord d;
    std::u16string host = c.host;
    // No terminator is copied; the zeros after the name come from the value-initialised record.
    std::copy(host.begin(), host.end(), d.block().szHostExeName);
    d.block().dwHostExeVersion = c.version;
    d.block().bPPTRmvWhiteBkg = c.remove;
    BrushObject brush = BrushObject::solid(c.color, c.color);
    ClipObject clip(std::vector<RECTL>{{0, 0, 100, 100}});
    RECTL dst{0, 0, 100, 100};
    // Stands for an earlier drawing call on the page, so this fill is no longer the first.
    if (c.second_call) d.pdev->bPageHasDrawing = 1;
    ASSERT_TRUE(r::DrvBitBlt(&d.so, nullptr, nullptr, &clip, nullptr, &dst, nullptr, nullptr, &brush, nullptr, c.rop));
    EXPECT_EQ(Count(d.take(), 0xA0), c.printed ? 1u : 0u);
    // A dropped fill still marks the page as drawn, so a second white fill after it would be
    // printed.
    EXPECT_EQ(d.pdev->bPageHasDrawing, 1u);
  }
}

TEST(DrawPens, WidthAndDashesFromTheLineAttributes) {
  r::XLWriterState dev;
  FLOAT_LONG cosmetic[2];
  cosmetic[0].l = 1;
  cosmetic[1].l = 2;
  LINEATTRS la{};
  la.elWidth.l = 1;
  la.cstyle = 2;
  la.pstyle = cosmetic;
  r::PenAttributes pen;
  ASSERT_EQ(r::PenAttributesFromLineAttrs(dev, &la, nullptr, &pen), 1);
  // Kind 7 carries the caller's own dashes; kind 1, further down, is a solid line. For this pen of
  // width 1 each style unit becomes 12: 1 gives 12 and 2 gives 24.
  EXPECT_EQ(pen.dash_kind, 7);
  EXPECT_EQ(pen.dash_count, 2u);
  EXPECT_EQ(pen.dash[0], 12);
  EXPECT_EQ(pen.dash[1], 24);

  // A geometric width's integer part times a pure scale: 2.5 at factor 2 is 4.
  qv::ddi::XformObject scale(XFORML{2, 0, 0, 2, 0, 0});
  LINEATTRS geo{};
  geo.fl = LA_GEOMETRIC;
  geo.elWidth.e = 2.5f;
  r::PenAttributesFromLineAttrs(dev, &geo, &scale, &pen);
  EXPECT_EQ(pen.width, 4);
  // pen still held the dashes of the call before, so this also shows that a line without a style
  // resets them.
  EXPECT_EQ(pen.dash_kind, 1);

  // Widths end in a 16-bit field, so large ones stop at 65535. A negative cosmetic width follows
  // the resolution: -1 is 8 at 600 dpi and half of that at 300.
  const struct {
    const char *name;
    bool geometric;
    float width;
    LONG cosmetic_width;
    int dpi;
    uint16_t expected;
  } widths[] = {
      {"a huge geometric width saturates", true, 1e12f, 0, 600, 65535},
      {"a negative width at 600 dpi", false, 0, -1, 600, 8},
      {"a negative width at 300 dpi", false, 0, -1, 300, 4},
      {"a huge cosmetic width saturates", false, 0, 0x7FFFFFFF, 600, 65535},
  };
  for (const auto &c : widths) {
    SCOPED_TRACE(c.name);
    // dev is shared by the rows, so each sets its own resolution; the last one leaves 600 for the
    // dash checks below.
    dev.settings.x_dpi = c.dpi;
    LINEATTRS w{};
    w.fl = c.geometric ? LA_GEOMETRIC : 0;
    if (c.geometric) w.elWidth.e = c.width; else w.elWidth.l = c.cosmetic_width;
    r::PenAttributesFromLineAttrs(dev, &w, nullptr, &pen);
    EXPECT_EQ(pen.width, c.expected);
  }

  // Dash values saturate and the array is bounded, however many the engine gives.
  std::vector<FLOAT_LONG> many(1000);
  for (auto &v : many) v.l = 0x7FFFFFFF;
  LINEATTRS styled{};
  styled.elWidth.l = 1;
  styled.cstyle = static_cast<ULONG>(many.size());
  styled.pstyle = many.data();
  r::PenAttributesFromLineAttrs(dev, &styled, nullptr, &pen);
  EXPECT_EQ(pen.dash_count, r::kMaxDashValues);
  EXPECT_EQ(pen.dash[0], 65535);
  // All zero: a solid pen.
  FLOAT_LONG zeros[2]{};
  styled.cstyle = 2;
  styled.pstyle = zeros;
  r::PenAttributesFromLineAttrs(dev, &styled, nullptr, &pen);
  EXPECT_EQ(pen.dash_kind, 1);
}

TEST(DrawPens, PrintInBlackFollowsWhatIsPainted) {
  // A print_black of 1 turns fills black, 2 leaves a plain fill alone but turns text black, and 0
  // changes nothing. bits may carry both marks, as in the second row, and then text decides.
  const struct {
    uint8_t print_black;
    uint32_t bits;
    bool ui_drawing;
    uint8_t grey;
  } cases[] = {
      {2, r::kPaintFill, false, 192},                 // a light grey fill keeps its grey
      {2, r::kPaintFill | r::kPaintText, false, 0},   // the same colour as text is black
      {1, r::kPaintFill, false, 0},
      {1, 0, false, 192},                             // lines carry neither bit
      {1, r::kPaintFill, true, 192},                  // not while the UI driver draws
      {0, r::kPaintFill | r::kPaintText, false, 192},
  };
  for (const auto &c : cases) {
    r::XLWriterState dev;
    dev.settings.color_mode = 1;
    dev.settings.print_black = c.print_black;
    dev.settings.ui_drawing = c.ui_drawing;
    uint8_t out[3];
    // Mode 1 yields a single grey byte. The weights add up to 100 percent, so an even grey keeps
    // its level: 0xC0 is 192.
    ASSERT_EQ(r::ColorBytes(dev, 0xC0C0C0, c.bits, out), 1u);
    EXPECT_EQ(out[0], c.grey) << int(c.print_black) << " " << c.bits;
    ASSERT_EQ(r::ColorBytes(dev, 0xFFFFFF, c.bits, out), 1u);
    EXPECT_EQ(out[0], 255);  // white stays white
  }
}

// A hatch brush as the engine realizes it: the palette is colours A (entry 1) and B (entry 0), then the rows.
TEST(DrawBrushes, HatchPaletteAndRows) {
  // Clear bits draw the lines, two pixels thick, and set bits the gaps. 0x3F leaves the two left
  // pixels clear; the diagonals move that pair one pixel a row, and 0x7E is the pair wrapped round
  // the edge. HS_CROSS is the horizontal and vertical rows ANDed: 0xFF & 0x3F = 0x3F.
  const struct {
    ULONG hatch;
    std::vector<uint8_t> rows;
  } cases[] = {
      {HS_HORIZONTAL, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {HS_VERTICAL, {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {HS_FDIAGONAL, {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E}},
      {HS_BDIAGONAL, {0x7E, 0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F}},
      {HS_CROSS, {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F}},
      {HS_DIAGCROSS, {0x7E, 0x3C, 0x99, 0xC3, 0xC3, 0x99, 0x3C, 0x7E}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hatch);
    DrawRecord d;
    ULONG table[2] = {0x0000FF, 0x00FF00};  // entry 0 red, entry 1 green
    XLATEOBJ xlo{};
    xlo.cEntries = 2;
    xlo.pulXlate = table;
    SURFOBJ *target = &d.so;
    BrushObject brush = BrushObject::pattern([&](BrushObject &self) {
      return r::DrvRealizeBrush(&self, target, nullptr, nullptr, &xlo, c.hatch) != FALSE;
    });
    ClipObject clip(std::vector<RECTL>{{0, 0, 64, 64}});
    ASSERT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
    auto bytes = d.take();
    auto job = Decoded(bytes);
    auto spaces = job.all(0x6A);
    ASSERT_FALSE(spaces.empty());
    // Palette index 0 is entry 1, green, and index 1 is entry 0, red. The clear bits of the rows
    // therefore print in the colour of entry 1.
    EXPECT_EQ(spaces.back()->find(6)->value.bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00}));
    auto data = job.all(0xB4);
    ASSERT_EQ(data.size(), 1u);
    ASSERT_TRUE(data[0]->data);
    std::vector<uint8_t> rows;
    for (size_t i = 0; i < 8; ++i) rows.push_back((*data[0]->data)[i * 4]);  // rows padded to 4 bytes
    EXPECT_EQ(rows, c.rows);
    auto figures = Figures(bytes);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].brush.kind, qv::pclxl::Source::Kind::Pattern);
  }
}

// A bitmap pattern brush: the raster pattern's rows decode to the brush's bits, under the brush's palette
// padded with white.
TEST(DrawBrushes, BitmapPatternRowsDecodeToTheBrushBits) {
  for (bool bottom_up : {false, true}) {
    SCOPED_TRACE(bottom_up);
    DrawRecord d;
    std::vector<uint8_t> bits(8 * 4);  // 16 x 8 one-bit pixels, rows of 4 bytes
    // The first byte repeats every four rows, as 0x81 shifted and cut to eight bits gives 0x81,
    // 0x02, 0x04, 0x08. The second, 0xF0 to 0xF7, is different in each row, so a wrong row order
    // cannot pass.
    for (size_t y = 0; y < 8; ++y) bits[y * 4] = static_cast<uint8_t>(0x81 << (y % 4)), bits[y * 4 + 1] = 0xF0 ^ static_cast<uint8_t>(y);
    SURFOBJ pattern{};
    pattern.sizlBitmap = SIZEL{16, 8};
    pattern.iBitmapFormat = BMF_1BPP;
    pattern.iUniq = 77;
    pattern.lDelta = bottom_up ? -4 : 4;
    pattern.pvBits = bits.data();
    // pvScan0 is the top row. For a bottom-up bitmap that is the last one in memory, 7 * 4 = 28
    // bytes in, and the negative lDelta steps back from there.
    pattern.pvScan0 = bottom_up ? bits.data() + 28 : bits.data();
    ULONG table[1] = {0x0000FF};  // one entry: the second is white
    XLATEOBJ xlo{};
    xlo.cEntries = 1;
    xlo.pulXlate = table;
    SURFOBJ *target = &d.so;
    BrushObject brush = BrushObject::pattern([&](BrushObject &self) {
      // HS_DDI_MAX is past the last hatch number, so the brush is made from the pattern surface.
      return r::DrvRealizeBrush(&self, target, &pattern, nullptr, &xlo, HS_DDI_MAX) != FALSE;
    });
    ClipObject clip(std::vector<RECTL>{{0, 0, 64, 64}});
    ASSERT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
    auto bytes = d.take();
    auto job = Decoded(bytes);
    auto images = qv::pclxl::decoded_images(job);
    ASSERT_TRUE(images) << images.error;
    ASSERT_EQ(images.images.size(), 1u);
    const auto &p = images.images[0];
    EXPECT_TRUE(p.pattern);
    EXPECT_EQ(p.pattern_id, 77);
    EXPECT_EQ(p.mapping, 1);
    EXPECT_EQ(p.palette, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    for (int m : p.modes) EXPECT_EQ(m, 3);
    for (size_t y = 0; y < 8; ++y) {
      // The decoded rows are two bytes each, without the padding of the source. Bottom-up, row 0
      // is compared with bits[28] and row 7 with bits[0].
      size_t from = bottom_up ? 7 - y : y;  // the pattern's top row comes first
      EXPECT_EQ(p.rows[y * 2], bits[from * 4]) << "row " << y;
      EXPECT_EQ(p.rows[y * 2 + 1], bits[from * 4 + 1]) << "row " << y;
    }
    auto figures = Figures(bytes);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].brush.kind, qv::pclxl::Source::Kind::Pattern);
  }
}

TEST(DrawBrushes, RealizedBrushSizesThatDoNotFitAreRefused) {
  DrawRecord d;
  ULONG entries[2] = {0, 0};  // what the colours are read from; the size is refused before the table is copied
  XLATEOBJ huge{};
  huge.cEntries = 0x40000000;  // 4 bytes an entry: past 32 bits
  huge.pulXlate = entries;
  BrushObject brush = BrushObject::pattern([](BrushObject &) { return false; });
  // Cleared first, so that the code read below can only come from this call.
  SetLastError(0);
  EXPECT_FALSE(r::DrvRealizeBrush(&brush, &d.so, nullptr, nullptr, &huge, HS_CROSS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A zeroed surface has a null dhpdev and so names no device record. The error must change from
  // the one left by the call above.
  SURFOBJ other{};
  EXPECT_FALSE(r::DrvRealizeBrush(&brush, &other, nullptr, nullptr, nullptr, HS_CROSS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DrawPrologue, SuppressedOutputAndEmptyBandsWriteNothing) {
  DrawRecord d;
  BrushObject brush = BrushObject::solid(0, 0);
  ClipObject clip(std::vector<RECTL>{{0, 0, 10, 10}});
  d.pdev->bOutputSuppressed = 1;
  EXPECT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
  d.pdev->bOutputSuppressed = 0;
  d.pdev->nBands = 2;
  d.pdev->aBands[0].flags = 0;
  EXPECT_TRUE(r::DrvPaint(&d.so, &clip, &brush, nullptr, kCopyPen));
  EXPECT_TRUE(d.take().empty());
  // The page counts as drawn although neither paint wrote a byte.
  EXPECT_EQ(d.pdev->bPageHasDrawing, 1u);
}

}  // namespace
