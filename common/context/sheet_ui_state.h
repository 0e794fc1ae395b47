// The UI-state block of a sheet and its paper-settings block. On the UI driver's host they are the page-data
// area of the sheet state: the paper settings its first 162 bytes, the UI state the rest (where the UI driver
// keeps a few fields of its own at fixed places). The plug-in records embed the same blocks.
#pragma once

#include <windows.h>

#include <cstddef>

#include "oemdev.h"
#include "preview_ui_state.h"
#include "sheet_state.h"

constexpr std::size_t kSheetUiStateSize = kSheetPageDataSize - kSheetPageDataPartAt;  // 66,652
constexpr std::size_t kSheetPaperSettingsSize = kSheetPageDataPartAt;                 // 162
constexpr std::size_t kPrinterHostChars = 64;
constexpr std::size_t kSheetDeviceLinkSize = 18432;
constexpr LONG kPublicWatermarkMax = 30;
constexpr LONG kPrivateWatermarkMax = 20;
constexpr LONG kWatermarkOrderMax = 50;
// Bits of the setting dialogs' flag word.
constexpr DWORD kDialogFlagSpinText = 0x1;     // an edit's text was just written from its spin
constexpr DWORD kDialogFlagOutputPaper = 0x6;  // User Defined Paper edits the output paper's size (either bit)
constexpr DWORD kDialogFlagStoreJobPassword = 0x8;  // User Setting was opened for the store-job password

#pragma pack(push, 1)

// One row of the watermark order list, in display order.
struct WatermarkOrderRow {
  char szKey[32];
  LONG bPublic;  // non-zero: the watermark is in the public list, else in the private list
  WCHAR szName[32];
};

struct SheetPaperSettings {
  BYTE data[kSheetPaperSettingsSize];  // belongs to the paper pages
};

struct SheetUiState {
  char szPrinterHost[kPrinterHostChars];  // the printer's address, ANSI, terminated
  LONG bPrinterHostFetched;
  LONG bCustomPaperTables;  // the constraint engine's second evaluation for custom papers
  LONG bPaperTablesBuilt;  // the sheet's custom and server paper lists exist
  void *myTabState;        // the sheet's My Tab record; its first DWORD is the marker set while My Tab dispatches
  void *customPaperList;   // the sheet's papers with its custom papers and server forms (LocalAlloc)
  LONG nCustomPapers;
  void *outCustomPaperList;  // the output papers built from it (LocalAlloc)
  LONG nOutCustomPapers;
  DWORD dialogFlags;  // the setting dialogs' flag word (bit 0: an edit's text came from its spin)
  BYTE reserved112[993];
  LONG excelJobCtrl;  // the UI driver's: this sheet's ExcelJobCtrl
  BYTE reserved1109[2555];
  LONG myTabShown;  // the UI driver's
  LONG onlyMyTab;   // the UI driver's
  BYTE fixedSettings[1028];  // the administrator's fixed settings the constraint pass forces and locks
  PreviewUiState preview;  // the preview pane's
  BYTE reserved4700[3452 - sizeof(PreviewUiState)];
  DWORD headerFooterListSize;  // the UI driver's
  void *headerFooterList;
  BYTE reserved8164[8];
  DWORD overlayListSize;  // the UI driver's
  void *overlayList;
  LONG nPublicWatermarks;
  WatermarkRecord PublicWatermarks[kPublicWatermarkMax];
  LONG nPrivateWatermarks;
  WatermarkRecord PrivateWatermarks[kPrivateWatermarkMax];
  LONG nWatermarkOrder;
  WatermarkOrderRow WatermarkOrder[kWatermarkOrderMax];
  void *easySetSheet;  // the sheet's Easy Sets and the lists besides the watermarks (the settings library's)
  BYTE reserved35654[30818 - kSheetDeviceLinkSize];
  BYTE deviceLink[kSheetDeviceLinkSize];  // the device link's state of the sheet (driver/dproc/devlink)
  void *linkApiCache;  // the UI driver's
  LONG authenticationFlags;  // the sheet's authentication state; bits 3 and 4 choose the hint of dialog 131
  // The device's printer-resident colour profiles (172-byte records), read once per sheet.
  void *rgbSourceProfiles;
  DWORD nRgbSourceProfiles;
  void *simulationProfiles;
  DWORD nSimulationProfiles;
  void *destinationProfiles;
  DWORD nDestinationProfiles;
  void *comboListTipCombos;  // the Watermark Setting dialog's subclassed combos {id, previous procedure}, -1 ends
  HWND comboListTipWindow;   // their shared tooltip window
  DWORD deviceListsMark;     // kEmbeddedDeviceListsMark when the lists of PluginSheetUiState follow the block
  BYTE reserved66540[112];
};

