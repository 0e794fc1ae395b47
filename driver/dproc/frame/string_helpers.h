// Small text helpers of the pages and dialogs: LocalAlloc copies and joins, and an edit cut to a number.
#pragma once

#include <windows.h>

// A LocalAlloc copy with room for two more characters; null for null (or without memory).
WCHAR *DupStringLocal(const WCHAR *text);
// A new LocalAlloc text of both; `first` is freed in every case, so `s = ConcatStringLocal(s, t)` never leaks.
// Null when either is null or without memory.
WCHAR *ConcatStringLocal(WCHAR *first, const WCHAR *second);
// Cuts the text at the first character that is not a digit (nor an allowed '-' or '.'), writes it to the
// control and puts the caret at its end.
void KeepNumericChars(HWND dialog, int controlId, WCHAR *text, BOOL allowMinus, BOOL allowPoint);
