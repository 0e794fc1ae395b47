// The device overlay file list (3141): the printer's hundred overlay numbers with what it reported for each,
// sortable by column; OK hands back the chosen number and stores the order shown for the user and printer.
#pragma once

#include <windows.h>

#include "device_overlay_order.h"
#include "sheet_context.h"

constexpr int kDevOvlFileTemplate = 3141;

INT_PTR CALLBACK DevOvlDevFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The overlay number the list preselects and, after IDOK, the one chosen (per sheet).
void SetChosenDeviceOverlay(const SheetContext *ctx, int number);
int ChosenDeviceOverlay(const SheetContext *ctx);
// The order stored for the user and the sheet's printer; 1 to 100 without a usable one.
OverlayOrder StoredDeviceOverlayOrder(const SheetContext *ctx);
