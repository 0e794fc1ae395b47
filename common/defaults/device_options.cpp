// Device options: one value list per option section the model's "DeviceOption" names, values dropped
// where the model does not offer them, and the default choice recorded in the default selections.
#include "device_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model_records.h"
#include "model_sections.h"
#include "model_text.h"

namespace {

#pragma pack(push, 1)
// Builds the list of installable options, each with its own array of values, and answers questions
// about the current choices. BuildDeviceOptionList walks the option section, loads each option's
// values through VmdLoadDeviceOptionValues and records the default positions in the static default
// selections. IsDeviceOptionValue later uses an option's nIndex to find its selection and compares
// the key at that position. The secure-print mode is remembered during the build, so
// IsFixSecurePrintEnabled answers false until a build has run. The fixed settings from printer
// data are read and searched independently of the list.
struct DeviceOptionRecord {
  DWORD dwKey;
  DWORD reserved0;
  DWORD dwText;
  BYTE reserved1[16];
};
#pragma pack(pop)
static_assert(sizeof(DeviceOptionRecord) == 28);

// Without model info both settings count as 0, so the InterSV value and all "OpFixSecurePrint"
// values are dropped. An option can thus end up with an empty but non-null value list, which the
// builder accepts.
bool DropsValue(const ModelInfo *info, const char *option, const char *value) {
  LONG interim = info ? info->InterimAuthenticSetting : 0;
  LONG fixMode = info ? info->FixSecurePrintMode : 0;
  if (std::strcmp(option, "DevUserAuthentication") == 0 && std::strcmp(value, "DevUserAuthentic_InterSV") == 0)
    return interim == 0;
  return std::strcmp(option, "OpFixSecurePrint") == 0 && fixMode != 2;
}

LONG &FixSecurePrintMode() {
  static LONG mode = 0;
  return mode;
}

}  // namespace

DeviceOptionSelections &DefaultDeviceOptionSelections() {
  static DeviceOptionSelections selections = {};
  return selections;
}

DeviceOptionFeature *&ProcessDeviceOptionList() {
  static DeviceOptionFeature *list = nullptr;
  return list;
}

OptionItem *VmdLoadDeviceOptionValues(VmdFile *file, const ModelInfo *info, LPCSTR optionKey, LONG *selection) {
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, optionKey, &entryAt, &count)) return nullptr;
  char defaultKey[32] = {};
  VmdGetSectionValue(file, optionKey, defaultKey, sizeof defaultKey);
  // The extra zeroed element supplies the empty key that ends the list; dropped values leave more
  // such elements behind it.
  auto *values = static_cast<OptionItem *>(std::calloc(count + 1, sizeof(OptionItem)));
  if (!values) return nullptr;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  LONG kept = 0;
  for (DWORD i = 0; i < count && VmdNextItem(&walk, &at); ++i) {
    VmdItem item = {};
    VmdReadAt(file, &item, sizeof item, at);
    OptionItem &v = values[kept];
    ReadKeyField(file, item.dwKey, v.head.szKey, sizeof v.head.szKey);
    if (DropsValue(info, optionKey, v.head.szKey)) {
      // The key was already written into this slot, so it is wiped: the slot is either reused by
      // the next value or serves as the end of the list.
      std::memset(&v, 0, sizeof v);
      continue;
    }
    v.head.dwSize = sizeof(OptionItem);
    // Positions count kept values only. If the first of three values is dropped, the other two get
    // 0 and 1, and a default key naming the last one selects 1.
    v.head.nValue = kept;
    v.head.wIconId = kOptionIconId;
    ReadTextField(file, item.dwText, v.szText, std::size(v.szText));
    // When the default key is absent or its value was dropped, the selection keeps what the caller
    // put there; the builder passes zeroed entries, hence the first kept value.
    if (selection && defaultKey[0] && std::strcmp(v.head.szKey, defaultKey) == 0) *selection = kept;
    ++kept;
  }
  return values;
}

