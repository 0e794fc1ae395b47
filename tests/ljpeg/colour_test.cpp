// The 16-bit row conversion against the conversion formula for every 24-bit colour, and the 5-bit expansion.
#include <gtest/gtest.h>

#include <cmath>

#include "colour.h"

namespace {

using namespace qv::jpeg;

TEST(ColourConversion, RowFormMatchesTheFormulaForEveryColour) {
  uint16_t r[16], g[16], b[16], y[16], cb[16], cr[16];
  for (int red = 0; red < 256; ++red) {
    for (int green = 0; green < 256; ++green) {
      // Sixteen neighbouring blues fill one row, so 256 x 256 x 16 calls cover all 16,777,216
      // colours.
      for (int blue = 0; blue < 256; blue += 16) {
        for (int i = 0; i < 16; ++i) r[i] = uint16_t(red), g[i] = uint16_t(green), b[i] = uint16_t(blue + i);
        convert_row<16>(r, g, b, y, cb, cr);
        for (int i = 0; i < 16; ++i) {
          const Rgb c{red, green, blue + i};
          // Plain integer forms: floor shifts of the signed sums, then 256 clamped to 255.
          const int ey = (77 * red + 150 * green + 29 * (blue + i) + 128) >> 8;
          // The 128.0 makes the sum a double, so floor rounds down where integer division would
          // round toward zero: red 4 alone gives -44 / 256, floored to -1, so Cb is 127. Pure blue
          // gives 128 + 128 = 256, clamped to 255.
          const int ecb = std::min((int)std::floor((128.0 * (blue + i) - 43 * red - 85 * green + 128) / 256) + 128, 255);
          const int ecr = std::min((int)std::floor((128.0 * red - 107 * green - 21 * (blue + i) + 128) / 256) + 128, 255);
          // The per-pixel functions are held to the same values. FAIL leaves the test at the first
          // mismatch.
          if (y[i] != ey || cb[i] != ecb || cr[i] != ecr || luma_of(c) != ey || cb_of(c) != ecb || cr_of(c) != ecr)
            FAIL() << "R " << red << " G " << green << " B " << blue + i << ": Y " << y[i] << "/" << ey << " Cb "
                   << cb[i] << "/" << ecb << " Cr " << cr[i] << "/" << ecr;
        }
      }
    }
  }
}

// A full field gives 31 x 8 = 248, not 255. 0x8421 sets the lowest bit of each field and the top
// bit, which must not affect the result.
TEST(ColourConversion, FiveBitValuesTimesEight) {
  struct Case { uint16_t word; bool windows; Rgb expect; };
  const Case cases[] = {
      {0x001F, false, {248, 0, 0}}, {0x001F, true, {0, 0, 248}},   {0x7C00, false, {0, 0, 248}},
      {0x7C00, true, {248, 0, 0}},  {0x03E0, false, {0, 248, 0}},  {0x8421, false, {8, 8, 8}},
  };
  for (const Case &c : cases) {
    // Pixels are stored low byte first: 0x7C00 is read from 00 7C.
    const uint8_t bytes[2] = {uint8_t(c.word), uint8_t(c.word >> 8)};
    const Rgb got = c.windows ? Rgb555<true>::read(bytes) : Rgb555<false>::read(bytes);
    EXPECT_EQ(got.r, c.expect.r) << std::hex << c.word << " windows " << c.windows;
    EXPECT_EQ(got.g, c.expect.g) << std::hex << c.word << " windows " << c.windows;
    EXPECT_EQ(got.b, c.expect.b) << std::hex << c.word << " windows " << c.windows;
  }
}

}  // namespace
