// The state of a printer sheet on a printer, as the printer sheet opens it: zeroed, editable, its working and
// saved records linked; `ctx` is made to point at it.
#pragma once

#include <windows.h>

#include <cstring>
#include <memory>

#include "sheet_context.h"
#include "sheet_state.h"

inline std::unique_ptr<SheetState> MakePrinterSheetState(HANDLE printer, SheetContext *ctx) {
  auto state = std::make_unique<SheetState>();
  std::memset(state.get(), 0, sizeof(SheetState));
  state->hostWord = kSheetHostPrinter;
  state->printer = printer;
  state->permission = 1;
  state->working = &state->workingRecord;
  state->saved = &state->savedRecord;
  ctx->lParam = reinterpret_cast<LPARAM>(state.get());
  return state;
}
