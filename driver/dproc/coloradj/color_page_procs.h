// The Color Adjust dialog and its child pages: colour matching (147), colour balance (148), other colour
// settings (149), the object-type-2 page (162) and ICC profiles (189), with the state updaters the switching
// rule calls.
#pragma once

#include <windows.h>

#include "sheet_context.h"

INT_PTR CALLBACK ColorAdjustHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK ColAdjColMatchingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColAdjColBalancePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColAdjColOtherPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColAdjDummyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColAdjIccProfPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

void ColorMatchPage_SetLocked(HWND window, const SheetContext *ctx, LONG show);
void ColorOtherPage_UpdateStates(HWND window, const SheetContext *ctx, LONG show);
void ColorDummyPage_SetLocked(HWND window, const SheetContext *ctx, LONG show);
void IccProfPage_UpdateStates(HWND window, const SheetContext *ctx, LONG show);
