// Glyph outline buffers of any shape: the walk stays inside the buffer and what it writes decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pclxl_decode.h"
#include "record/separator_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::render::XLWriterState dev;
  qv::render::MemorySink sink;
  dev.sink = &sink;
  qv::render::WriteGlyphOutlinePath(dev, data, static_cast<DWORD>(size), 100, 200);
  if (!qv::pclxl::decode_stream(sink.bytes()).job) std::abort();
  return 0;
}
