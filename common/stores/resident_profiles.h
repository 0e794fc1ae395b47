// The per-user lists of the ICC profiles that reside on the device (RGB source, simulation, destination),
// under "<user key>\Printer Resident\...": a count value and one 172-byte record value per profile.
#pragma once

#include <windows.h>

#include <cstddef>

namespace qv::stores {

inline constexpr DWORD kResidentProfileMax = 12;      // records a read buffer holds
inline constexpr DWORD kResidentProfileBuffer = 2064;  // 12 records of 172 bytes

#pragma pack(push, 1)
struct ResidentProfileRecord {
  WCHAR szProfileName[41];
  WCHAR szDownloadName[41];  // the profile's file name on the device
  DWORD dwSrcType;           // location code of the model's "Prof_Location"
  DWORD dwColorSpace;        // 6 RGB, 10 CMYK, 0 not reported
};
#pragma pack(pop)
static_assert(sizeof(ResidentProfileRecord) == 172 && offsetof(ResidentProfileRecord, szDownloadName) == 82 &&
              offsetof(ResidentProfileRecord, dwSrcType) == 164 && offsetof(ResidentProfileRecord, dwColorSpace) == 168);
static_assert(kResidentProfileMax * sizeof(ResidentProfileRecord) == kResidentProfileBuffer);

enum class ResidentList { kRgbSource, kSimulation, kDestination };

// A zeroed buffer of 2064 bytes (LocalAlloc; the caller frees it with LocalFree; null without memory) with the
// list's records, at most 12, each name terminated within its field. The count is left as the caller set it
// when the list has none stored; a stored count above 12 reads as 12.
void ReadResidentProfiles(HANDLE printer, ResidentList list, void **buffer, DWORD *count);
// The count and the records 0 .. count-1 (at most 12); a failed write puts back every value it changed.
// Records past the count that a longer list left stay, unread.
void WriteResidentProfiles(HANDLE printer, ResidentList list, const void *records, DWORD count);

// The list's records from raw stored values: what the reader keeps of one value of `size` bytes.
bool TakeResidentProfileValue(const BYTE *data, DWORD size, ResidentProfileRecord *record);

}  // namespace qv::stores

void ReadRgbSourceProfiles(HANDLE printer, void **buffer, DWORD *count);
void ReadSimulationProfiles(HANDLE printer, void **buffer, DWORD *count);
void ReadDestinationProfiles(HANDLE printer, void **buffer, DWORD *count);
void WriteRgbSourceProfiles(HANDLE printer, const void *records, DWORD count);
void WriteSimulationProfiles(HANDLE printer, const void *records, DWORD count);
void WriteDestinationProfiles(HANDLE printer, const void *records, DWORD count);
