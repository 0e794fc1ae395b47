// Tooltips on the items of a dropped combo list: the restriction text of a restricted option, shown beside the
// item under the cursor by a 100 ms timer, and the guard that gives a cancelled drop-down its old selection.
#pragma once

#include <windows.h>

// The restriction text of an option of a combo; null or empty when the option has none. The constraint pass's
// item-tip list unless another lookup is set (null sets that list again).
using ComboItemTipLookup = const WCHAR *(*)(LONG controlId, LONG optionValue);
void SetComboItemTipLookup(ComboItemTipLookup lookup);

// Step 6 of the page frame: extended UI for drop-down combos at WM_INITDIALOG, the drop-down tips and the
// selection guard on WM_COMMAND.
void ComboTipPreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ComboSelectionGuard(HWND dialog, WPARAM wParam, LPARAM lParam);
void CALLBACK ComboItemTipTimerProc(HWND dialog, UINT message, UINT_PTR timer, DWORD time);
void MoveCursorToComboSelection(HWND dialog, int controlId);
// The option number of a print-type combo item (combo 1286), -1 when the table has none.
LONG PrintTypeOption(LONG itemData);
// The tip window while a list is dropped (null otherwise).
HWND ComboItemTipWindow();
