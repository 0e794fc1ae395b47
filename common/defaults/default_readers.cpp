// Readers of one model default each: a section's default record, key or numeric default, looked up where
// needed in a built-in table, the tray table or a model-info list.
#include <cstring>

#include "default_oemdev.h"
#include "model_text.h"
#include "tray_table.h"

// Turns a model section's default into a typed value for the settings block. Most readers fetch
// the section's default key and match it against an option table, the tray mapping or a location
// list, while the others take a number from the default record or the range block. The numeric,
// paper and option-table readers write their outputs only on success, so a caller can preload a
// fallback and ignore a FALSE result. Job retention goes instead to the single static
// LibraryDefaults object, which starts zeroed.
LibraryDefaults &GetLibraryDefaults() {
  static LibraryDefaults defaults = {};
  return defaults;
}

namespace {

// Gives the record's position in the file, with 0 for a missing section as well as a missing
// record; callers must test for 0 before adding a field offset.
DWORD DefaultRecordOf(VmdFile *file, LPCSTR section) {
  DWORD entry = VmdFindSection(file, section);
  return entry ? VmdHeadRecord(file, entry) : 0;
}

const BuiltinOption *FindRow(std::span<const BuiltinOption> table, const char *key) {
  for (const auto &row : table)
    if (KeyEquals(row.key, key)) return &row;
  return nullptr;
}

}  // namespace

// `at` counts bytes from the start of the record. The stored DWORD is reinterpreted as signed, so
// 0xFFFFFFFF comes out as -1.
BOOL VmdReadDefaultValue(VmdFile *file, LPCSTR section, DWORD at, LONG *value) {
  DWORD record = DefaultRecordOf(file, section);
  DWORD raw = 0;
  if (record == 0 || !VmdReadDword(file, record + at, &raw)) return FALSE;
  *value = static_cast<LONG>(raw);
  return TRUE;
}

// An empty default key counts as none, so the lookups built on this do not search with an empty
// key.
BOOL VmdReadDefaultKey(VmdFile *file, LPCSTR section, char (&key)[32]) {
  return VmdGetSectionValue(file, section, key, sizeof key) && key[0];
}

BOOL VmdReadRangeDefault(VmdFile *file, LPCSTR section, LONG *value) {
  SectionRange range = {};
  if (!VmdReadSectionRange(file, section, &range)) return FALSE;
  *value = range.nDefault;
  return TRUE;
}

BOOL VmdReadDefaultPaperSize(VmdFile *file, const ModelInfo *, LPCSTR paperKey, SHORT *paperCode,
                             PaperDetailRecord *record) {
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, "PaperSize", &entryAt, &count)) return FALSE;
  DWORD chosen = 0;
  if (paperKey && paperKey[0]) {
    VmdWalk walk = {};
    VmdBeginIndexed(file, entryAt, &walk);
    DWORD at = 0;
    // Ends at the first matching key because `chosen` becomes nonzero; `count` limits the walk as
    // well.
    for (DWORD i = 0; i < count && !chosen && VmdNextItem(&walk, &at); ++i) {
      char key[32] = {};
      ReadKeyField(file, ReadRecord<PaperDetailRecord>(file, at).dwKey, key, sizeof key);
      if (KeyEquals(key, paperKey)) chosen = at;
    }
  }
  // A null, empty or unknown paper key falls back to the section's own default record, so a locale
  // paper the model lacks still yields a paper.
  if (!chosen) chosen = VmdHeadRecord(file, entryAt);
  if (!chosen) return FALSE;
  *record = ReadRecord<PaperDetailRecord>(file, chosen);
  *paperCode = static_cast<SHORT>(record->nValue);
  return TRUE;
}

BOOL VmdReadDefaultTray(VmdFile *file, LPCSTR feature, SHORT *value) {
  char key[32] = {};
  return VmdReadDefaultKey(file, feature, key) && MapTrayFeatureOption(feature, key, value);
}

BOOL VmdReadDefaultOptionByte(VmdFile *file, LPCSTR section, std::span<const BuiltinOption> table, BYTE *value) {
  char key[32] = {};
  const BuiltinOption *row = VmdReadDefaultKey(file, section, key) ? FindRow(table, key) : nullptr;
  if (!row) return FALSE;
  *value = static_cast<BYTE>(row->value);
  return TRUE;
}

BOOL VmdReadDefaultOptionShort(VmdFile *file, LPCSTR section, std::span<const BuiltinOption> table, SHORT *value,
                               WCHAR *) {
  char key[32] = {};
  const BuiltinOption *row = VmdReadDefaultKey(file, section, key) ? FindRow(table, key) : nullptr;
  if (!row) return FALSE;
  *value = static_cast<SHORT>(row->value);
  return TRUE;
}

BOOL VmdReadDefaultLocation(VmdFile *file, LPCSTR section, const LongCommandOptionItem *list, OEMDEV *block) {
  char key[32] = {};
  if (!list || !VmdReadDefaultKey(file, section, key)) return FALSE;
  // The list has no count: an item with an empty key must end it.
  for (; list->head.szKey[0]; ++list) {
    if (!KeyEquals(list->head.szKey, key)) continue;
    LONG v = list->head.nValue;
    // The overlay form section sets only its own source type. Every other section name writes one
    // value to all five colour profile sources, so a section with another target needs its own
    // branch here.
    if (KeyEquals(section, "OvlForm_Location")) {
      block->dwOvlSrcType = v;
    } else {
      block->CharRGBSc.dwSrcType = v;
      block->ImageRGBSc.dwSrcType = v;
      block->GraphRGBSc.dwSrcType = v;
      block->SimProfile.dwSrcType = v;
      block->DestProfile.dwSrcType = v;
    }
    return TRUE;
  }
  return FALSE;
}

void VmdLoadJobRetentionOptions(VmdFile *file, const ModelInfo *info) {
  LONG value = 0;
  if (!info || !info->JobRetention) return;
  // Only a positive default is stored; zero or a negative number keeps the value already there.
  if (VmdReadDefaultValue(file, "JobRetention", 12, &value) && value > 0) GetLibraryDefaults().nJobRetention = value;
}
