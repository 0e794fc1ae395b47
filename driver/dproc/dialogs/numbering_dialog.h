// Numbering (template 193): how the printer numbers the printed sets: the kind of number, the pages it goes
// on, its colour and the start number; the model may hide the kind and the colour.
#pragma once

#include <windows.h>

constexpr int kNumberingTemplate = 193;

INT_PTR CALLBACK NumberingEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
