// The vendor name of section "RegistryKeySetting": {key[32], value[256]} records; the last usable "VendorName"
// wins. The name becomes a component of the per-user registry path, so an empty one or one with a backslash
// (which would name another key) is passed over.
#include <algorithm>
#include <cstring>

#include "model_info.h"
#include "model_sections.h"
#include "model_text.h"

BOOL VmdReadVendorName(VmdFile *file, WCHAR (&name)[128]) {
  if (!file) return FALSE;
  BOOL found = FALSE;
  VmdForEachPair(
      file, "RegistryKeySetting",
      [&](const char *key, const char *value) {
        if (!KeyEquals(key, "VendorName") || !value[0]) return;
        // Converted whole, then cut, so that a double-byte character is never split.
        WCHAR wide[256] = {};
        int chars = MultiByteToWideChar(CP_ACP, 0, value, static_cast<int>(std::strlen(value)), wide, 255);
        // Tested after the conversion: in a double-byte code page 0x5C may be a trail byte.
        if (chars <= 0 || std::find(wide, wide + chars, u'\\') != wide + chars) return;
        std::fill(std::begin(name), std::end(name), u'\0');
        std::copy_n(wide, std::min(chars, 127), name);
        found = TRUE;
      },
      256);
  return found;
}
