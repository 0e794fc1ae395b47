// Random bytes as a form file's header and as a whole model file through the settings library's model load:
// nothing is read past the bytes, and a header that parses names a version the readers know.
#include <cstddef>
#include <cstdint>
#include <span>

#include "form_store.h"
#include "model_info.h"
#include "model_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qv::stores::FormFileHeader header{};
  if (qv::stores::ParseFormFileHeader({data, size}, &header)) {
    if (header.wVersion != 1 && header.wVersion != 2) __builtin_trap();
    (void)qv::stores::FormHeaderName(header);
  }
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte *>(data), size);
  if (VmdFile *file = VmdOpenMemory(bytes)) {
    ModelInfo *info = BuildModelInfo(file);
    ResetModelTexts();
    LoadModelDisplayTexts(file, info);
    LoadModelLimits(file);
    LoadModelShopAndVendor(file);
    ApplyModelLanguageAndPaper(info, 9);
    FreeModelInfo(info);
    VmdCloseFile(file);
  }
  return 0;
}