// The device's header/footer and overlay lists as the 2012 build keeps them: inside the UI state of the
// PostScript UI plug-in's sheets, where the 2016 build reaches buffers of its host through the pointers above.
struct SheetDeviceLists {
  LONG headerFooterLoaded;        // 1 after a fetch of the header/footer list succeeded
  BYTE headerFooterList[20004];   // signed 16-bit count, 2 bytes, 20 items of 1000 bytes
  LONG headerFooterEmpty;         // 1 when the last applied list had no item
  LONG overlayLoaded;             // 1 after a fetch of the overlay list succeeded
  BYTE overlayList[18404];        // signed 16-bit count, 2 bytes, 100 entries of 184 bytes
};

constexpr DWORD kEmbeddedDeviceListsMark = 0x4C443231;  // "12DL"

// The plug-in's UI state: the common block and the embedded lists. The block carries the mark only while it is
// part of one, so a lone SheetUiState never passes for it.
struct PluginSheetUiState {
  SheetUiState common;
  SheetDeviceLists deviceLists;
  PluginSheetUiState() : common{}, deviceLists{} { common.deviceListsMark = kEmbeddedDeviceListsMark; }
};

#pragma pack(pop)

static_assert(sizeof(WatermarkRecord) == 449 && sizeof(WatermarkOrderRow) == 100);
static_assert(sizeof(SheetPaperSettings) == 162 && sizeof(SheetUiState) == kSheetUiStateSize);
static_assert(offsetof(SheetUiState, headerFooterListSize) == 8152 && offsetof(SheetUiState, headerFooterList) == 8156 &&
              offsetof(SheetUiState, overlayListSize) == 8172 && offsetof(SheetUiState, overlayList) == 8176 &&
              offsetof(SheetUiState, deviceListsMark) == 66536);
// The 2012 lists, in the order the LinkAPI sizes give them.
static_assert(offsetof(SheetDeviceLists, headerFooterList) == 4 && offsetof(SheetDeviceLists, headerFooterEmpty) == 20008 &&
              offsetof(SheetDeviceLists, overlayLoaded) == 20012 && offsetof(SheetDeviceLists, overlayList) == 20016 &&
              sizeof(SheetDeviceLists) == 38420);
static_assert(offsetof(PluginSheetUiState, deviceLists) == kSheetUiStateSize &&
              sizeof(PluginSheetUiState) == kSheetUiStateSize + sizeof(SheetDeviceLists));

// The lists a UI state embeds: those of a PluginSheetUiState, else null.
inline SheetDeviceLists *EmbeddedDeviceLists(SheetUiState *ui) {
  // The common block is the first member, so its address is the whole state's.
  return ui && ui->deviceListsMark == kEmbeddedDeviceListsMark ? &reinterpret_cast<PluginSheetUiState *>(ui)->deviceLists
                                                                : nullptr;
}
// The UI driver's fields where its page-data area has them.
static_assert(offsetof(SheetUiState, excelJobCtrl) + kSheetPageDataPartAt == offsetof(SheetPageData, excelJobCtrl) &&
              offsetof(SheetUiState, myTabShown) + kSheetPageDataPartAt == offsetof(SheetPageData, myTabShown) &&
              offsetof(SheetUiState, onlyMyTab) + kSheetPageDataPartAt == offsetof(SheetPageData, onlyMyTab) &&
              offsetof(SheetUiState, headerFooterListSize) + kSheetPageDataPartAt ==
                  offsetof(SheetPageData, headerFooterListSize) &&
              offsetof(SheetUiState, headerFooterList) + kSheetPageDataPartAt ==
                  offsetof(SheetPageData, headerFooterList) &&
              offsetof(SheetUiState, overlayListSize) + kSheetPageDataPartAt ==
                  offsetof(SheetPageData, overlayListSize) &&
              offsetof(SheetUiState, overlayList) + kSheetPageDataPartAt == offsetof(SheetPageData, overlayList) &&
              offsetof(SheetUiState, linkApiCache) + kSheetPageDataPartAt == offsetof(SheetPageData, linkApiCache));
