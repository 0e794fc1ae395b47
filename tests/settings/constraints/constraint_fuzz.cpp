// Feeds arbitrary (and spliced) rule files to the loader, the rule index over the demo's constraint table and a
// refresh evaluation of every rule's expression; nothing may read outside the loaded arrays.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "constraint_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte *>(data), size);
  VmdFile *file = VmdOpenMemory(bytes);
  SetUpConstraintTables(file, nullptr, nullptr);
  VmdCloseFile(file);
  const ConstraintRuleSet &set = ProcessConstraintRules();
  std::vector<LONG> items(256, 1);
  for (LONG i = 0; i < set.header.nRules; ++i) {
    const ConstraintRule &r = set.pRules[i];
    EvaluateRuleExpression(r.pValues, r.nValues, items.data(), r.byConditions);
    for (BYTE k = 0; k < r.byConditions; ++k) (void)r.pConditions[k].nValue;
    for (BYTE k = 0; k < r.byActions; ++k) (void)r.pActions[k].nArgument;
  }
  OEMDEV block{};
  BindConstraintEntries(nullptr, 0, &block, nullptr, nullptr);
  TearDownConstraintTables();
  return 0;
}
