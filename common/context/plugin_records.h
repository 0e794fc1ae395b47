// The host records of the PostScript UI plug-in (hosting kinds 1 and 2), declared once for the plug-in and the
// settings library's accessors. The first byte of every plug-in record is non-zero; the second says which.
#pragma once

#include <windows.h>
#include <win/printoem.h>

#include <cstddef>

#include "devmode.h"
#include "oemdev.h"
#include "sheet_ui_state.h"

constexpr BYTE kPluginHost = 1;
constexpr BYTE kPluginPageRecordKind = 1;
constexpr BYTE kPluginNestedRecordKind = 2;

// The plug-in's context of one sheet.
struct PluginContext {
  PVOID driverContext;  // the core driver's context handle, handed back to DrvUpdateUISetting
  HANDLE printer;
  OEMDEV *block;        // the private block being edited
  DWORD modeFlags;      // the document-properties mode flags of the sheet
};

// Kind 1: the plug-in's page record (first word 0x0101).
struct PluginPageRecord {
  BYTE hostKind = kPluginHost;
  BYTE recordKind = kPluginPageRecordKind;
  HWND window = nullptr;
  PluginContext *context = nullptr;
  PVOID callbackData = nullptr;  // the plug-in's; handed on in the apply-now record
  OEMCUIPPARAM *oemParam = nullptr;
  IPrintOemDriverUI *driverUI = nullptr;
  LONG changed = 0;
  LONG pageIndex = 0;
  LONG applyPending = 0;
  DeviceOptionBlock options{};
  OEMDEV saved{};
  OEMDEV snapshot{};
  SheetPaperSettings paper{};
  PluginSheetUiState uiState{};
  DeviceOptionBlock defaultOptions{};  // the sheet's copy of the printer's default device options
};

// Kind 2: a record nested in a page record, with its own copies of some members.
struct PluginNestedRecord {
  BYTE hostKind = kPluginHost;
  BYTE recordKind = kPluginNestedRecordKind;
  PluginPageRecord *parent = nullptr;
  HANDLE printer = nullptr;
  PVOID secondState = nullptr;  // the plug-in's; handed on in the apply-now record
  LONG changed = 0;
  LONG pageIndex = 0;
  LONG applyPending = 0;
  DeviceOptionBlock options{};
  OEMDEV block{};
  OEMDEV snapshot{};
  PluginSheetUiState uiState{};
};

// What the OEM UI callback receives as the UserData of an apply-now report.
struct ApplyNowRecord {
  HWND window;
  ULONG_PTR reserved;  // 0
  PluginContext *context;
  PVOID callbackData;
  DeviceOptionBlock *nestedOptions;  // a nested record's, else null
  PVOID nestedSecondState;           // a nested record's, else null
};
static_assert(sizeof(ApplyNowRecord) == 6 * sizeof(void *));
static_assert(offsetof(PluginPageRecord, recordKind) == 1 && offsetof(PluginNestedRecord, recordKind) == 1);
