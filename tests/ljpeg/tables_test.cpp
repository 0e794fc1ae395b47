// The encoder's fixed tables against their published sources: the Annex K quantisation and Huffman tables
// of ITU-T T.81 (spot values and code words as the standard prints them, and entry for entry against
// libjpeg's copies), the quality scaling against libjpeg's for every quality, the zigzag order, and the DCT
// against a floating-point reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>

#include "fdct.h"
#include "huffman.h"
#include "quantise.h"
#include "zigzag.h"

namespace {

using namespace qv::jpeg;

// A libjpeg compressor with its defaults at a quality, for its copies of the tables.
struct LibjpegDefaults {
  // cinfo.err holds the address of jerr, so the two must live in one object that stays put: a
  // copied or moved LibjpegDefaults would still point at the old jerr.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  explicit LibjpegDefaults(int quality) {
    // The error manager goes in before jpeg_create_compress, because libjpeg reports its failures
    // through cinfo.err, including those of the create call.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // jpeg_set_defaults picks the JPEG colour space from in_color_space, so this has to be set
    // first. RGB input gives YCbCr, with table 0 for luminance and table 1 for chrominance.
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline tables, so libjpeg caps the scaled entries at 255 at low qualities.
    jpeg_set_quality(&cinfo, quality, TRUE);
  }
  // The tables behind quant_tbl_ptrs and the Huffman pointers are freed here, so they may be read
  // only while this object lives.
  ~LibjpegDefaults() { jpeg_destroy_compress(&cinfo); }
};

TEST(QuantTables, AnnexKBaseValues) {
  // Corners and a few inner entries of Tables K.1 and K.2, row-major.
  struct Case { const std::array<uint8_t, 64> *table; int row, col, value; };
  // Each entry is looked up at row * 8 + col, so row 4, col 5 reads index 37, which holds 109.
  const Case cases[] = {
      {&kLuminanceQuantBase, 0, 0, 16},   {&kLuminanceQuantBase, 0, 7, 61},  {&kLuminanceQuantBase, 7, 0, 72},
      {&kLuminanceQuantBase, 7, 7, 99},   {&kLuminanceQuantBase, 4, 5, 109}, {&kLuminanceQuantBase, 6, 5, 121},
      {&kLuminanceQuantBase, 3, 5, 87},   {&kLuminanceQuantBase, 1, 5, 58},  {&kChrominanceQuantBase, 0, 0, 17},
      {&kChrominanceQuantBase, 0, 3, 47}, {&kChrominanceQuantBase, 1, 3, 66}, {&kChrominanceQuantBase, 2, 2, 56},
      {&kChrominanceQuantBase, 2, 3, 99}, {&kChrominanceQuantBase, 7, 7, 99},
  };
  for (const Case &c : cases)
    EXPECT_EQ((*c.table)[c.row * 8 + c.col], c.value) << "row " << c.row << " col " << c.col;
}

TEST(QuantTables, ScaledLikeLibjpegAtEveryQuality) {
  for (int q = 1; q <= 100; ++q) {
    // A fresh compressor per quality keeps one round's tables from leaking into the next.
    LibjpegDefaults ref(q);
    const QuantTable luma = scale_quant_table(kLuminanceQuantBase, q);
    const QuantTable chroma = scale_quant_table(kChrominanceQuantBase, q);
    for (int i = 0; i < 64; ++i) {
      // Both sides are in row-major order here, not zigzag, so one index serves both. ASSERT stops
      // at the first difference instead of printing thousands.
      ASSERT_EQ(luma.q[i], ref.cinfo.quant_tbl_ptrs[0]->quantval[i]) << "quality " << q << " entry " << i;
      ASSERT_EQ(chroma.q[i], ref.cinfo.quant_tbl_ptrs[1]->quantval[i]) << "quality " << q << " entry " << i;
    }
  }
}

TEST(QuantTables, QualityScalePoints) {
  struct Case { int quality, scale; };
  // The expected values follow libjpeg's integer rule: 5000 / q below 50 and 200 - 2q from 50 up.
  // So 49 gives 5000 / 49 = 102, and 75 gives 200 - 150 = 50.
  for (const Case c : {Case{1, 5000}, Case{25, 200}, Case{49, 102}, Case{50, 100}, Case{75, 50}, Case{100, 0}})
    EXPECT_EQ(quality_scale(c.quality), c.scale) << "quality " << c.quality;
  const QuantTable q50 = scale_quant_table(kLuminanceQuantBase, 50);
  const QuantTable q100 = scale_quant_table(kLuminanceQuantBase, 100);
  const QuantTable q25 = scale_quant_table(kLuminanceQuantBase, 25);
  const QuantTable q75 = scale_quant_table(kChrominanceQuantBase, 75);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(q50.q[i], kLuminanceQuantBase[i]);
    // Scale 0 would turn all the entries into 0, which cannot be a divisor, so 1 is the floor.
    EXPECT_EQ(q100.q[i], 1);
    // Scale 200 doubles an entry, 16 to 32, and 255 is the most an 8-bit table entry can hold.
    EXPECT_EQ(q25.q[i], std::min(2 * kLuminanceQuantBase[i], 255));
    // Scale 50 rounds halves up: 17 gives (17 * 50 + 50) / 100 = 9, the same as (17 + 1) / 2.
    EXPECT_EQ(q75.q[i], (kChrominanceQuantBase[i] + 1) / 2);
  }
}

