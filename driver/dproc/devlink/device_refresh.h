// What pages and dialogs ask of the device while the user works: the authentication state before the
// authentication dialogs, the Verify buttons' login check, the device lists (copy-protect, header/footer,
// overlays, colour profiles), the Easy Set combo's lists, and the device's header/footer settings as records.
#pragma once

#include <windows.h>

#include "linkapi_session.h"
#include "oemdev.h"
#include "sheet_device_state.h"

namespace qv::devlink {

void RefreshDeviceAuthInfo(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                           SheetUiState *ui, OEMDEV *block);
// The session's last status (0 accepted; 1 when the device or a session could not be had); the device's text
// into `errorText` (260 characters).
LONG VerifyDeviceLogin(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options, OEMDEV *block,
                       WCHAR *errorText, BOOL useInterim);

// TRUE when the fetch succeeded after a silent login. A rejected login shows message 441; the Ex forms, for
// actions the user started, also show 154 when the device or a session could not be had. A failed fetch leaves
// the list zeroed and says nothing.
BOOL RefreshDeviceCopyProtectList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                  OEMDEV *block, SheetUiState *ui, void *list);
BOOL RefreshDeviceCopyProtectListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                    OEMDEV *block, SheetUiState *ui, void *list);
BOOL RefreshDeviceHeaderFooterList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                   OEMDEV *block, SheetUiState *ui);
BOOL RefreshDeviceHeaderFooterListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                     OEMDEV *block, SheetUiState *ui);
BOOL RefreshDeviceOverlayList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                              OEMDEV *block, SheetUiState *ui);
BOOL RefreshDeviceOverlayListEx(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                                OEMDEV *block, SheetUiState *ui);
BOOL RefreshDeviceProfileList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                              OEMDEV *block, SheetUiState *ui, void *list);
BOOL RefreshDeviceListsForEasySet(HWND page, HANDLE printer, const WCHAR *printerName, LinkApiCache *cache,
                                  DeviceOptionBlock *options, OEMDEV *block, SheetUiState *ui);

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
inline constexpr size_t kDeviceHeaderFooterItemSize = 1000;
inline constexpr int kDeviceHeaderFooterRecords = 20;

// Item i of the device's header/footer list (1000 bytes) into a record.
void ConvertDeviceHeaderFooterItem(const BYTE *item, DeviceHeaderFooterRecord *record);
// The process's 20 records, record i for device setting i + 1.
DeviceHeaderFooterRecord *DeviceHeaderFooterRecords();
// The records from a fetched list (20004 bytes): in-use items converted, the rest marked unused; FALSE (and the
// sheet's empty flag set) when the list holds no item.
BOOL FillDeviceHeaderFooterRecords(const BYTE *list, SheetUiState *ui);
// The records from the list the sheet last fetched: FALSE when it has fetched none; `empty` says whether the
// fetched list held no item.
BOOL ApplyDeviceHeaderFooterList(SheetUiState *ui, bool *empty);

}  // namespace qv::devlink
