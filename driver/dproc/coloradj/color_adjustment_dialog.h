// Color Adjustment (template 197): brightness and contrast of the job in the printer's steps, and the density
// value the block keeps but the dialog never shows.
#pragma once

#include <windows.h>

constexpr int kColorAdjustmentTemplate = 197;

// A brightness or contrast limit as the dialog uses it: toward zero to a multiple of 5.
constexpr LONG RoundedColorLimit(LONG limit) { return limit / 5 * 5; }

INT_PTR CALLBACK ColorAdjustmentDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
