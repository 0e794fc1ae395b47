// Host records of all three kinds around one process model, a recording core-driver UI interface, and spooler
// printers for the tests that need a real one.
#pragma once

#include <gtest/gtest.h>
#include <winspool.h>

#include <memory>
#include <string>
#include <vector>

#include "oemdev_block.h"
#include "recording_driver_ui.h"
#include "sheet_context.h"
#include "test_printers.h"

// The UI driver's sheet state as CreateSheetSession leaves it.
struct SheetStateHolder {
  std::unique_ptr<BYTE[]> bytes{new BYTE[sizeof(SheetState)]()};
  SheetState *state = reinterpret_cast<SheetState *>(bytes.get());
  SheetContext ctx{};
  explicit SheetStateHolder(WORD hostWord = kSheetHostDocument) {
    state->hostWord = hostWord;
    state->self = state->selfAgain = state;
    state->size = kSheetStateSize;
    state->working = &state->workingRecord;
    state->saved = &state->savedRecord;
    state->printer = reinterpret_cast<HANDLE>(0x4444);
    state->permission = 1;
    state->sheetMode = hostWord == kSheetHostPrinter ? kSheetModePrinter : kSheetModeDocument;
    state->pageValue = 3;
    state->workingRecord.devmode.block = GetOEMDevTemplate();
    ctx.dwSize = sizeof ctx;
    ctx.lParam = reinterpret_cast<LPARAM>(state);
  }
};

// A plug-in page record with its context, OEM UI parameters and a nested record under it.
struct PluginHost {
  OEMDEV block = GetOEMDevTemplate();
  PluginContext context{reinterpret_cast<PVOID>(0xC0DE), reinterpret_cast<HANDLE>(0x5555), &block, 0};
  DEVMODEW publicDm{};
  std::vector<OPTITEM> items;
  OEMCUIPPARAM param{};
  RecordingDriverUI driverUI;
  std::unique_ptr<PluginPageRecord> page = std::make_unique<PluginPageRecord>();
  std::unique_ptr<PluginNestedRecord> nested = std::make_unique<PluginNestedRecord>();
  SheetContext pageCtx{}, nestedCtx{};
  PluginHost() {
    param.cbSize = sizeof param;
    param.pPublicDM = &publicDm;
    page->window = reinterpret_cast<HWND>(0x7777);
    page->context = &context;
    page->callbackData = reinterpret_cast<PVOID>(0xDA7A);
    page->oemParam = &param;
    page->driverUI = &driverUI;
    page->pageIndex = 2;
    nested->parent = page.get();
    nested->printer = reinterpret_cast<HANDLE>(0x6666);
    nested->secondState = reinterpret_cast<PVOID>(0x5EC0);
    nested->pageIndex = 5;
    nested->block = GetOEMDevTemplate();
    pageCtx.lParam = reinterpret_cast<LPARAM>(page.get());
    nestedCtx.lParam = reinterpret_cast<LPARAM>(nested.get());
  }
  void SetItems(std::vector<OPTITEM> list) {
    items = std::move(list);
    param.pDrvOptItems = items.data();
    param.cDrvOptItems = static_cast<DWORD>(items.size());
  }
};

inline OPTITEM Item(BYTE pubId, LPWSTR name = nullptr, POPTTYPE type = nullptr) {
  OPTITEM item{};
  item.cbSize = sizeof item;
  item.Flags = OPTIF_HIDE;
  item.DMPubID = pubId;
  item.pName = name;
  item.pOptType = type;
  item.Sel = -1;
  return item;
}
