// The Other page: Excel and PowerPoint job control, e-mail notification with its address, rectangle output,
// two-colour gradation and the blank-page check with its ratio.
#pragma once

#include <windows.h>

#include <string>

constexpr int kOtherPageId = 187;

// An empty or unconvertible address is valid; otherwise in the code page it holds no double-byte character
// and exactly one at-sign, neither first nor last.
BOOL IsValidEmailAddress(const WCHAR *text, UINT codePage = CP_ACP);
// The address cut to 128 bytes in the code page, never splitting a double-byte character; unchanged when it
// fits.
std::u16string CutEmailAddress(const std::u16string &text, UINT codePage = CP_ACP);
// Whether the host process is explorer.exe (its "Default" then takes the printer's Excel default).
BOOL IsHostExplorer();

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocOtherProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
