// Graphics-state writers: their bytes, the cache that keeps repeated settings out of the stream, and the
// ink tests of the blank-page check.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "xl_graphics.h"
#include "xl_golden.h"

using namespace qv::render;
using xltest::SameBytes;

namespace {

// Calls the graphics-state writers on a memory sink and checks the bytes, the decoded operations
// and the fields left in dev.gs. That state links the two halves of the tests: setters store the
// last pen, brush, width or mode there so that an equal call can stay out of the stream, and the
// ink functions read the same pen and brush entries to decide whether drawing shows. A cache reset
// or a change of value brings the write back. A WriterCase holds one writer call with its golden
// bytes and says whether a repeat is silent.
struct WriterCase {
  const char *what;
  std::function<void(XLWriterState &)> write;  // written twice: the second time must be skipped or not
  std::vector<uint8_t> bytes;
  bool cached;  // the second identical call writes nothing
};

}  // namespace

TEST(XLGraphicsState, WritersAndTheirCache) {
  const uint8_t red[3] = {0xFF, 0x00, 0x00};
  const uint8_t grey = 0x80;
  const uint8_t palette[6] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  // Rows that set no colour mode or resolution rely on the Writer's defaults, one grey byte and
  // 600 dpi; pen style 1 then has dash lengths 60 and 30 (3C 00 1E 00). The last row splits
  // -40000, which sint16 cannot hold: an absolute move to -32768 (00 80), then a relative one of
  // -7232 (C0 E3). Its y waits for the relative move.
  const std::vector<WriterCase> cases = {
      {"RGB brush", [&](XLWriterState &d) { d.settings.color_mode = 2; XLSetBrush(d, red, 0, 0, 0, 0, false); },
       {0xC8, 0xC1, 0x03, 0x00, 0xFF, 0x00, 0x00, 0xF8, 0x0B, 0x63}, true},
      {"grey brush", [&](XLWriterState &d) { XLSetBrush(d, {&grey, 1}, 0, 0, 0, 0, false); },
       {0xC0, 0x80, 0xF8, 0x09, 0x63}, true},
      {"null brush", [&](XLWriterState &d) { XLSetBrush(d, {}, 0, 0, 0, 0, true); },
       {0xC0, 0x00, 0xF8, 0x04, 0x63}, true},
      {"grey pen", [&](XLWriterState &d) { XLSetPen(d, {&grey, 1}, false); }, {0xC0, 0x80, 0xF8, 0x09, 0x79}, true},
      {"null pen", [&](XLWriterState &d) { XLSetPen(d, {}, true); }, {0xC0, 0x00, 0xF8, 0x05, 0x79}, true},
      {"pen width 300", [&](XLWriterState &d) { XLSetPenWidth(d, 300); }, {0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A},
       true},
      {"pen style 1 at 600 dpi", [&](XLWriterState &d) { XLSetPenStyle(d, 1, nullptr, 0); },
       {0xC9, 0xC1, 0x02, 0x00, 0x3C, 0x00, 0x1E, 0x00, 0xF8, 0x4A, 0xC1, 0x00, 0x00, 0xF8, 0x43, 0x70}, true},
      {"pen style 2 at 300 dpi",
       [&](XLWriterState &d) { d.settings.x_dpi = 300; XLSetPenStyle(d, 2, nullptr, 0); },
       {0xC9, 0xC1, 0x02, 0x00, 0x07, 0x00, 0x0F, 0x00, 0xF8, 0x4A, 0xC1, 0x00, 0x00, 0xF8, 0x43, 0x70}, true},
      {"solid line", [&](XLWriterState &d) { XLSetPenStyle(d, 0, nullptr, 0); }, {0xC0, 0x00, 0xF8, 0x4E, 0x70},
       true},
      {"fill mode", [&](XLWriterState &d) { XLSetFillMode(d, 1); }, {0xC0, 0x01, 0xF8, 0x46, 0x6E}, true},
      {"clip mode", [&](XLWriterState &d) { XLSetClipMode(d, 1); }, {0xC0, 0x01, 0xF8, 0x54, 0x7F}, true},
      {"grey space", [&](XLWriterState &d) { XLSetColorSpace(d, 1, nullptr, 0); },
       {0xC0, 0x01, 0xF8, 0x03, 0x6A}, true},
      {"palette space", [&](XLWriterState &d) { XLSetColorSpace(d, 2, palette, 6); },
       {0xC0, 0x02, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC1, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
        0x00, 0xF8, 0x06, 0x6A},
       true},
      {"select pattern", [&](XLWriterState &d) { XLSelectPatternBrush(d, 7); },
       {0xC3, 0x07, 0x00, 0xF8, 0x08, 0x63}, true},
      {"ROP", [&](XLWriterState &d) { XLSetROP(d, 0xCC); }, {0xC0, 0xCC, 0xF8, 0x2C, 0x7B}, false},
      {"paint transfer", [&](XLWriterState &d) { XLSetPaintTxMode(d, 1); }, {0xC0, 0x01, 0xF8, 0x2D, 0x78},
       false},
      {"cursor", [&](XLWriterState &d) { XLSetCursor(d, 100, -5); },
       {0xD3, 0x64, 0x00, 0xFB, 0xFF, 0xF8, 0x4C, 0x6B}, false},
      {"cursor below -32768", [&](XLWriterState &d) { XLSetCursor(d, -40000, 10); },
       {0xD3, 0x00, 0x80, 0x00, 0x00, 0xF8, 0x4C, 0x6B, 0xD3, 0xC0, 0xE3, 0x0A, 0x00, 0xF8, 0x4C, 0x6C}, false},
  };
  for (const WriterCase &c : cases) {
    // A new writer per case keeps one row's cache from silencing the next.
    xltest::Writer w;
    c.write(w.dev);
    std::vector<uint8_t> bytes = w.take();
    EXPECT_TRUE(SameBytes(bytes, c.bytes)) << c.what;
    xltest::Decode(bytes);
    // take() emptied the sink but not dev.gs, so silence here comes from the cache. ROP, paint
    // transfer and cursor must write again.
    c.write(w.dev);
    EXPECT_EQ(w.take().empty(), c.cached) << c.what << ": the second identical call";
  }
}

