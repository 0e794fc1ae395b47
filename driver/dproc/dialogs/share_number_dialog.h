// Share number (template 183): a start number of up to eight digits, printed with exactly eight digits or with
// as many as it needs, with a preview. Opened over a copy-protect editor or the header/footer detail dialog,
// it edits the pair of fields its opener names and keeps a restore point of its own.
#pragma once

#include <windows.h>

#include <string>

#include "sheet_context.h"

constexpr int kShareNumberTemplate = 183;

// Which pair of fields the dialog edits, kept in the sheet's dialog flag word (bits 10-11).
enum ShareNumberOpener : int { kShareNumberForCopyProtect = 1, kShareNumberForHeaderFooter = 2 };
void SetShareNumberOpener(const SheetContext *ctx, int opener);
int ShareNumberOpener(const SheetContext *ctx);

constexpr LONG kShareNumberMin = 1, kShareNumberMax = 99999999;
// The preview: eight digits with leading zeros when `eightDigits`, else as many as the number needs.
std::u16string ShareNumberPreview(LONG number, bool eightDigits);

INT_PTR CALLBACK DistributionNumEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
