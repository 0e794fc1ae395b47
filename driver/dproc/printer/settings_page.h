// The Settings page of the printer sheet: EMF spooling, constraint messages, the print server's forms, the
// first sheet's settings for all sheets, the hardening security mode and the two print-time authentication
// switches, all in the sheet's device-option block.
#pragma once

#include <windows.h>

constexpr int kSettingsPageId = 107;

extern "C" QV_EXPORT INT_PTR WINAPI Prc_PrnSettingsProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
