// Soft-font and text writers: their bytes, the font byte count and the character-attribute cache.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "xl_golden.h"
#include "xl_text.h"

using namespace qv::render;
using xltest::SameBytes;

namespace {

// Builds the expected bytes of a string operand: the array tag, the tag of a 16-bit length, the
// length low byte first, then the characters. The length's high byte is never set and stays 0 from
// the vector's initialisation, so names must stay under 256 characters. "F1" gives C8 C1 02 00 46
// 31.
std::vector<uint8_t> Name(std::string_view n) {
  std::vector<uint8_t> out(4 + n.size());
  out[0] = 0xC8;
  out[1] = 0xC1;
  out[2] = static_cast<uint8_t>(n.size());
  for (size_t i = 0; i < n.size(); ++i) out[4 + i] = static_cast<uint8_t>(n[i]);
  return out;
}

// Joins the parts in the order given. Braced byte lists and results of Name or Real can be mixed,
// because each part becomes a vector of its own.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Real(float v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 24)};
}

}  // namespace

TEST(XLSoftFont, HeaderChunksAndTheirCount) {
  xltest::Writer w;
  XLBeginFontHeader(w.dev, "F1");
  const std::vector<uint8_t> chunk = {0, 0, 0, 0, 0xFE, 0, 4, 0};
  XLReadFontHeader(w.dev, chunk);
  XLEndFontHeader(w.dev);
  EXPECT_TRUE(SameBytes(w.take(), Cat({Name("F1"), {0xF8, 0xA8, 0xC0, 0x00, 0xF8, 0xA9, 0x4F},
                                       {0xC1, 0x08, 0x00, 0xF8, 0xA7, 0x50, 0xFA, 0x08, 0x00, 0x00, 0x00}, chunk,
                                       {0x51}})));
  // The count is smaller than the stream, which is 33 bytes. 7 matches what follows the name in
  // the opening, 8 is the chunk and 1 the closing operator; the 6 bytes of the name and the 11
  // that introduce the chunk are left out.
  EXPECT_EQ(w.dev.fonts.bytes_sent, 7u + 8 + 1);
}

TEST(XLSoftFont, BitmapCharacterLengthFormsAndRowWidening) {
  struct Case {
    uint32_t data_length;
    std::vector<uint8_t> prefix;
  };
  // 245 data bytes make a character of 255: the one-byte length; one byte more needs four.
  for (const Case &c : {Case{245, {0xFB, 0xFF}}, Case{246, {0xFA, 0x00, 0x01, 0x00, 0x00}}}) {
    xltest::Writer w;
    // A row of 8 pixels is one byte, so the height equals the data length. The row width and the
    // glyph width are both 8, which keeps row widening out of this part of the test.
    XLBitmapGlyph g{1, 2, 8, static_cast<uint16_t>(c.data_length), 8};
    std::vector<uint8_t> rows(c.data_length, 0xAA);
    XLDownloadChar(w.dev, "F", rows, c.data_length, 0x41, nullptr, &g, true);
    std::vector<uint8_t> bytes = w.take();
    // The size covers the 10-byte glyph header as well as the rows: 245 + 10 is 255, and 246 + 10
    // is 256, written 00 01. It appears both in the attribute and in the length prefix. The fields
    // inside the glyph header go high byte first, unlike the operands before them.
    uint32_t size = c.data_length + 10;
    std::vector<uint8_t> head = Cat({Name("F"), {0xF8, 0xA8, 0x52, 0xC1, 0x41, 0x00, 0xF8, 0xA2, 0xC2,
                                                 static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0,
                                                 0xF8, 0xA3, 0x53},
                                     c.prefix, {0, 0, 0, 1, 0, 2, 0, 8, 0, static_cast<uint8_t>(c.data_length)}});
    // This has to stop the test on a short stream, because the next line takes head.size() bytes
    // from the start without checking.
    ASSERT_EQ(bytes.size(), head.size() + c.data_length);
    EXPECT_TRUE(SameBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head));
    // For 245 data bytes this is 3 + 13 + 2 + 10 + 245 = 273. The 5 bytes of the font name are in
    // the stream but not in the count.
    EXPECT_EQ(w.dev.fonts.bytes_sent, 3 + 13 + c.prefix.size() + 10 + c.data_length);
  }

  // A glyph 10 pixels wide in 32-pixel rows: each 2-byte source row gets 2 zero bytes.
  xltest::Writer w;
  XLBitmapGlyph g{0, 3, 32, 3, 10};
  const std::vector<uint8_t> rows = {0xFF, 0xC0, 0x80, 0x40, 0x12, 0x34};
  // The length passed is the one after widening, 3 rows of 4 bytes, while the source holds only 6
  // bytes.
  XLDownloadChar(w.dev, "F", rows, 12, 0x42, nullptr, &g, true);
  XLDownloadChar(w.dev, "F", rows, 12, 0x43, nullptr, &g, true);  // BeginChar only once
  XLEndChar(w.dev);
  auto job = xltest::Decode(w.take());
  auto reads = job.all(0x53);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(job.all(0x52).size(), 1u);
  EXPECT_EQ(job.all(0x54).size(), 1u);
  ASSERT_TRUE(reads[0]->data);
  EXPECT_TRUE(SameBytes(*reads[0]->data, {0, 0, 0, 0, 0, 3, 0, 32, 0, 3, 0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0, 0x12,
                                         0x34, 0, 0}));
  // Ending the character download clears the flag that made the second download skip its opening.
  EXPECT_FALSE(w.dev.fonts.char_download_open);
}

