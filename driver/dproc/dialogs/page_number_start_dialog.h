// Page-number start (template 2551): the page number's format, chapter number and start number with a preview
// and the chapter page list. Opened over the date/page stamp dialog, it keeps a restore point of its own.
#pragma once

#include <windows.h>

#include "oemdev.h"

constexpr int kPageNumStartTemplate = 2551;

// The start-number limits the opener hands over (1 to 99999 until it does).
void SetPageNumStartLimits(LONG minimum, LONG maximum);

// The start-number preview of the block (the page number as it prints, in the model's form) into a control.
void WritePageNumberPreview(HWND dialog, int controlId, const OEMDEV &block);

INT_PTR CALLBACK PageNumStartNumDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
