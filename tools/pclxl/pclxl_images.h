// The images and raster patterns of a decoded job, their blocks decoded: run-length and delta-row rows are
// expanded into pixel rows, JPEG blocks are handed out whole (a JPEG decoder checks them). Tests compare
// the pixels with what the driver was given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pclxl_decode.h"
#include "pclxl_figures.h"

namespace qv::pclxl {

struct Image {
  int page = 0;
  bool pattern = false;        // a raster pattern (BeginRastPattern) rather than an image
  int pattern_id = 0;
  size_t offset = 0;           // of BeginImage / BeginRastPattern
  double x = 0, y = 0;         // the cursor in page pixels (images): where the first row's first pixel goes
  Box box;                     // the destination in page pixels, after the page transform
  int rotation = 0;            // degrees the page transform turns the image (0, 90, 180, 270)
  int width = 0, height = 0;   // SourceWidth, SourceHeight
  int dest_width = 0, dest_height = 0;
  int mapping = 0;             // 0 direct, 1 indexed
  int depth_bits = 8;          // bits a component or index: 1, 4, 8
  bool gray_space = false;     // colour space in force: grey (1) or RGB (2)
  std::vector<uint8_t> palette;
  std::vector<int> modes;      // CompressMode of each block, in order
  size_t row_bytes = 0;        // bytes of one unpadded pixel row
  std::vector<uint8_t> rows;   // height x row_bytes (not for JPEG)
  std::vector<uint8_t> jpeg;   // the JPEG block's bytes
  int components() const { return mapping == 1 || gray_space ? 1 : 3; }
};

struct ImageResult {
  std::vector<Image> images;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

ImageResult decoded_images(const Job &job);

// The image's pixels as a binary PNM file: P5 for grey, P6 for colour; indices through the palette (an index
// past it white, without a palette a grey ramp). Empty for a JPEG image (its block is a file of its own).
std::vector<uint8_t> image_pnm(const Image &im);
// A 64-bit FNV-1a checksum of the expanded rows (of the JPEG bytes for a JPEG image).
uint64_t image_checksum(const Image &im);
// One line: page, kind, place, size, colour space, compression and checksum.
std::string describe_image(const Image &im);

// One row's coding, for tests; false when the data runs out or a row comes out longer than `length`.
bool decode_run_length_row(std::span<const uint8_t> data, size_t &pos, size_t length, std::vector<uint8_t> &out);
// Applies one delta-row row (its 2-byte count first) to the seed in place.
bool decode_delta_row(std::span<const uint8_t> data, size_t &pos, std::vector<uint8_t> &seed);

}  // namespace qv::pclxl
