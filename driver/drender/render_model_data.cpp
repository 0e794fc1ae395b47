// Readers of the render core's own model state. Every offset and count comes from the file: reads go
// through the reader, which stops at the file's end, and walks are bounded by what the file can hold.
#include "render_model_data.h"

#include <algorithm>
#include <cstring>

#include "model_sections.h"

namespace {

constexpr DWORD kPaperRecordSize = 884;
constexpr DWORD kPaperIdAt = 16;
constexpr DWORD kOptionValueAt = 12;
constexpr DWORD kRegistryRecordSize = 288;  // {key[32], value[256]}

bool EqualsIgnoreCase(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

BOOL ReadPaperId(VmdFile *file, DWORD record, int16_t *id) {
  DWORD value = 0;
  if (record == 0 || VmdReadDword(file, record + kPaperIdAt, &value) != 1) return FALSE;
  *id = static_cast<int16_t>(value);
  return TRUE;
}

// The record whose key matches, walking the item-offset array; 0 when none does.
DWORD FindPaperRecord(VmdFile *file, const VmdListHeader &list, DWORD count, const char *key) {
  for (DWORD k = 0; k < count; ++k) {
    DWORD record = 0, keyAt = 0;
    if (VmdReadDword(file, list.dwItemArray + 4 * k, &record) != 1 || record == 0) continue;
    if (VmdReadDword(file, record, &keyAt) != 1 || keyAt == 0) continue;
    char name[128] = {};
    if (!VmdReadAnsiString(file, keyAt, name, sizeof name)) continue;
    if (EqualsIgnoreCase(name, key)) return record;
  }
  return 0;
}

}  // namespace

BOOL FindPaperIdByKey(VmdFile *file, const ModelInfo *, LPCSTR key, int16_t *id) {
  DWORD entry = 0, count = 0;
  if (file == nullptr || id == nullptr || !VmdSectionCount(file, "PaperSize", &entry, &count)) return FALSE;
  VmdListHeader list{};
  if (!VmdReadListHeader(file, entry + kVmdListHeaderAt, &list)) return FALSE;
  DWORD record = 0;
  if (key != nullptr) {
    char wanted[128] = {};
    std::strncpy(wanted, key, sizeof wanted - 1);
    record = FindPaperRecord(file, list, count, wanted);
  }
  if (record == 0) record = list.dwHead;
  return ReadPaperId(file, record, id);
}

void VmdLoadJobRetentionDefault(VmdFile *file, const ModelInfo *model, qv::render::RenderModelState *state) {
  if (file == nullptr || model == nullptr || state == nullptr) return;
  if (model->JobRetention != 1 || model->pJobRetention == nullptr) return;
  DWORD entry = VmdFindSection(file, "JobRetention");
  if (entry == 0) return;
  DWORD head = VmdHeadRecord(file, entry), value = 0;
  if (head == 0 || VmdReadDword(file, head + kOptionValueAt, &value) != 1) return;
  if (static_cast<LONG>(value) > 0) state->job_retention_default = static_cast<uint8_t>(value);
}

void VmdLoadVendorName(VmdFile *file, qv::render::RenderModelState *state) {
  if (file == nullptr || state == nullptr) return;
  DWORD entry = VmdFindSection(file, "RegistryKeySetting");
  VmdListHeader list{};
  if (entry == 0 || !VmdReadListHeader(file, entry + kVmdListHeaderAt, &list)) return;
  DWORD tableAt = 0;
  if (VmdReadDword(file, list.dwItemArray, &tableAt) != 1 || tableAt == 0) return;
  VmdPairTable table{};
  if (VmdReadBlock(file, tableAt, sizeof table, &table) != 1 || table.nCount <= 0) return;
  DWORD count = std::min<DWORD>(static_cast<DWORD>(table.nCount), VmdWalkLimit(file, kRegistryRecordSize));
  for (DWORD k = 0; k < count; ++k) {
    char record[kRegistryRecordSize] = {};
    DWORD at = table.dwBase + k * kRegistryRecordSize;
    if (VmdReadAt(file, record, sizeof record, at) != sizeof record) break;
    record[31] = '\0';
    record[kRegistryRecordSize - 1] = '\0';
    if (!EqualsIgnoreCase(record, "VendorName")) continue;
    const char *value = record + 32;
    // Converted whole (a value has at most 255 bytes), then cut, so a double-byte character is never split.
    WCHAR wide[256] = {};
    int chars = MultiByteToWideChar(CP_ACP, 0, value, static_cast<int>(std::strlen(value)), wide, 255);
    std::memset(state->vendor_name, 0, sizeof state->vendor_name);
    if (chars > 0) std::memcpy(state->vendor_name, wide, sizeof(WCHAR) * std::min(chars, 127));
  }
}
