// The row coders of images and raster patterns (run-length and delta row) and the row ink tests of the
// blank-page check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::render {

// PackBits runs of at most 128 bytes. Output room: twice the row plus two bytes.
size_t RunLengthEncode(uint8_t *out, const uint8_t *row, size_t length);
// Delta-row commands of a row against the seed (the previous row), without the 2-byte count in front.
size_t DeltaRowEncode(const uint8_t *row, const uint8_t *seed, uint8_t *out, size_t length);
// The first row of an image against the all-zero seed, in groups of eight replaced bytes.
size_t DeltaRowEncodeFirst(const uint8_t *row, uint8_t *out, size_t length);

// Whether a row of direct pixels holds ink: below 8 bits a pixel with a bit clear, 8 bits a byte other than
// 0xFF and 0xFE, 16 bits other than 0x7FFF, 24 and 32 bits other than the near-white triples.
bool RasterHasInk(const uint8_t *row, size_t row_bytes, int bits_per_pixel, size_t pixel_count);
// Whether a pixel of an indexed row (format 1, 2 or 3) names a palette entry that is not white; an index past
// the palette is white (the palette sent is padded with white). Colour space 1 grey entries, 2 RGB entries.
bool IndexedRasterHasInk(const uint8_t *row, size_t row_bytes, uint8_t color_space, const uint8_t *palette,
                         size_t palette_length, int bitmap_format, size_t pixel_count);
bool IsWhiteTriple(const uint8_t *p);

}  // namespace qv::render
