// The Initialize document page (template 161), for hosts that add it to their sheets.
#pragma once

#include <windows.h>

constexpr int kInitializePageId = 161;

// The page's help topic of a control; 0 when it has none, -1 for controls without help.
DWORD InitializePageHelpId(int controlId);

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocInitializeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
