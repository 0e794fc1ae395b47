#include "display_string_lookup.h"

#include <algorithm>
#include <cstring>

namespace qv::stores {

BOOL FindDisplayStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *dest) {
  if (!rows || !key || !dest) return FALSE;
  for (const DisplayStringRow *row = rows; !EndsDisplayStringTable(*row); ++row) {
    if (std::strncmp(row->szKey, key, sizeof row->szKey) != 0 || std::strlen(key) >= sizeof row->szKey) continue;
    const WCHAR *end = std::find(row->szText, row->szText + kDisplayStringChars, u'\0');
    size_t n = std::min<size_t>(static_cast<size_t>(end - row->szText), kDisplayTextCapacity - 1);
    std::copy_n(row->szText, n, dest);
    dest[n] = 0;
    return TRUE;
  }
  return FALSE;
}

}  // namespace qv::stores
