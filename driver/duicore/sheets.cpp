// The document and printer sheets compstui asks for, and the old entry points that open them.
#include <winddiui.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode_answers.h"
#include "oemdev_block.h"
#include "printer_init.h"
#include "settings_helpers.h"
#include "sheet_session.h"
#include "ui_module.h"

namespace {

// Serves the document and printer sheets to compstui and answers DEVMODE requests that need no
// window. compstui calls the exported sheet functions with a reason: INIT makes the state,
// refreshes it from the device and adds the pages, and the later reasons find it again in
// info->UserData. SET_RESULT writes the working record to the caller's DEVMODE for a document
// sheet, or to the printer for a printer sheet, and DESTROY frees the state and the template
// library. The old entry points pack their arguments into a header and run the same functions
// through CommonPropertySheetUIW.
constexpr WORD kSheetIconId = 64062;
constexpr WORD kPrinterSheetTitleId = 64717;
constexpr WORD kMyTabIconId = 920;
constexpr DWORD kPageStructSize = 96;

LONG Refuse(DWORD error) {
  SetLastError(error);
  return -1;
}

SheetState *StateOf(PROPSHEETUI_INFO *info) { return reinterpret_cast<SheetState *>(info->UserData); }

HMODULE LoadTemplateLibrary() {
  std::u16string path = UiSiblingPath(u"QVPDRJ1S.DLL");
  HMODULE module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  // A handle value of 32 or less is treated as a failed load, and the pages then go without a
  // template module.
  return reinterpret_cast<ULONG_PTR>(module) > 32 ? module : nullptr;
}

// InitSheet loads the library once and puts the same handle in every page, so the first page
// answers for all of them and a single FreeLibrary matches the load.
HMODULE TemplateModuleOf(const SheetState *state) {
  return state->pageCount > 0 && (state->pages[0].flags & kSheetPageHasModule) ? state->pages[0].templateModule
                                                                               : nullptr;
}

// The broadcast comes last, so a program that reacts to it by reading the printer data finds the
// new settings already stored.
void StoreAndAnnounce(SheetState *state) {
  UpdatePublicDevModeArea(state->working, state->printer, state->printerName);
  SavePrivateDevModePrinterData(state->printer, &state->working->settings);
  BroadcastDevModeChange(state->printerName);
}

// Fills the refresh result from the refreshed block.
void TakeRefresh(SheetState *state, const DeviceOptionBlock &block) {
  state->refresh.refreshed = 1;
  state->refresh.optionCount = static_cast<LONG>(block.OptionCount);
  std::memcpy(state->refresh.optionValues, block.Option, sizeof state->refresh.optionValues);
  std::memcpy(state->refresh.optionBlock, &block, sizeof state->refresh.optionBlock);
}

void RefreshDocumentSheet(SheetState *state) {
  DeviceOptionBlock &options = state->working->settings.Options;
  if (!options.AutoAcquisition) return;
  std::memset(&state->refresh, 0, sizeof state->refresh);
  auto init = BoundExports().documentSheetsInit;
  if (!init) return;
  // The device call works on a copy of the options, so when it fails the options in the working
  // record stay as they were. The DEVMODE block is handed over directly.
  DeviceOptionBlock copy = options;
  LONG result;
  {
    UiLockScope lock;
    result = init(state->printer, state->printerName, state->pageData.linkApiCache, &copy,
                  SheetPageDataPart(state), &state->working->devmode.block);
  }
  if (result != 0) return;
  TakeRefresh(state, copy);
  options = copy;
}

void RefreshPrinterSheet(SheetState *state) {
  std::memset(&state->refresh, 0, sizeof state->refresh);
  DeviceOptionBlock &options = state->working->settings.Options;
  auto init = BoundExports().deviceSheetsInit;
  if (!options.AutoAcquisition || !init) return;
  DeviceOptionBlock copy = options;
  LONG optionsChanged = 0, traysChanged = 0, keyStored = 0;
  LONG result = init(state->printer, state->printerName, state->pageData.linkApiCache, &copy, SheetPageDataPart(state),
                     &state->working->devmode.block, &optionsChanged, &traysChanged, &keyStored);
  if (result != 0) return;
  TakeRefresh(state, copy);
  // Without a reported change the result stays in state->refresh only: the working options are
  // left alone, and nothing is stored or broadcast. One of the three flags is enough to do both.
  if (!optionsChanged && !traysChanged && !keyStored) return;
  options = copy;
  StoreAndAnnounce(state);
}

// A printer without a default DEVMODE gets the working record's.
void GivePrinterDefault(SheetState *state) {
  DWORD level = GetWindowsVersionClass() == 102 ? 2 : 8;
  DWORD needed = 0;
  // Called without a buffer just to learn the size; it is expected to fail and set `needed`.
  GetPrinterW(state->printer, level, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (needed && GetPrinterW(state->printer, level, buffer.data(), needed, &needed)) {
    const DEVMODEW *dm = level == 2 ? reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pDevMode
                                    : reinterpret_cast<PRINTER_INFO_8W *>(buffer.data())->pDevMode;
    if (dm) return;
  }
  // Also reached when the default could not be read, so a failed read counts as no default. Level
  // 8 sets the printer's global default DEVMODE and leaves its other properties alone.
  PRINTER_INFO_8W info{&state->working->devmode.dm};
  SetPrinterW(state->printer, 8, reinterpret_cast<BYTE *>(&info), 0);
}

// A printer not set up yet gets its defaults when its sheet opens, whether or not the sheet can be shown.
void InitializePrinterOnce(const DEVICEPROPERTYHEADER *h) {
  WCHAR name[MAX_PATH] = {};
  // The name from the handle is preferred; the header's is used when there is no handle or the
  // lookup fails. lstrcpynW cuts a long name and still terminates it.
  if (!(h->hPrinter && GetPrinterName(h->hPrinter, name, MAX_PATH)) && h->pszPrinterName)
    lstrcpynW(name, h->pszPrinterName, MAX_PATH);
  if (!name[0] || IsPrinterInitialized(name)) return;
  _UduPrinterEventInitialize(name);
  // Set after the setup has run, so a setup that was broken off is tried again the next time the
  // sheet opens.
  SetInitializeDataFlag(name);
}

LONG AddPages(SheetState *state, PROPSHEETUI_INFO *info) {
  // Kept in the state because AfterNotify needs both to report OK when a page is applied.
  state->pfnComPropSheet = info->pfnComPropSheet;
  state->hComPropSheet = info->hComPropSheet;
  for (LONG i = 0; i < state->pageCount; ++i) {
    SheetPageEntry &entry = state->pages[i];
    PROPSHEETPAGEW page{};
    page.dwSize = kPageStructSize;
    page.hInstance = entry.templateModule;
    page.pszTemplate = MAKEINTRESOURCEW(entry.templateId);
    if (entry.title[0]) {
      page.dwFlags |= PSP_USETITLE;
      page.pszTitle = entry.title;
    }
    if (entry.flags & kSheetPageHasHelp) page.dwFlags |= PSP_HASHELP;
    // The icon is loaded from the template library, so without that library the page is added with
    // no icon.
    if (entry.templateId == 800 && entry.templateModule) {
      page.dwFlags |= PSP_USEHICON;
      page.hIcon = LoadIconW(entry.templateModule, MAKEINTRESOURCEW(kMyTabIconId));
    }
    page.pfnDlgProc = entry.dialogProc;
    // This is how a page finds its sheet: ForwardPage reads it at WM_INITDIALOG and keeps it as a
    // window property.
    page.lParam = reinterpret_cast<LPARAM>(state);
    HPROPSHEETPAGE made = CreatePropertySheetPageW(&page);
    LONG_PTR added = made ? info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                  reinterpret_cast<LPARAM>(made), 0)
                          : 0;
    if (!added) {
      // compstui takes over a page only once it was added, so one that was made but refused has to
      // be destroyed here.
      if (made) DestroyPropertySheetPage(made);
      return -1;
    }
    // compstui's own handle for the page; AfterNotify passes the first one back when it sets the
    // result.
    state->pageSlots[i].compstuiPage = reinterpret_cast<HANDLE>(added);
  }
  return 1;
}

LONG InitSheet(SheetKind kind, PROPSHEETUI_INFO *info, SheetState *state) {
  if (!state) return -1;
  if (HMODULE templates = LoadTemplateLibrary()) {
    for (LONG i = 0; i < state->pageCount; ++i) {
      state->pages[i].templateModule = templates;
      state->pages[i].flags |= kSheetPageHasModule;
    }
  }
  // The refresh runs before the pages are added, so they open with the options the device
  // reported.
  if (kind == SheetKind::Document) RefreshDocumentSheet(state);
  else RefreshPrinterSheet(state);
  if (AddPages(state, info) <= 0) {
    // The module handle is read from the state, so the library has to be freed before the state is
    // destroyed.
    if (HMODULE templates = TemplateModuleOf(state)) FreeLibrary(templates);
    DestroySheetSession(state);
    return -1;
  }
  // Published only once everything has worked: on the failure path above the state is already
  // gone, and later calls must not find it.
  info->UserData = reinterpret_cast<ULONG_PTR>(state);
  info->Result = 0;
  return 1;
}

LONG InfoHeader(SheetKind kind, LPARAM lParam) {
  auto *header = reinterpret_cast<PROPSHEETUI_INFO_HEADER *>(lParam);
  if (!header) return -1;
  // compstui reads the title after this function has returned, so the buffer has to outlive the
  // call.
  static WCHAR empty[1] = {};
  header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  header->hInst = UiModule();
  header->IconID = kSheetIconId;
  header->pTitle = kind == SheetKind::Document ? empty : reinterpret_cast<LPWSTR>(MAKEINTRESOURCEW(kPrinterSheetTitleId));
  return 1;
}

LONG SetResult(SheetKind kind, PROPSHEETUI_INFO *info, SheetState *state, LPARAM lParam) {
  auto *result = reinterpret_cast<SETRESULT_INFO *>(lParam);
  if (!result) return -1;
  if (kind == SheetKind::Document) {
    const auto *h = reinterpret_cast<const DOCUMENTPROPERTYHEADER *>(info->lParamInit);
    // The caller's DEVMODE is touched only on OK and only if fMode asks for output with DM_UPDATE
    // or DM_COPY. In other cases the result is passed on and the buffer stays as it was.
    if (h && h->pdmOut && result->Result == CPSUI_OK && (h->fMode & (DM_UPDATE | DM_COPY))) {
      UpdatePublicDevModeArea(state->working, state->printer, state->printerName);
      auto *out = reinterpret_cast<BYTE *>(h->pdmOut);
      std::memcpy(out, &state->working->devmode.dm, sizeof(DEVMODEW));
      std::memcpy(out + kDevModeBlockAt, &state->working->devmode.block, kOEMDevSize + 8);
      // The checksum is brought up to date in the caller's copy after the block is in place; a
      // change to the block after this line would leave it stale.
      UpdateOEMDevChecksum(reinterpret_cast<OEMDEV *>(out + kDevModeBlockAt));
    }
  } else if (result->Result == CPSUI_OK) {
    StoreAndAnnounce(state);
    // Level 7 with DSPRINT_UPDATE asks the spooler to refresh the printer's directory service
    // entry. The answer is ignored, so a printer that is not published there does not turn OK into
    // a failure.
    PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
    SetPrinterW(state->printer, 7, reinterpret_cast<BYTE *>(&publish), 0);
  }
  info->Result = result->Result;
  return 1;
}

LONG Destroy(SheetKind kind, SheetState *state) {
  // Needs the printer name held in the state, so it runs before the state is destroyed.
  if (kind == SheetKind::Printer) RefreshPrinterAddress(state->printerName);
  if (HMODULE templates = TemplateModuleOf(state)) FreeLibrary(templates);
  DestroySheetSession(state);
  return 1;
}

LONG PropertySheets(SheetKind kind, PROPSHEETUI_INFO *info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      const void *header = reinterpret_cast<const void *>(info->lParamInit);
      if (!header) return Refuse(ERROR_INVALID_PARAMETER);
      SheetState *state = CreateSheetSession(kind, header);
      if (kind == SheetKind::Printer && state && !state->pageCount) state = nullptr;
      if (kind == SheetKind::Printer) {
        if (state) GivePrinterDefault(state);
        InitializePrinterOnce(static_cast<const DEVICEPROPERTYHEADER *>(header));
      }
      return InitSheet(kind, info, state);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      return IsSheetStateSound(StateOf(info)) ? InfoHeader(kind, lParam) : -1;
    case PROPSHEETUI_REASON_SET_RESULT:
      return IsSheetStateSound(StateOf(info)) ? SetResult(kind, info, StateOf(info), lParam) : -1;
    case PROPSHEETUI_REASON_DESTROY:
      return IsSheetStateSound(StateOf(info)) ? Destroy(kind, StateOf(info)) : -1;
    default:
      return -1;
  }
}

