// Any bytes as a page file: the reader answers with a document or an error, never reads past the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto doc = qvprint::parse_page_file(std::string_view(reinterpret_cast<const char *>(data), size), "/nonexistent");
  (void)doc.ok();
  return 0;
}
