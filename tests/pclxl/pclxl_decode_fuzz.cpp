#include <cstddef>
#include <cstdint>

#include "pclxl_figures.h"
#include "pclxl_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto r = qv::pclxl::decode_job(bytes, true)) {
    (void)qv::pclxl::listing(*r.job);
    (void)qv::pclxl::painted_figures(*r.job);
    // Images, their PNM files and listing lines from whatever the stream holds.
    for (const auto &im : qv::pclxl::decoded_images(*r.job).images) {
      (void)qv::pclxl::image_pnm(im);
      (void)qv::pclxl::describe_image(im);
    }
  }
  (void)qv::pclxl::decode_stream(bytes);
  return 0;
}
