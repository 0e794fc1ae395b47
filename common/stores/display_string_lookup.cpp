/*
 * Linear search of a display-string table by key; one registered table, kept in a file-wide
 * pointer, replaces the caller's under the 2012 generation.
 */
#include "display_string_lookup.h"

#include <algorithm>
#include <cstring>

#include "model_generation.h"

namespace qv::stores {
namespace {
const DisplayStringRow *g_my_tab_menu = nullptr;
}  // namespace

void SetMyTabMenuDisplayStrings(const DisplayStringRow *rows) { g_my_tab_menu = rows; }

BOOL FindDisplayStringByKey(const DisplayStringRow *rows, const char *key, WCHAR *dest) {
  if (LibraryGeneration() == ModelGeneration::k2012 && g_my_tab_menu) rows = g_my_tab_menu;
  if (!rows || !key || !dest) return FALSE;
  for (const DisplayStringRow *row = rows; !EndsDisplayStringTable(*row); ++row) {
    // strncmp sees only the field's width, so a key that long or longer is refused instead of
    // matching on its first characters.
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
