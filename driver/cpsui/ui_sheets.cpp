// The package's pages on the PostScript driver's sheets: the document pages under a group the plug-in puts
// first among its own, with My Tab as the model's mode asks, and the Configure and Settings pages on the printer
// sheet. The procedures are the settings library's and the templates the template library's, both kept loaded
// while the sheet is open; the device is asked for its options first when the printer acquires them itself.
#include <winddiui.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "auth_store.h"
#include "oemdev_block.h"
#include "port_address.h"
#include "settings_helpers.h"
#include "sheet_pages.h"
#include "ui_plugin.h"

namespace qv::psui {
namespace {

constexpr DWORD kSheetVersion = 0x0100;
constexpr WORD kMyTabIcon = 920;
constexpr DWORD kNoPermission = 0x20;  // the mode flags' bit for a user who may not change the settings

using PageRow = SheetPageRow;
const PageRow &kMyTabPage = kSheetPages[kSheetMyTabRow];

// The settings library's device refreshes at a sheet's opening (0: the device answered).
using DocumentRefreshFn = LONG(WINAPI *)(HANDLE, LPCWSTR, void *, DeviceOptionBlock *, SheetUiState *, OEMDEV *);
using DeviceRefreshFn = LONG(WINAPI *)(HANDLE, LPCWSTR, void *, DeviceOptionBlock *, SheetUiState *, OEMDEV *, BOOL *,
                                       BOOL *, BOOL *);

// The device calls of one sheet's opening run one at a time in the process.
std::mutex g_refresh_lock;

HRESULT Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return E_FAIL;
}

// A page whose procedure the settings library does not give still shows its template.
INT_PTR CALLBACK BarePage(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// One page of the table onto the sheet: its template, procedure, title and parameter. The compstui handle of the
// page, or null when it could not be made or added.
HANDLE AddPage(PROPSHEETUI_INFO &info, HANDLE sheet, HMODULE templates, HMODULE settings, const PageRow &row,
               LPARAM parameter) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_HASHELP;
  page.hInstance = templates;
  page.pszTemplate = MAKEINTRESOURCEW(row.dialogId);
  auto procedure = FindExport<DLGPROC>(settings, row.procedure);
  page.pfnDlgProc = procedure ? procedure : &BarePage;
  WCHAR title[48];
  if (LoadPageTitle(row.titleSection, row.titleKey, title) && title[0]) {
    page.dwFlags |= PSP_USETITLE;
    page.pszTitle = title;
  }
  if (row.dialogId == kMyTabPage.dialogId && templates) {
    page.dwFlags |= PSP_USEHICON;
    page.hIcon = LoadIconW(templates, MAKEINTRESOURCEW(kMyTabIcon));
  }
  page.lParam = parameter;
  HPROPSHEETPAGE made = CreatePropertySheetPageW(&page);
  LONG_PTR added = made ? info.pfnComPropSheet(sheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(made), 0) : 0;
  if (added <= 0) {
    if (made) DestroyPropertySheetPage(made);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(added);
}

HMODULE LoadTemplateLibrary() { return LoadLibraryW((UiFolder() + u"QVPDRA1S.DLL").c_str()); }

// The two libraries of a sheet, the settings library's entry points and its LinkAPI cache.
template <class State>
void OpenLibraries(State &state, SheetUiState &ui) {
  state.templates = LoadTemplateLibrary();
  state.settings = LoadSettingsLibrary();
  state.entries = BindSettingsEntryPoints(state.settings);
  if (state.entries.lapi_create) ui.linkApiCache = ExportAs<void *(WINAPI *)()>(state.entries.lapi_create)();
}

template <class State>
void CloseLibraries(State &state, SheetUiState &ui) {
  if (state.settings && state.entries.lapi_delete && ui.linkApiCache)
    ExportAs<BOOL(WINAPI *)(void *)>(state.entries.lapi_delete)(ui.linkApiCache);
  ui.linkApiCache = nullptr;
  if (state.templates) FreeLibrary(state.templates);
  if (state.settings) FreeLibrary(state.settings);
  state.templates = state.settings = nullptr;
  state.entries = {};
}

void SetDword(HANDLE printer, const char16_t *name, DWORD value) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value);
}

