// The device's overlay forms and header/footer settings as a document sheet keeps them: the overlay report
// the device web-service interface fills, turned into one hundred display slots.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "display_strings.h"
#include "sheet_context.h"

constexpr size_t kOverlayReportSize = 18404;       // what the UI driver allocates
constexpr size_t kHeaderFooterReportSize = 20004;
constexpr size_t kOverlayRecordSize = 184;
constexpr size_t kOverlayRecordsAt = 4;
constexpr int kDeviceOverlaySlots = 100;

#pragma pack(push, 1)
struct DeviceOverlaySlot {
  LONG bReported;
  WCHAR szName[48];
  WCHAR szPaper[48];
  WCHAR szOrientation[48];
  WCHAR szColor[48];
  WCHAR szDate[48];
  WCHAR szResolution[48];
};
struct OverlayReportRecord {
  DWORD dwNumber;
  BYTE bPresent;
  char szName[32];
  char szPaper[32];
  char szOrientation[32];
  char szColor[32];
  BYTE reserved133;
  SHORT nYear;
  char szMonth[8];
  char szDay[8];
  char szResolution[32];
};
#pragma pack(pop)
static_assert(sizeof(DeviceOverlaySlot) == 580 && offsetof(DeviceOverlaySlot, szPaper) == 100 &&
              offsetof(DeviceOverlaySlot, szResolution) == 484);
static_assert(sizeof(OverlayReportRecord) == kOverlayRecordSize && offsetof(OverlayReportRecord, szName) == 5 &&
              offsetof(OverlayReportRecord, nYear) == 134 && offsetof(OverlayReportRecord, szMonth) == 136 &&
              offsetof(OverlayReportRecord, szDay) == 144 && offsetof(OverlayReportRecord, szResolution) == 152);

// The sheet's overlay slots, loaded flags and default slot names.
struct DeviceOverlayState {
  DeviceOverlaySlot slots[kDeviceOverlaySlots];
  WCHAR defaultNames[kDeviceOverlaySlots][48];  // "DevOvlDevSetting01".. of the model; empty when not listed
  LONG overlayLoaded;
  LONG headerFooterLoaded;
};

// The display text of a "Dlg_DevOverlayInfo" row by key (case-insensitive); empty when the key is unknown.
// `capacity` characters are cleared, at most capacity - 1 copied.
void GetDevOvlDispString(const DisplayStringRow *table, const char *key, WCHAR *out, size_t capacity);
// The "Dlg_DevOverlayInfo" table the slots take their texts from.
const DisplayStringRow *DevOverlayDisplayStrings();

// Marks every slot not reported: its default name and the unknown text in every column.
void ResetDeviceOverlaySlots(DeviceOverlayState &state, const DisplayStringRow *table);
// Fills the slots from a report: at most as many records as the report's bytes hold, and never more than 100;
// numbers outside 1..100 and records without the present byte are skipped; unreported slots show "off".
void FillDeviceOverlaySlots(DeviceOverlayState &state, std::span<const BYTE> report, const DisplayStringRow *table);

// The sheet's state (made on first use, freed with the sheet's last page).
DeviceOverlayState &SheetDeviceOverlays(const SheetContext *ctx);
void ReleaseSheetDeviceOverlays(const SheetContext *ctx);

// The window forms the dialogs call.
void ResetDevOverlayList(HWND window, const SheetContext *ctx);
void FillDeviceOverlayList(HWND window, const SheetContext *ctx);
// 1 when the list was read again from the device; the device query of the web-service library is not bound yet,
// so a sound buffer still answers 0 after the reset.
int SyncDevOverlayList(HWND window, const SheetContext *ctx, BOOL withMessages);
int SyncHeaderFooterList(HWND window, const SheetContext *ctx, BOOL withMessages);

// The device queries the sync operations run: the sheet printer's device link unless a test sets its own
// (null gives the device link back).
using DeviceListRefreshFn = BOOL (*)(HWND window, const SheetContext *ctx, BOOL withMessages);
void SetDeviceListRefreshers(DeviceListRefreshFn overlays, DeviceListRefreshFn headerFooter);
