// Binding Margin (template 117): the free margin on the binding edge of the front and back side in whole
// millimetres or hundredths of an inch, and whether the image is shifted or shrunk for it.
#pragma once

#include <windows.h>

constexpr int kBindingMarginTemplate = 117;

// Whole millimetres and hundredths of an inch, both ways.
constexpr LONG BindingMmToInch(LONG mm) { return (mm * 1000 + 127) / 254; }
constexpr LONG BindingInchToMm(LONG h) { return ((h * 254 + 50) / 100 + 5) / 10; }
constexpr LONG BindingInchMinimum(LONG mm) { return (mm * 1000 + 253) / 254; }
constexpr LONG BindingInchMaximum(LONG mm) { return mm * 1000 / 254; }

// The picture's image and mask for the shift mode (0 parallel, 1 stretch), the layout orientation (1 portrait,
// 2 landscape) and the binding position.
void BindingMarginPicture(int mode, LONG orientation, LONG binding, UINT *image, UINT *mask);

INT_PTR CALLBACK BindingMarginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
