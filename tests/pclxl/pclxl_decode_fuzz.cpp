#include <cstddef>
#include <cstdint>

#include "pclxl_figures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto r = qv::pclxl::decode_job(bytes, true)) {
    (void)qv::pclxl::listing(*r.job);
    (void)qv::pclxl::painted_figures(*r.job);
  }
  (void)qv::pclxl::decode_stream(bytes);
  return 0;
}
