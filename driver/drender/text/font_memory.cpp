/*
 * Looks up one machine in the model's table and reads its font memory limit from the machine's key
 * and value pairs, giving 0 when the model, its table or the machine is absent.
 */
#include "text/font_memory.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "xl_encoder.h"

namespace qv::render {

DWORD FontMemoryLimit(const ModelInfo *model, std::string_view machine) {
  if (!model || !model->pMachineInfo || machine.empty()) return 0;
  constexpr std::string_view kKey = "FontMemorySize";
  DWORD limit = 0;
  for (LONG m = 0; m < model->nMachineInfoCount; ++m) {
    const MachineInfoEntry &entry = model->pMachineInfo[m];
    // The fixed-size text fields may be filled to the last byte without a terminator, hence the
    // bounded lengths.
    std::string name(entry.szName, strnlen(entry.szName, sizeof entry.szName));
    // Equal lengths are checked first, so the comparison stays inside `machine`, which need not be
    // terminated.
    if (name.size() != machine.size() || strncasecmp(name.c_str(), machine.data(), name.size()) != 0) continue;
    for (LONG p = 0; entry.pPairs && p < entry.nPairCount; ++p) {
      const MachineInfoPair &pair = entry.pPairs[p];
      if (strnlen(pair.szKey, sizeof pair.szKey) < kKey.size() ||
          strncasecmp(pair.szKey, kKey.data(), kKey.size()) != 0)
        continue;
      std::string value(pair.szValue, strnlen(pair.szValue, sizeof pair.szValue));
      limit = DecimalTextToUInt(value.c_str());
    }
  }
  return limit;
}

}  // namespace qv::render
