// QVPDRA1C's parts: the module's per-process state, the UI object the PostScript driver's UI talks to, and the
// sibling libraries the object's methods reach.
#pragma once

#include <windows.h>

#include <string>

#include "devmode.h"
#include "plugin_records.h"
#include "ps_plugin.h"
#include "win/printoem_ps.h"

namespace qv::psui {

// ---- Per-process state, built at the first DllGetClassObject -------------------------------------------------
// The model tables the UI answers from (the rendering plug-in's reader over QVPDRA1D.VMD); the defaults' unit
// bytes follow the user's measurement system.
const ps::ModelTables &UiTables();
inline const ModelInfo *UiModel() { return UiTables().model; }
// The device-option block a new printer stores before the device was asked.
const DeviceOptionBlock &UiDefaultDeviceOptions();
void EnsureUiStartup();
// The plug-in's own folder, with a trailing backslash.
std::u16string UiFolder();

extern LONG g_ui_locks, g_ui_objects;

// ---- The UI object ---------------------------------------------------------------------------------------------
IPrintOemUI2 *NewOemPsUi();  // reference count 1; null without memory

// ---- Sibling libraries ---------------------------------------------------------------------------------------
template <class Fn>
Fn ExportAs(FARPROC f) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}
// `name` of `library` as `Fn`; null without the library or the export.
template <class Fn>
Fn FindExport(HMODULE library, const char *name) {
  return library ? ExportAs<Fn>(GetProcAddress(library, name)) : nullptr;
}

// QVPDRA1U.DLL from the plug-in's own folder; the caller frees it.
HMODULE LoadSettingsLibrary();

// The settings library's entry points the sheets, events and printer initialisation call; each one the library
// does not export stays null and the step needing it is skipped.
struct SettingsEntryPoints {
  FARPROC lapi_create = nullptr;                    // LAPICom_Create
  FARPROC lapi_delete = nullptr;                    // LAPICom_Delete
  FARPROC printer_event_initialize = nullptr;       // Bidi_PrnterEvent_Initialize
  FARPROC document_sheets_init = nullptr;           // Bidi_DocumentPropertySheets_Init
  FARPROC device_sheets_init = nullptr;             // Bidi_DevicePropertySheets_Init
  FARPROC document_event_create_dc = nullptr;       // Bidi_DocumentEvent_CreateDC
  FARPROC get_auth_capability = nullptr;            // Bidi_PrintStart_GetAuthCapability
  FARPROC verify_and_encrypt_key = nullptr;         // Bidi_PrintStart_VerifyAndEncryptKey
  FARPROC get_encryption_key = nullptr;             // Bidi_PrintStart_GetEncryptionKey
  FARPROC is_communicate = nullptr;                 // Bidi_PrintStart_IsCommunicate
};
// Bound afresh from `library` (all null for a null library).
SettingsEntryPoints BindSettingsEntryPoints(HMODULE library);

// String resource `id` of `library` (at most 259 characters) in a block of `heap` just large enough for it and
// its terminator; null when the string is missing or empty or the heap has no room. The caller frees it.
WCHAR *LoadOemResourceString(HANDLE heap, HINSTANCE library, UINT id);

// A page title (at most 47 characters) from the settings library's display strings; FALSE, with `title`
// empty, when the library or its SetDispStringSingle is missing.
BOOL LoadPageTitle(LPCSTR section, LPCSTR key, WCHAR (&title)[48]);

// ---- The driver's sheets and their items ----------------------------------------------------------------------
// What the device answered for its options when a sheet opened: the flag, the options' selected values and the
// refreshed block (also its first 480 bytes, the source trays and the encryption key, as they came).
struct DeviceRefreshResult {
  BOOL refreshed = FALSE;
  DWORD option_count = 0;  // at most the block's 64
  DWORD values[64] = {};
  BYTE head[480] = {};
  DeviceOptionBlock block{};
};
// The result of a refresh that answered with `block`.
DeviceRefreshResult RefreshedBy(const DeviceOptionBlock &block);