TEST(XLGraphicsState, ChangedSettingsAreWrittenAgain) {
  xltest::Writer w;
  const uint8_t a = 0x10, b = 0x20;
  XLSetBrush(w.dev, {&a, 1}, 0, 0, 0, 0, false);
  XLSetBrush(w.dev, {&b, 1}, 0, 0, 0, 0, false);
  // Going back to the first colour must write: the cache knows only the last value, not the ones
  // before. With the two widths that makes five operations.
  XLSetBrush(w.dev, {&a, 1}, 0, 0, 0, 0, false);
  XLSetPenWidth(w.dev, 300);
  XLSetPenWidth(w.dev, 301);
  auto job = xltest::Decode(w.take());
  ASSERT_EQ(job.operations.size(), 5u);
  EXPECT_EQ(job.operations[2].find(9)->value.number(), 0x10);
  EXPECT_EQ(job.operations[4].find(75)->value.number(), 301);
}

// A colour shorter than the job's colour mode needs (one grey byte, or r, g, b) writes nothing and leaves the
// cache alone, so the next whole colour still goes out; a grey job takes the first byte of a longer one.
TEST(XLGraphicsState, AColourShorterThanItsSpaceIsRefused) {
  const uint8_t one[1] = {0x00}, three[3] = {0x40, 0x50, 0x60};
  // Only four bytes: the pattern row below announces eight bytes of data, so the writer has to
  // compare that size with the span and refuse.
  const std::array<uint8_t, 4> cells{0xAA, 0x55, 0xAA, 0x55};
  struct Case {
    const char *what;
    int16_t color_mode;
    std::function<void(XLWriterState &)> write;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"one byte for an RGB brush", 2, [&](XLWriterState &d) { XLSetBrush(d, one, 0, 0, 0, 0, false); }, {}},
      {"one byte for an RGB pen", 2, [&](XLWriterState &d) { XLSetPen(d, one, false); }, {}},
      {"pattern data past the cells", 1, [&](XLWriterState &d) { XLSetBrush(d, cells, 8, 8, 8, 3, false); }, {}},
      {"three bytes for a grey pen", 1, [&](XLWriterState &d) { XLSetPen(d, three, false); },
       {0xC0, 0x40, 0xF8, 0x09, 0x79}},
      {"three bytes for an RGB pen", 2, [&](XLWriterState &d) { XLSetPen(d, three, false); },
       {0xC8, 0xC1, 0x03, 0x00, 0x40, 0x50, 0x60, 0xF8, 0x0B, 0x79}},
  };
  for (const Case &c : cases) {
    xltest::Writer w;
    w.dev.settings.color_mode = c.color_mode;
    c.write(w.dev);
    EXPECT_TRUE(SameBytes(w.take(), c.bytes)) << c.what;
  }
  xltest::Writer w;
  w.dev.settings.color_mode = 2;
  XLSetPen(w.dev, one, false);
  EXPECT_EQ(w.dev.gs.pen.kind, kCacheUnknown);
  XLSetPen(w.dev, three, false);
  EXPECT_FALSE(w.take().empty());
}

