// The Quality page's resolution, toner-save, compression, colour-pattern and print-with-black controls: Show
// selects the item of the working settings' value (none when no item has it), Store writes the selection back.
// Store answers 0 when its combo has no selection, 1 otherwise; every function leaves an absent control alone
// (and Store then answers 1).
#pragma once

#include <windows.h>

#include "sheet_context.h"

struct QualityModeRow {
  const char *key;
  LONG value;
};
// The compression combo's rows (1300) and the print-with-black combo's rows (2356).
inline constexpr QualityModeRow kCompressionModeTable[] = {{"Comp_DeltaRow", 3}, {"Comp_JPEG", 4}};
inline constexpr QualityModeRow kPrintBlackModeTable[] = {
    {"PrnBk_Text", 2}, {"PrnBk_TextAndGraphics", 0}, {"PrnBk_All", 1}};

void ShowResolutionSelection(HWND page, const SheetContext *ctx);
int StoreResolutionSelection(HWND page, const SheetContext *ctx);
void ShowTonerSaveCheck(HWND page, const SheetContext *ctx);
int StoreTonerSaveCheck(HWND page, const SheetContext *ctx);
void ShowCompressionSelection(HWND page, const SheetContext *ctx);
int StoreCompressionSelection(HWND page, const SheetContext *ctx);
void ShowColorPatternSelection(HWND page, const SheetContext *ctx);
int StoreColorPatternSelection(HWND page, const SheetContext *ctx);
void ShowPrintBlackCheck(HWND page, const SheetContext *ctx);
void ShowPrintBlackSelection(HWND page, const SheetContext *ctx);

// The resolution row's dots per inch and depth go with its value (nothing when the list lacks the value).
void StoreResolutionRow(OEMDEV &block);

// The Quality page's print-black row placed one gap under the colour selection, the column below moved down as
// far as it needs (at initialisation; also for My Tab's copies of the page).
void LayoutQualityPageRows(HWND page, const SheetContext *ctx, BOOL hasDetailDialog);