DeviceOptionFeature *BuildDeviceOptionList(VmdFile *file, const ModelInfo *info) {
  DeviceOptionSelections &defaults = DefaultDeviceOptionSelections();
  // The count stays 0 until the whole list is built, so a failed build leaves no selection that
  // IsDeviceOptionValue would accept.
  defaults.nCount = 0;
  FixSecurePrintMode() = info ? info->FixSecurePrintMode : 0;
  std::memset(defaults.anSelection, 0, sizeof defaults.anSelection);
  DWORD entryAt = 0, count = 0;
  if (!VmdSectionCount(file, "DeviceOption", &entryAt, &count)) return nullptr;
  auto *list = static_cast<DeviceOptionFeature *>(std::calloc(count + 1, sizeof(DeviceOptionFeature)));
  if (!list) return nullptr;
  VmdWalk walk = {};
  VmdBeginIndexed(file, entryAt, &walk);
  DWORD at = 0;
  for (DWORD i = 0; i < count; ++i) {
    DeviceOptionFeature &f = list[i];
    // If the walk ends before `count`, a zeroed record is used rather than the previous item's
    // position again.
    auto record = VmdNextItem(&walk, &at) ? ReadRecord<DeviceOptionRecord>(file, at) : DeviceOptionRecord{};
    f.dwSize = sizeof(DeviceOptionFeature);
    ReadKeyField(file, record.dwKey, f.szKey, sizeof f.szKey);
    ReadTextField(file, record.dwText, f.szText, std::size(f.szText));
    f.nIndex = static_cast<LONG>(i);
    // Options from index 64 on are listed but have no selection slot, so their default is not
    // recorded.
    f.pValues = VmdLoadDeviceOptionValues(file, info, f.szKey, i < kMaxDeviceOptions ? &defaults.anSelection[i] : nullptr);
    if (!f.pValues) {
      // One option without a value list discards the whole list, including the value arrays loaded
      // so far.
      FreeDeviceOptionList(list);
      std::memset(defaults.anSelection, 0, sizeof defaults.anSelection);
      return nullptr;
    }
  }
  defaults.nCount = static_cast<LONG>(std::min<DWORD>(count, kMaxDeviceOptions));
  return list;
}

void FreeDeviceOptionList(DeviceOptionFeature *list) {
  if (!list) return;
  // Both fields must be empty to stop: an entry with a key but no values is still passed over, and
  // the zeroed last element ends the loop.
  for (DeviceOptionFeature *f = list; f->szKey[0] || f->pValues; ++f) std::free(f->pValues);
  std::free(list);
}

bool IsDeviceOptionValue(const DeviceOptionSelections *block, const DeviceOptionFeature *list, LPCSTR optionKey,
                         LPCSTR valueKey) {
  if (!block || !list || !optionKey || !valueKey) return false;
  for (const DeviceOptionFeature *f = list; f->szKey[0]; ++f) {
    if (std::strcmp(f->szKey, optionKey) != 0) continue;
    if (f->nIndex < 0 || f->nIndex >= std::min<LONG>(block->nCount, kMaxDeviceOptions)) return false;
    LONG selected = block->anSelection[f->nIndex];
    // Walks up to the selected position instead of indexing directly, so a negative selection or
    // one past the end gives false.
    for (LONG k = 0; f->pValues && f->pValues[k].head.szKey[0]; ++k)
      if (k == selected) return std::strcmp(f->pValues[k].head.szKey, valueKey) == 0;
    return false;
  }
  return false;
}

bool IsFixSecurePrintEnabled(const void *, const DeviceOptionSelections *block, const void *) {
  if (!block) return false;
  switch (FixSecurePrintMode()) {
    case 1: return block->nSecurePrint == 1;
    // Looks in the process-wide list, which the builder does not set itself; while it is null the
    // answer is false.
    case 2: return IsDeviceOptionValue(block, ProcessDeviceOptionList(), "OpFixSecurePrint", "EnaOpFixSecurePrint");
    default: return false;
  }
}

BOOL ReadFixSettingData(HANDLE printer, FixSettingData *data) {
  if (!data) return FALSE;
  FixSettingData read = {};
  DWORD type = 0, needed = 0;
  WCHAR name[] = u"DD-FixSetting";
  DWORD rc = printer ? GetPrinterDataW(printer, name, &type, reinterpret_cast<LPBYTE>(&read), sizeof read, &needed)
                     : ERROR_INVALID_HANDLE;
  // The size must match exactly. Because the read went into a local copy, a failure changes only
  // the caller's count and leaves its names as they were.
  if (rc != ERROR_SUCCESS || needed != sizeof read) {
    data->dwCount = 0;
    return FALSE;
  }
  *data = read;
  return TRUE;
}

BOOL IsNameInList(const FixSettingData *data, LPCSTR name) {
  if (!data || !name) return FALSE;
  DWORD count = std::min<DWORD>(data->dwCount, 4);
  for (DWORD i = 0; i < count; ++i) {
    // One byte longer than a stored name, so a name filling all 64 bytes still ends with a zero.
    char entry[65] = {};
    std::memcpy(entry, data->aszName[i], 64);
    if (KeyEquals(entry, name)) return TRUE;
  }
  return FALSE;
}