// The code passed in is 0x41 each time, but only an ordinary glyph keeps it. The default character
// goes out as 0xFFFF with glyph id 0, and a component as 0xFFFF with its own glyph id.
TEST(XLSoftFont, TrueTypeCharactersAndTheirCodes) {
  const std::vector<uint8_t> glyph = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00};
  struct Case {
    const char *what;
    XLTrueTypeGlyph g;
    uint16_t code, glyph_id;
  };
  const Case cases[] = {
      {"ordinary", {0x1200, 0x3402, 0, 0, 36}, 0x41, 36},
      {"default character", {0x1200, 0x3402, 1, 0, 36}, 0xFFFF, 0},
      {"component", {0x1200, 0x3402, 0, 1, 36}, 0xFFFF, 36},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    xltest::Writer w;
    // With a download marked as already open, neither the font name nor BeginChar is written, so
    // the expected bytes start at the character code.
    w.dev.fonts.char_download_open = true;
    XLDownloadChar(w.dev, "F", glyph, 10, 0x41, &c.g, nullptr, false);
    // The size 20 is the 10-byte header plus 10 glyph bytes, and the 18 inside the header leaves
    // out its first two bytes. The two metrics go out low byte first, 0x1200 as 00 12, but the
    // glyph id goes high byte first. The length prefix has its four-byte form even for 20 bytes,
    // unlike the bitmap calls above, which pass true as the last argument.
    EXPECT_TRUE(SameBytes(w.take(), Cat({{0xC1, static_cast<uint8_t>(c.code), static_cast<uint8_t>(c.code >> 8),
                                          0xF8, 0xA2, 0xC2, 20, 0, 0, 0, 0xF8, 0xA3, 0x53, 0xFA, 20, 0, 0, 0},
                                         {1, 1, 0, 18, 0x00, 0x12, 0x02, 0x34, static_cast<uint8_t>(c.glyph_id >> 8),
                                          static_cast<uint8_t>(c.glyph_id)},
                                         glyph})));
    // The sum is 41 while the stream here has 38 bytes: the 3 for the opening are counted although
    // the download was already open.
    EXPECT_EQ(w.dev.fonts.bytes_sent, 3u + 13 + 5 + 10 + 10);
  }
}

TEST(XLSoftFont, RemoveAndSelect) {
  xltest::Writer w;
  XLRemoveFont(w.dev, "BP00001234Arial");
  EXPECT_TRUE(SameBytes(w.take(), Cat({Name("BP00001234Arial"), {0xF8, 0xA8, 0x55}})));
  XLFontSelection font;
  // The trailing spaces are part of the name and are expected in the output, so the length sent is
  // that of the padded name.
  std::strcpy(font.name, "Courier         ");
  font.char_size = 50;
  // 629 is 0x0275, hence the bytes 75 02 below.
  font.symbol_set = 629;
  XLSetFont(w.dev, font);
  EXPECT_TRUE(SameBytes(w.take(), Cat({Name("Courier         "),
                                       {0xF8, 0xA8, 0xC1, 50, 0, 0xF8, 0xA6, 0xC1, 0x75, 0x02, 0xF8, 0xAA, 0x6F}})));
}

