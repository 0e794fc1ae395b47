// The copy-protect editors. The one-page form (template 198) chooses the stamp string and the copy-protect
// pattern from the sheet's lists as the device last named them.
#pragma once

#include <windows.h>

constexpr int kCopyProtectSingleTemplate = 198;

INT_PTR CALLBACK CopyProtectEditSingleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
