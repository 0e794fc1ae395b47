// Random sections through the input-rule parser and, as a whole model file, through the loader: no read past the
// bytes, and a rule that comes back keeps its blocks within what was given.
#include <cstddef>
#include <cstdint>
#include <span>

#include "input_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte *>(data), size);
  if (auto rule = ParseInputRule(bytes)) {
    size_t listed = 0;
    for (const CharClassBlock &block : rule->blocks) listed += block.listed.size();
    if (listed > size) __builtin_trap();
  }
  if (VmdFile *file = VmdOpenMemory(bytes)) {
    LoadInputRules(file);
    VmdCloseFile(file);
    FreeInputRules();
  }
  return 0;
}
