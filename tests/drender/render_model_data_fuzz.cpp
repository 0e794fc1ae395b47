// Random model files through the render core's own model readers: no read may pass the file's end and no
// walk may run away on a damaged count or offset.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render_model_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VmdFile *file = VmdOpenMemory(std::span(reinterpret_cast<const std::byte *>(data), size));
  if (file == nullptr) return 0;
  int16_t id = 0;
  FindPaperIdByKey(file, nullptr, "A4", &id);
  FindPaperIdByKey(file, nullptr, nullptr, &id);
  OptionItem listed[1]{};
  ModelInfo info{};
  info.JobRetention = 1;
  info.pJobRetention = listed;
  qv::render::RenderModelState state;
  VmdLoadJobRetentionDefault(file, &info, &state);
  VmdLoadVendorName(file, &state);
  VmdCloseFile(file);
  return 0;
}
