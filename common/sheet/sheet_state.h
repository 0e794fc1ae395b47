// The per-sheet state of the UI driver's property sheets. The settings library's pages reach it through their
// PROPSHEETPAGE's lParam and read it by offset, so the layout below is a contract between the two libraries:
// every field's offset is pinned. The first byte 0 tells the accessors that the UI driver hosts the pages.
#pragma once

#include <windows.h>
#include <compstui.h>
#include <prsht.h>

#include <cstddef>
#include <cstdint>

#include "devmode.h"

constexpr DWORD kSheetStateSize = 118072;
constexpr LONG kSheetMaxPages = 20;
constexpr std::size_t kSheetPageTitleChars = 48;
constexpr std::size_t kSheetPageDataSize = 66814;
// The part of the page-data area the accessor and the device-refresh calls receive.
constexpr std::size_t kSheetPageDataPartAt = 162;
constexpr std::size_t kSheetRefreshBlockBytes = 480;

constexpr WORD kSheetHostDocument = 0x0000;
constexpr WORD kSheetHostPrinter = 0x0100;

enum SheetMode : LONG {
  kSheetModeDocument = 0,
  kSheetModeAdvanced = 1,
  kSheetModeUserDefault = 2,
  kSheetModePrinter = 3,
};

// SheetPageEntry flags.
constexpr DWORD kSheetPageHasHelp = 0x1;
constexpr DWORD kSheetPageHasModule = 0x4;

#pragma pack(push, 1)

struct SheetPageEntry {
  DLGPROC dialogProc;  // the page's forwarding procedure
  DWORD templateId;
  BYTE reserved12[4];
  HMODULE templateModule;
  WORD iconId;
  BYTE reserved26[2];
  DWORD flags;
  WCHAR title[kSheetPageTitleChars];
};

// The pages' scratch area. Only the fields below have a meaning to the UI driver; the rest belongs to the pages
// and is zero when the sheet opens.
struct SheetPageData {
  BYTE reserved0[1267];
  LONG excelJobCtrl;  // this sheet's ExcelJobCtrl
  BYTE reserved1271[2555];
  LONG myTabShown;
  LONG onlyMyTab;
  BYTE reserved3834[4480];
  DWORD headerFooterListSize;
  void *headerFooterList;
  BYTE reserved8326[8];
  DWORD overlayListSize;
  void *overlayList;
  BYTE reserved8346[58288];
  void *linkApiCache;
  BYTE reserved66642[172];
};

// What the device refresh at sheet creation found.
struct SheetRefreshResult {
  LONG refreshed;  // 1 after a successful refresh
  LONG optionCount;
  LONG optionValues[64];
  BYTE optionBlock[kSheetRefreshBlockBytes];  // the first bytes of the refreshed DeviceOptionBlock
};

// One page's compstui registration.
struct SheetPageSlot {
  HANDLE compstuiPage;  // what CPSFUNC_ADD_HPROPSHEETPAGE returned
  BYTE reserved8[168];
};

struct SheetState {
  WORD hostWord;  // kSheetHostDocument or kSheetHostPrinter; its first byte is 0
  BYTE reserved2[6];
  SheetState *self;
  DWORD size;  // kSheetStateSize
  BYTE reserved20[4];
  LONG pageCount;
  BYTE reserved28[4];
  SheetPageEntry pages[kSheetMaxPages];
  BYTE reserved2592[560];
  HANDLE printer;
  WCHAR printerName[MAX_PATH];
  BYTE reserved3680[2080];
  LONG permission;   // 1 when the caller allows printer-wide changes
  DWORD modeFlags;   // the caller's document-properties flags; 0 for printer sheets
  LONG sheetMode;    // SheetMode
  BYTE reserved5772[4];
  FullDevMode *working;  // &workingRecord
  FullDevMode *saved;    // &savedRecord
  BYTE reserved5792[8];
  HANDLE heap;
  BYTE reserved5808[8];
  FullDevMode savedRecord;    // the working record as the sheet opened
  FullDevMode workingRecord;  // what the pages change
  SheetPageSlot pageSlots[kSheetMaxPages];
  PFNCOMPROPSHEET pfnComPropSheet;
  HANDLE hComPropSheet;
  BYTE reserved27128[7576];
  BYTE pageBlockA[kOEMDevSize];
  BYTE pageBlockB[kOEMDevSize];  // the one the settings core's accessor hands out
  BYTE reserved49504[8];
  LONG pageValue;
  LONG userOrPrinterSheet;  // 1 when sheetMode is 2 or 3
  BYTE reserved49520[12];
  SheetPageData pageData;
  BYTE reserved116346[2];
  SheetRefreshResult refresh;
  DeviceOptionBlock defaultOptions;  // the printer's default device options, as the Default buttons last read them
  SheetState *selfAgain;
};