// What an object keeps of the document sheet it serves. Its first member is the package's pages' parameter, laid
// out as the settings library reads a plug-in page record; the rest is the plug-in's own.
struct DocumentSheetState {
  PluginPageRecord record;
  PluginContext context{};
  OEMCUIPPARAM *param = nullptr;  // the driver's items call (CommonUIProp)
  OEMUIPSPARAM *sheet_param = nullptr;  // the sheet call (DocumentPropertySheets)
  HANDLE sheet = nullptr;         // the common property sheet's handle the pages land under
  PFNCOMPROPSHEET function = nullptr;
  HANDLE last_page = nullptr;
  HMODULE templates = nullptr, settings = nullptr;
  SettingsEntryPoints entries;
  DWORD ps_compatible = 0, image_mode = 0;
  DeviceRefreshResult refresh;  // the device's answer at the sheet's opening
};
// The printer sheet's state: the Configure and Settings pages' parameter (a record nested in the document
// state's), with the printer's host name and charge number.
struct DeviceSheetState {
  PluginNestedRecord record;
  HANDLE sheet = nullptr;
  PFNCOMPROPSHEET function = nullptr;
  HANDLE last_page = nullptr;
  HMODULE templates = nullptr, settings = nullptr;
  SettingsEntryPoints entries;
  std::u16string printer_name;
  WCHAR host[17] = {};        // printer data "Host", at most 16 characters
  char charge_number[5] = {};  // printer data "ChargeNumber" in the ANSI code page, not terminated when full
  DeviceRefreshResult refresh;
};
// The printer sheet's items' user data: the driver's UI service and the sheet's template library.
struct PrinterItemsData {
  IPrintOemDriverUI *driver;
  HMODULE templates;
};
// The poster N-up and booklet checks of a document sheet at apply-now: 1 when the block changed.
int CheckPosterModeAllowed(DocumentSheetState &state);
int CheckPosterModeAllowed2(DocumentSheetState &state);
// Mode 1: the pass-through item and the driver's replaced items hidden; mode 2: the installable options hidden.
HRESULT HandleCommonUIProp(DocumentSheetState &state, IPrintOemDriverUI *driver, DWORD mode, POEMCUIPPARAM param);
// The package's pages on the driver's document and printer sheets (`info` is the sheet's PROPSHEETUI_INFO).
HRESULT HandleDocumentPropertySheets(DocumentSheetState &state, IPrintOemDriverUI *driver, PVOID info, LPARAM lParam);
HRESULT HandleDevicePropertySheets(DeviceSheetState &state, DocumentSheetState &document, PVOID info, LPARAM lParam);
// A printer without a default DEVMODE gets the driver's; FALSE when it has none and none could be stored.
BOOL EnsurePrinterDefaultDevmode(HANDLE printer);

// ---- Print time ---------------------------------------------------------------------------------------------
// The job's events as the PostScript driver's UI forwards them; *result is 1 success, 0 not handled, -1 failure.
HRESULT HandleOemDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out,
                               PINT result);
// The printer's device-option block (printer data "DevOption"); all zero when it is missing or short. Each
// caller works on its own copy.
DeviceOptionBlock ReadDeviceOptionBlock(HANDLE printer);
// ---- Printer and driver events ------------------------------------------------------------------------------
HRESULT HandlePrinterEvent(const WCHAR *name, INT event);
HRESULT HandleUpgradePrinter(DWORD level, PBYTE info);
HRESULT HandleDriverEvent(DWORD event);
// A new printer's defaults: address, device options (from the device when it may be asked), LDCol, watermarks,
// presets, key seed and, from Windows Vista on, the package's print processor.
void InitializeNewPrinter(const WCHAR *name);
// FALSE only when "InitializeData" reads 0 (made 0 when missing).
BOOL IsPrinterInitialized(HANDLE printer);

// ---- Device capabilities ----------------------------------------------------------------------------------
// S_OK with *result set, or E_NOTIMPL to leave the driver's answer standing.
HRESULT HandleDeviceCapabilities(HANDLE printer, WORD capability, void *out, const OEMDEV *block, DWORD driver_answer,
                                 DWORD *result);

// The distinct resolution pairs of a model's resolution table (LONG x, LONG y each) in table order into `out`;
// their number.
DWORD DistinctResolutions(const ResolutionItem *table, void *out);

// A form's number as its value name carries it ("Form" + the text).
std::u16string FormNumberText(DWORD number);

}  // namespace qv::psui

// The item callbacks the driver's sheets call, exported under these names.
extern "C" QV_EXPORT LONG APIENTRY OEMDocUICallBack(PCPSUICBPARAM cb, POEMCUIPPARAM param);
extern "C" QV_EXPORT LONG APIENTRY OEMPrinterUICallBack(PCPSUICBPARAM cb, POEMCUIPPARAM param);
