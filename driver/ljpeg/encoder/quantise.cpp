// Quantisation tables and the quantiser. The division of n = |x| + 4 q by 8 q is done as floor(n / 8) / q
// (nested floor divisions are exact) with a 19-bit reciprocal: DCT outputs stay below 2^13 + 2^10, so
// n / 8 < 2^11, (n / 8) q < 2^19 and floor((n / 8) ceil(2^19 / q) / 2^19) equals floor((n / 8) / q), with the
// product inside 32 bits.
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
    t.q[i] = static_cast<uint8_t>(v);
    t.recip[i] = ((1u << 19) + v - 1) / v;
    t.half[i] = 4u * v;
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
    const uint32_t eighths = (static_cast<uint32_t>((x ^ sign) - sign) + table.half[n]) >> 3;
    const int32_t quotient = static_cast<int32_t>((eighths * table.recip[n]) >> 19);
    q[n] = static_cast<int16_t>((quotient ^ sign) - sign);
  }
  for (int k = 0; k < 64; ++k) zigzag_out[k] = q[kZigzag[k]];
  return nonzero_mask(zigzag_out);
}

}  // namespace qv::jpeg