void StoreLdCol(const WCHAR *name, const DeviceOptionBlock &options) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!name || !OpenPrinterW(const_cast<LPWSTR>(name), &printer, &all)) return;
  SetDword(printer, u"LDCol", ComputeLdColValue(UiModel(), UiTables().device_options, FALSE, &options));
  ClosePrinter(printer);
}

// The printer's My Tab mode from the model: 0 hidden, 1 first among the pages, 2 alone.
int MyTabMode(HANDLE printer, const WCHAR *name) {
  const ModelInfo *model = UiModel();
  if (!model) return 0;
  int mode = model->MyTab_Open_User;
  if (IsPrinterConnection(printer)) {
    mode = model->MyTab_Open_Client;
  } else if (name) {
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    if (OpenPrinterW(const_cast<LPWSTR>(name), &admin, &defaults)) {
      mode = model->MyTab_Open;
      ClosePrinter(admin);
    }
  }
  return mode == 1 || mode == 2 ? mode : 0;
}

LONG ExcelJobCtrlOf(HANDLE printer) {
  LONG value = 0;
  ReadExcelJobCtrl(printer, &value, UiModel());
  return value;
}

std::u16string NameOf(HANDLE printer, const WCHAR *given) {
  WCHAR name[MAX_PATH] = {};
  if (printer && GetPrinterName(printer, name, MAX_PATH)) return name;
  std::u16string text = given ? std::u16string(given) : std::u16string();
  return text.substr(0, std::min<size_t>(text.size(), 259));
}

HRESULT DocumentInit(DocumentSheetState &state, IPrintOemDriverUI *driver, PROPSHEETUI_INFO &info,
                     OEMUIPSPARAM *ps) {
  if (!ps) return Refuse();
  // The pages are editable unless the user came without permission: then they only show the settings.
  const DWORD incoming = ps->dwFlags;
  ps->dwFlags &= ~kNoPermission;
  state.sheet_param = ps;
  OEMDEV *block = static_cast<OEMDEV *>(ps->pOEMDM);
  PluginPageRecord &r = state.record;
  state.context = {ps->poemuiobj, ps->hPrinter, block, ps->dwFlags | (incoming & kNoPermission)};
  r.context = &state.context;
  r.callbackData = &state;
  r.driverUI = driver;
  r.changed = 0;
  r.applyPending = 0;
  r.options = r.defaultOptions = ReadDeviceOptionBlock(ps->hPrinter);
  if (block) r.saved = r.snapshot = *block;
  r.uiState = PluginSheetUiState();

  const HANDLE received = info.hComPropSheet;
  INSERTPSUIPAGE_INFO group{sizeof group, PSUIPAGEINSERT_GROUP_PARENT, INSPSUIPAGE_MODE_FIRST_CHILD, 0, 0, 0};
  HANDLE inserted = reinterpret_cast<HANDLE>(
      info.pfnComPropSheet(received, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&group)));
  state.sheet = inserted ? inserted : received;
  state.function = info.pfnComPropSheet;
  info.hComPropSheet = state.sheet;
  SheetUiState &ui = r.uiState.common;
  OpenLibraries(state, ui);

  state.refresh = DeviceRefreshResult();
  if (r.options.AutoAcquisition) {
    if (auto init = ExportAs<DocumentRefreshFn>(state.entries.document_sheets_init)) {
      DeviceOptionBlock copy = r.options;
      std::u16string name = ps->pPrinterName ? std::u16string(ps->pPrinterName).substr(0, 255) : std::u16string();
      std::lock_guard lock(g_refresh_lock);
      if (init(ps->hPrinter, name.c_str(), ui.linkApiCache, &copy, &ui, block) == 0) {
        state.refresh = RefreshedBy(copy);
        r.options = copy;
      }
    }
    StoreLdCol(ps->pPrinterName, r.options);
  }
  ui.excelJobCtrl = ExcelJobCtrlOf(ps->hPrinter);
  const int my_tab = MyTabMode(ps->hPrinter, ps->pPrinterName);
  ui.myTabShown = my_tab != 0;
  ui.onlyMyTab = my_tab == 2;

  const LPARAM parameter = reinterpret_cast<LPARAM>(&state.record);
  if (my_tab) state.last_page = AddPage(info, state.sheet, state.templates, state.settings, kMyTabPage, parameter);
  bool failed = false;
  if (my_tab != 2)
    for (size_t i = kSheetFirstDocumentRow; i < kSheetFirstPrinterRow; ++i) {
      if (i == kSheetFinishRow) continue;
      HANDLE page = AddPage(info, state.sheet, state.templates, state.settings, kSheetPages[i], parameter);
      if (!page) {
        failed = true;
        break;
      }
      state.last_page = page;
    }
  // Without permission the pages stay under the group and the sheet opens where it would.
  if (incoming & kNoPermission) return S_OK;
  const HANDLE start = state.sheet;
  info.hComPropSheet = state.sheet = received;
  if (my_tab != 2 && !failed && inserted) info.pfnComPropSheet(received, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(start), 0);
  return failed ? E_FAIL : S_OK;
}

