// The printer picture of the Configure page and the option-driven device capabilities: what the installed
// options are, read from the settings library's option list and device-option block.
#pragma once

#include <windows.h>

#include <cstddef>

#include "devmode.h"
#include "device_options.h"

namespace ddproc {

#pragma pack(push, 1)
// The settings library's record for one paint; only its head is read here.
struct PrinterViewRecord {
  BYTE bHighlight;
  const DeviceOptionFeature *optionList;
  const DeviceOptionBlock *optionBlock;
  char szInTray[32];
  LONG bOutBin258;
  LONG bOutBin271;
};
#pragma pack(pop)
static_assert(offsetof(PrinterViewRecord, optionList) == 1 && offsetof(PrinterViewRecord, optionBlock) == 9 &&
              offsetof(PrinterViewRecord, szInTray) == 17 && offsetof(PrinterViewRecord, bOutBin258) == 49 &&
              offsetof(PrinterViewRecord, bOutBin271) == 53);

struct PrinterViewOptions {
  int memoryMB = 0;  // 256, 512, 768, 1024 or 0
  bool memoryCard = false;
  int memoryCardState = 0;  // 0 disabled or unknown, 1 "CNG", 2 "COK"
  bool hardDisk = false;
  bool tray3 = false;
  bool tray4 = false;
  bool outTray1 = false;
  bool duplex = false;
};

// The selected value key of an option (names compared ignoring case); null when the list lacks the option or
// the block selects no value of it.
const char *SelectedOptionValue(const DeviceOptionFeature *list, const DeviceOptionBlock *block, const char *option);
// True when the list has the option at all.
bool HasOption(const DeviceOptionFeature *list, const char *option);
PrinterViewOptions ParseDeviceOptionView(const DeviceOptionFeature *list, const DeviceOptionBlock *block);
// The base picture of the option state.
int PrinterBaseBitmap(const PrinterViewOptions &o);

}  // namespace ddproc
