// Forward DCT of one 8 x 8 block.
#pragma once

#include <cstdint>

namespace qv::jpeg {

// Transforms 64 samples (0 ... 255, row-major) in place into 8 times the true DCT coefficients.
void forward_dct(int32_t *block);

}  // namespace qv::jpeg
