// The PCL XL image operators: BeginImage, ReadImage with its embedded block, EndImage.
#pragma once

#include <windows.h>

#include <cstdint>

#include "xl_state.h"

namespace qv::render {

// Bitmap format 1, 2, 3 or 5 gives colour depth 1, 4 or 8 bits; mapping 0 direct, 1 indexed.
void XLBeginImage(XLWriterState &dev, uint16_t source_width, uint16_t source_height, int bitmap_format,
                  uint8_t color_mapping, const RECTL &destination);
void XLReadImage(XLWriterState &dev, const uint8_t *data, uint16_t start_line, uint16_t block_height,
                 uint32_t data_length, uint8_t compression);
void XLEndImage(XLWriterState &dev);

}  // namespace qv::render
