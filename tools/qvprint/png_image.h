// PNG images for the page file, decoded with libpng into the bottom-up 24-bit rows StretchDIBits takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "result.h"

namespace qvprint {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // bottom row first, blue-green-red, each row padded to 4 bytes
  int stride() const { return (width * 3 + 3) & ~3; }
};

// Any PNG (grey, palette, 16-bit, with alpha: composed over white). Images above 100 megapixels are refused.
Result<Image> read_png(const std::filesystem::path &file);

}  // namespace qvprint
