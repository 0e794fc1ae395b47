/*
 * Turns a fixed-size binary profile record into one memory block with three lists, and a list of
 * such a block into the records for display. ConvertLinkApiProfiles gathers the entries in vectors
 * first, because the total must be known before the single allocation. The list pointers lead into
 * that same block, so one FreeDeviceProfiles call releases everything and the lists must not be
 * used after it. ProfileKindOfTab and ProfileTabRows connect the tabs of the management page with
 * the list indexes.
 */
#include "device_profiles.h"

#include <algorithm>
#include <cstring>

namespace qv::profiles {

namespace {

// The sizes fit together: 4 bytes before the entries and 20 entries of 268 bytes make 5364.
constexpr size_t kRecordSize = 5364, kEntrySize = 268, kFirstEntry = 4, kMaxEntries = 20;
constexpr size_t kEnabledAt = 4, kProfileNameAt = 36, kFileNameAt = 100, kStorageAt = 164, kClassAt = 196,
                 kSpaceAt = 228, kTextField = 32, kNameField = 64;

// A text of the record read no further than its field.
std::string FieldText(const BYTE *entry, size_t at, size_t field) {
  const char *p = reinterpret_cast<const char *>(entry + at);
  return std::string(p, strnlen(p, field));
}

// Cuts the text to fit and always terminates it. `room` counts the terminator and must be at least
// 1, or room - 1 would wrap round.
void CopyText(char *to, size_t room, const std::string &text) {
  const size_t n = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// The comparison is exact. An unknown storage name gives an empty key, and DeviceRecordsOf leaves
// such an entry out.
std::string LocationKey(const std::string &storage) {
  if (storage == "DownloadHdd") return "Prof_HDD";
  if (storage == "DownloadFlashRom") return "Prof_Flash";
  if (storage == "DownloadRam") return "Prof_Memory";
  return {};
}

std::u16string FromAnsi(const char *text, size_t field) {
  // The length is passed on explicitly, so a field filled to its last byte needs no terminator.
  // MultiByteToWideChar refuses a length of 0, hence the early return below.
  const int n = static_cast<int>(strnlen(text, field));
  if (n == 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  const int got = MultiByteToWideChar(CP_ACP, 0, text, n, out.data(), n);
  out.resize(static_cast<size_t>(std::max(got, 0)));
  return out;
}

void CopyWide(WCHAR *to, size_t room, const std::u16string &text) {
  const size_t n = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), n * sizeof(WCHAR));
  to[n] = u'\0';
}

}  // namespace

DeviceProfileLists *ConvertLinkApiProfiles(const void *record, size_t size) {
  if (!record || size < kRecordSize) return nullptr;
  const auto *bytes = static_cast<const BYTE *>(record);
  uint16_t count = 0;
  std::memcpy(&count, bytes, sizeof count);
  std::vector<DeviceProfileEntry> lists[3];
  // The count comes from the record and is capped: with a count of 500 the loop still stops after
  // 20 entries, at the end of the record's 5364 bytes.
  for (size_t i = 0; i < std::min<size_t>(count, kMaxEntries); ++i) {
    const BYTE *e = bytes + kFirstEntry + i * kEntrySize;
    if (FieldText(e, kEnabledAt, kTextField) != "On") continue;
    const std::string kind = FieldText(e, kClassAt, kTextField), space = FieldText(e, kSpaceAt, kTextField);
    const bool rgb = (kind == "Scnr" || kind == "Mntr") && space == "RGB";
    const bool cmyk = kind == "Prtr" && space == "CMYK";
    if (!rgb && !cmyk) continue;
    DeviceProfileEntry out{};
    CopyText(out.profileName, sizeof out.profileName, FieldText(e, kProfileNameAt, kNameField));
    CopyText(out.fileName, sizeof out.fileName, FieldText(e, kFileNameAt, kNameField));
    CopyText(out.storage, sizeof out.storage, LocationKey(FieldText(e, kStorageAt, kTextField)));
    out.colourSpace = rgb ? kColourSpaceRgb : kColourSpaceCmyk;
    // A printer profile goes into two lists, so three RGB and two CMYK entries give counts of 3, 2
    // and 2, seven entries in all.
    if (rgb) lists[0].push_back(out);
    else lists[1].push_back(out), lists[2].push_back(out);
  }
  const size_t total = lists[0].size() + lists[1].size() + lists[2].size();
  auto *block = static_cast<DeviceProfileLists *>(
      LocalAlloc(LPTR, sizeof(DeviceProfileLists) + total * sizeof(DeviceProfileEntry)));
  if (!block) return nullptr;
  // The entries start right behind the 48-byte header. With counts of 3, 2 and 2 the lists begin
  // at entries 0, 3 and 5; an empty list still gets a pointer that is not null, so readers must go
  // by the count.
  auto *next = reinterpret_cast<DeviceProfileEntry *>(block + 1);
  for (int l = 0; l < 3; ++l) {
    block->lists[l].count = static_cast<int32_t>(lists[l].size());
    block->lists[l].entries = next;
    if (!lists[l].empty()) std::memcpy(next, lists[l].data(), lists[l].size() * sizeof(DeviceProfileEntry));
    next += lists[l].size();
  }
  return block;
}

void FreeDeviceProfiles(DeviceProfileLists *lists) {
  if (lists) LocalFree(lists);
}

std::vector<qv::stores::ResidentProfileRecord> DeviceRecordsOf(const DeviceProfileLists *lists, int kind,
                                                               const std::vector<ProfileLocation> &locations) {
  std::vector<qv::stores::ResidentProfileRecord> out;
  if (!lists || kind < 0 || kind > 2 || !lists->lists[kind].entries) return out;
  for (int32_t i = 0; i < lists->lists[kind].count; ++i) {
    const DeviceProfileEntry &e = lists->lists[kind].entries[i];
    const std::string key(e.storage, strnlen(e.storage, sizeof e.storage));
    if (key.empty()) continue;
    // The first location with the key supplies the code; an entry whose key the model does not
    // have is skipped.
    const auto at = std::find_if(locations.begin(), locations.end(),
                                 [&](const ProfileLocation &l) { return l.key == key; });
    if (at == locations.end()) continue;
    qv::stores::ResidentProfileRecord r{};
    CopyWide(r.szProfileName, 41, FromAnsi(e.profileName, sizeof e.profileName));
    CopyWide(r.szDownloadName, 41, FromAnsi(e.fileName, sizeof e.fileName));
    r.dwSrcType = static_cast<DWORD>(at->code);
    r.dwColorSpace = static_cast<DWORD>(e.colourSpace);
    out.push_back(r);
  }
  return out;
}

// Must agree with ProfileTabRows, where the position is the tab and the value the kind. For type 3
// the rows are 0 and 2, so tab 1 has to give kind 2 here.
int ProfileKindOfTab(LONG type, int tab) {
  if (type == 4) return tab == 0 || tab == 1 ? tab : -1;
  if (tab == 0) return 0;
  if (tab == 1) return type == 3 ? 2 : 1;
  if (tab == 2) return type == 1 ? 2 : -1;
  return -1;
}

std::vector<int> ProfileTabRows(LONG type) {
  if (type == 2 || type == 4) return {0, 1};
  if (type == 3) return {0, 2};
  return {0, 1, 2};
}

}  // namespace qv::profiles
