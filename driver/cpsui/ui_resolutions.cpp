// The resolution answer's arithmetic, apart from the module state so the tests reach it on any table.
#include <algorithm>
#include <utility>
#include <vector>

#include "ui_plugin.h"

namespace qv::psui {

DWORD DistinctResolutions(const ResolutionItem *table, void *out) {
  std::vector<std::pair<LONG, LONG>> pairs;
  for (const ResolutionItem *r = table; r && r->head.szKey[0]; ++r) {
    const std::pair<LONG, LONG> p{r->wResolutionX, r->wResolutionY};
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    static_cast<LONG *>(out)[2 * i] = pairs[i].first;
    static_cast<LONG *>(out)[2 * i + 1] = pairs[i].second;
  }
  return static_cast<DWORD>(pairs.size());
}

}  // namespace qv::psui
