// What pages and dialogs ask of the device while the user works: the authentication state before the
// authentication dialogs, the Verify buttons' login check, the device lists (copy-protect, header/footer,
// overlays, colour profiles), the Easy Set combo's lists, and the device's header/footer settings as records.
#pragma once

#include <windows.h>

#include "linkapi_session.h"
#include "oemdev.h"
#include "sheet_device_state.h"

namespace qv::devlink {

class WaitWindow;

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
// With `wait` the window shows while the device is asked (the colour-profile management asks so); it is gone
// before any message.
BOOL RefreshDeviceProfileList(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *options,
                              OEMDEV *block, SheetUiState *ui, void *list, WaitWindow *wait = nullptr);
BOOL RefreshDeviceListsForEasySet(HWND page, HANDLE printer, const WCHAR *printerName, LinkApiCache *cache,
                                  DeviceOptionBlock *options, OEMDEV *block, SheetUiState *ui);

inline constexpr size_t kDeviceHeaderFooterItemSize = 1000;

// Item i of the device's header/footer list (1000 bytes) into a record.
void ConvertDeviceHeaderFooterItem(const BYTE *item, DeviceHeaderFooterRecord *record);
// The sheet's records from a fetched list (20004 bytes): the in-use items below the list's count (at most 20)
// converted, every other record unused; FALSE (and the sheet's empty flag set) when the list holds no item.
BOOL FillDeviceHeaderFooterRecords(const BYTE *list, SheetUiState *ui);
// The sheet's records: from the list it fetched when that is valid, else as it last applied them. FALSE when
// the sheet never applied a list; `empty` says whether that list held no item.
BOOL ApplyDeviceHeaderFooterList(SheetUiState *ui, bool *empty);
// Copies of the sheet's records, and the records stored as the sheet's own (marked applied).
void CopySheetHeaderFooterRecords(SheetUiState *ui, DeviceHeaderFooterRecord (&records)[kDeviceHeaderFooterRecords]);
void StoreSheetHeaderFooterRecords(SheetUiState *ui, const DeviceHeaderFooterRecord (&records)[kDeviceHeaderFooterRecords],
                                   bool empty);

}  // namespace qv::devlink
