// The vendor name of section "RegistryKeySetting": {key[32], value[256]} records; the last "VendorName" wins.
#include <algorithm>
#include <cstring>

#include "model_info.h"

namespace {

constexpr DWORD kRegistryRecordSize = 288;

bool IsVendorKey(const char *key) {
  static constexpr char kKey[] = "VENDORNAME";
  for (std::size_t i = 0; i < sizeof kKey; ++i) {
    char c = key[i] >= 'a' && key[i] <= 'z' ? static_cast<char>(key[i] - 32) : key[i];
    if (c != kKey[i]) return false;
  }
  return true;
}

}  // namespace

BOOL VmdReadVendorName(VmdFile *file, WCHAR (&name)[128]) {
  if (!file) return FALSE;
  DWORD entry = VmdFindSection(file, "RegistryKeySetting");
  VmdListHeader list{};
  if (entry == 0 || !VmdReadListHeader(file, entry + kVmdListHeaderAt, &list)) return FALSE;
  DWORD tableAt = 0;
  if (VmdReadDword(file, list.dwItemArray, &tableAt) != 1 || tableAt == 0) return FALSE;
  VmdPairTable table{};
  if (VmdReadBlock(file, tableAt, sizeof table, &table) != 1 || table.nCount <= 0) return FALSE;
  DWORD count = std::min<DWORD>(static_cast<DWORD>(table.nCount), VmdWalkLimit(file, kRegistryRecordSize));
  BOOL found = FALSE;
  for (DWORD k = 0; k < count; ++k) {
    char record[kRegistryRecordSize] = {};
    if (VmdReadAt(file, record, sizeof record, table.dwBase + k * kRegistryRecordSize) != sizeof record) break;
    record[31] = '\0';
    record[kRegistryRecordSize - 1] = '\0';
    if (!IsVendorKey(record)) continue;
    // Converted whole, then cut, so that a double-byte character is never split.
    WCHAR wide[256] = {};
    const char *value = record + 32;
    int chars = MultiByteToWideChar(CP_ACP, 0, value, static_cast<int>(std::strlen(value)), wide, 255);
    std::fill(std::begin(name), std::end(name), u'\0');
    if (chars > 0) std::copy_n(wide, std::min(chars, 127), name);
    found = TRUE;
  }
  return found;
}
