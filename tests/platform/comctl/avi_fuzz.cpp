// AVI clips as ACM_OPEN gets them from resources and files: whatever the bytes, the reader either refuses
// them or returns frames of exactly width * height pixels, without reading past the input.
#include <cstdint>
#include <cstdlib>

#include "comctl/avi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto clip = qv::comctl::parse_avi({data, size});
  if (!clip) return 0;
  for (const auto &frame : clip->frames)
    if (frame.size() != size_t(clip->width) * size_t(clip->height)) std::abort();
  return 0;
}
