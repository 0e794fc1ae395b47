// The Finish page: stapling and its position, punching, centre staple and erase, the finishing output tray and
// its output mode, with the staple and punch positions that clash with the binding edge marked.
#pragma once

#include <windows.h>

constexpr int kFinishPageId = 109;

// The help id of a control of the page; 0 for one without help.
DWORD FinishPageHelpId(int controlId);

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocFinishingProc_T1(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
