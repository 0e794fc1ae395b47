// Random overlay reports through the slot filler: nothing read past the report, every slot's texts terminated
// within their 48 characters, and only numbered slots 1..100 reported. The same bytes then go through the 2012
// build's lists inside a plug-in sheet's UI state, as overlay list and as header/footer list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "device_overlay_list.h"
#include "device_refresh.h"
#include "model_generation.h"
#include "plugin_records.h"
#include "sheet_context.h"
#include "sheet_device_state.h"

namespace {

void CheckSlots(const DeviceOverlayState &state) {
  for (const DeviceOverlaySlot &s : state.slots) {
    for (const WCHAR *column : {s.szName, s.szPaper, s.szOrientation, s.szColor, s.szDate, s.szResolution})
      if (column[47] != 0) __builtin_trap();
    if (s.bReported != 0 && s.bReported != 1) __builtin_trap();
  }
}

void RunOn2012Sheet(const uint8_t *data, size_t size) {
  const ModelGeneration before = LibraryGeneration();
  SetLibraryGeneration(ModelGeneration::k2012);
  auto record = std::make_unique<PluginPageRecord>();
  SheetContext ctx{};
  ctx.dwSize = sizeof ctx;
  ctx.lParam = reinterpret_cast<LPARAM>(record.get());
  SheetDeviceLists &lists = record->uiState.deviceLists;
  std::memcpy(lists.overlayList, data, std::min(size, sizeof lists.overlayList));
  std::memcpy(lists.headerFooterList, data, std::min(size, sizeof lists.headerFooterList));
  // The bytes behind each list are what a filler reading past it would take for items.
  lists.headerFooterEmpty = 7;
  lists.headerFooterLoaded = lists.overlayLoaded = 1;
  ResetDevOverlayList(nullptr, &ctx);
  FillDeviceOverlayList(nullptr, &ctx);
  CheckSlots(SheetDeviceOverlays(&ctx));
  bool empty = false;
  if (!qv::devlink::ApplyDeviceHeaderFooterList(GetSheetUiState(&ctx), &empty)) __builtin_trap();
  int16_t count = 0;
  std::memcpy(&count, lists.headerFooterList, sizeof count);
  if (empty != (count <= 0) || lists.headerFooterEmpty != LONG(count <= 0)) __builtin_trap();
  qv::devlink::DeviceHeaderFooterRecord records[qv::devlink::kDeviceHeaderFooterRecords];
  qv::devlink::CopySheetHeaderFooterRecords(GetSheetUiState(&ctx), records);
  for (const qv::devlink::DeviceHeaderFooterRecord &r : records)
    if (r.name[31] != 0 || r.headerText[127] != 0 || r.footerText[127] != 0) __builtin_trap();
  ReleaseSheetDeviceOverlays(&ctx);
  SetLibraryGeneration(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto state = std::make_unique<DeviceOverlayState>();
  *state = DeviceOverlayState{};
  FillDeviceOverlaySlots(*state, std::span<const BYTE>(data, size), DevOverlayDisplayStrings());
  CheckSlots(*state);
  RunOn2012Sheet(data, size);
  return 0;
}
