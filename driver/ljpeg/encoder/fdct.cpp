// The separable Loeffler-Ligtenberg-Moschytz 8-point DCT in 13-bit fixed point (the scaled "islow" form):
// a row pass that keeps 2 extra bits and folds in the level shift of -128, then a column pass that removes
// them. The outputs are 8 times the true coefficients; the quantiser divides by 8 q.
#include "fdct.h"

#include "hot_path.h"

namespace qv::jpeg {
namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// Cosine terms times 2^13.
constexpr int32_t kFix_0_298631336 = 2446;
constexpr int32_t kFix_0_390180644 = 3196;
constexpr int32_t kFix_0_541196100 = 4433;
constexpr int32_t kFix_0_765366865 = 6270;
constexpr int32_t kFix_0_899976223 = 7373;
constexpr int32_t kFix_1_175875602 = 9633;
constexpr int32_t kFix_1_501321110 = 12299;
constexpr int32_t kFix_1_847759065 = 15137;
constexpr int32_t kFix_1_961570560 = 16069;
constexpr int32_t kFix_2_053119869 = 16819;
constexpr int32_t kFix_2_562915447 = 20995;
constexpr int32_t kFix_3_072711026 = 25172;

constexpr int32_t descale(int32_t x, int n) { return (x + (int32_t{1} << (n - 1))) >> n; }

// One 8-point transform over elements p[0], p[step], ... p[7 step]. The even outputs 0 and 4 are shifted by
// `even_shift` (left when negative), every other output descaled by `odd_shift`; `dc_bias` is subtracted
// from output 0 before its shift.
template <int Step, int EvenShift, int OddShift, int32_t DcBias>
inline void transform_8(int32_t *p) {
  const int32_t tmp0 = p[0] + p[7 * Step], tmp7 = p[0] - p[7 * Step];
  const int32_t tmp1 = p[Step] + p[6 * Step], tmp6 = p[Step] - p[6 * Step];
  const int32_t tmp2 = p[2 * Step] + p[5 * Step], tmp5 = p[2 * Step] - p[5 * Step];
  const int32_t tmp3 = p[3 * Step] + p[4 * Step], tmp4 = p[3 * Step] - p[4 * Step];

  // Even part.
  const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  if constexpr (EvenShift < 0) {
    p[0] = (tmp10 + tmp11 - DcBias) * (1 << -EvenShift);
    p[4 * Step] = (tmp10 - tmp11) * (1 << -EvenShift);
  } else {
    p[0] = descale(tmp10 + tmp11 - DcBias, EvenShift);
    p[4 * Step] = descale(tmp10 - tmp11, EvenShift);
  }
  const int32_t z1 = (tmp12 + tmp13) * kFix_0_541196100;
  p[2 * Step] = descale(z1 + tmp13 * kFix_0_765366865, OddShift);
  p[6 * Step] = descale(z1 - tmp12 * kFix_1_847759065, OddShift);

  // Odd part.
  const int32_t z5 = (tmp4 + tmp5 + tmp6 + tmp7) * kFix_1_175875602;
  const int32_t e1 = (tmp4 + tmp7) * -kFix_0_899976223;
  const int32_t e2 = (tmp5 + tmp6) * -kFix_2_562915447;
  const int32_t e3 = (tmp4 + tmp6) * -kFix_1_961570560 + z5;
  const int32_t e4 = (tmp5 + tmp7) * -kFix_0_390180644 + z5;
  p[7 * Step] = descale(tmp4 * kFix_0_298631336 + e1 + e3, OddShift);
  p[5 * Step] = descale(tmp5 * kFix_2_053119869 + e2 + e4, OddShift);
  p[3 * Step] = descale(tmp6 * kFix_3_072711026 + e2 + e3, OddShift);
  p[1 * Step] = descale(tmp7 * kFix_1_501321110 + e1 + e4, OddShift);
}

}  // namespace

QV_JPEG_HOT void forward_dct(int32_t *block) {
  for (int row = 0; row < 8; ++row)
    transform_8<1, -kPass1Bits, kConstBits - kPass1Bits, 8 * 128>(block + 8 * row);
  for (int col = 0; col < 8; ++col) transform_8<8, kPass1Bits, kConstBits + kPass1Bits, 0>(block + col);
}

}  // namespace qv::jpeg
