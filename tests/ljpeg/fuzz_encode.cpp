// Random records and buffers: the encoder must never read past the input size or write past the capacity
// (the buffers are exact heap blocks, so the sanitizers see either), and the write pass into a buffer of the
// measured size must succeed with that size whenever the measure pass did.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg_params.h"

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && n; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  static const uint16_t kBits[] = {8, 16, 24, 32, 8, 16, 24, 32, 0, 15, 1, 64};
  JpegEncodeParams p{};
  // Mostly small pictures; a few bytes select sizes up to 2^24, which the input can never cover.
  const uint32_t w = r.take(1), h = r.take(1);
  p.width = w < 250 ? w % 70 : r.take(3);
  p.height = h < 250 ? h % 40 : r.take(3);
  p.bits_per_pixel = kBits[r.take(1) % 12];
  p.quality = static_cast<uint8_t>(r.take(1) % 103);
  p.subsampling = static_cast<uint8_t>(r.take(1) % 4);
  p.windows_order = static_cast<uint8_t>(r.take(1) % 3);
  const uint8_t pass = static_cast<uint8_t>(r.take(1) % 3);
  const uint32_t capacity = r.take(2);
  // The rest is the input, its size as given, so a short buffer is common.
  uint8_t *input = static_cast<uint8_t *>(std::malloc(r.n ? r.n : 1));
  if (r.n) std::memcpy(input, r.p, r.n);
  p.input = input;
  p.input_size = static_cast<uint32_t>(r.n);

  uint8_t *out = static_cast<uint8_t *>(std::malloc(capacity ? capacity : 1));
  p.output = out;
  p.output_size = capacity;
  qv::jpeg::encode_start(&p, pass);

  p.output_size = 0;
  if (qv::jpeg::encode_start(&p, 0) == 0) {
    const uint32_t measured = p.output_size;
    uint8_t *exact = static_cast<uint8_t *>(std::malloc(measured));
    p.output = exact;
    p.output_size = measured;
    if (qv::jpeg::encode_start(&p, 1) != 0 || p.output_size != measured) std::abort();
    std::free(exact);
  }
  std::free(out);
  std::free(input);
  return 0;
}
