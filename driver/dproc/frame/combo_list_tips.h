// The long-item tips of the Watermark Setting dialog's combos: while a subclassed combo's list is dropped, the
// selected item's full text shows beside the list when it is too wide for it.
#pragma once

#include <windows.h>

#include "sheet_context.h"

// Subclasses the dialog's combo with ComboListTipWndProc and records it in the sheet's UI state.
BOOL SubclassComboListTips(const SheetContext *ctx, HWND dialog, int controlId);
LRESULT CALLBACK ComboListTipWndProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the tip of the dropped list's selected item, or deactivates it.
void UpdateComboListTip(HWND combo, HWND list, HWND tooltip);
// Whether the text fits the list of combo 1053, 1144, 1179 or 1350; every other combo's items fit.
BOOL ComboItemFitsList(HWND combo, HWND list, const WCHAR *text);
// Destroys the shared tooltip window, gives every recorded combo its procedure back and frees the record.
void RestoreComboListSubclass(const SheetContext *ctx, HWND dialog);
