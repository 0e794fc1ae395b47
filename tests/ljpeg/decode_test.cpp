// Every input format, subsampling and test picture decodes with libjpeg, without a warning, to the right size
// and close to the input: the PSNR must reach a floor per picture and quality, and must stay near what
// libjpeg-turbo's own encoder reaches from the same samples with the same tables and sampling.
#include <gtest/gtest.h>

#include <cstdio>

#include "jpeg_support.h"

namespace {

using namespace jpegtest;

struct Format {
  int bits;
  bool windows_order;
  int subsampling;
};

std::string format_name(const testing::TestParamInfo<Format> &info) {
  static const char *kSampling[] = {"420", "422", "444"};
  return std::to_string(info.param.bits) + "bit" + (info.param.windows_order ? "Windows" : "Rgb") +
         kSampling[info.param.subsampling];
}

class DecodesWithLibjpeg : public testing::TestWithParam<Format> {};

// Floors in dB a correct encoder clears with room to spare, per picture and quality. A wrong table, a
// swapped chroma plane or a shifted block falls far below them.
double floor_for(Pattern pattern, int quality, bool grey) {
  struct Row { Pattern pattern; double q25, q75, q95; };
  static const Row kColour[] = {{Pattern::gradient, 26, 30, 33}, {Pattern::photo, 28, 30, 31},
                                {Pattern::edges, 16.5, 20.5, 22.5}};
  static const Row kGrey[] = {{Pattern::gradient, 38, 46, 50}, {Pattern::photo, 31, 32.5, 40.5},
                              {Pattern::edges, 19.5, 27.5, 42}};
  for (const Row &r : grey ? kGrey : kColour)
    if (r.pattern == pattern) return quality <= 25 ? r.q25 : quality <= 75 ? r.q75 : r.q95;
  return 99;
}

TEST_P(DecodesWithLibjpeg, EveryPictureSizeAndQuality) {
  const Format f = GetParam();
  const bool grey = f.bits == 8;
  static const int kH[] = {2, 2, 1}, kV[] = {2, 1, 1};
  struct Size { uint32_t w, h; };
  const Size sizes[] = {{64, 48}, {37, 23}, {17, 9}, {1, 1}, {1, 29}, {29, 1}, {100, 3}, {9, 40}};
  for (const Pattern pattern : {Pattern::gradient, Pattern::photo, Pattern::edges}) {
    for (const Size s : sizes) {
      const TestImage img = make_image(pattern, s.w, s.h, f.bits, f.windows_order);
      for (const int quality : {25, 75, 95}) {
        SCOPED_TRACE(testing::Message() << pattern_name(pattern) << " " << s.w << "x" << s.h << " quality " << quality);
        const std::vector<uint8_t> file = encode(img, quality, f.subsampling);
        const Decoded d = decode_with_libjpeg(file);
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.width, int(s.w));
        ASSERT_EQ(d.height, int(s.h));
        ASSERT_EQ(d.components, img.channels());
        const double ours = psnr(d.pixels, img.reference);
        const Decoded ref = decode_with_libjpeg(encode_with_libjpeg(img.reference, s.w, s.h, img.channels(), quality,
                                                                    grey ? 1 : kH[f.subsampling], grey ? 1 : kV[f.subsampling]));
        const double theirs = psnr(ref.pixels, img.reference);
        if (std::getenv("QV_JPEG_PSNR"))
          std::printf("%s %s %ux%u q%d ours %.2f libjpeg %.2f\n", format_name({f, 0}).c_str(), pattern_name(pattern),
                      s.w, s.h, quality, ours, theirs);
        // Pictures thinner than a block are dominated by their edge; hold only the others to the floors.
        if (s.w >= 8 && s.h >= 8) {
          EXPECT_GE(ours, floor_for(pattern, quality, grey));
        }
        // Grey files are bit-identical to libjpeg's; colour loses a little to the 8-bit conversion constants and
        // the truncating chroma average.
        EXPECT_GE(ours, theirs - (grey ? 0.0 : 2.0)) << "libjpeg reaches " << theirs;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodesWithLibjpeg,
    testing::Values(Format{8, false, 0}, Format{8, true, 2}, Format{16, false, 0}, Format{16, true, 1},
                    Format{16, false, 2}, Format{24, false, 0}, Format{24, true, 0}, Format{24, false, 1},
                    Format{24, true, 2}, Format{32, false, 0}, Format{32, true, 1}, Format{32, false, 2},
                    Format{32, true, 0}, Format{16, true, 0}),
    format_name);

}  // namespace