TEST(XLGraphicsState, ResetRasterModesAfterThePageReset) {
  xltest::Writer w;
  ResetXLGraphicsCache(w.dev, false);
  // 204 is 0xCC, the ROP byte near the end. After the cache reset none of the three modes counts
  // as already set, so paint transfer, source transfer and ROP go out, in that order.
  XLResetRasterModes(w.dev, 204);
  EXPECT_TRUE(SameBytes(w.take(), {0xC0, 0x00, 0xF8, 0x2D, 0x78, 0xC0, 0x00, 0xF8, 0x2D, 0x7C, 0xC0, 0xCC, 0xF8,
                                   0x2C, 0x7B}));
  // The modes last written are remembered and compared here: a repeat is silent, and after source
  // transfer alone is changed only its operator, 0x7C, is written.
  XLResetRasterModes(w.dev, 204);
  EXPECT_TRUE(w.take().empty());
  XLSetSourceTxMode(w.dev, 1);
  w.take();
  XLResetRasterModes(w.dev, 204);
  EXPECT_TRUE(SameBytes(w.take(), {0xC0, 0x00, 0xF8, 0x2D, 0x7C}));
}

TEST(XLGraphicsState, PageResetForgetsTheCache) {
  xltest::Writer w;
  const uint8_t g = 0;
  XLSetBrush(w.dev, {&g, 1}, 0, 0, 0, 0, false);
  XLSetPenWidth(w.dev, 5);
  XLSetFillMode(w.dev, 1);
  w.take();
  ResetXLGraphicsCache(w.dev, true);
  EXPECT_EQ(w.dev.gs.char_scale[0], -1.0f);
  EXPECT_EQ(w.dev.gs.char_angle, -1);
  EXPECT_EQ(w.dev.gs.pattern_id, 1);
  EXPECT_TRUE(w.dev.gs.define_pattern_first);
  XLSetBrush(w.dev, {&g, 1}, 0, 0, 0, 0, false);
  XLSetPenWidth(w.dev, 5);
  XLSetFillMode(w.dev, 0);  // the reset's fill mode is 0: nothing to write
  EXPECT_EQ(xltest::Decode(w.take()).operations.size(), 2u);
}

