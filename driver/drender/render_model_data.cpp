// Readers of the render core's own model state. Every offset and count comes from the file: reads go
// through the reader, which stops at the file's end, and walks are bounded by what the file can hold.
#include "render_model_data.h"

#include <algorithm>
#include <cstring>

#include "model_info.h"
#include "model_sections.h"

namespace {

constexpr DWORD kPaperRecordSize = 884;
constexpr DWORD kPaperIdAt = 16;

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
  if (state != nullptr) VmdReadJobRetentionDefault(file, model, &state->job_retention_default);
}

void VmdLoadVendorName(VmdFile *file, qv::render::RenderModelState *state) {
  WCHAR name[128] = {};
  if (state == nullptr || !VmdReadVendorName(file, name)) return;
  std::memset(state->vendor_name, 0, sizeof state->vendor_name);
  std::memcpy(state->vendor_name, name, sizeof name);
}
