// The sheet's paper tables: the model's papers with the sheet printer's custom papers (and, where the device
// options ask for them, the print server's forms) and the output papers built from them. The first page of a
// sheet builds them; the constraint entries of "PaperSize" and "OutPaperSize" point at them while a page of
// that sheet runs.
#pragma once

#include <windows.h>

#include "sheet_context.h"

// 1 when it built the tables, 0 when there was nothing to do (no UI state, or built already; the constraint
// entries are then pointed at this sheet's tables again).
int InitSheetPaperTables(HWND page, UINT message, WPARAM wParam, SheetContext *ctx);
// Frees the tables of the page's sheet and points the constraint entries back at the model's lists (only when
// they point at this sheet's tables: another sheet's stay in place).
void FreeSheetPaperTables(HWND page, LPARAM lParam);