// The answer without user interface: sizes, and the merge of pdmIn into pdmOut.
LONG AnswerWithoutSheet(LPARAM lParam) {
  auto *h = reinterpret_cast<DOCUMENTPROPERTYHEADER *>(lParam);
  if (!h || h->cbSize < sizeof(DOCUMENTPROPERTYHEADER)) return Refuse(ERROR_INVALID_PARAMETER);
  h->cbOut = kDriverDevModeSize;
  // A size query: with fMode 0 or no output buffer the answer is the number of bytes the caller
  // has to provide.
  if (h->fMode == 0 || !h->pdmOut) return kDriverDevModeSize;
  // With other flags alone nothing is written, and the answer is still 1.
  if (h->fMode & (DM_UPDATE | DM_COPY))
    MergeDevModeThroughSettings({h->pdmOut, 0}, h->pdmIn, h->hPrinter, h->pszPrinterName,
                                kMergeCopyDevMode | kMergeIncoming);
  return 1;
}

using CommonPropertySheetFn = LONG(WINAPI *)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

// compstui, loaded for the call and freed after it.
LONG RunCommonSheet(HWND owner, PFNPROPSHEETUI entry, LPARAM header, DWORD *result) {
  HMODULE compstui = LoadLibraryW(u"compstui.dll");
  if (!compstui) return -1;
  auto fn = reinterpret_cast<CommonPropertySheetFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(compstui, "CommonPropertySheetUIW")));
  LONG r = fn ? fn(owner, entry, header, result) : -1;
  // CommonPropertySheetUIW returns after the sheet has been closed, so no page needs compstui any
  // longer.
  FreeLibrary(compstui);
  return r;
}

}  // namespace

