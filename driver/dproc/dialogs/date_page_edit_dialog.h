// Date / Time / Page Edit (templates 2055, the full form, and 191, the short one): whether and where the
// printer stamps the date and the page numbers. The full form opens the date and time format dialog and,
// when the model edits the start number apart, the page-number start dialog, each over it with its own
// restore point.
#pragma once

#include <windows.h>

constexpr int kDatePageEditTemplate = 2055, kDatePageEditShortTemplate = 191;

// An owner-drawn colour row: a swatch of its colour (the row's system icon while the rules mark it), its text.
void DrawStampColorItem(const DRAWITEMSTRUCT *item);

INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
