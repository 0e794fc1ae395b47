// Feeds arbitrary bytes to the model-info builder as a model file: every reader runs over them, and the
// lists it builds are walked to their ending row.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model_info.h"

namespace {

template <class Item>
size_t Walk(const Item *list) {
  size_t n = 0;
  while (list && list[n].head.szKey[0]) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VmdFile *file = VmdOpenMemory(std::span<const std::byte>(reinterpret_cast<const std::byte *>(data), size));
  if (!file) return 0;
  ModelInfo *info = BuildModelInfo(file);
  if (info) {
    volatile size_t rows = Walk(info->pPaperSize) + Walk(info->pInTray) + Walk(info->pTrayMedia) +
                           Walk(info->pCollate) + Walk(info->pResolution) + Walk(info->apTrayFeature[0]);
    for (LONG i = 0; info->pMachineInfo && i < info->nMachineInfoCount; ++i)
      rows = rows + static_cast<size_t>(info->pMachineInfo[i].nPairCount);
    (void)rows;
  }
  FreeModelInfo(info);
  VmdCloseFile(file);
  return 0;
}
