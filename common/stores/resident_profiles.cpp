/*
 * Reads and writes the device's ICC profile lists as registry values under the user's printer key.
 * Both directions take the same path: NamesOf picks the value names, KeyPath asks the spooler for
 * the driver and printer names, and OpenList opens the key in the user's hive. Reading fills a
 * fixed buffer of 12 slots; writing gathers the values as steps and hands them to RewriteValues in
 * one go. The global functions at the end just fix the list.
 */
#include "resident_profiles.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user_key.h"
#include "value_store.h"

namespace qv::stores {
namespace {

struct ListNames {
  const char16_t *subkey, *count, *record;
};

ListNames NamesOf(ResidentList list) {
  switch (list) {
    case ResidentList::kSimulation: return {u"Printer Resident\\Simulation Profiles", u"ICCSmNum", u"ICCSm"};
    case ResidentList::kDestination: return {u"Printer Resident\\Destination Profiles", u"DESTiNum", u"DESTi"};
    case ResidentList::kRgbSource: break;
  }
  return {u"Printer Resident\\RGB Source Profiles", u"RGBScNum", u"RGBSc"};
}

// Numbers start at 0: twelve simulation profiles are ICCSm0 to ICCSm11.
std::u16string RecordName(const ListNames &n, DWORD i) {
  const std::string digits = std::to_string(i);
  return n.record + std::u16string(digits.begin(), digits.end());
}

// The driver and the printer name the key path is built from.
std::u16string KeyPath(HANDLE printer, const ListNames &n) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return {};
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return {};
  const auto *p = reinterpret_cast<const PRINTER_INFO_2W *>(info.data());
  if (!p->pDriverName || !p->pPrinterName || !p->pDriverName[0] || !p->pPrinterName[0]) return {};
  return UserKeyPath(p->pDriverName, p->pPrinterName, n.subkey);
}

// Opening goes through OpenUserRegistryKey, which creates a missing key, so a mere read can leave
// an empty one behind.
ScopedKey OpenList(HANDLE printer, const ListNames &n) {
  const std::u16string path = KeyPath(printer, n);
  HKEY key = nullptr;
  if (path.empty() || OpenUserRegistryKey(path.c_str(), &key) != ERROR_SUCCESS) return nullptr;
  return ScopedKey(key);
}

}  // namespace

bool TakeResidentProfileValue(const BYTE *data, DWORD size, ResidentProfileRecord *record) {
  // A value of another size leaves the record untouched, which the reader relies on to keep such a
  // slot zeroed.
  if (!data || !record || size != sizeof(ResidentProfileRecord)) return false;
  std::memcpy(record, data, sizeof *record);
  // Names end inside their fields whatever was stored.
  record->szProfileName[40] = 0;
  record->szDownloadName[40] = 0;
  return true;
}

void ReadResidentProfiles(HANDLE printer, ResidentList list, void **buffer, DWORD *count) {
  if (!buffer) return;
  *buffer = LocalAlloc(LPTR, kResidentProfileBuffer);
  // Without count there is no way to report records, so the caller gets the zeroed buffer alone.
  if (!*buffer || !count) return;
  const ListNames n = NamesOf(list);
  ScopedKey key = OpenList(printer, n);
  if (!key) return;
  RegistryStore store(key.get());
  const auto stored = store.get(n.count);
  if (!stored || stored->data.size() != sizeof(DWORD)) return;
  DWORD total = 0;
  std::memcpy(&total, stored->data.data(), sizeof total);
  total = std::min(total, kResidentProfileMax);
  auto *records = static_cast<ResidentProfileRecord *>(*buffer);
  for (DWORD i = 0; i < total; ++i) {
    const auto value = store.get(RecordName(n, i));
    // A missing or odd-sized record keeps its place: with a count of 3 and no ICCSm1, slot 1 stays
    // zeroed and the count is still 3.
    if (value) TakeResidentProfileValue(value->data.data(), DWORD(value->data.size()), &records[i]);
  }
  *count = total;
}

void WriteResidentProfiles(HANDLE printer, ResidentList list, const void *records, DWORD count) {
  // Null records with a count of 0 are valid and store an empty list.
  if (!records && count) return;
  const ListNames n = NamesOf(list);
  ScopedKey key = OpenList(printer, n);
  if (!key) return;
  // Clamped before the count is stored, so that it agrees with the records written: 15 becomes 12,
  // with records 0 to 11.
  count = std::min(count, kResidentProfileMax);
  std::vector<ListStep> steps;
  StoredValue total{REG_DWORD, std::vector<BYTE>(sizeof count)};
  std::memcpy(total.data.data(), &count, sizeof count);
  steps.push_back({ListStep::kSet, n.count, total});
  const auto *bytes = static_cast<const BYTE *>(records);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE *at = bytes + size_t(i) * sizeof(ResidentProfileRecord);
    steps.push_back({ListStep::kSet, RecordName(n, i),
                     StoredValue{REG_BINARY, std::vector<BYTE>(at, at + sizeof(ResidentProfileRecord))}});
  }
  RegistryStore store(key.get());
  RewriteValues(store, steps);
}

}  // namespace qv::stores

using qv::stores::ResidentList;

void ReadRgbSourceProfiles(HANDLE p, void **b, DWORD *c) { ReadResidentProfiles(p, ResidentList::kRgbSource, b, c); }
void ReadSimulationProfiles(HANDLE p, void **b, DWORD *c) { ReadResidentProfiles(p, ResidentList::kSimulation, b, c); }
void ReadDestinationProfiles(HANDLE p, void **b, DWORD *c) { ReadResidentProfiles(p, ResidentList::kDestination, b, c); }
void WriteRgbSourceProfiles(HANDLE p, const void *r, DWORD c) { WriteResidentProfiles(p, ResidentList::kRgbSource, r, c); }
void WriteSimulationProfiles(HANDLE p, const void *r, DWORD c) { WriteResidentProfiles(p, ResidentList::kSimulation, r, c); }
void WriteDestinationProfiles(HANDLE p, const void *r, DWORD c) {
  WriteResidentProfiles(p, ResidentList::kDestination, r, c);
}
