// Making and unmaking the per-sheet state, its page table and titles, and the pages' forwarding procedures.
#include "sheet_session.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "devmode_answers.h"
#include "settings_helpers.h"
#include "sheet_pages.h"
#include "ui_module.h"
#include "user_key.h"

namespace {

// Builds and tears down the state behind one property sheet. CreateSheetSession gives the sheet a
// heap of its own, takes the printer and mode from the header, merges the incoming DEVMODE into a
// working record, and then makes the page table, the titles and the lists. Each page's dialog
// procedure is an instance of ForwardPage, which passes messages to the settings library export
// named in the page table and finds the sheet state through a window property. DestroySheetSession
// destroys the heap, so no pointer into the state may be used after it.
constexpr DWORD kTitleChars = kDisplayTextChars;
constexpr char16_t kStateProperty[] = u"qv.duicore.sheet";
constexpr char16_t kExplorerTail[] = u"\\explorer.exe";

using PageProcedure = INT_PTR(CALLBACK *)(HWND, UINT, WPARAM, LPARAM);
using SizeofFn = DWORD(WINAPI *)();

using PageRow = SheetPageRow;
constexpr const SheetPageRow (&kPages)[std::size(kSheetPages)] = kSheetPages;
constexpr std::size_t kMyTabRow = kSheetMyTabRow, kFirstDocumentRow = kSheetFirstDocumentRow,
                      kFinishRow = kSheetFinishRow, kFirstPrinterRow = kSheetFirstPrinterRow;

const PageRow *RowOf(DWORD dialogId) {
  for (const PageRow &row : kPages)
    if (row.dialogId == dialogId) return &row;
  return nullptr;
}

// Null until WM_INITDIALOG has set the property and again from WM_NCDESTROY on, so AfterNotify
// checks the result before using it.
SheetState *StateOfPage(HWND page) { return static_cast<SheetState *>(GetPropW(page, kStateProperty)); }

// What the UI driver does after a page heard a notification, whether or not the page's own procedure exists.
void AfterNotify(HWND page, const NMHDR *header) {
  SheetState *state = StateOfPage(page);
  if (!header || !IsSheetStateSound(state)) return;
  switch (header->code) {
    // A page is asked to give up activation on a tab change and on OK, so the public part of the
    // working record is brought up to date at both points.
    case PSN_KILLACTIVE:
      UpdatePublicDevModeArea(state->working, state->printer, state->printerName);
      break;
    case PSN_APPLY:
      // compstui turns this into a PROPSHEETUI_REASON_SET_RESULT call, and SetResult in sheets.cpp
      // then writes the record out. The first page's handle stands for the sheet, whichever page
      // was notified.
      if (state->pageCount > 0 && state->pfnComPropSheet)
        state->pfnComPropSheet(state->hComPropSheet, CPSFUNC_SET_RESULT,
                               reinterpret_cast<LPARAM>(state->pageSlots[0].compstuiPage), CPSUI_OK);
      break;
    default:
      break;
  }
}

// A dialog procedure has no room for context of its own, so there is one instance per table row
// and the row number is part of the type.
template <std::size_t Row>
INT_PTR CALLBACK ForwardPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    // At WM_INITDIALOG lParam is the PROPSHEETPAGEW that AddPages filled in, and that structure's
    // own lParam is the SheetState.
    const auto *psp = reinterpret_cast<const PROPSHEETPAGEW *>(lParam);
    if (psp) SetPropW(page, kStateProperty, reinterpret_cast<HANDLE>(psp->lParam));
  }
  // Window properties have to be removed before the window is gone.
  if (message == WM_NCDESTROY) RemovePropW(page, kStateProperty);
  auto procedure = FindSettingsExport<PageProcedure>(kPages[Row].procedure);
  // Without its procedure a page takes the dialog manager's defaults (its background, the controls' colours).
  INT_PTR result = procedure ? procedure(page, message, wParam, lParam) : INT_PTR(message == WM_INITDIALOG);
  // Runs after the page's own procedure, so on PSN_KILLACTIVE whatever that procedure wrote to the
  // working record is taken along.
  if (message == WM_NOTIFY) AfterNotify(page, reinterpret_cast<const NMHDR *>(lParam));
  return result;
}

