// Print Position (template 163): the printed image against the top edge, centred or against the back edge.
#pragma once

#include <windows.h>

constexpr int kPrintPositionTemplate = 163;

// The picture pair of a position (0 top edge, 1 centre, 2 back edge); FALSE for any other value.
BOOL PrintPositionPicture(LONG position, UINT *image, UINT *mask);

INT_PTR CALLBACK PrintPositionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
