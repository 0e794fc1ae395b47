// The caller's parameter record of Jpeg_EncodeStart and the status word. The render core fills the record, so
// its layout is fixed: every offset below is relied on by that library.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct JpegEncodeParams {
  const uint8_t *input;     // rows bottom-up, each padded to a multiple of 4 bytes
  uint32_t input_size;      // bytes readable at input
  uint32_t reserved0;
  uint8_t *output;          // write pass only
  uint32_t output_size;     // write pass in: capacity; both passes out: bytes produced
  uint32_t width;
  uint32_t height;
  uint32_t stride;          // the caller's own row stride; the encoder computes its own
  uint16_t bits_per_pixel;  // 8, 16, 24 or 32
  uint8_t quality;          // 1 ... 100
  uint8_t subsampling;      // 0 = 4:2:0, 1 = 4:2:2, 2 = 4:4:4
  uint8_t windows_order;    // 1 = B,G,R order (and red in the high bits of 16-bit pixels)
  uint8_t reserved1[3];
};
#pragma pack(pop)

static_assert(sizeof(JpegEncodeParams) == 48);
static_assert(offsetof(JpegEncodeParams, input) == 0);
static_assert(offsetof(JpegEncodeParams, input_size) == 8);
static_assert(offsetof(JpegEncodeParams, output) == 16);
static_assert(offsetof(JpegEncodeParams, output_size) == 24);
static_assert(offsetof(JpegEncodeParams, width) == 28);
static_assert(offsetof(JpegEncodeParams, height) == 32);
static_assert(offsetof(JpegEncodeParams, stride) == 36);
static_assert(offsetof(JpegEncodeParams, bits_per_pixel) == 40);
static_assert(offsetof(JpegEncodeParams, quality) == 42);
static_assert(offsetof(JpegEncodeParams, subsampling) == 43);
static_assert(offsetof(JpegEncodeParams, windows_order) == 44);

namespace qv::jpeg {

enum class Pass : uint8_t { measure = 0, write = 1 };

// The status word starts at kStatusBase; a failure adds the bits of what failed.
inline constexpr uint16_t kStatusOk = 0;
inline constexpr uint16_t kStatusBase = 0x2000;
inline constexpr uint16_t kStatusBadSize = 0x2030;
inline constexpr uint16_t kStatusBadParameter = 0x2F00;
inline constexpr uint16_t kStatusBadBits = 0x21A0;
inline constexpr uint16_t kBitsOutOfBounds = 0x0005;  // a read past the input or a write past the output
inline constexpr uint16_t kBitsJfif = 0x0090;
inline constexpr uint16_t kBitsHuffman = 0x0040;
inline constexpr uint16_t kBitsQuant = 0x0050;
inline constexpr uint16_t kBitsFrame = 0x0070;
inline constexpr uint16_t kBitsScan = 0x0080;

// Runs one pass of the encoder over the record; returns 0 or the status word.
uint16_t encode_start(JpegEncodeParams *params, uint8_t pass);

}  // namespace qv::jpeg
