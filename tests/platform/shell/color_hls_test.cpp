// shlwapi's colour conversions: against python3's colorsys on the 0..240 scale, back to RGB, and the module's
// presence (and the switch that hides it for a caller's fallback).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qv/modules.h"
#include "shlwapi.h"
#include "windows.h"

namespace {

// Runs each sample colour through ColorRGBToHLS and compares the result with figures from a
// python3 child process, then sends it back through ColorHLSToRGB. Small differences pass, because
// both directions round to whole numbers. Greys are checked exactly, and the last test finds the
// two functions by name in the loaded module.
const COLORREF kColours[] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),    RGB(255, 255, 0),
                             RGB(12, 200, 77), RGB(200, 40, 180), RGB(90, 90, 250),  RGB(250, 128, 10),
                             RGB(1, 2, 3),     RGB(254, 250, 251), RGB(128, 64, 64), RGB(30, 160, 160)};

// colorsys's hue, lightness and saturation of each colour, scaled to 240 and rounded.
std::vector<std::vector<int>> Reference() {
  std::string list;
  for (COLORREF c : kColours)
    list += "(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
            std::to_string(GetBValue(c)) + "),";
  // The line breaks are needed because Python allows no for statement after a semicolon.
  // RGB(128,64,64), for example, prints 0 90 80.
  const std::string command = "python3 -c 'import colorsys\nfor r,g,b in [" + list +
                              "]:\n h,l,s=colorsys.rgb_to_hls(r/255,g/255,b/255)\n print(round(h*240),"
                              "round(l*240),round(s*240))'";
  std::vector<std::vector<int>> out;
  FILE *p = popen(command.c_str(), "r");
  // popen succeeds once the shell starts, so a missing python3 shows up later as an empty result,
  // not here.
  if (!p) return out;
  int h = 0, l = 0, s = 0;
  while (std::fscanf(p, "%d %d %d", &h, &l, &s) == 3) out.push_back({h, l, s});
  pclose(p);
  return out;
}

TEST(ColorHls, MatchesColorsysOnTheScaleOf240) {
  const auto expected = Reference();
  // Stops the test before the loop if python3 gave no rows or too few; kColours and the rows are
  // matched by index.
  ASSERT_EQ(expected.size(), std::size(kColours));
  for (size_t i = 0; i < expected.size(); ++i) {
    WORD h = 0, l = 0, s = 0;
    ColorRGBToHLS(kColours[i], &h, &l, &s);
    SCOPED_TRACE(i);
    // Hue is a circle, so 240 and 0 count as the same value.
    EXPECT_LE(std::abs(int(h) % 240 - expected[i][0] % 240), 1);
    EXPECT_LE(std::abs(int(l) - expected[i][1]), 1);
    EXPECT_LE(std::abs(int(s) - expected[i][2]), 1);
  }
}

TEST(ColorHls, BackToRgbWithinRounding) {
  for (COLORREF c : kColours) {
    WORD h = 0, l = 0, s = 0;
    ColorRGBToHLS(c, &h, &l, &s);
    const COLORREF back = ColorHLSToRGB(h, l, s);
    // One lightness step is 255/240, about 1.06 RGB levels, so an exact return cannot be expected.
    EXPECT_LE(std::abs(int(GetRValue(back)) - int(GetRValue(c))), 2) << std::hex << c;
    EXPECT_LE(std::abs(int(GetGValue(back)) - int(GetGValue(c))), 2) << std::hex << c;
    EXPECT_LE(std::abs(int(GetBValue(back)) - int(GetBValue(c))), 2) << std::hex << c;
  }
}

TEST(ColorHls, GreysHaveNoSaturationAndTheUndefinedHue) {
  for (int v : {0, 1, 128, 200, 255}) {
    // Saturation starts at 99 so that the expected 0 must have been written by the call.
    WORD h = 0, l = 0, s = 99;
    ColorRGBToHLS(RGB(v, v, v), &h, &l, &s);
    EXPECT_EQ(s, 0) << v;
    EXPECT_EQ(h, 160) << v;
    // Adding 127 rounds the integer division to nearest: 200 gives 48127 / 255 = 188.
    EXPECT_EQ(l, (v * 240 + 127) / 255) << v;
    EXPECT_EQ(ColorHLSToRGB(h, l, 0), RGB(v, v, v)) << v;
  }
  // The least saturation keeps a trace of the hue.
  EXPECT_EQ(ColorHLSToRGB(0, 120, 240), RGB(255, 0, 0));
}

TEST(ColorHls, ReachedByNameUnlessHidden) {
  HMODULE m = LoadLibraryW(u"shlwapi.dll");
  ASSERT_TRUE(m);
  EXPECT_TRUE(GetProcAddress(m, "ColorRGBToHLS"));
  EXPECT_TRUE(GetProcAddress(m, "ColorHLSToRGB"));
  FreeLibrary(m);
  // Hidden in capitals and loaded in lower case, so the name must match regardless of case. The
  // checks up to the second call are EXPECTs, so a failure still reaches the line that shows the
  // module again.
  qv::hide_system_module(u"SHLWAPI.DLL", true);
  SetLastError(0);
  EXPECT_FALSE(LoadLibraryW(u"shlwapi.dll"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  qv::hide_system_module(u"shlwapi.dll", false);
  m = LoadLibraryW(u"shlwapi.dll");
  EXPECT_TRUE(m);
  if (m) FreeLibrary(m);
}

}  // namespace
