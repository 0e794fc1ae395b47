// Quantisation tables and the quantiser. The division by 8 q uses a 32-bit reciprocal: for a dividend below
// 2^32 / (8 q) (DCT outputs stay under 2^14) floor(n * ceil(2^32 / d) / 2^32) equals floor(n / d).
#include "quantise.h"

#include "zigzag.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::jpeg {

// ITU-T T.81 K.1, Table K.1: luminance quantisation table.
constexpr std::array<uint8_t, 64> kLuminanceQuantBaseTable = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99,
};
static_assert(kLuminanceQuantBaseTable.size() == 64);

// ITU-T T.81 K.1, Table K.2: chrominance quantisation table.
constexpr std::array<uint8_t, 64> kChrominanceQuantBaseTable = {
    17, 18, 24, 47, 99, 99, 99, 99,  //
    18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,
};
static_assert(kChrominanceQuantBaseTable.size() == 64);

const std::array<uint8_t, 64> kLuminanceQuantBase = kLuminanceQuantBaseTable;
const std::array<uint8_t, 64> kChrominanceQuantBase = kChrominanceQuantBaseTable;

int quality_scale(int quality) { return quality < 50 ? 5000 / quality : 200 - 2 * quality; }

QuantTable scale_quant_table(const std::array<uint8_t, 64> &base, int quality) {
  QuantTable t{};
  const int scale = quality_scale(quality);
  for (int i = 0; i < 64; ++i) {
    int v = (scale * base[i] + 50) / 100;
    if (v < 1) v = 1;
    if (v > 255) v = 255;
    const uint32_t d = 8u * static_cast<uint32_t>(v);
    t.q[i] = static_cast<uint8_t>(v);
    t.recip[i] = static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d);
    t.half[i] = d / 2;
  }
  return t;
}

namespace {

// Bit k set where zz[k] is not zero.
uint64_t nonzero_mask(const int16_t *zz) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int k = 0; k < 64; k += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(zz + k)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(zz + k + 8)), zero);
    zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << k;
  }
  return ~zeros;
#else
  uint64_t nonzero = 0;
  for (int k = 0; k < 64; ++k) nonzero |= static_cast<uint64_t>(zz[k] != 0) << k;
  return nonzero;
#endif
}

}  // namespace

QV_JPEG_HOT uint64_t quantise_block(const int32_t *dct, const QuantTable &table, int16_t *zigzag_out) {
  // Natural order first, branch-free, so the compiler can vectorise it; then the zigzag gather.
  int16_t q[64];
  for (int n = 0; n < 64; ++n) {
    const int32_t x = dct[n];
    const int32_t sign = x >> 31;
    const uint32_t mag = static_cast<uint32_t>((x ^ sign) - sign) + table.half[n];
    const int32_t quotient = static_cast<int32_t>((static_cast<uint64_t>(mag) * table.recip[n]) >> 32);
    q[n] = static_cast<int16_t>((quotient ^ sign) - sign);
  }
  for (int k = 0; k < 64; ++k) zigzag_out[k] = q[kZigzag[k]];
  return nonzero_mask(zigzag_out);
}

}  // namespace qv::jpeg
