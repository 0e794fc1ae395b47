// Quantisation: the Annex K base tables scaled by a quality, and the division of DCT output by them.
#pragma once

#include <array>
#include <cstdint>

#include "hot_path.h"

namespace qv::jpeg {

// ITU-T T.81 Table K.1 (luminance) and Table K.2 (chrominance), natural order.
extern const std::array<uint8_t, 64> kLuminanceQuantBase;
extern const std::array<uint8_t, 64> kChrominanceQuantBase;

// A quality-scaled table, natural order, with the divisors the quantiser uses.
struct QuantTable {
  std::array<uint8_t, 64> q;         // 1 ... 255
  std::array<uint32_t, 64> recip;    // ceil(2^19 / q)
  std::array<uint32_t, 64> half;     // 4 q
};

// The scale factor in percent for a quality of 1 ... 100 (5000 / Q below 50, else 200 - 2 Q).
int quality_scale(int quality);
QuantTable scale_quant_table(const std::array<uint8_t, 64> &base, int quality);

// Divides the 64 DCT outputs (8 times the true coefficients, natural order) by 8 q with halves rounded away
// from zero and stores them in zigzag order. Returns the mask of non-zero coefficients: bit k for zigzag
// position k.
uint64_t quantise_block(const int32_t *dct, const QuantTable &table, int16_t *zigzag_out);

}  // namespace qv::jpeg
