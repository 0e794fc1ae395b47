// The Other page: Excel and PowerPoint job control, e-mail notification with its address, rectangle output,
// two-colour gradation and the blank-page check with its ratio.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

constexpr int kOtherPageId = 187;

// An empty or unconvertible address is valid; otherwise in the code page it holds no double-byte character
// and exactly one at-sign, neither first nor last.
BOOL IsValidEmailAddress(const WCHAR *text, UINT codePage = CP_ACP);
// The address cut to 128 bytes in the code page, never splitting a double-byte character; unchanged when it
// fits.
std::u16string CutEmailAddress(const std::u16string &text, UINT codePage = CP_ACP);
// A check box text cut to fit `room` pixels (the control's width less its height) as `width` measures it, an
// ampersand the text still holds not counted: one character fewer each time (an ampersand left last goes too),
// "..." and the full text's accelerator suffix "(&X)" appended; the first cut keeps one character less than the
// text without that suffix. The full text when it fits.
std::u16string ShortenToFit(const std::u16string &full, int room, const std::function<int(const std::u16string &)> &width);
// The page's state update: the address, blank-page and job-control controls the window has, from the settings.
void DocOther_UpdateStates(HWND window);
// Whether the host process is explorer.exe (its "Default" then takes the printer's Excel default).
BOOL IsHostExplorer();

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocOtherProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
