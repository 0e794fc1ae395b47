// The walks of the device's stored overlay forms and colour profiles: row by row until the first empty one;
// any failed request after the walk began fails the whole list.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ddproc_state.h"
#include "mib_session.h"
#include "mib_tables.h"

namespace ddproc {

namespace {

// Reads two tables of the device over SNMP and hands each back as one heap block. A request opens
// one session, walks rows .1, .2 and so on until the leading text of a row comes back empty, and
// gathers the wanted rows in vectors. The block, head and entries together, is allocated after the
// walk has ended, so a request that fails midway leaves nothing to free. The exports check that
// the SNMP manager is ready before they start a walk, and the free exports release a block as a
// whole.
constexpr int kMaxRows = 32767;
constexpr char kOverlayTypeOid[] = ".1.3.6.1.4.1.57013.1.1.1.1.6.12.1.1.2.1";
constexpr char kProfileColourSpaceOid[] = ".1.3.6.1.4.1.57013.1.1.1.1.6.13.1.1.6.1";
constexpr int32_t kProfileRgb = 6, kProfileCmyk = 10;
// Row l holds the profile kinds that belong to output list l, and 0 pads the short rows. Kind 3 is
// in lists 1 and 2 and kind 4 in lists 0 and 1, so one profile can be copied into two lists.
constexpr int32_t kListKinds[3][3] = {{1, 2, 4}, {3, 4, 0}, {3, 0, 0}};
constexpr int32_t kDeviceLinkKind = 4;

// "HD/form.prn": device part and file name; without a slash the whole text is the file name.
OverlayInfo overlay_entry(const char *name, const std::string &location) {
  OverlayInfo e{};
  MibCopyText(e.name, sizeof e.name, name);
  size_t slash = location.find('/');
  std::string device = slash == std::string::npos ? std::string() : location.substr(0, slash);
  MibCopyText(e.fileName, sizeof e.fileName, slash == std::string::npos ? location.c_str() : location.c_str() + slash + 1);
  // Only the device part "CF", in either case, means the memory card; any other device, or a
  // location without a slash, counts as the hard disk.
  MibCopyText(e.storage, sizeof e.storage, lstrcmpiA(device.c_str(), "CF") == 0 ? "OvlForm_MemoryCard1" : "OvlForm_HDD");
  return e;
}

// LPTR zeroes the block, and LocalAlloc is what the LocalFree in the free exports pairs with. With
// no entries the bare head is still allocated, so an empty list differs from the null of a
// failure.
template <typename Head, typename Entry>
Head *allocate(size_t entries) {
  return static_cast<Head *>(LocalAlloc(LPTR, sizeof(Head) + sizeof(Entry) * entries));
}

bool in_list(int list, LONG kind) {
  for (int32_t k : kListKinds[list])
    if (k && k == kind) return true;
  return false;
}

}  // namespace

OverlayInfoList *MibOverlayRequest(LPCSTR host, int kind) {
  if (!host || (kind != 0 && kind != 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MibSession s(DeviceData().snmp, host, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!s) return nullptr;
  // Argument kind 0 selects rows of type 1, and kind 1 selects rows of type 2.
  const LONG allowed = kind == 0 ? 1 : 2;
  std::vector<OverlayInfo> found;
  for (int i = 1; i <= kMaxRows; ++i) {
    std::string row = "." + std::to_string(i);
    char location[kMibTextRoom], name[kMibTextRoom];
    if (!s.get_text(kMibOverlays.locationOid, row.c_str(), location)) return nullptr;
    // get_text also leaves the text empty when the answer carries an error status, so asking past
    // the last row ends the walk here instead of failing it.
    if (!location[0]) break;
    LONG type;
    int valid;
    if (!s.get_integer(kOverlayTypeOid, row.c_str(), type, valid)) return nullptr;
    if (!valid || type != allowed) continue;
    if (!s.get_text(kMibOverlays.nameOid, row.c_str(), name)) return nullptr;
    found.push_back(overlay_entry(name, location));
  }
  auto *block = allocate<OverlayInfoList, OverlayInfo>(found.size());
  if (!block) return nullptr;
  block->count = static_cast<int32_t>(found.size());
  // The entries start right behind the head in the same allocation, so this pointer must not be
  // freed by itself.
  block->entries = reinterpret_cast<OverlayInfo *>(block + 1);
  if (!found.empty()) std::memcpy(block->entries, found.data(), found.size() * sizeof(OverlayInfo));
  return block;
}

ProfileInfoList *MibProfileRequest(LPCSTR host, bool useDeviceLink) {
  if (!host) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MibSession s(DeviceData().snmp, host, kMibQueryTimeoutMs, kMibQueryRetries);
  if (!s) return nullptr;
  std::vector<ProfileInfo> lists[3];
  for (int i = 1; i <= kMaxRows; ++i) {
    std::string row = "." + std::to_string(i);
    char profile[kMibTextRoom], file[kMibTextRoom];
    if (!s.get_text(kMibProfiles.profileNameOid, row.c_str(), profile)) return nullptr;
    if (!profile[0]) break;
    LONG kind, storage, space;
    int valid, storage_valid, space_valid;
    if (!s.get_integer(kMibProfiles.kindOid, row.c_str(), kind, valid)) return nullptr;
    bool member[3];
    for (int l = 0; l < 3; ++l) member[l] = valid && in_list(l, kind);
    // A row that belongs to no list is dropped before three more requests are spent on it.
    if (!member[0] && !member[1] && !member[2]) continue;
    if (!s.get_text(kMibProfiles.fileNameOid, row.c_str(), file) ||
        !s.get_integer(kMibProfiles.storageOid, row.c_str(), storage, storage_valid) ||
        !s.get_integer(kProfileColourSpaceOid, row.c_str(), space, space_valid))
      return nullptr;
    // This comes after the requests, so a failed request on a device-link row still fails the
    // whole call.
    if (!useDeviceLink && kind == kDeviceLinkKind) continue;
    const MibStorageRow *key = nullptr;
    for (int r = 0; storage_valid && r < kMibProfiles.count; ++r)
      if (kMibProfiles.storages[r].id == storage) key = &kMibProfiles.storages[r];
    if (!key || !space_valid || (space != kProfileRgb && space != kProfileCmyk)) continue;
    ProfileInfo e{};
    MibCopyText(e.fileName, sizeof e.fileName, file);
    MibCopyText(e.profileName, sizeof e.profileName, profile);
    MibCopyText(e.storage, sizeof e.storage, key->name);
    e.colourSpace = space;
    for (int l = 0; l < 3; ++l)
      if (member[l]) lists[l].push_back(e);
  }
  // A profile counts once for each list it is in: one of kind 1 and one of kind 3 need three
  // entries.
  auto *block = allocate<ProfileInfoList, ProfileInfo>(lists[0].size() + lists[1].size() + lists[2].size());
  if (!block) return nullptr;
  auto *next = reinterpret_cast<ProfileInfo *>(block + 1);
  for (int l = 0; l < 3; ++l) {
    block->lists[l].count = static_cast<int32_t>(lists[l].size());
    // The lists lie back to back. With sizes 2, 0 and 1 they start at entries 0, 2 and 2, so an
    // empty list has a non-null pointer and must be read by its count.
    block->lists[l].entries = next;
    if (!lists[l].empty()) std::memcpy(next, lists[l].data(), lists[l].size() * sizeof(ProfileInfo));
    next += lists[l].size();
  }
  return block;
}

}  // namespace ddproc

using namespace ddproc;

QV_EXPORT OverlayInfoList *WINAPI MIB_OverlayRequest(LPCSTR host, int kind) {
  if (!IsSnmpManagerReady(DeviceData().snmp)) return nullptr;
  return MibOverlayRequest(host, kind);
}

QV_EXPORT void WINAPI MIB_FreeOverlayInfo(void *block) {
  if (block) LocalFree(block);
}

// Device-link profiles are offered only by models whose "UseDeviceLinkProfile" is enabled.
QV_EXPORT ProfileInfoList *WINAPI MIB_ProfileRequest(LPCSTR host) {
  const DeviceDataState &state = DeviceData();
  if (!IsSnmpManagerReady(state.snmp)) return nullptr;
  return MibProfileRequest(host, state.model.info && state.model.info->UseDeviceLinkProfile);
}

QV_EXPORT void WINAPI MIB_FreeProfileInfo(void *block) { MIB_FreeOverlayInfo(block); }
