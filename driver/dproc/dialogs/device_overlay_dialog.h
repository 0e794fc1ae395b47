// The device overlay dialog (3108): for the front (surface) and back of the sheets whether one of the printer's
// own overlays is printed, its number, colour, density and placement, the back taking the surface's settings,
// the pages; a table of what the printer reported for both numbers, and the printer's list for each side.
#pragma once

#include <windows.h>

constexpr int kDevOverlayInfoTemplate = 3108;

INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