// Turns a run-time row into a compile-time instance: the index sequence expands to an array of
// ForwardPage<0>, ForwardPage<1> and so on, in table order. The row is not range-checked, so
// callers must pass a valid index into kPages.
template <std::size_t... Rows>
constexpr DLGPROC ProcedureOf(std::size_t row, std::index_sequence<Rows...>) {
  constexpr DLGPROC procedures[] = {&ForwardPage<Rows>...};
  return procedures[row];
}

void AddPage(SheetState *state, std::size_t row) {
  if (state->pageCount >= kSheetMaxPages) return;
  SheetPageEntry &entry = state->pages[state->pageCount++];
  entry.dialogProc = ProcedureOf(row, std::make_index_sequence<std::size(kPages)>{});
  entry.templateId = kPages[row].dialogId;
  entry.iconId = 0;
  entry.flags = kSheetPageHasHelp;
}

// The Finish page joins the document sheet of a model with a finisher: stapling, punching or its output trays.
bool ModelOffersFinishing() {
  const ModelInfo *info = UiModel().info;
  return info && (info->Staple || info->HolePunch || info->OutputTray);
}

std::u16string PrinterNameOf(HANDLE printer) {
  WCHAR name[MAX_PATH] = {};
  return GetPrinterName(printer, name, MAX_PATH) ? std::u16string(name) : std::u16string();
}

// Falls back to asking the printer handle when the header has no name, which is why both callers
// set state->printer first.
void CopyName(SheetState *state, const WCHAR *name) {
  std::u16string text = name ? std::u16string(name) : PrinterNameOf(state->printer);
  // A longer name is cut to 259 characters, which leaves the last place of the array for the
  // terminator.
  std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
  std::copy_n(text.data(), n, state->printerName);
  state->printerName[n] = u'\0';
}

bool HostIsExplorer() {
  WCHAR path[MAX_PATH] = {}, windows[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  UINT w = GetWindowsDirectoryW(windows, MAX_PATH);
  // A length of MAX_PATH or more means the path did not fit, and a cut path must not be compared.
  if (n == 0 || n >= MAX_PATH || w == 0 || w >= MAX_PATH) return false;
  // With Windows in C:\Windows the host has to be C:\Windows\explorer.exe, in any letter case; a
  // program of the same name in another folder does not match.
  std::u16string expected = std::u16string(windows) + kExplorerTail;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, int(n), expected.c_str(), int(expected.size())) ==
         CSTR_EQUAL;
}

void FillDocumentSheet(SheetState *state, const DOCUMENTPROPERTYHEADER &h) {
  state->printer = h.hPrinter;
  CopyName(state, h.pszPrinterName);
  state->modeFlags = h.fMode;
  // DM_ADVANCED is tested first, so it wins when DM_USER_DEFAULT is set as well.
  state->sheetMode = (h.fMode & DM_ADVANCED)       ? kSheetModeAdvanced
                     : (h.fMode & DM_USER_DEFAULT) ? kSheetModeUserDefault
                                                   : kSheetModeDocument;
  // Explorer may open the sheet without a flag for the user's defaults. The same pointer for input
  // and output, both null included, together with cbOut 0 is taken as that case. The version test
  // comes first and spares other systems the path lookups.
  if (state->sheetMode == kSheetModeDocument && GetWindowsVersionClass() == 103 && HostIsExplorer() &&
      h.pdmIn == h.pdmOut && h.cbOut == 0)
    state->sheetMode = kSheetModeUserDefault;
  state->permission = (h.fMode & DM_NOPERMISSION) ? 0 : 1;
}

void FillPrinterSheet(SheetState *state, const DEVICEPROPERTYHEADER &h) {
  state->printer = h.hPrinter;
  CopyName(state, h.pszPrinterName);
  state->modeFlags = 0;
  state->sheetMode = kSheetModePrinter;
  state->permission = (h.Flags & DPS_NOPERMISSION) ? 0 : 1;
}

