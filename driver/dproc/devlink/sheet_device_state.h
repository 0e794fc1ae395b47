// What the device link keeps for one property sheet inside its UI-state block: which of the device questions
// were answered, the once-per-sheet steps, the interim answers the sheet shows, and the tray media the device
// last reported (the setting dialogs' "acquired tray status").
#pragma once

#include <windows.h>

#include <cstring>

#include "devmode.h"
#include "sheet_ui_state.h"

namespace qv::devlink {

inline constexpr size_t kInterimAnswersSize = 4472;

// One device header/footer setting as the header/footer detail dialog reads it (record i is device setting i + 1).
struct DeviceHeaderFooterRecord {
  BYTE inUse;
  WCHAR name[32];
  SHORT dateFormat;  // DateFormat option value 0 to 4
  SHORT timeFormat;  // 0 none, else TimeFormat 1 or 2
  WCHAR headerText[128];
  BYTE headerFlags[4];  // user name, date and time, serial number, job number
  WCHAR footerText[128];
  BYTE footerFlags[4];
};
inline constexpr int kDeviceHeaderFooterRecords = 20;

#pragma pack(push, 1)
struct SheetDeviceState {
  LONG addressResolved;
  LONG deviceAnswered;
  LONG usbConnection;
  void *usbStatus;  // the device-data library's USB status block, freed with DDProc_DeletePrinterStatus_USB
  LONG authenticationLoaded;
  LONG interimSeeded;
  LONG lastUpdateCount;
  LONG headerFooterListValid;
  LONG headerFooterListEmpty;
  LONG overlayListValid;
  LONG authenticationWarned;  // WarnIfAuthenticationNotSet showed its message on this sheet
  LONG trayStatusAcquired;
  SourceTrayEntry acquiredTrays[10];
  BYTE interimAnswers[kInterimAnswersSize];  // InterimUIRecord

  // The Configure page's: the key the device last reported, the key as the page last showed or read it, and
  // the apply that lets the next activation show the settings without asking the device.
  LONG deviceKeyValid;
  SHORT deviceKeyKind;  // 1 "FactoryDefault", 2 "UserDefined", 3 "Unidentified", 0 none
  char deviceKey[21];
  char keySnapshot[21];
  LONG justApplied;
  // The document sheet's start found the printer's network device: an Easy Set chosen later refreshes the
  // device's lists.
  LONG networkDeviceFound;
  // The device's header/footer settings as this sheet last applied them (DeviceHeaderFooterRecord each, kept
  // as bytes: the block is packed) and whether it applied any list yet.
  LONG headerFooterApplied;
  BYTE headerFooterRecords[kDeviceHeaderFooterRecords * sizeof(DeviceHeaderFooterRecord)];
};
#pragma pack(pop)
static_assert(sizeof(SheetDeviceState) <= kSheetDeviceLinkSize);

// The sheet's device state (null for a null block).
SheetDeviceState *DeviceStateOf(SheetUiState *ui);

// Where the sheet keeps the device's header/footer and overlay lists and their flags. The 2016 build: the host's
// buffers behind the UI state's pointers, each only when it holds the whole list, with the flags in the device
// state. The 2012 build: the lists and flags inside the plug-in's UI state, nothing for a UI state without them.
// A 32-bit flag inside a packed record: read and written byte-wise, as it need not be aligned.
class PackedFlag {
 public:
  PackedFlag() = default;
  explicit PackedFlag(void *at) : at_(static_cast<BYTE *>(at)) {}
  bool exists() const { return at_ != nullptr; }
  LONG get() const {
    LONG v = 0;
    if (at_) std::memcpy(&v, at_, sizeof v);
    return v;
  }
  void set(LONG v) const {
    if (at_) std::memcpy(at_, &v, sizeof v);
  }

 private:
  BYTE *at_ = nullptr;
};

struct SheetDeviceListView {
  BYTE *headerFooter = nullptr;  // 20004 bytes
  BYTE *overlay = nullptr;       // 18404 bytes
  PackedFlag headerFooterLoaded, headerFooterEmpty, overlayLoaded;
};
SheetDeviceListView DeviceListsOf(SheetUiState *ui);
// Whether the build asks the host for list buffers (the 2016 build), rather than keeping its own.
bool DeviceListsNeedHostBuffers();

// The tray media a device reported for this sheet: StoreAcquiredTrayStatus keeps the ten tray slots of
// `reported`; CopyAcquiredTrayStatus copies them over `block`'s and is TRUE when there were any.
void StoreAcquiredTrayStatus(SheetUiState *ui, const DeviceOptionBlock *reported);
BOOL CopyAcquiredTrayStatus(SheetUiState *ui, DeviceOptionBlock *block);

}  // namespace qv::devlink
