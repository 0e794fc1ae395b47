// Dialog templates and .res images are outside input: neither parser may read past its buffer.
#include <cstddef>
#include <cstdint>

#include "resources/res_file.h"
#include "qv/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::user::parse_dialog_template(data, size);
  qv::res::parse_res({reinterpret_cast<const std::byte *>(data), size});
  return 0;
}
