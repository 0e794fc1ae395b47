// Test support for the JPEG encoder: generated test images in every input format, the encoder's two passes,
// libjpeg as the reference decoder (any warning fails the test) and as the reference encoder, PSNR, and a
// golden-byte comparison that reports the first differing offset with a hex dump of both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg_params.h"

namespace jpegtest {

// An image as the encoder takes it and as the test expects it back.
struct TestImage {
  uint32_t width = 0, height = 0;
  int bits = 24;
  bool windows_order = false;
  std::vector<uint8_t> input;      // rows bottom-up, padded to 4 bytes
  std::vector<uint8_t> reference;  // top-down samples the encoder sees: 1 (grey) or 3 (R, G, B) per pixel
  int channels() const { return bits == 8 ? 1 : 3; }
};

enum class Pattern { gradient, photo, edges };
const char *pattern_name(Pattern p);

// Top-down R, G, B samples of a generated picture.
std::vector<uint8_t> make_rgb(Pattern pattern, uint32_t width, uint32_t height, uint32_t seed = 1);
// Packs top-down R, G, B samples into the encoder's input format (8-bit takes the green channel).
TestImage pack(const std::vector<uint8_t> &rgb, uint32_t width, uint32_t height, int bits, bool windows_order);
inline TestImage make_image(Pattern pattern, uint32_t width, uint32_t height, int bits, bool windows_order = false) {
  return pack(make_rgb(pattern, width, height), width, height, bits, windows_order);
}

JpegEncodeParams params_for(const TestImage &img, int quality, int subsampling);

// Runs the measure pass then the write pass into a buffer of exactly the measured size; fails the test when
// either pass fails or the sizes differ.
std::vector<uint8_t> encode(const TestImage &img, int quality, int subsampling);

struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;  // top-down, components per pixel (RGB for colour files)
  std::string error;            // libjpeg's message when it failed or warned
};
Decoded decode_with_libjpeg(const std::vector<uint8_t> &file);

// libjpeg-turbo's own encoder from top-down samples (1 or 3 channels), islow DCT, the standard tables.
std::vector<uint8_t> encode_with_libjpeg(const std::vector<uint8_t> &samples, int width, int height,
                                         int channels, int quality, int h_samp, int v_samp);

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// One marker segment of a file: the marker byte and the payload after the length field.
struct Segment {
  uint8_t marker;
  size_t offset;                // of the 0xFF
  uint16_t length;              // the length field, 0 for SOI and EOI
  std::vector<uint8_t> payload;
};
// Splits a file into its segments; the entropy-coded data after SOS goes into the SOS's `scan` output.
std::vector<Segment> split_segments(const std::vector<uint8_t> &file, std::vector<uint8_t> *scan);

::testing::AssertionResult bytes_equal(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected);

}  // namespace jpegtest