// The sheet's ExcelJobCtrl; a missing per-user value is written with the model's default.
void SetUpExcelJobCtrl(SheetState *state) {
  LONG value = UiModel().excelJobCtrlDefault;
  if (ReadExcelJobCtrl(state->printer, &value, nullptr)) {
    state->pageData.excelJobCtrl = value;
    return;
  }
  // ReadExcelJobCtrl was given a pointer to this variable, so the default is fetched again instead
  // of relying on what a failed read left in it.
  value = UiModel().excelJobCtrlDefault;
  // The sheet has its value from here on. The rest only stores it for the user, and a failure
  // there is not reported.
  state->pageData.excelJobCtrl = value;
  WCHAR driver[MAX_PATH] = {};
  if (!GetDriverName(state->printer, driver)) return;
  std::u16string path = qv::stores::UserKeyPath(driver, state->printerName);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD stored = static_cast<DWORD>(value);
  RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&stored), sizeof stored);
  RegCloseKey(key);
}

// The sizes live in the packed sheet state, unaligned: they are returned, never written through a pointer.
void *AllocateList(SheetState *state, const char *sizeExport, DWORD &size) {
  size = 0;
  auto fn = FindSettingsExport<SizeofFn>(sizeExport);
  if (!fn) return nullptr;
  // The settings library says how many bytes its own structure takes. An answer of 0 or a failed
  // allocation gives a null list with size 0, so the two always agree.
  DWORD bytes = fn();
  void *list = bytes ? HeapAlloc(state->heap, HEAP_ZERO_MEMORY, bytes) : nullptr;
  size = list ? bytes : 0;
  return list;
}

}  // namespace

DLGPROC SheetPageProcedure(DWORD dialogId) {
  const PageRow *row = RowOf(dialogId);
  return row ? ProcedureOf(std::size_t(row - kPages), std::make_index_sequence<std::size(kPages)>{}) : nullptr;
}

int SheetMyTabMode(HANDLE printer) {
  const ModelInfo *info = UiModel().info;
  if (!info) return 0;
  if (IsPrinterConnection(printer)) return info->MyTab_Open_Client;
  HANDLE admin = nullptr;
  std::u16string name = PrinterNameOf(printer);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  // Opening the printer is the rights test: it succeeds only for a user who may administer it, and
  // the handle is closed at once.
  bool administers = !name.empty() && OpenPrinterW(name.data(), &admin, &defaults);
  if (admin) ClosePrinter(admin);
  return administers ? info->MyTab_Open : info->MyTab_Open_User;
}

void BuildSheetPageTable(SheetState *state) {
  state->pageCount = 0;
  if (state->sheetMode == kSheetModePrinter) {
    // Printer rows are the last ones in the table, so they run to its end, and the document rows
    // stop where they begin.
    for (std::size_t row = kFirstPrinterRow; row < std::size(kPages); ++row) AddPage(state, row);
    return;
  }
  int myTab = SheetMyTabMode(state->printer);
  // Mode 1 gives My Tab followed by the document pages, mode 2 gives My Tab alone, and mode 0
  // gives the document pages without it.
  if (myTab == 1 || myTab == 2) AddPage(state, kMyTabRow);
  if (myTab != 2)
    for (std::size_t row = kFirstDocumentRow; row < kFirstPrinterRow; ++row)
      if (row != kFinishRow || ModelOffersFinishing()) AddPage(state, row);
  state->pageData.myTabShown = (myTab == 1 || myTab == 2) ? 1 : 0;
  state->pageData.onlyMyTab = myTab == 2 ? 1 : 0;
}