// The printer's default private block, or the model's defaults.
OEMDEV PrinterDefaultBlock(HANDLE printer) {
  OEMDEV block = UiTables().defaults;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed))
    if (DEVMODEW *dm = reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pDevMode)
      if (const OEMDEV *found = FindOEMDevPtr(dm)) block = *found;
  return block;
}

// Printer data "Host" (at most 16 characters) and "ChargeNumber" (at most 5, in the ANSI code page); a missing
// or longer value reads as empty.
void ReadHostAndChargeNumber(HANDLE printer, DeviceSheetState &state) {
  DWORD type = 0, needed = 0;
  std::fill(std::begin(state.host), std::end(state.host), WCHAR(0));
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"Host"), &type, reinterpret_cast<BYTE *>(state.host),
                      sizeof state.host, &needed) != ERROR_SUCCESS || type != REG_SZ)
    std::fill(std::begin(state.host), std::end(state.host), WCHAR(0));
  state.host[16] = 0;
  WCHAR charge[6] = {};
  std::memset(state.charge_number, 0, sizeof state.charge_number);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"ChargeNumber"), &type, reinterpret_cast<BYTE *>(charge),
                      sizeof charge, &needed) != ERROR_SUCCESS || type != REG_SZ)
    return;
  charge[5] = 0;
  // Whole characters only: a double-byte one that does not fit the 5 bytes is left out with the rest.
  int used = 0;
  for (int i = 0; charge[i]; ++i) {
    char one[8];
    const int n = WideCharToMultiByte(CP_ACP, 0, &charge[i], 1, one, sizeof one, nullptr, nullptr);
    if (n <= 0 || used + n > 5) break;
    std::memcpy(state.charge_number + used, one, size_t(n));
    used += n;
  }
}

HRESULT DeviceInit(DeviceSheetState &state, DocumentSheetState &document, PROPSHEETUI_INFO &info, OEMUIPSPARAM *ps) {
  if (!ps) return Refuse();
  HANDLE printer = ps->hPrinter;
  EnsurePrinterDefaultDevmode(printer);
  state.printer_name = NameOf(printer, ps->pPrinterName);
  if (!IsPrinterInitialized(printer)) {
    InitializeNewPrinter(state.printer_name.c_str());
    SetDword(printer, u"InitializeData", 1);
  }
  PluginNestedRecord &r = state.record;
  r = PluginNestedRecord();
  r.parent = &document.record;
  r.printer = printer;
  r.secondState = &state;  // the printer callback stores the host name and charge number from here
  ReadHostAndChargeNumber(printer, state);
  state.sheet = info.hComPropSheet;
  state.function = info.pfnComPropSheet;
  SheetUiState &ui = r.uiState.common;
  OpenLibraries(state, ui);
  r.options = ReadDeviceOptionBlock(printer);
  r.block = PrinterDefaultBlock(printer);
  state.refresh = DeviceRefreshResult();
  if (r.options.AutoAcquisition) {
    if (auto init = ExportAs<DeviceRefreshFn>(state.entries.device_sheets_init)) {
      qv::auth::LoadAuthSettings({printer, UiTables().vendor.c_str()}, &r.block, nullptr, r.block.nOutputMethod);
      DeviceOptionBlock copy = r.options;
      BOOL options_changed = FALSE, trays_changed = FALSE, key_stored = FALSE;
      if (init(printer, state.printer_name.c_str(), ui.linkApiCache, &copy, &ui, &r.block, &options_changed,
               &trays_changed, &key_stored) == 0) {
        state.refresh = RefreshedBy(copy);
        r.options = copy;
        if (options_changed || trays_changed || key_stored)
          SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY, reinterpret_cast<BYTE *>(&r.options),
                          sizeof r.options);
      }
    }
    StoreLdCol(state.printer_name.c_str(), r.options);
  }
  ui.excelJobCtrl = ExcelJobCtrlOf(printer);
  const LPARAM parameter = reinterpret_cast<LPARAM>(&state.record);
  for (size_t i = kSheetFirstPrinterRow; i < std::size(kSheetPages); ++i) {
    HANDLE page = AddPage(info, state.sheet, state.templates, state.settings, kSheetPages[i], parameter);
    if (!page) return E_FAIL;
    state.last_page = page;
  }
  return S_OK;
}

