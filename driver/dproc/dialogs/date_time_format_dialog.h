// Date and time format (template 2083): the date format, whether the time is printed too and its format, with
// a preview. Opened over the date/page stamp dialog or a copy-protect editor, it edits the group its opener
// names and keeps a restore point of its own.
#pragma once

#include <windows.h>

#include <string>

#include "option_item.h"
#include "sheet_context.h"

constexpr int kDateTimeFormatTemplate = 2083;

// Which group of date-format fields the dialog edits, kept in the sheet's dialog flag word (bits 8-9).
enum DateTimeFormatOpener : int { kOpenedForCopyProtect = 1, kOpenedForDatePage = 2 };
void SetDateTimeFormatOpener(const SheetContext *ctx, int opener);
int DateTimeFormatOpener(const SheetContext *ctx);

// The format rows (texts from the model, each with one enclosing character at both ends).
const OptionItem *DateFormatRows();
const OptionItem *TimeFormatRows();
const OptionItem *FindFormatRow(const OptionItem *rows, LONG value);

// The preview of a date and time format: both texts without their enclosing characters, joined by a blank;
// the date alone without the time. A text too short to enclose anything adds nothing. At most 63 characters.
std::u16string DateTimePreviewText(std::u16string_view date, std::u16string_view time, bool withTime);

INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
