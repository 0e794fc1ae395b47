// The exports: the table of listed device fonts, built from the font resources of this module.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "xlfont_internal.h"
#include "xlfont_library.h"
#include "xlfont_records.h"

namespace {

// Builds and serves the list of fonts found in the module's resources. InitXLFontData loads the
// filter, then BuildTable reads one resource per font, turns it into an entry and keeps those that
// pass; the count and data exports read the result until TermXLFontData drops it. Indexes refer to
// the filtered table, so they can change after another InitXLFontData.
constexpr size_t kNameChars = 32;

// Guards g_table and, through the exports, the filter state as well.
std::mutex g_lock;
std::vector<XLFontEntry> g_table;

struct LockedResource {
  const BYTE *data = nullptr;
  DWORD size = 0;
};

bool Exists(WORD type, WORD id) {
  return FindResourceW(XLFontModule(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type)) != nullptr;
}

// The returned pointer refers to the module's own resource data: it is not freed, and it is valid
// only while the module stays loaded.
std::optional<LockedResource> Lock(WORD type, WORD id) {
  HMODULE module = XLFontModule();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const void *data = handle ? LockResource(handle) : nullptr;
  if (!data) return std::nullopt;
  return LockedResource{static_cast<const BYTE *>(data), SizeofResource(module, info)};
}

template <typename T>
bool ReadAt(const LockedResource &res, size_t offset, T *out) {
  // Comparing the remaining size, rather than adding to offset, cannot wrap. The copy also allows
  // for records at unaligned offsets.
  if (offset > res.size || res.size - offset < sizeof(T)) return false;
  std::memcpy(out, res.data + offset, sizeof(T));
  return true;
}

// Type 258: the narrow name at the stored offset, cut to the entry's 32 bytes.
bool DeviceFontEntry(const LockedResource &res, XLFontEntry *entry) {
  XLDeviceFontRecord record = {};
  if (!ReadAt(res, 0, &record) || record.dpName >= res.size) return false;
  const char *name = reinterpret_cast<const char *>(res.data + record.dpName);
  // At most 31 bytes are taken, and never beyond the resource. The terminator comes from
  // BuildTable, which zeroes the entry beforehand.
  const size_t length = strnlen(name, std::min<size_t>(res.size - record.dpName, kNameChars - 1));
  std::memcpy(entry->szName, name, length);
  entry->nCharSet = record.bCharSet;
  return true;
}

// Type 259: the family name of the metrics block; symbol-set names lose their private-use page.
bool MetricsEntry(const LockedResource &res, XLFontEntry *entry) {
  XLMetricsHeader header = {};
  IfiMetrics32 ifi = {};
  if (!ReadAt(res, 0, &header) || !ReadAt(res, header.dpIfiMetrics, &ifi)) return false;
  // The name must end inside both the metrics block and the resource, whichever is shorter.
  const size_t block_end = std::min<size_t>(res.size, size_t{header.dpIfiMetrics} + ifi.cjThis);
  const size_t name_at = size_t{header.dpIfiMetrics} + static_cast<DWORD>(ifi.dpwszFamilyName);
  WCHAR name[kNameChars] = {};
  for (size_t i = 0; i + 1 < kNameChars && name_at + 2 * i + 2 <= block_end; ++i) {
    WCHAR c = 0;
    std::memcpy(&c, res.data + name_at + 2 * i, sizeof c);
    if (c == 0) break;
    // For a symbol font 0xF041 becomes 0x0041, so the filter sees the plain character.
    name[i] = ifi.jWinCharSet == kXLCharSetSymbol ? static_cast<WCHAR>(c & 0x0FFF) : c;
  }
  std::memcpy(entry->szName, name, sizeof name);
  entry->nCharSet = ifi.jWinCharSet;
  return true;
}

bool Passes(const XLFontEntry &entry, DWORD flag) {
  if (flag == kXLFontsFromDeviceFont) return XLFontPassesA(reinterpret_cast<const char *>(entry.szName));
  WCHAR name[kNameChars];
  std::memcpy(name, entry.szName, sizeof name);
  return XLFontPassesW(name);
}

BOOL BuildTable(DWORD flag, std::vector<XLFontEntry> *table) {
  // Any flag other than kXLFontsFromDeviceFont selects the metrics resources.
  const WORD type = flag == kXLFontsFromDeviceFont ? kXLDeviceFontType : kXLMetricsType;
  // Resources are counted from id 1 up to the first gap, so ids after a gap are not found. The
  // 0x7FFF limit keeps each id within the entry's SHORT.
  WORD present = 0;
  while (present < 0x7FFF && Exists(type, static_cast<WORD>(present + 1))) ++present;
  // Rounds up, so a last font with only some of its styles still gets a place.
  table->reserve((present + kXLStylesPerFont - 1) / kXLStylesPerFont);
  for (WORD id = kXLFirstFontId; id <= present; id = static_cast<WORD>(id + kXLStylesPerFont)) {
    const auto res = Lock(type, id);
    // One unreadable resource fails the whole build instead of leaving a font out silently.
    if (!res) return FALSE;
    XLFontEntry entry = {};
    entry.nResourceId = static_cast<SHORT>(id);
    const bool read = type == kXLDeviceFontType ? DeviceFontEntry(*res, &entry) : MetricsEntry(*res, &entry);
    if (!read) return FALSE;
    if (Passes(entry, flag)) table->push_back(entry);
  }
  return TRUE;
}

}  // namespace

QV_EXPORT BOOL WINAPI InitXLFontData(DWORD flag) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!LoadXLFontFilter()) return FALSE;
  try {
    // The new table is built aside, so a failed build leaves the earlier one in use.
    std::vector<XLFontEntry> table;
    if (!BuildTable(flag, &table)) return FALSE;
    // A second call replaces the earlier table; nothing is kept twice.
    g_table.swap(table);
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  return TRUE;
}

QV_EXPORT SHORT WINAPI GetXLFontCount(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The id limit in BuildTable also keeps this count within a SHORT.
  return static_cast<SHORT>(g_table.size());
}

QV_EXPORT BOOL WINAPI GetXLFontData(SHORT index, SHORT *id, LPVOID name, DWORD length, SHORT *charset) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (index < 0 || static_cast<size_t>(index) >= g_table.size()) return FALSE;
  const XLFontEntry &entry = g_table[static_cast<size_t>(index)];
  if (id) *id = entry.nResourceId;
  // length is in bytes, not characters; a short one cuts the name without adding a terminator.
  if (name) std::memcpy(name, entry.szName, std::min<DWORD>(length, kXLFontNameBytes));
  if (charset) *charset = entry.nCharSet;
  return TRUE;
}

QV_EXPORT void WINAPI TermXLFontData(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Swapping with an empty vector releases the storage, which clear() need not do. Dropping the
  // filter too makes the next InitXLFontData read the model file again.
  std::vector<XLFontEntry>().swap(g_table);
  FreeXLFontFilter();
}
