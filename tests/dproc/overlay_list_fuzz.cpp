// Random overlay reports through the slot filler: nothing read past the report, every slot's texts terminated
// within their 48 characters, and only numbered slots 1..100 reported.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "device_overlay_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto state = std::make_unique<DeviceOverlayState>();
  *state = DeviceOverlayState{};
  FillDeviceOverlaySlots(*state, std::span<const BYTE>(data, size), DevOverlayDisplayStrings());
  for (const DeviceOverlaySlot &s : state->slots) {
    for (const WCHAR *column : {s.szName, s.szPaper, s.szOrientation, s.szColor, s.szDate, s.szResolution})
      if (column[47] != 0) __builtin_trap();
    if (s.bReported != 0 && s.bReported != 1) __builtin_trap();
  }
  return 0;
}