#pragma pack(pop)

static_assert(sizeof(SheetPageEntry) == 128 && offsetof(SheetPageEntry, templateId) == 8 &&
              offsetof(SheetPageEntry, templateModule) == 16 && offsetof(SheetPageEntry, iconId) == 24 &&
              offsetof(SheetPageEntry, flags) == 28 && offsetof(SheetPageEntry, title) == 32);
static_assert(sizeof(SheetPageData) == kSheetPageDataSize && offsetof(SheetPageData, excelJobCtrl) == 1267 &&
              offsetof(SheetPageData, myTabShown) == 3826 && offsetof(SheetPageData, onlyMyTab) == 3830 &&
              offsetof(SheetPageData, headerFooterListSize) == 8314 &&
              offsetof(SheetPageData, headerFooterList) == 8318 && offsetof(SheetPageData, overlayListSize) == 8334 &&
              offsetof(SheetPageData, overlayList) == 8338 && offsetof(SheetPageData, linkApiCache) == 66634);
static_assert(sizeof(SheetRefreshResult) == 744 && offsetof(SheetRefreshResult, optionCount) == 4 &&
              offsetof(SheetRefreshResult, optionValues) == 8 && offsetof(SheetRefreshResult, optionBlock) == 264);
static_assert(sizeof(SheetPageSlot) == 176);
static_assert(sizeof(SheetState) == kSheetStateSize);
static_assert(offsetof(SheetState, hostWord) == 0 && offsetof(SheetState, self) == 8 &&
              offsetof(SheetState, size) == 16 && offsetof(SheetState, pageCount) == 24 &&
              offsetof(SheetState, pages) == 32 && offsetof(SheetState, printer) == 3152 &&
              offsetof(SheetState, printerName) == 3160 && offsetof(SheetState, permission) == 5760 &&
              offsetof(SheetState, modeFlags) == 5764 && offsetof(SheetState, sheetMode) == 5768 &&
              offsetof(SheetState, working) == 5776 && offsetof(SheetState, saved) == 5784 &&
              offsetof(SheetState, heap) == 5800 && offsetof(SheetState, savedRecord) == 5816 &&
              offsetof(SheetState, workingRecord) == 14704 && offsetof(SheetState, pageSlots) == 23592 &&
              offsetof(SheetState, pfnComPropSheet) == 27112 && offsetof(SheetState, hComPropSheet) == 27120 &&
              offsetof(SheetState, pageBlockA) == 34704 && offsetof(SheetState, pageBlockB) == 42104 &&
              offsetof(SheetState, pageValue) == 49512 && offsetof(SheetState, userOrPrinterSheet) == 49516 &&
              offsetof(SheetState, pageData) == 49532 && offsetof(SheetState, refresh) == 116348 &&
              offsetof(SheetState, selfAgain) == 118064);

// The page-data part the accessor and the refresh calls receive.
inline BYTE *SheetPageDataPart(SheetState *state) {
  return reinterpret_cast<BYTE *>(&state->pageData) + kSheetPageDataPartAt;
}

// The three self checks every call makes before it trusts a state.
inline bool IsSheetStateSound(const SheetState *state) {
  return state && state->self == state && state->size == kSheetStateSize && state->selfAgain == state;
}
