// Golden bytes of the file: the segment order, every segment's length, the JFIF, quantisation, frame and scan
// headers byte for byte, and whole files of single blocks whose entropy-coded bits are worked out by hand
// from Tables K.3 and K.5.
#include <gtest/gtest.h>

#include "jpeg_support.h"

namespace {

using namespace jpegtest;
using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kApp0 = {0xFF, 0xE0, 0x00, 0x10,        // APP0, length 16
                     'J', 'F', 'I', 'F', 0x00,      // identifier
                     0x01, 0x01,                    // version 1.01
                     0x00,                          // no density units
                     0x00, 0x01, 0x00, 0x01,        // density 1 x 1
                     0x00, 0x00};                   // no thumbnail
const Bytes kDhtLuma = {
    0xFF, 0xC4, 0x00, 0xD2,                         // DHT, length 210
    0x00,                                           // class 0 (DC), table 0: Table K.3
    0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    0x10,                                           // class 1 (AC), table 0: Table K.5, first codes
    0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12};
// Table K.1 in zigzag order: what a quality-50 file carries.
const Bytes kDqtLuma50 = {
    0xFF, 0xDB, 0x00, 0x43, 0x00,                   // DQT, length 67, 8-bit table 0
    16,  11,  12,  14,  12,  10,  16, 14, 13, 14, 18,  17,  16,  19,  24,  40,  26,  24,  22,  22, 24, 49,
    35,  37,  29,  40,  58,  51,  61, 60, 57, 51, 56,  55,  64,  72,  92,  78,  64,  68,  87,  69, 55, 56,
    80,  109, 81,  87,  95,  98,  103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
const Bytes kEoi = {0xFF, 0xD9};

Bytes sof_grey(uint16_t w, uint16_t h) {
  return {0xFF, 0xC0, 0x00, 0x0B, 0x08, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w),
          0x01, 0x01, 0x11, 0x00};            // one component: id 1, 1 x 1, table 0
}
const Bytes kSosGrey = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};

// The head of a grey file up to the DHT's first AC codes, then DQT onwards, compared part by part.
void expect_grey_file(const Bytes &file, const Bytes &dqt, uint16_t w, uint16_t h, const Bytes &scan) {
  ASSERT_GE(file.size(), 2u + 18 + 212);
  EXPECT_TRUE(bytes_equal(Bytes(file.begin(), file.begin() + 20), cat({kSoi, kApp0})));
  EXPECT_TRUE(bytes_equal(Bytes(file.begin() + 20, file.begin() + 20 + kDhtLuma.size()), kDhtLuma));
  EXPECT_TRUE(bytes_equal(Bytes(file.begin() + 20 + 212, file.end()), cat({dqt, sof_grey(w, h), kSosGrey, scan, kEoi})));
}

TEST(GoldenFiles, MidGreyPixel) {
  TestImage img = pack({128, 128, 128}, 1, 1, 8, false);
  // DC difference 0: code 00; all AC zero: EOB 1010; padded with 1-bits: 0010 1011.
  expect_grey_file(encode(img, 50, 0), kDqtLuma50, 1, 1, {0x2B});
}

Bytes dqt_ones() {
  Bytes d = {0xFF, 0xDB, 0x00, 0x43, 0x00};
  d.resize(d.size() + 64, 1);
  return d;
}

TEST(GoldenFiles, WhitePixelAtQuality100) {
  TestImage img = pack({255, 255, 255}, 1, 1, 8, false);
  // DC 8 x 127 = 1016: category 10 (11111110), bits 1111111000; EOB 1010; pad 11.
  expect_grey_file(encode(img, 100, 0), dqt_ones(), 1, 1, {0xFE, 0xFE, 0x2B});
}

TEST(GoldenFiles, BlackPixelAtQuality100IsStuffed) {
  TestImage img = pack({0, 0, 0}, 1, 1, 8, false);
  // DC -1024: category 11 (111111110), bits of -1025 = 01111111111; EOB 1010: FF 3F FA, the FF stuffed.
  expect_grey_file(encode(img, 100, 0), dqt_ones(), 1, 1, {0xFF, 0x00, 0x3F, 0xFA});
}