TEST(Quantiser, RoundsHalvesAwayFromZero) {
  QuantTable t = scale_quant_table(kLuminanceQuantBase, 50);  // entry 0: q = 16, so 8 q = 128
  std::array<int32_t, 64> dct{};
  std::array<int16_t, 64> out{};
  struct Case { int32_t x; int16_t q; };
  // With a divisor of 128 a half is 64, so 63 gives 0 and 64 gives 1. Likewise 191 stays at 1, as
  // (191 + 64) / 128 = 1, and 192 reaches 2. The negative cases mirror these.
  for (const Case c : {Case{0, 0}, Case{63, 0}, Case{64, 1}, Case{-63, 0}, Case{-64, -1}, Case{191, 1},
                       Case{192, 2}, Case{-192, -2}, Case{8191, 64}, Case{-8191, -64}}) {
    dct[0] = c.x;
    quantise_block(dct.data(), t, out.data());
    EXPECT_EQ(out[0], c.q) << "x " << c.x;
  }
  // Every divisor 8 q (q = 1 ... 255, from tables the builder makes at quality 50) and every dividend the DCT
  // can produce divide exactly.
  for (int first = 1; first <= 255; first += 64) {
    std::array<uint8_t, 64> base;
    // The four tables start at 1, 65, 129 and 193. The last would run to 256, which wraps to 0 in
    // a uint8_t, so it is held at 255.
    for (int i = 0; i < 64; ++i) base[i] = static_cast<uint8_t>(std::min(first + i, 255));
    // Quality 50 is scale 100, which leaves the base entries as they are, so q below can be read
    // from base.
    const QuantTable table = scale_quant_table(base, 50);
    for (int32_t x = -15000; x <= 15000; x += 3) {
      // The same dividend in all 64 places tries 64 divisors with one call.
      dct.fill(x);
      quantise_block(dct.data(), table, out.data());
      for (int k = 0; k < 64; ++k) {
        // The quantiser writes its output in zigzag order while base is row-major, so output k was
        // divided by the entry at kZigzag[k].
        const int q = base[kZigzag[k]];
        // The sign is applied after the division, so halves move away from zero on both sides: x =
        // -12 with q = 3 gives (12 + 12) / 24 = 1, then -1.
        const int32_t expect = (x < 0 ? -1 : 1) * ((std::abs(x) + 4 * q) / (8 * q));
        ASSERT_EQ(out[k], expect) << "x " << x << " q " << q;
      }
    }
  }
}

template <size_t N>
void expect_matches_libjpeg(const HuffmanTable<N> &table, const JHUFF_TBL *ref, const char *name) {
  SCOPED_TRACE(name);
  size_t total = 0;
  for (int len = 1; len <= 16; ++len) {
    // libjpeg indexes bits by code length and leaves bits[0] unused, while our array starts at
    // length 1, hence the shift by one.
    EXPECT_EQ(table.bits[len - 1], ref->bits[len]) << "codes of length " << len;
    total += table.bits[len - 1];
  }
  // The code counts must add up to the number of symbols before the symbol lists are compared; the
  // ASSERT keeps the loop from comparing lists of different lengths.
  ASSERT_EQ(total, N);
  for (size_t i = 0; i < N; ++i) EXPECT_EQ(table.values[i], ref->huffval[i]) << "symbol " << i;
}

TEST(HuffmanTables, MatchLibjpegStandardTables) {
  // The quality does not touch the Huffman tables, so one value is enough.
  LibjpegDefaults ref(75);
  expect_matches_libjpeg(kLuminanceDc, ref.cinfo.dc_huff_tbl_ptrs[0], "K.3");
  expect_matches_libjpeg(kChrominanceDc, ref.cinfo.dc_huff_tbl_ptrs[1], "K.4");
  expect_matches_libjpeg(kLuminanceAc, ref.cinfo.ac_huff_tbl_ptrs[0], "K.5");
  expect_matches_libjpeg(kChrominanceAc, ref.cinfo.ac_huff_tbl_ptrs[1], "K.6");
}

// Writes a code from its highest bit down. The length decides how many digits appear, so leading
// zeros are kept: code 2 of length 3 gives "010". A symbol of length 0 gives an empty string.
std::string code_string(const HuffmanCodes &codes, int symbol) {
  std::string s;
  for (int b = codes.length[symbol] - 1; b >= 0; --b) s += (codes.code[symbol] >> b & 1) ? '1' : '0';
  return s;
}