void SetSheetPageTitles(SheetState *state) {
  std::u16string path = UiSiblingPath(u"QVPDRJ1U.DLL");
  HMODULE library = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (!library) return;
  auto fn = reinterpret_cast<SetDispStringSingleFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "SetDispStringSingle")));
  for (LONG i = 0; fn && i < state->pageCount; ++i) {
    SheetPageEntry &entry = state->pages[i];
    const PageRow *row = RowOf(entry.templateId);
    WCHAR text[kTitleChars + 1] = {};
    // A page without a text keeps its empty title; AddPages then leaves out PSP_USETITLE and the
    // caption of the dialog template is shown.
    if (!row || !fn(UiModule(), row->titleSection, row->titleKey, text)) continue;
    // Ends the text even if the export filled the whole buffer.
    text[kTitleChars] = u'\0';
    std::size_t n = std::min<std::size_t>(std::char_traits<char16_t>::length(text), kSheetPageTitleChars - 1);
    std::copy_n(text, n, entry.title);
    entry.title[n] = u'\0';
  }
  FreeLibrary(library);
}

SheetState *CreateSheetSession(SheetKind kind, const void *header) {
  EnsureUiStarted();
  // A maximum size of 0 makes the heap growable. The state and both lists are allocated from it,
  // so they can be released together.
  HANDLE heap = HeapCreate(0, kSheetStateSize, 0);
  if (!heap) return nullptr;
  auto *state = static_cast<SheetState *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(SheetState)));
  if (!state) {
    HeapDestroy(heap);
    return nullptr;
  }
  state->heap = heap;
  state->self = state->selfAgain = state;
  state->size = kSheetStateSize;
  state->working = &state->workingRecord;
  state->saved = &state->savedRecord;
  const DEVMODEW *in = nullptr;
  DWORD flags = kMergeCopyRecord;
  if (kind == SheetKind::Document) {
    const auto &h = *static_cast<const DOCUMENTPROPERTYHEADER *>(header);
    FillDocumentSheet(state, h);
    in = h.pdmIn;
    // The incoming flag is set only when the caller gave a DEVMODE; otherwise the merge runs
    // without an input record.
    if (in) flags |= kMergeIncoming;
  } else {
    FillPrinterSheet(state, *static_cast<const DEVICEPROPERTYHEADER *>(header));
  }
  state->hostWord = state->sheetMode == kSheetModePrinter ? kSheetHostPrinter : kSheetHostDocument;
  state->userOrPrinterSheet = (state->sheetMode == kSheetModeUserDefault || state->sheetMode == kSheetModePrinter);
  MergeDevModeThroughSettings({state->working, kFullDevModeSize}, in, state->printer, state->printerName, flags);
  // Taken after the merge and before a page exists, so it holds the values the sheet opened with.
  std::memcpy(state->saved, state->working, kFullDevModeSize);
  // Has to come before BuildSheetPageTable, which writes myTabShown and onlyMyTab into this area;
  // clearing it later would lose them.
  std::memset(&state->pageData, 0, sizeof state->pageData);
  BuildSheetPageTable(state);
  SetSheetPageTitles(state);
  DWORD size = 0;
  state->pageData.headerFooterList = AllocateList(state, "LAPI_Sizeof_HeaderFooter", size);
  state->pageData.headerFooterListSize = size;
  state->pageData.overlayList = AllocateList(state, "LAPI_Sizeof_OverlayList", size);
  state->pageData.overlayListSize = size;
  if (auto create = BoundExports().linkCacheCreate) state->pageData.linkApiCache = create();
  SetUpExcelJobCtrl(state);
  return state;
}

void DestroySheetSession(SheetState *state) {
  if (!IsSheetStateSound(state)) return;
  HANDLE heap = state->heap;
  if (state->pageData.headerFooterList) HeapFree(heap, 0, state->pageData.headerFooterList);
  if (state->pageData.overlayList) HeapFree(heap, 0, state->pageData.overlayList);
  // The cache came from the settings library and not from this heap, so its own delete export has
  // to release it while the pointer is still there.
  if (state->pageData.linkApiCache)
    if (auto remove = BoundExports().linkCacheDelete) remove(state->pageData.linkApiCache);
  std::memset(&state->pageData, 0, sizeof state->pageData);
  state->self = state->selfAgain = nullptr;
  // The state was allocated from this heap and goes with it; the caller's pointer dangles from
  // here on.
  HeapDestroy(heap);
}
