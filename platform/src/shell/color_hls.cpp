// RGB and HLS on the 0..240 scale, in integer arithmetic with rounding at each division (a grey has no hue and
// reports 160, two thirds of the circle).
#include <algorithm>

#include "shlwapi.h"

namespace {

// Converts a COLORREF to hue, luminance and saturation and back, without keeping state.
// ColorRGBToHLS works from the largest and smallest channel. ColorHLSToRGB derives two bounds from
// luminance and saturation, has HueToValue pick a level between them for each channel at hues a
// third of the circle apart, and scales it with ToByte.
constexpr int kHlsMax = 240, kRgbMax = 255, kUndefinedHue = kHlsMax * 2 / 3;

int HueToValue(int n1, int n2, int hue) {
  // Callers shift the hue by at most 80, so for a hue in 0..240 one wrap is enough.
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

BYTE ToByte(int hlsLevel) { return BYTE(std::clamp((hlsLevel * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax)); }

}  // namespace

QVAPI void WINAPI ColorRGBToHLS(COLORREF rgb, WORD *hue, WORD *luminance, WORD *saturation) {
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const int l = ((hi + lo) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  int h = kUndefinedHue, s = 0;
  if (hi != lo) {
    const int span = hi - lo, sum = hi + lo;
    // Neither divisor can be 0, since the channels differ here.
    s = l <= kHlsMax / 2 ? (span * kHlsMax + sum / 2) / sum
                         : (span * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    auto delta = [&](int c) { return ((hi - c) * (kHlsMax / 6) + span / 2) / span; };
    if (r == hi)
      h = delta(b) - delta(g);
    else if (g == hi)
      h = kHlsMax / 3 + delta(r) - delta(b);
    else
      h = kHlsMax * 2 / 3 + delta(g) - delta(r);
    // Magenta (255, 0, 255) gives 0 - 40 and wraps to 200.
    if (h < 0) h += kHlsMax;
    if (h > kHlsMax) h -= kHlsMax;
  }
  if (hue) *hue = WORD(h);
  if (luminance) *luminance = WORD(l);
  if (saturation) *saturation = WORD(s);
}

QVAPI COLORREF WINAPI ColorHLSToRGB(WORD hue, WORD luminance, WORD saturation) {
  const int h = hue, l = luminance, s = saturation;
  if (s == 0) {
    const BYTE v = ToByte(l);
    return RGB(v, v, v);
  }
  // Hue 0, luminance 120 and saturation 240 give m2 = 240 and m1 = 0, hence RGB(255, 0, 0).
  const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - (l * s + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * l - m2;
  return RGB(ToByte(HueToValue(m1, m2, h + kHlsMax / 3)), ToByte(HueToValue(m1, m2, h)),
             ToByte(HueToValue(m1, m2, h - kHlsMax / 3)));
}