// An AC symbol holds the zero run in its high four bits and the size in its low four, so 0xFA is a
// run of 15 with size 10. 0x00 is EOB and 0xF0 is ZRL.
TEST(HuffmanTables, CodeWordsAsPrintedInAnnexK) {
  struct Case { const HuffmanCodes *codes; const char *table; int symbol; const char *word; };
  const Case cases[] = {
      {&kLuminanceDcCodes, "K.3", 0, "00"},          {&kLuminanceDcCodes, "K.3", 1, "010"},
      {&kLuminanceDcCodes, "K.3", 5, "110"},         {&kLuminanceDcCodes, "K.3", 6, "1110"},
      {&kLuminanceDcCodes, "K.3", 11, "111111110"},  {&kChrominanceDcCodes, "K.4", 0, "00"},
      {&kChrominanceDcCodes, "K.4", 3, "110"},       {&kChrominanceDcCodes, "K.4", 11, "11111111110"},
      {&kLuminanceAcCodes, "K.5", 0x00, "1010"},     {&kLuminanceAcCodes, "K.5", 0x01, "00"},
      {&kLuminanceAcCodes, "K.5", 0x03, "100"},      {&kLuminanceAcCodes, "K.5", 0x11, "1100"},
      {&kLuminanceAcCodes, "K.5", 0xF0, "11111111001"}, {&kLuminanceAcCodes, "K.5", 0xFA, "1111111111111110"},
      {&kChrominanceAcCodes, "K.6", 0x00, "00"},     {&kChrominanceAcCodes, "K.6", 0x01, "01"},
      {&kChrominanceAcCodes, "K.6", 0x02, "100"},    {&kChrominanceAcCodes, "K.6", 0xF0, "1111111010"},
      {&kChrominanceAcCodes, "K.6", 0xFA, "1111111111111110"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(code_string(*c.codes, c.symbol), c.word) << "Table " << c.table << " symbol 0x" << std::hex << c.symbol;
  // Symbols the AC tables do not hold: sizes above 10 and runs with size 0 other than EOB and ZRL.
  for (int s : {0x0B, 0x10, 0x50, 0xE0})
    EXPECT_EQ(kLuminanceAcCodes.length[s], 0) << "symbol 0x" << std::hex << s;
}

TEST(Zigzag, WalksTheAntiDiagonals) {
  // Rebuild T.81 Figure A.6: diagonal d = row + col, odd diagonals run down-left, even ones up-right.
  std::array<uint8_t, 64> expect{};
  int k = 0;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i <= d; ++i) {
      // For d = 1 the row counts up, giving indices 1 then 8; for d = 2 it counts down, giving 16,
      // 9, 2.
      const int row = d % 2 ? i : d - i, col = d - row;
      // From d = 8 on, a diagonal sticks out of the block and its outer cells are skipped: d = 8
      // tries nine cells and keeps seven.
      if (row < 8 && col < 8) expect[k++] = static_cast<uint8_t>(row * 8 + col);
    }
  ASSERT_EQ(k, 64);
  EXPECT_EQ(kZigzag, expect);
}

// The DCT's outputs are 8 times the true coefficients of the level-shifted block, to within rounding.
TEST(ForwardDct, EightTimesTheTrueCoefficients) {
  const double pi = std::acos(-1.0);
  for (int pattern = 0; pattern < 4; ++pattern) {
    std::array<int32_t, 64> block;
    for (int i = 0; i < 64; ++i) {
      const int x = i % 8, y = i / 8;
      // Two flat blocks test the extremes of the DC term, a diagonal ramp from 0 to 255 the low
      // frequencies, and a scrambled block the rest. Flat 255 should give a DC of 64 * 127 = 8128.
      block[i] = pattern == 0   ? 255
                 : pattern == 1 ? 0
                 : pattern == 2 ? (x + y) * 255 / 14
                                : ((x * 37 + y * 91 + x * y * 13) % 256);
    }
    // forward_dct works in place, so block is kept for the reference sum below.
    std::array<int32_t, 64> dct = block;
    forward_dct(dct.data());
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) {
        double sum = 0;
        // The samples go into forward_dct unshifted, so it must subtract the 128 itself, as this
        // sum does.
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            sum += (block[y * 8 + x] - 128) * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
        const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
        // The standard's factor is cu * cv / 4, and the 8 in front is the scale that
        // quantise_block later divides out with its 8 q.
        const double expect = 8 * 0.25 * cu * cv * sum;
        // A tolerance of 8 here is one unit of the true coefficient. Rows of the output hold the
        // vertical frequency v, columns the horizontal u.
        EXPECT_NEAR(dct[v * 8 + u], expect, 8.0) << "pattern " << pattern << " u " << u << " v " << v;
      }
  }
}

}  // namespace
