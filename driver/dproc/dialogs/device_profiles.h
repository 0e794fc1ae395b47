// The profiles a device reports, in the layout the device-data library's profile query returns (one
// allocation: three count-and-pointer pairs, then the entries), whether they came over SNMP or from the LinkAPI
// profile record; and the records the profile manager lists from them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resident_profiles.h"

namespace qv::profiles {

struct DeviceProfileEntry {
  char fileName[128];
  char profileName[128];
  char storage[32];  // a location key of the model ("Prof_HDD"), empty when unknown
  int32_t colourSpace;  // 6 RGB, 10 CMYK
};
static_assert(sizeof(DeviceProfileEntry) == 292 && offsetof(DeviceProfileEntry, storage) == 256 &&
              offsetof(DeviceProfileEntry, colourSpace) == 288);

struct DeviceProfileLists {
  struct {
    int32_t count;
    DeviceProfileEntry *entries;
  } lists[3];  // RGB source, simulation, destination
};
static_assert(sizeof(DeviceProfileLists) == 48);

inline constexpr int32_t kColourSpaceRgb = 6;
inline constexpr int32_t kColourSpaceCmyk = 10;

// The LinkAPI profile record (5364 bytes: a 16-bit count, then 268-byte entries from byte 4) as one LocalAlloc
// block of the query's layout: only entries enabled with "On"; scanner and monitor RGB profiles into the RGB
// source list, printer CMYK ones into both the simulation and the destination list; at most 20 entries read,
// every text taken only within its field. Null without memory or for a record shorter than 5364 bytes.
DeviceProfileLists *ConvertLinkApiProfiles(const void *record, size_t size);
// Frees a block of either source (null ignored).
void FreeDeviceProfiles(DeviceProfileLists *lists);

// A storage location of the model: its key, code and display text.
struct ProfileLocation {
  std::string key;
  LONG code = 0;
  std::u16string text;
};

// List `kind`'s entries whose storage key names a location (exact comparison) as records: names from the ANSI
// code page, cut to 40 characters; `dwSrcType` the location's code. Others are left out.
std::vector<qv::stores::ResidentProfileRecord> DeviceRecordsOf(const DeviceProfileLists *lists, int kind,
                                                               const std::vector<ProfileLocation> &locations);

// The list kind behind a tab of the management page for "ColorProfile_MgrType" `type` (1..4); -1 when the tab
// has no list. TYPE4 (the two-tab page) uses the tab index as the kind.
int ProfileKindOfTab(LONG type, int tab);
// The tabs the page inserts, as rows of the tab table (0 RGB, 1 simulation, 2 destination).
std::vector<int> ProfileTabRows(LONG type);

}  // namespace qv::profiles
