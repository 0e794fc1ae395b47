// Sine and cosine tables for turning text, built by the compiler:
// - whole degrees in millionths, indexed by (a + 180) mod 360 and holding -cos and -sin, so that entry 180 is
//   the angle 0 (what the watermark previews look degrees up in);
// - tenths of a degree in thousandths, 3601 entries, entry i = 1000 * sin((i / 10 + 0.5) degrees) truncated
//   toward zero (the cosine likewise), looked up by an escapement in tenths 0 to 3600.
// The series below is exact to about 1e-15, far below the rounding each table applies; a nudge of 1e-9 keeps
// values that are whole in exact arithmetic (sin 30 = 0.5) from truncating one unit low.
#pragma once

#include <array>
#include <cstdint>

namespace qv::rotation {

namespace detail {

constexpr double kPi = 3.14159265358979323846;

// sin of x radians, |x| <= pi after reduction, by its Taylor series.
constexpr double Sin(double x) {
  while (x > kPi) x -= 2 * kPi;
  while (x < -kPi) x += 2 * kPi;
  double term = x, sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
constexpr double Cos(double x) { return Sin(x + kPi / 2); }
constexpr double Radians(double degrees) { return degrees * kPi / 180; }

constexpr std::int32_t Round(double v) { return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5); }
constexpr std::int32_t Truncate(double v) { return static_cast<std::int32_t>(v < 0 ? v - 1e-9 : v + 1e-9); }

template <bool kSine>
constexpr std::array<std::int32_t, 360> WholeDegrees() {
  std::array<std::int32_t, 360> t{};
  for (int i = 0; i < 360; ++i) {
    const double r = Radians(i - 180);
    t[i] = Round(-1e6 * (kSine ? Sin(r) : Cos(r)));
  }
  return t;
}

template <bool kSine>
constexpr std::array<std::int32_t, 3601> Tenths() {
  std::array<std::int32_t, 3601> t{};
  for (int i = 0; i <= 3600; ++i) {
    const double r = Radians(i / 10.0 + 0.5);
    t[i] = Truncate(1000 * (kSine ? Sin(r) : Cos(r)));
  }
  return t;
}

}  // namespace detail

// -cos and -sin of (i - 180) degrees, in millionths.
inline constexpr std::array<std::int32_t, 360> kNegCosMillionths = detail::WholeDegrees<false>();
inline constexpr std::array<std::int32_t, 360> kNegSinMillionths = detail::WholeDegrees<true>();
// sin and cos of (i / 10 + 0.5) degrees, in thousandths.
inline constexpr std::array<std::int32_t, 3601> kSinThousandths = detail::Tenths<true>();
inline constexpr std::array<std::int32_t, 3601> kCosThousandths = detail::Tenths<false>();

static_assert(kNegCosMillionths[180] == -1000000 && kNegSinMillionths[270] == -1000000);

// Whole degrees of any value, -180 or 720 included, brought into the table: modulo 360.
constexpr int DegreeIndex(long degrees) {
  const long m = ((degrees + 180) % 360 + 360) % 360;
  return static_cast<int>(m);
}
// cos and sin of `degrees` in millionths.
constexpr std::int32_t CosMillionths(long degrees) { return -kNegCosMillionths[DegreeIndex(degrees)]; }
constexpr std::int32_t SinMillionths(long degrees) { return -kNegSinMillionths[DegreeIndex(degrees)]; }

// An escapement in tenths of a degree brought into 0 to 3600: negative ones plus 3600, above 3600 minus 3600
// (repeatedly, so no value indexes past the table).
constexpr int TenthsIndex(long tenths) {
  const long m = tenths % 3600;
  return static_cast<int>(m < 0 ? m + 3600 : (m == 0 && tenths > 0 ? 3600 : m));
}

}  // namespace qv::rotation