HRESULT AnswerHeader(LPARAM lParam) {
  if (auto *h = reinterpret_cast<PROPSHEETUI_INFO_HEADER *>(lParam)) h->pTitle = const_cast<LPWSTR>(u"OEM UI Page");
  return S_OK;
}

PROPSHEETUI_INFO *SheetInfo(PVOID p) {
  auto *info = static_cast<PROPSHEETUI_INFO *>(p);
  return info && info->Version == kSheetVersion ? info : nullptr;
}

}  // namespace

HRESULT HandleDocumentPropertySheets(DocumentSheetState &state, IPrintOemDriverUI *driver, PVOID p, LPARAM lParam) {
  PROPSHEETUI_INFO *info = SheetInfo(p);
  if (!info) return Refuse();
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: return DocumentInit(state, driver, *info, reinterpret_cast<OEMUIPSPARAM *>(lParam));
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return AnswerHeader(lParam);
    case PROPSHEETUI_REASON_SET_RESULT:
      if (state.context.block) UpdateOEMDevChecksum(state.context.block);
      if (auto *r = reinterpret_cast<SETRESULT_INFO *>(lParam)) info->Result = ULONG_PTR(r->Result);
      return S_OK;
    case PROPSHEETUI_REASON_DESTROY:
      CloseLibraries(state, state.record.uiState.common);
      state.sheet = nullptr;
      state.function = nullptr;
      return S_OK;
  }
  return S_OK;
}

HRESULT HandleDevicePropertySheets(DeviceSheetState &state, DocumentSheetState &document, PVOID p, LPARAM lParam) {
  PROPSHEETUI_INFO *info = SheetInfo(p);
  if (!info) return Refuse();
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: return DeviceInit(state, document, *info, reinterpret_cast<OEMUIPSPARAM *>(lParam));
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return AnswerHeader(lParam);
    case PROPSHEETUI_REASON_SET_RESULT:
      if (auto *r = reinterpret_cast<SETRESULT_INFO *>(lParam)) info->Result = ULONG_PTR(r->Result);
      return S_OK;
    case PROPSHEETUI_REASON_DESTROY:
      GetPrinterAddressByName(state.printer_name.c_str());
      CloseLibraries(state, state.record.uiState.common);
      return S_OK;
  }
  return S_OK;
}

BOOL EnsurePrinterDefaultDevmode(HANDLE printer) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  const DWORD level = GetVersionExW(&v) && v.dwMajorVersion < 5 ? 2 : 8;
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterW(printer, level, info.data(), needed, &needed)) return FALSE;
  DEVMODEW *&held = level == 2 ? reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pDevMode
                               : reinterpret_cast<PRINTER_INFO_8W *>(info.data())->pDevMode;
  if (held) return TRUE;
  std::u16string device = NameOf(printer, nullptr);
  const LONG size = DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, 0);
  if (size <= 0) return FALSE;
  std::vector<BYTE> dm(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW *>(dm.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK)
    return FALSE;
  held = reinterpret_cast<DEVMODEW *>(dm.data());
  if (level == 2) reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pSecurityDescriptor = nullptr;
  return SetPrinterW(printer, level, info.data(), 0);
}

}  // namespace qv::psui