extern "C" QV_EXPORT LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO *info, LPARAM lParam) {
  EnsureUiStarted();
  // Without an info structure lParam is the DOCUMENTPROPERTYHEADER itself and no window is wanted.
  if (!info) return AnswerWithoutSheet(lParam);
  return PropertySheets(SheetKind::Document, info, lParam);
}

extern "C" QV_EXPORT LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO *info, LPARAM lParam) {
  EnsureUiStarted();
  if (!info) return Refuse(ERROR_INVALID_PARAMETER);
  return PropertySheets(SheetKind::Printer, info, lParam);
}

extern "C" QV_EXPORT LONG WINAPI DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                       PDEVMODEW pdmOutput, PDEVMODEW pdmInput, DWORD fMode) {
  EnsureUiStarted();
  if (fMode == 0) return kDriverDevModeSize;
  // Each flag promises a buffer: DM_COPY one to write to, DM_MODIFY one to read from. A call that
  // breaks this is refused before a header is built.
  if (((fMode & DM_COPY) && !pdmOutput) || ((fMode & DM_MODIFY) && !pdmInput)) return Refuse(ERROR_INVALID_PARAMETER);
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = hPrinter;
  header.pszPrinterName = pDeviceName;
  header.pdmIn = pdmInput;
  header.pdmOut = pdmOutput;
  header.fMode = fMode;
  // With DM_COPY alone, for example, pdmInput is merged into pdmOutput and 1 is returned; compstui
  // is not loaded.
  if (!(fMode & DM_PROMPT)) return AnswerWithoutSheet(reinterpret_cast<LPARAM>(&header));
  DWORD result = 0;
  auto entry = reinterpret_cast<PFNPROPSHEETUI>(&DrvDocumentPropertySheets);
  return RunCommonSheet(hwnd, entry, reinterpret_cast<LPARAM>(&header), &result);
}

