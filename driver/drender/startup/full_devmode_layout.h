// The job's working DEVMODE record as the render core reads it: the public DEVMODEW, the private settings
// block at 224, the check dword at 7624 and the device-settings part at 7640; 8888 bytes.
#pragma once

#include <windows.h>

#include <cstddef>

#include "oemdev.h"

namespace qv::render {

inline constexpr DWORD kFullDevModeSize = 8888;
inline constexpr DWORD kDriverDevModeSize = 7632;
inline constexpr DWORD kDriverExtraSize = 7412;
inline constexpr DWORD kDevModeCheckWord = 0x28116119;
inline constexpr DWORD kDeviceSettingsSize = 1248;
inline constexpr DWORD kDeviceSettingsFirstChunk = 1024;

#pragma pack(push, 1)
struct FullDevModeLayout {
  DEVMODEW dm;
  BYTE reserved0[4];
  OEMDEV oem;
  DWORD dwCheck;
  BYTE reserved1[4];
  BYTE reserved2[8];
  BYTE deviceSettings[kDeviceSettingsSize];  // DEVHTINFO, then the device-option block at 132
};
#pragma pack(pop)
static_assert(sizeof(FullDevModeLayout) == kFullDevModeSize);
static_assert(offsetof(FullDevModeLayout, oem) == 224);
static_assert(offsetof(FullDevModeLayout, oem) + kOEMDevChecksumAt == 7620);
static_assert(offsetof(FullDevModeLayout, dwCheck) == 7624);
static_assert(offsetof(FullDevModeLayout, deviceSettings) == 7640);

}  // namespace qv::render
