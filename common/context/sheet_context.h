// The per-sheet context: every page and dialog keeps its SheetContext (the PROPSHEETPAGEW of its page) in
// DWLP_USER and reaches the settings, the printer and the host's items only through these accessors, whichever
// host opened it: the UI driver's sheet state (kind 0) or the PostScript UI plug-in's records (kinds 1 and 2).
#pragma once

#include <windows.h>
#include <prsht.h>

#include "devmode.h"
#include "model_info.h"
#include "oemdev.h"
#include "plugin_records.h"
#include "sheet_state.h"
#include "sheet_ui_state.h"

typedef PROPSHEETPAGEW SheetContext;

// One row of the N-up summary table; the table ends with an empty key.
#pragma pack(push, 1)
struct NupSummaryRow {
  char szKey[32];
  LONG nKind;
  WCHAR szText[53];
  DWORD dwStringId;  // the common-UI string that names the choice in the core driver's N-up item; 0 none
};
#pragma pack(pop)
static_assert(sizeof(NupSummaryRow) == 146);

// The window's context; a window without one gets the process's fallback (zeroed each time it is handed out).
SheetContext *GetSheetContext(HWND window);

OEMDEV *GetWorkOEMDev(const SheetContext *ctx);
DEVMODEW *GetSheetDevMode(const SheetContext *ctx);
DeviceOptionBlock *GetSheetDeviceOptions(const SheetContext *ctx);
// The sheet's copy of the printer's default device options (a nested record uses its parent's).
DeviceOptionBlock *GetSheetDefaultDeviceOptions(const SheetContext *ctx);
HANDLE GetSheetPrinter(const SheetContext *ctx);
DWORD GetSheetModeFlags(const SheetContext *ctx);
BOOL IsSettingsEditable(const SheetContext *ctx);
BOOL CanChangeDeviceSettings(const SheetContext *ctx);
BOOL CanEditEasySet(const SheetContext *ctx);
OEMDEV *GetSavedOEMDev(const SheetContext *ctx);
OEMDEV *GetSnapshotOEMDev(const SheetContext *ctx);
void SetSheetChanged(const SheetContext *ctx, LONG value);
LONG GetSheetChanged(const SheetContext *ctx);
LONG GetSheetPageIndex(const SheetContext *ctx);
SheetUiState *GetSheetUiState(const SheetContext *ctx);
SheetPaperSettings *GetSheetPaperSettings(const SheetContext *ctx);
const NupSummaryRow *GetSummaryTable(const SheetContext *ctx);

// The plug-in's page record behind a context (the record itself or a nested record's parent); null on the UI
// driver's host.
PluginPageRecord *GetPluginPageRecord(const SheetContext *ctx);
// TRUE on the plug-in's hosts.
BOOL IsPluginHost(const SheetContext *ctx);

// ---- The host's own items (plug-in hosts; nothing on the UI driver's) ----

void NotifyHostApplyNow(const SheetContext *ctx);
void SetHostItemSel(const SheetContext *ctx, BYTE dmPubId, LONG selection);
// A value below 0x10000 is a number and matches an option whose pData is that number; any other value is a
// text and matches an option whose pData is a text equal to it. Option 0 when none matches.
void SetHostItemSelByValue(const SheetContext *ctx, BYTE dmPubId, ULONG_PTR value);
void SetHostItemSelByNameId(const SheetContext *ctx, ULONG_PTR ignored, LONG selection);
void SelectLastFormNameItem(const SheetContext *ctx);
void SetHostCollateChecked(const SheetContext *ctx, ULONG_PTR ignored, BOOL checked);
// Whether the core driver's item named by string 419 exists with selection 1.
BOOL IsHostItem419On(const SheetContext *ctx);

// ---- Printer host address ----

void RefreshPrinterHost(ULONG_PTR ignored, const SheetContext *ctx);
void GetPrinterHostAddress(ULONG_PTR ignored, HANDLE printer, const DeviceOptionBlock *options, char *out64);

// ---- The repairs that need the sheet ----

int FixBindingEdgeOfSheet(const SheetContext *ctx);
int FixStapleSetting(const SheetContext *ctx);
int FixPosterSettingOfSheet(const SheetContext *ctx);
int FixBookletKindOfSheet(const SheetContext *ctx);
// The same rules of a plug-in's sheet against the given model and default block (the two above use the
// process's): a poster N-up (7 to 9) or a booklet duplex (3, 4) the model or printer does not allow goes back to
// the default; 1 when the working block changed.
int FixPosterSettingFor(const SheetContext *ctx, const ModelInfo *model, const OEMDEV *defaults);
int FixBookletKindFor(const SheetContext *ctx, const ModelInfo *model, const OEMDEV *defaults);
int FixOEMDevAfterLoad(const SheetContext *ctx, OEMDEV *candidate);
void FixListPositions(const SheetContext *ctx, OEMDEV *block);

// The watermark row `row` of the sheet's order list stands for: the first record of the list its shared flag
// names that the row matches; null for a row past the list or one whose record is gone.
const WatermarkRecord *GetOrderRowWatermark(const SheetContext *ctx, LONG row);
