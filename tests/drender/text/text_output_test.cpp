// The pieces of text output that are pure arithmetic: the run's advances and the baseline angle.
#include <gtest/gtest.h>

#include "text/text_output.h"

using namespace qv::render;

TEST(TextOutput, AdvancesAreTheDifferencesOfGlyphPositionsClampedTo16Bits) {
  GLYPHPOS p[4] = {};
  p[0].ptl = {100, 50};
  p[1].ptl = {130, 50};
  p[2].ptl = {130 + 40000, 45};
  p[3].ptl = {10, 45};
  std::vector<int16_t> a = GetTextAdvances(p, 4);
  EXPECT_EQ(a, (std::vector<int16_t>{30, 32767, -32768, 0, 0, -5, 0, 0}));
  EXPECT_EQ(GetTextAdvances(p, 1), (std::vector<int16_t>{0, 0}));
}

TEST(TextOutput, BaselineAngles) {
  struct Case {
    LONG x, y;
    uint16_t degrees;
  };
  const Case cases[] = {
      {0, -16000, 0},      // upright
      {-16000, 0, 270},    // no y: the run goes up
      {0, 16000, 0},       // upside down is told by the transform's own shortcut, not here
      {-11314, -11314, 45},
      {11314, -11314, 315},
      {16000, -1, 270},
      {-16000, 1, 90},
      {11314, 11314, 225},
  };
  for (const Case &c : cases) EXPECT_EQ(GetTextAngle(c.x, c.y), c.degrees) << c.x << "," << c.y;
}
