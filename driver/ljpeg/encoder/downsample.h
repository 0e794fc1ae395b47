// Chroma downsampling of one MCU's full-resolution chroma to one 8 x 8 block: the truncated mean of each
// 2 x 2 group (4:2:0) or horizontal pair (4:2:2); 4:4:4 takes the samples as they are.
#pragma once

#include <cstdint>

namespace qv::jpeg {

// `full` holds 8 V rows of 8 H samples; `block` receives 8 x 8.
template <int H, int V>
inline void downsample_block(const uint16_t *full, int32_t *block) {
  constexpr int kStride = 8 * H;
  for (int y = 0; y < 8; ++y) {
    const uint16_t *r0 = full + (y * V) * kStride;
    const uint16_t *r1 = r0 + (V - 1) * kStride;
    for (int x = 0; x < 8; ++x) {
      int32_t sum = 0;
      for (int dx = 0; dx < H; ++dx) sum += r0[x * H + dx] + (V == 2 ? r1[x * H + dx] : 0);
      block[y * 8 + x] = sum / (H * V);
    }
  }
}

}  // namespace qv::jpeg
