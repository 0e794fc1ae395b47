// The compile-time turning tables against the host's libm, every entry.
#include <gtest/gtest.h>

#include <cmath>

#include "rotation_tables.h"

namespace {

using namespace qv::rotation;

const double kPi = std::acos(-1.0);

TEST(RotationTables, WholeDegreesInMillionths) {
  for (int i = 0; i < 360; ++i) {
    const double r = (i - 180) * kPi / 180;
    EXPECT_EQ(kNegCosMillionths[i], std::lround(-1e6 * std::cos(r))) << i;
    EXPECT_EQ(kNegSinMillionths[i], std::lround(-1e6 * std::sin(r))) << i;
  }
  EXPECT_EQ(CosMillionths(0), 1000000);
  EXPECT_EQ(SinMillionths(90), 1000000);
  EXPECT_EQ(SinMillionths(30), 500000);
  EXPECT_EQ(CosMillionths(-180), -1000000);
}

TEST(RotationTables, TenthsInThousandthsTruncated) {
  for (int i = 0; i <= 3600; ++i) {
    const double deg = i / 10.0 + 0.5;
    // Exact decimal values (sin 30 = 0.5) count as whole; the rest truncate toward zero.
    const auto want = [](double v) { return static_cast<int>(v < 0 ? v - 1e-9 : v + 1e-9); };
    EXPECT_EQ(kSinThousandths[i], want(1000 * std::sin(deg * kPi / 180))) << i;
    EXPECT_EQ(kCosThousandths[i], want(1000 * std::cos(deg * kPi / 180))) << i;
  }
  EXPECT_EQ(kSinThousandths[295], 500);  // sin 30
  EXPECT_EQ(kCosThousandths[895], 0);    // cos 90
}

TEST(RotationTables, OutOfRangeAnglesWrap) {
  // Degrees below -180 or above 359 come back modulo 360, never past the table.
  struct Case {
    long degrees;
    int index;
  } cases[] = {{0, 180}, {-180, 0}, {179, 359}, {180, 0}, {359, 179}, {360, 180}, {-181, 359}, {-540, 0},
               {100000, (100000 + 180) % 360}, {-100000, ((-100000 + 180) % 360 + 360) % 360}};
  for (const Case &c : cases) EXPECT_EQ(DegreeIndex(c.degrees), c.index) << c.degrees;
  struct Tenths {
    long tenths;
    int index;
  } tenths[] = {{0, 0}, {450, 450}, {-450, 3150}, {3600, 3600}, {3700, 100}, {-3600, 0}, {-36001, 3599}};
  for (const Tenths &c : tenths) EXPECT_EQ(TenthsIndex(c.tenths), c.index) << c.tenths;
}

}  // namespace