extern "C" QV_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                               PDEVMODEW pdmOutput, PDEVMODEW pdmInput) {
  // DM_ADVANCED makes FillDocumentSheet choose the advanced mode, and DM_COPY lets SetResult write
  // pdmOutput on OK. It also means that a null pdmOutput is refused.
  return DrvDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput, DM_COPY | DM_PROMPT | DM_ADVANCED);
}

extern "C" QV_EXPORT BOOL WINAPI PrinterProperties(HWND hwnd, HANDLE hPrinter) {
  EnsureUiStarted();
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = hPrinter;
  DWORD permission = 1;
  // The write doubles as a rights test: a user who may not set printer data gets DPS_NOPERMISSION,
  // and FillPrinterSheet then sets the sheet's permission to 0.
  if (SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"Permission"), REG_DWORD, reinterpret_cast<BYTE *>(&permission),
                      sizeof permission) != ERROR_SUCCESS)
    header.Flags |= DPS_NOPERMISSION;
  DWORD result = 0;
  auto entry = reinterpret_cast<PFNPROPSHEETUI>(&DrvDevicePropertySheets);
  RunCommonSheet(hwnd, entry, reinterpret_cast<LPARAM>(&header), &result);
  // `result` stays 0 when compstui cannot be loaded, so that case gives FALSE just as a cancelled
  // sheet does.
  return result != 0;
}