TEST(XLSoftFont, CharacterAttributesAndTheirCache) {
  struct Case {
    const char *what;
    std::function<void(XLWriterState &)> write;  // written twice: the second is cached
    std::vector<uint8_t> bytes;
  };
  // Each value must differ from what a fresh writer holds, or the first write would send nothing;
  // an angle of 0 would fail here, as the end of this test shows.
  const std::vector<Case> cases = {
      {"angle 90", [](XLWriterState &d) { XLSetCharAngle(d, 90); }, {0xC3, 90, 0, 0xF8, 0xA1, 0x64}},
      {"scale", [](XLWriterState &d) { XLSetCharScale(d, 2.0f, 1.0f); },
       Cat({{0xD5}, Real(2.0f), Real(1.0f), {0xF8, 0xA4, 0x65}})},
      {"shear", [](XLWriterState &d) { XLSetCharShear(d, 0.31623f, 0.0f); },
       Cat({{0xD5}, Real(0.31623f), Real(0.0f), {0xF8, 0xA5, 0x66}})},
      {"bold", [](XLWriterState &d) { XLSetCharBoldValue(d, 0.015f); },
       Cat({{0xC5}, Real(0.015f), {0xF8, 0xB1, 0x7D}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new writer for each case keeps one attribute's cached value from affecting the next.
    xltest::Writer w;
    c.write(w.dev);
    EXPECT_TRUE(SameBytes(w.take(), c.bytes));
    c.write(w.dev);
    EXPECT_TRUE(w.take().empty());
  }

  // A new scale makes the next angle go out even when it is the one in force.
  xltest::Writer w;
  XLSetCharAngle(w.dev, 0);
  EXPECT_TRUE(w.take().empty());
  XLSetCharScale(w.dev, 1.5f, 1.0f);
  w.take();
  XLSetCharAngle(w.dev, 0);
  EXPECT_TRUE(SameBytes(w.take(), {0xC3, 0, 0, 0xF8, 0xA1, 0x64}));
  // A shear leaves the angle cached.
  XLSetCharShear(w.dev, 0.5f, 0.0f);
  w.take();
  XLSetCharAngle(w.dev, 0);
  EXPECT_TRUE(w.take().empty());
}

TEST(XLText, CodesAdvancesAndInk) {
  xltest::Writer w;
  w.dev.settings.stop_blank_paper = true;
  const uint8_t bytes[] = {'A', 0xE9};
  const int16_t dx[] = {30, 0}, zero[] = {0, 0};
  // The first flag selects the width of the codes: false reads bytes and true reads 16-bit values,
  // as in the calls below. One nonzero x advance is enough to send the whole x array, while the
  // all-zero y array is dropped.
  XLText(w.dev, false, false, false, bytes, dx, zero, 2);
  EXPECT_TRUE(SameBytes(w.take(), {0xC8, 0xC1, 2, 0, 'A', 0xE9, 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 30, 0, 0, 0, 0xF8,
                                   0xAF, 0xA8}));
  EXPECT_TRUE(w.dev.gs.ink_marks & kInkText);

  // All-zero advances and a single code send no spacing; blanks leave no ink.
  xltest::Writer blank;
  blank.dev.settings.stop_blank_paper = true;
  const uint16_t spaces[] = {0x20, 0x20};
  XLText(blank.dev, true, false, false, spaces, zero, zero, 2);
  EXPECT_TRUE(SameBytes(blank.take(), {0xC9, 0xC1, 2, 0, 0x20, 0, 0x20, 0, 0xF8, 0xAB, 0xA8}));
  EXPECT_FALSE(blank.dev.gs.ink_marks & kInkText);
  // The first advance is 30 in both directions, yet nothing is sent for it because the count is 1.
  XLText(blank.dev, true, false, false, spaces, dx, dx, 1);
  EXPECT_TRUE(SameBytes(blank.take(), {0xC9, 0xC1, 1, 0, 0x20, 0, 0xF8, 0xAB, 0xA8}));
  // Glyph indexes always count as ink.
  XLText(blank.dev, true, true, false, spaces, nullptr, nullptr, 2);
  // The mark was still clear after the two calls with blanks, so it can only come from this one.
  // Null advance arrays are accepted and mean no spacing.
  EXPECT_TRUE(blank.dev.gs.ink_marks & kInkText);
  // The decoder reads it all.
  XLText(w.dev, true, false, true, spaces, zero, dx, 2);
  auto job = xltest::Decode(w.take());
  ASSERT_EQ(job.operations.size(), 1u);
  ASSERT_NE(job.operations[0].find(176), nullptr);
  // Only the y advances are nonzero this time. They come back under attribute 176, next to the
  // 0xAF (175) that carried the x advances in the first call.
  EXPECT_EQ(job.operations[0].find(176)->value.numbers, (std::vector<double>{30, 0}));
}
