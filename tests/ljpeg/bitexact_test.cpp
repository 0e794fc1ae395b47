// Bit-exact checks of the transform, quantiser and entropy coder against libjpeg-turbo. For grey input the two
// encoders take the same path (same DCT, rounding, tables, edge padding), so the entropy-coded data must be
// identical. For colour, libjpeg-turbo is handed our own Y, Cb and Cr planes as raw data, and again must
// produce the same bits. Edge padding is pinned by encoding a picture and the same picture padded by hand.
#include <gtest/gtest.h>

#include "colour.h"
#include "jpeg_support.h"
#include "libjpeg_encoder.h"

namespace {

using namespace jpegtest;

std::vector<uint8_t> scan_of(const std::vector<uint8_t> &file) {
  std::vector<uint8_t> scan;
  split_segments(file, &scan);
  return scan;
}

TEST(BitExact, GreyMatchesLibjpeg) {
  struct Size { uint32_t w, h; };
  for (const Size s : {Size{1, 1}, Size{8, 8}, Size{13, 7}, Size{64, 40}, Size{3, 33}, Size{50, 1}}) {
    for (const Pattern pattern : {Pattern::gradient, Pattern::photo, Pattern::edges}) {
      const TestImage img = make_image(pattern, s.w, s.h, 8);
      for (const int quality : {1, 10, 25, 50, 75, 90, 100}) {
        SCOPED_TRACE(testing::Message() << pattern_name(pattern) << " " << s.w << "x" << s.h << " quality " << quality);
        const auto ours = scan_of(encode(img, quality, 0));
        const auto theirs = scan_of(encode_with_libjpeg(img.reference, s.w, s.h, 1, quality, 1, 1));
        ASSERT_TRUE(bytes_equal(ours, theirs));
      }
    }
  }
}

// Y, Cb and Cr planes as the encoder makes them: the picture padded to whole MCUs by repeating the last column
// and row, converted per pixel, chroma averaged over each group with truncation.
struct Planes {
  int mcu_w, mcu_h, h, v;
  std::vector<uint8_t> y, cb, cr;
};

Planes make_planes(const TestImage &img, int h, int v) {
  Planes p{int((img.width + 8 * h - 1) / (8 * h)), int((img.height + 8 * v - 1) / (8 * v)), h, v, {}, {}, {}};
  const int W = p.mcu_w * 8 * h, H = p.mcu_h * 8 * v;
  std::vector<int> cb_full(W * H), cr_full(W * H);
  p.y.resize(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int sx = std::min<int>(x, img.width - 1), sy = std::min<int>(y, img.height - 1);
      const uint8_t *s = &img.reference[(size_t(sy) * img.width + sx) * 3];
      const qv::jpeg::Rgb c{s[0], s[1], s[2]};
      p.y[y * W + x] = static_cast<uint8_t>((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
      cb_full[y * W + x] = std::min(((128 * c.b - 43 * c.r - 85 * c.g + 128) >> 8) + 128, 255);
      cr_full[y * W + x] = std::min(((128 * c.r - 107 * c.g - 21 * c.b + 128) >> 8) + 128, 255);
    }
  const int CW = W / h, CH = H / v;
  p.cb.resize(CW * CH);
  p.cr.resize(CW * CH);
  for (int y = 0; y < CH; ++y)
    for (int x = 0; x < CW; ++x) {
      int sb = 0, sr = 0;
      for (int dy = 0; dy < v; ++dy)
        for (int dx = 0; dx < h; ++dx) {
          sb += cb_full[(y * v + dy) * W + x * h + dx];
          sr += cr_full[(y * v + dy) * W + x * h + dx];
        }
      p.cb[y * CW + x] = static_cast<uint8_t>(sb / (h * v));
      p.cr[y * CW + x] = static_cast<uint8_t>(sr / (h * v));
    }
  return p;
}

// libjpeg-turbo encoding the planes as raw data with the same tables.
std::vector<uint8_t> libjpeg_from_planes(const Planes &p, int width, int height, int quality) {
  LibjpegEncoder enc(width, height, 3, JCS_YCbCr, quality);
  enc.cinfo.raw_data_in = TRUE;
  enc.cinfo.comp_info[0].h_samp_factor = p.h;
  enc.cinfo.comp_info[0].v_samp_factor = p.v;
  jpeg_start_compress(&enc.cinfo, TRUE);
  const int W = p.mcu_w * 8 * p.h, CW = W / p.h;
  const int rows_per_call = 8 * p.v;
  for (int mcu_row = 0; mcu_row < p.mcu_h; ++mcu_row) {
    JSAMPROW y_rows[16], cb_rows[8], cr_rows[8];
    for (int r = 0; r < rows_per_call; ++r)
      y_rows[r] = const_cast<uint8_t *>(&p.y[(mcu_row * rows_per_call + r) * W]);
    for (int r = 0; r < 8; ++r) {
      cb_rows[r] = const_cast<uint8_t *>(&p.cb[(mcu_row * 8 + r) * CW]);
      cr_rows[r] = const_cast<uint8_t *>(&p.cr[(mcu_row * 8 + r) * CW]);
    }
    JSAMPARRAY planes[3] = {y_rows, cb_rows, cr_rows};
    jpeg_write_raw_data(&enc.cinfo, planes, rows_per_call);
  }
  return enc.finish();
}

TEST(BitExact, ColourMatchesLibjpegFromTheSamePlanes) {
  // Sizes whose luma blocks fill every MCU: libjpeg makes flat "dummy" blocks where an MCU runs past the
  // component's last block, while we transform the repeated edge.
  struct Case { uint32_t w, h; int subsampling; };
  const Case cases[] = {{41, 25, 0}, {16, 16, 0}, {64, 32, 0}, {41, 9, 1}, {30, 20, 1}, {13, 7, 2}, {40, 24, 2}};
  static const int kH[] = {2, 2, 1}, kV[] = {2, 1, 1};
  for (const Case &c : cases) {
    for (const int bits : {16, 24, 32}) {
      const TestImage img = make_image(Pattern::photo, c.w, c.h, bits, bits == 32);
      const Planes planes = make_planes(img, kH[c.subsampling], kV[c.subsampling]);
      for (const int quality : {20, 75, 100}) {
        SCOPED_TRACE(testing::Message() << bits << " bits " << c.w << "x" << c.h << " subsampling " << c.subsampling
                                        << " quality " << quality);
        const auto ours = scan_of(encode(img, quality, c.subsampling));
        const auto theirs = scan_of(libjpeg_from_planes(planes, c.w, c.h, quality));
        ASSERT_TRUE(bytes_equal(ours, theirs));
      }
    }
  }
}

TEST(BitExact, PureRedAndBlueClampChromaTo255) {
  // Cb of pure blue and Cr of pure red compute to 256 and are stored as 255.
  for (const auto &rgb : {std::vector<uint8_t>{0, 0, 255}, std::vector<uint8_t>{255, 0, 0}}) {
    std::vector<uint8_t> block;
    for (int i = 0; i < 64; ++i) block.insert(block.end(), rgb.begin(), rgb.end());
    const TestImage img = pack(block, 8, 8, 24, false);
    const auto ours = scan_of(encode(img, 100, 2));
    const auto theirs = scan_of(libjpeg_from_planes(make_planes(img, 1, 1), 8, 8, 100));
    EXPECT_TRUE(bytes_equal(ours, theirs));
    EXPECT_EQ(make_planes(img, 1, 1).cb[0] == 255 || make_planes(img, 1, 1).cr[0] == 255, true);
  }
}

// The picture padded by hand to whole MCUs, last column and row repeated.
TestImage padded(const TestImage &img, uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *s = &img.reference[(size_t(std::min(y, img.height - 1)) * img.width + std::min(x, img.width - 1)) * img.channels()];
      for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = s[img.channels() == 1 ? 0 : k];
    }
  return pack(rgb, w, h, img.bits, img.windows_order);
}

TEST(EdgePadding, RepeatsTheLastColumnAndRow) {
  // 17 x 9 at 4:2:0 is two 16 x 16 MCUs: column 16 repeated over 17 ... 31, row 8 over 9 ... 15. The scan
  // must equal that of the 32 x 16 picture padded so by hand.
  struct Case { uint32_t w, h; int bits, subsampling; uint32_t pw, ph; };
  const Case cases[] = {{17, 9, 24, 0, 32, 16}, {17, 9, 16, 1, 32, 16}, {5, 3, 32, 2, 8, 8},
                        {1, 1, 24, 0, 16, 16},  {33, 17, 8, 0, 40, 24}, {7, 20, 24, 1, 16, 24}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits << " bits subsampling " << c.subsampling);
    const TestImage img = make_image(Pattern::photo, c.w, c.h, c.bits);
    // 8-bit pictures pad from their grey samples, which pack() takes from the green channel.
    const auto ours = scan_of(encode(img, 75, c.subsampling));
    const auto by_hand = scan_of(encode(padded(img, c.pw, c.ph), 75, c.subsampling));
    EXPECT_TRUE(bytes_equal(ours, by_hand));
  }
}

}  // namespace
