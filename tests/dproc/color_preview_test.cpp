// The colour preview's arithmetic: slider percents, the tone curve against ImageMagick's levels, the median,
// and saturation through shlwapi (checked with python3's colorsys) or, with it hidden, the fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "color_preview.h"
#include "qv/modules.h"
#include "qvtest.h"
#include "shlwapi.h"
#include "windows.h"

namespace {
namespace fs = std::filesystem;

TEST(ColorPreview, SliderValuesBecomePercents) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 11}, {5, 56}, {9, 100}, {-9, -100}, {-5, -56}, {12, 100}};
  for (auto [v, percent] : cases) EXPECT_EQ(PreviewPercent(v), percent) << v;
}

TEST(ColorPreview, ToneCurveEdges) {
  BYTE t[256];
  BuildPreviewToneTable(128, 0, 0, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  BuildPreviewToneTable(128, 0, 100, t);
  EXPECT_EQ(t[200], 255);
  EXPECT_EQ(t[100], 200);
  // One lightness L: more contrast cuts at L.
  BuildPreviewToneTable(90, 100, 0, t);
  EXPECT_EQ(t[89], 0);
  EXPECT_EQ(t[90], 255);
  // Least contrast maps every level to the median.
  BuildPreviewToneTable(70, -100, 0, t);
  for (int i = 0; i < 256; i += 15) EXPECT_EQ(t[i], 70) << i;
}

// ImageMagick's -level (more contrast), +level (less) and -evaluate add on a grey ramp, within one level.
TEST(ColorPreview, ToneCurveMatchesImageMagickLevels) {
  struct Case {
    int median, contrast, brightness;
  };
  const Case cases[] = {{100, 56, 0}, {100, -56, 0}, {160, 33, 22}, {60, -78, -44}, {128, 0, 56}};
  const fs::path ramp = qvtest::root() / "ramp.pgm", out = qvtest::root() / "out.pgm";
  {
    std::ofstream f(ramp, std::ios::binary);
    f << "P5\n256 1\n255\n";
    for (int i = 0; i < 256; ++i) f.put(char(i));
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.median) + " " + std::to_string(c.contrast) + " " + std::to_string(c.brightness));
    BYTE t[256];
    BuildPreviewToneTable(c.median, c.contrast, c.brightness, t);
    const int m = c.median, k = c.contrast;
    std::string level;
    auto pct = [](int v) { return std::to_string(v * 100.0 / 255) + "%"; };
    if (k > 0)
      level = "-level " + pct(MulDiv(m, k, 100)) + "," + pct(255 - MulDiv(255 - m, k, 100));
    else if (k < 0)
      level = "+level " + pct(MulDiv(m, -k, 100)) + "," + pct(255 - MulDiv(255 - m, -k, 100));
    const std::string command = "convert " + ramp.string() + " " + level + " -evaluate add " +
                                pct(c.brightness) + " -depth 8 " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream f(out, std::ios::binary);
    std::string head;
    std::getline(f, head);
    std::getline(f, head);
    std::getline(f, head);
    for (int i = 0; i < 256; ++i) {
      const int expected = f.get();
      ASSERT_LE(std::abs(expected - int(t[i])), 1) << "level " << i;
    }
  }
}

TEST(ColorPreview, MedianIsTheFirstBinPastHalfThePixels) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = 8;
  const RGBQUAD table[3] = {{10, 10, 10, 0}, {0, 200, 100, 0}, {250, 250, 250, 0}};  // lightness 10, 100, 250
  const BYTE rows[8] = {0, 1, 1, 2, 2, 2, 2, 2};
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, rows, sizeof rows), 250);
  const BYTE dark[8] = {0, 0, 0, 0, 1, 2, 2, 2};
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, dark, sizeof dark), 100);
  const BYTE one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(PreviewMedianLightness(h, table, 3, one, sizeof one), 100);
  // All white: no bin up to 253 passes half.
  const RGBQUAD white[1] = {{255, 255, 255, 0}};
  const BYTE all[8] = {};
  EXPECT_EQ(PreviewMedianLightness(h, white, 1, all, sizeof all), 254);
}

const RGBQUAD kColours[] = {{40, 40, 200, 0}, {200, 120, 30, 0}, {90, 180, 60, 0}, {128, 128, 128, 0}};

// colorsys's saturation of each colour on the scale of 240.
std::vector<int> ColorsysSaturation(const RGBQUAD *c, size_t n) {
  std::string list;
  for (size_t i = 0; i < n; ++i)
    list += "(" + std::to_string(c[i].rgbRed) + "," + std::to_string(c[i].rgbGreen) + "," +
            std::to_string(c[i].rgbBlue) + "),";
  const std::string command = "python3 -c 'import colorsys\nfor r,g,b in [" + list +
                              "]:\n print(round(colorsys.rgb_to_hls(r/255,g/255,b/255)[2]*240))'";
  std::vector<int> out;
  FILE *p = popen(command.c_str(), "r");
  for (int v = 0; p && std::fscanf(p, "%d", &v) == 1;) out.push_back(v);
  if (p) pclose(p);
  return out;
}

TEST(ColorPreview, SaturationThroughShlwapiFollowsColorsys) {
  const std::vector<int> before = ColorsysSaturation(kColours, std::size(kColours));
  ASSERT_EQ(before.size(), std::size(kColours));
  for (int percent : {56, -33}) {
    SCOPED_TRACE(percent);
    RGBQUAD c[std::size(kColours)];
    std::copy(std::begin(kColours), std::end(kColours), c);
    SaturatePreviewColours(c, std::size(c), percent);
    const std::vector<int> after = ColorsysSaturation(c, std::size(c));
    ASSERT_EQ(after.size(), std::size(c));
    for (size_t i = 0; i < std::size(c); ++i) {
      const int s = before[i];
      const int expected = std::clamp(percent < 0 ? MulDiv(s, percent + 100, 100) : s + MulDiv(240 - s, percent, 100), 1, 240);
      // A grey takes the least saturation, which its RGB levels cannot show.
      if (s == 0) continue;
      EXPECT_LE(std::abs(after[i] - expected), 3) << i;
    }
  }
}

TEST(ColorPreview, LeastSaturationIsOneWithShlwapiAndGreyWithout) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    qv::hide_system_module(u"shlwapi.dll", hidden);
    RGBQUAD c[std::size(kColours)];
    std::copy(std::begin(kColours), std::end(kColours), c);
    SaturatePreviewColours(c, std::size(c), -100);
    for (size_t i = 0; i < std::size(c); ++i) {
      WORD h = 0, l = 0, s = 0;
      ColorRGBToHLS(RGB(kColours[i].rgbRed, kColours[i].rgbGreen, kColours[i].rgbBlue), &h, &l, &s);
      if (hidden) {
        EXPECT_EQ(c[i].rgbRed, c[i].rgbGreen) << i;
        EXPECT_EQ(c[i].rgbGreen, c[i].rgbBlue) << i;
        EXPECT_EQ(c[i].rgbRed, std::max({kColours[i].rgbRed, kColours[i].rgbGreen, kColours[i].rgbBlue})) << i;
      } else {
        EXPECT_EQ(RGB(c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue), ColorHLSToRGB(h, l, 1)) << i;
      }
    }
  }
  qv::hide_system_module(u"shlwapi.dll", false);
  RGBQUAD c[std::size(kColours)];
  std::copy(std::begin(kColours), std::end(kColours), c);
  SaturatePreviewColours(c, std::size(c), 0);
  EXPECT_EQ(std::memcmp(c, kColours, sizeof c), 0);
}

}  // namespace