TEST(GoldenFiles, DcDifferenceToThePreviousBlock) {
  std::vector<uint8_t> rgb(16 * 8 * 3, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x)
      for (int k = 0; k < 3; ++k) rgb[(y * 16 + x) * 3 + k] = 255;
  TestImage img = pack(rgb, 16, 8, 8, false);
  // Block 1: DC -1024 as above. Block 2: difference 1016 - (-1024) = 2040, category 11, bits 11111111000.
  // 111111110 01111111111 1010 111111110 11111111000 1010 = FF 3F FA FF 7F 8A, each FF stuffed.
  expect_grey_file(encode(img, 100, 0), dqt_ones(), 16, 8, {0xFF, 0x00, 0x3F, 0xFA, 0xFF, 0x00, 0x7F, 0x8A});
}

TEST(Segments, OrderAndLengthsForEveryFormat) {
  struct Case { int bits, subsampling; uint8_t luma_sampling; };
  const Case cases[] = {{8, 0, 0x11}, {8, 2, 0x11}, {16, 0, 0x22}, {24, 1, 0x21}, {32, 2, 0x11}, {24, 0, 0x22}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, subsampling " << c.subsampling);
    const Bytes file = encode(make_image(Pattern::photo, 17, 9, c.bits), 75, c.subsampling);
    Bytes scan;
    const auto segs = split_segments(file, &scan);
    ASSERT_EQ(segs.size(), 7u);
    const uint8_t order[] = {0xD8, 0xE0, 0xC4, 0xDB, 0xC0, 0xDA, 0xD9};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(segs[i].marker, order[i]) << "segment " << i;
    const bool colour = c.bits != 8;
    EXPECT_EQ(segs[1].length, 16);
    EXPECT_EQ(segs[2].length, colour ? 418 : 210);
    EXPECT_EQ(segs[3].length, colour ? 132 : 67);
    EXPECT_EQ(segs[4].length, colour ? 17 : 11);
    EXPECT_EQ(segs[5].length, colour ? 12 : 8);
    EXPECT_EQ(segs[6].offset + 2, file.size()) << "EOI ends the file";
    EXPECT_FALSE(scan.empty());
    // DHT: class and id of each table at its place.
    const Bytes &dht = segs[2].payload;
    EXPECT_EQ(dht[0], 0x00);
    EXPECT_EQ(dht[29], 0x10);
    if (colour) {
      EXPECT_EQ(dht[208], 0x01);
      EXPECT_EQ(dht[237], 0x11);
    }
    // DQT: table ids 0 then 1.
    EXPECT_EQ(segs[3].payload[0], 0x00);
    if (colour) {
      EXPECT_EQ(segs[3].payload[65], 0x01);
    }
    // SOF0 and SOS byte for byte.
    const Bytes sof = colour ? Bytes{0x08, 0x00, 0x09, 0x00, 0x11, 0x03, 0x01, c.luma_sampling, 0x00,
                                     0x02, 0x11, 0x01, 0x03, 0x11, 0x01}
                             : Bytes{0x08, 0x00, 0x09, 0x00, 0x11, 0x01, 0x01, 0x11, 0x00};
    EXPECT_TRUE(bytes_equal(segs[4].payload, sof));
    const Bytes sos = colour ? Bytes{0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}
                             : Bytes{0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    EXPECT_TRUE(bytes_equal(segs[5].payload, sos));
  }
}

TEST(Segments, QuantisationTablesFollowTheQuality) {
  // Entry 0 in zigzag order is the DC entry: K.1 16 and K.2 17, scaled.
  struct Case { int quality; uint8_t luma_dc, chroma_dc, luma_last, chroma_last; };
  for (const Case c : {Case{50, 16, 17, 99, 99}, Case{25, 32, 34, 198, 198}, Case{75, 8, 9, 50, 50},
                       Case{100, 1, 1, 1, 1}, Case{1, 255, 255, 255, 255}}) {
    const auto segs = split_segments(encode(make_image(Pattern::gradient, 8, 8, 24), c.quality, 2), nullptr);
    ASSERT_EQ(segs.size(), 7u);
    const Bytes &dqt = segs[3].payload;
    EXPECT_EQ(dqt[1], c.luma_dc) << "quality " << c.quality;
    EXPECT_EQ(dqt[64], c.luma_last) << "quality " << c.quality;
    EXPECT_EQ(dqt[66], c.chroma_dc) << "quality " << c.quality;
    EXPECT_EQ(dqt[129], c.chroma_last) << "quality " << c.quality;
  }
}

}  // namespace
