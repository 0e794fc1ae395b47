// What the property sheets ask of the device: the sheet exports' start-up, the Configure page's acquisitions,
// the per-sheet authentication warning, and the sheet's copy of the interim answers kept in step with the store.
#pragma once

#include <windows.h>

#include "device_link.h"
#include "linkapi_session.h"
#include "oemdev.h"
#include "sheet_context.h"
#include "sheet_device_state.h"

namespace qv::devlink {

// Once per sheet: the user's stored authentication settings into the block, and (middle-server models) the
// stored interim answers into the sheet and InterimUITmp.
void LoadSheetAuthenticationOnce(HANDLE printer, SheetUiState *ui, OEMDEV *block);
void SeedSheetInterimAnswersOnce(HANDLE printer, SheetUiState *ui);
// After a session: when UpdateCount moved past what the sheet saw, or ResetFlag went from 0 to 1 since
// `resetBefore` was read, the sheet takes InterimUI again. Middle-server models only.
void RefreshSheetInterimAnswers(HANDLE printer, SheetUiState *ui, int32_t resetBefore);
int32_t ReadResetFlagOrZero(HANDLE printer);

// The Configure page's acquisitions: TRUE when the device answered. The refresh tells the user why it could
// not ask and offers the model's defaults when the device is another model.
BOOL AcquireDeviceForPage(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *block, OEMDEV *settings,
                          SheetUiState *ui, DeviceQueryLists *lists);
BOOL RefreshDeviceForPage(HWND page, HANDLE printer, LinkApiCache *cache, DeviceOptionBlock *block, OEMDEV *settings,
                          SheetUiState *ui, DeviceQueryLists *lists, BOOL *cancelled, BOOL *reset,
                          BOOL *authenticationChanged);

// The authentication warning of one sheet (what WarnIfAuthenticationNotSet reads from its context).
BOOL WarnIfAuthenticationNotSetFor(HWND page, SheetUiState *ui, const DeviceOptionBlock *options, const OEMDEV *block);

}  // namespace qv::devlink

extern "C" {
QV_EXPORT LONG WINAPI Bidi_DocumentPropertySheets_Init(HANDLE printer, LPCWSTR printerName, void *cache,
                                                       DeviceOptionBlock *options, SheetUiState *ui, OEMDEV *block);
QV_EXPORT LONG WINAPI Bidi_DevicePropertySheets_Init(HANDLE printer, LPCWSTR printerName, void *cache,
                                                     DeviceOptionBlock *options, SheetUiState *ui, OEMDEV *block,
                                                     BOOL *optionsChanged, BOOL *traysChanged, BOOL *keyStored);
// On a document page's WM_INITDIALOG: once per sheet, message 281 when the device checks users and the
// settings hold no usable user.
QV_EXPORT BOOL WINAPI WarnIfAuthenticationNotSet(HWND page, WPARAM unused, const SheetContext *ctx);
}