TEST(XLPatterns, DefineIndexedPatternThenSelectById) {
  xltest::Writer w;
  std::array<uint8_t, 8> cells{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // The numbers are width, height, data size and pattern id. A first use gives four operations:
  // begin, rows and end of the definition (0xB3 to 0xB5), then the select with 0x63.
  XLSetBrush(w.dev, cells, 8, 8, cells.size(), 3, false);
  std::vector<uint8_t> bytes = w.take();
  auto job = xltest::Decode(bytes);
  ASSERT_EQ(job.operations.size(), 4u);
  EXPECT_EQ(job.operations[0].op, 0xB3);
  EXPECT_EQ(job.operations[0].find(105)->value.number(), 3);
  EXPECT_EQ(job.operations[0].find(103)->value.number(0), 8);
  EXPECT_EQ(job.operations[1].op, 0xB4);
  ASSERT_TRUE(job.operations[1].data.has_value());
  // Eight one-byte rows grow to 8 x 4 = 32 bytes; the row bytes then stand at offsets 0, 4, 8 and
  // so on.
  ASSERT_EQ(job.operations[1].data->size(), 32u);  // rows padded to four bytes
  EXPECT_TRUE(SameBytes(std::vector<uint8_t>(job.operations[1].data->begin(), job.operations[1].data->begin() + 8),
                        {0xAA, 0, 0, 0, 0x55, 0, 0, 0}));
  EXPECT_EQ(job.operations[2].op, 0xB5);
  EXPECT_EQ(job.operations[3].op, 0x63);
  EXPECT_EQ(job.operations[3].find(8)->value.number(), 3);
  // Defined once: the next pattern brush selects the current pattern.
  w.dev.gs.pattern_id = 3;
  XLSetBrush(w.dev, cells, 8, 8, cells.size(), 3, false);
  EXPECT_TRUE(SameBytes(w.take(), {0xC3, 0x03, 0x00, 0xF8, 0x08, 0x63}));
}

TEST(XLPatterns, RasterPatternBlocks) {
  xltest::Writer w;
  w.dev.gs.pattern_id = 9;
  w.dev.settings.color_pattern = true;
  XLBeginScaledRastPattern(w.dev, 16, 2, 3, 1);
  std::vector<uint8_t> small(10, 0x11), large(300, 0x22);
  // The -2 passed with the first block ends up as compress mode 3, delta row. 300 bytes are more
  // than a one-byte length can hold, so the second block needs the wide form of the embedded
  // length.
  XLReadRastPattern(w.dev, small.data(), 0, 1, 10, -2);
  XLReadRastPattern(w.dev, large.data(), 1, 1, 300, 1);
  XLEndRastPattern(w.dev);
  std::vector<uint8_t> bytes = w.take();
  auto job = xltest::Decode(bytes);
  ASSERT_EQ(job.operations.size(), 5u);
  EXPECT_EQ(job.operations[0].find(98)->value.number(), 2);  // 8 bits
  EXPECT_EQ(job.operations[0].find(103)->value.number(0), 64);
  EXPECT_EQ(job.operations[1].find(101)->value.number(), 3);  // delta row
  EXPECT_EQ(job.operations[1].data->size(), 10u);
  EXPECT_EQ(job.operations[2].data->size(), 300u);
  EXPECT_EQ(job.operations[4].find(8)->value.number(), 9);
  EXPECT_EQ(w.dev.gs.brush.kind, 5);
}

TEST(XLInk, DrawingLeavesInk) {
  struct Case { const char *what; uint8_t brush; bool brush_no_ink; uint8_t pen; bool pen_no_ink; bool white; bool ink; };
  // The kinds read as 255 unknown, 1 null, 2 grey and 4 pattern. In the rows with an unknown pen
  // or brush the answer is no ink; otherwise one of the two that can mark is enough, as in the
  // last row, where a white pattern meets a black pen.
  const std::array<Case, 9> cases{{
      {"both unknown", 255, false, 255, false, false, false},
      {"brush unknown, pen null", 255, false, 1, false, false, false},
      {"pen unknown, white brush", 2, true, 255, false, false, false},
      {"white brush, null pen", 2, true, 1, false, false, false},
      {"grey brush, null pen", 2, false, 1, false, false, true},
      {"null brush, black pen", 1, false, 2, false, false, true},
      {"pattern, null pen", 4, false, 1, false, false, true},
      {"white pattern, null pen", 4, false, 1, false, true, false},
      {"white pattern, black pen", 4, false, 2, false, true, true},
  }};
  for (const Case &c : cases) {
    xltest::Writer w;
    w.dev.gs.brush.kind = c.brush;
    w.dev.gs.brush_no_ink = c.brush_no_ink;
    w.dev.gs.pen.kind = c.pen;
    w.dev.gs.pen_no_ink = c.pen_no_ink;
    // Here 4 is an id, not a kind: the pattern counts as white only when this id is in the white
    // list.
    w.dev.gs.pattern_id = 4;
    if (c.white) {
      ASSERT_EQ(UpdateWhitePatternList(w.dev, 4, true), 1);
    }
    EXPECT_EQ(DrawingLeavesInk(w.dev), c.ink) << c.what;
    w.dev.settings.ui_drawing = true;
    EXPECT_FALSE(DrawingLeavesInk(w.dev)) << c.what << " while the UI driver draws";
  }
}

TEST(XLInk, WhiteGreyBrushWithNullPenLeavesNoInk) {
  xltest::Writer w;
  const uint8_t white = 0xFF;
  // Same rule through the real setters: a grey of 0xFF leaves no ink, and changing to black does,
  // while the null pen adds nothing.
  XLSetBrush(w.dev, {&white, 1}, 0, 0, 0, 0, false);
  XLSetPen(w.dev, {}, true);
  EXPECT_FALSE(DrawingLeavesInk(w.dev));
  const uint8_t black = 0;
  XLSetBrush(w.dev, {&black, 1}, 0, 0, 0, 0, false);
  EXPECT_TRUE(DrawingLeavesInk(w.dev));
}

TEST(XLInk, MarksOnlyWhileBlankPagesAreSkipped) {
  xltest::Writer w;
  // Without stop_blank_paper nothing is recorded; once it is on, marks collect until ui_drawing
  // blocks new ones. The earlier mark stays.
  MarkInk(w.dev, kInkRectangle);
  EXPECT_EQ(w.dev.gs.ink_marks, 0u);
  w.dev.settings.stop_blank_paper = true;
  MarkInk(w.dev, kInkRectangle);
  EXPECT_EQ(w.dev.gs.ink_marks, kInkRectangle);
  w.dev.settings.ui_drawing = true;
  MarkInk(w.dev, kInkText);
  EXPECT_EQ(w.dev.gs.ink_marks, kInkRectangle);
}

TEST(XLInk, TextHasInk) {
  // With the double-byte flag, 0x8140 and 0x0D0A are blanks like 13 and 32, so the four units
  // leave no ink.
  const char16_t wide_blank[] = {13, 32, 0x8140, 0x0D0A};
  const char16_t wide_text[] = {32, u'A'};
  EXPECT_TRUE(TextHasInk(true, false, false, wide_blank, 4));  // 0x8140 is a character without double-byte
  EXPECT_FALSE(TextHasInk(true, false, true, wide_blank, 4));
  EXPECT_TRUE(TextHasInk(true, false, true, wide_text, 2));
  EXPECT_FALSE(TextHasInk(false, false, false, "\t\r\n \v\f", 6));
  EXPECT_TRUE(TextHasInk(false, false, false, " x", 2));
  // With the second flag set even a lone space counts as ink.
  EXPECT_TRUE(TextHasInk(false, true, false, " ", 1));
  EXPECT_FALSE(TextHasInk(false, false, false, "", 0));
}

TEST(XLInk, WhitePatternList) {
  xltest::Writer w;
  // Id 0 is refused with 0. The other calls return 1 even when nothing changes: removing an id
  // that is not listed, or adding 5 a second time, which leaves one entry.
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 0, true), 0);
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 5, false), 1);  // not listed: nothing changes
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 5, true), 1);
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 6, true), 1);
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 5, true), 1);
  EXPECT_EQ(w.dev.gs.white_patterns, (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(UpdateWhitePatternList(w.dev, 5, false), 1);
  EXPECT_EQ(w.dev.gs.white_patterns, (std::vector<uint16_t>{6}));
}

TEST(XLInk, PaletteHasColor) {
  const uint8_t white_rgb[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // One byte below 0xFF is enough: the entry FF FE FF counts as colour.
  const uint8_t one_black[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF};
  const uint8_t grey[2] = {0xFF, 0x00};
  EXPECT_FALSE(PaletteHasColor(2, white_rgb));
  EXPECT_TRUE(PaletteHasColor(2, one_black));
  EXPECT_TRUE(PaletteHasColor(1, grey));
  EXPECT_FALSE(PaletteHasColor(1, std::span(grey, 1)));
}

TEST(XLRop, MixModeToRop) {
  struct Case { int mix; int32_t rop; };
  // Modes 1 to 16 are valid; 0 and 17 on either side give -1.
  constexpr std::array<Case, 8> cases{{
      {1, 0x00000042}, {6, 0x00550009}, {7, 0x005A0049}, {11, 0x00AA0029}, {13, 0x00F00021},
      {16, 0x00FF0062}, {0, -1}, {17, -1},
  }};
  for (const Case &c : cases) EXPECT_EQ(MixModeToRop(c.mix), c.rop) << c.mix;
  // The ROP3 byte keeps the truth table: pen copy is P (0xF0), not-pen is 0x0F, nop is D (0xAA).
  EXPECT_EQ((MixModeToRop(4) >> 16) & 0xFF, 0x0F);
  // The ROP3 byte sits in bits 16 to 23. Pen and destination combine there bit by bit: mode 9 is
  // F0 & AA = A0, mode 15 is F0 | AA = FA.
  EXPECT_EQ((MixModeToRop(9) >> 16) & 0xFF, 0xF0 & 0xAA);
  EXPECT_EQ((MixModeToRop(15) >> 16) & 0xFF, 0xF0 | 0xAA);
}
