// The Watermark Setting dialog the Watermarks/Forms page opens: the sheet's watermark list (public and private
// entries in the user's order), the current watermark's fields with their preview, sharing and the three print
// switches. The list box holds working copies; the sheet's lists change only at OK, the block's watermark
// live (Cancel puts the block back).
#pragma once

#include <windows.h>

#include "oemdev.h"
#include "sheet_context.h"
#include "watermark_fit.h"

constexpr int kWatermarkSettingTemplate = 111;
// Sent to the dialog when the list's selection changed (posted by the list's drawing).
constexpr UINT kWatermarkSelectionMessage = WM_USER + 512;

#pragma pack(push, 1)
// The data of one entry of the list box (LocalAlloc, zero-filled, owned by the list box).
struct WatermarkListItem {
  LONG bPublic;  // 1 public, 0 private
  WatermarkRecord record;
};
#pragma pack(pop)
static_assert(sizeof(WatermarkListItem) == 453);

// The sharing bits of the current watermark.
constexpr BYTE kWatermarkSharedBit = 0x20, kWatermarkPrivateBit = 0x40;

INT_PTR CALLBACK WatermarkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The record New starts from (and Default for a watermark of the user's): Arial, regular, 72 points, red,
// transparent.
WatermarkRecord DefaultWatermarkRecord();
int CountSharedWatermarks(HWND dialog);
int CountPrivateWatermarks(HWND dialog);
const WatermarkListItem *WatermarkListEntry(HWND dialog, int index);
BYTE WatermarkSharingBits(HWND dialog);
void WatermarkDlg_UpdateEnable(HWND dialog, const SheetContext *ctx);
BOOL WatermarkDlg_CommitSelection(HWND dialog, const SheetContext *ctx);
BOOL WatermarkDlg_ValidateAll(HWND dialog, const SheetContext *ctx);

// ---- The text-fit check at OK (hosts other than the UI driver, whose page end fits the text itself) ----
// The search is the page's (watermark_fit.h).

// The check over the block's watermark with the screen's fonts at the model's resolutions; a warning is shown
// (caption slot 7, text slot 251) and TRUE returned when the dialog is to stay open.
BOOL WatermarkDlg_CheckTextFit(HWND dialog, const SheetContext *ctx);

// The right to administer the sheet's printer as the dialog decides it (tests put their own; null gives the
// default back).
using WatermarkAdminRight = BOOL (*)(const SheetContext *ctx);
void SetWatermarkAdminRight(WatermarkAdminRight right);
