// The frames of an AVI file as the animation control plays them: one video stream, uncompressed or RLE8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "win/types.h"

namespace qv::comctl {

struct AviClip {
  int width = 0, height = 0;
  uint32_t frame_us = 0;                        // microseconds per frame
  std::vector<std::vector<COLORREF>> frames;    // width * height pixels each, top row first
};

// Nothing for a file that is not such an AVI (or is cut short).
std::optional<AviClip> parse_avi(std::span<const uint8_t> bytes);

}  // namespace qv::comctl
