// The Watermark Setting dialog the Watermarks/Forms page opens: the sheet's watermark list (public and private
// entries in the user's order), the current watermark's fields with their preview, sharing and the three print
// switches. The list box holds working copies; the sheet's lists change only at OK, the block's watermark
// live (Cancel puts the block back).
#pragma once

#include <windows.h>

#include "oemdev.h"
#include "sheet_context.h"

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

// What one try of a size at one resolution gave.
enum class WatermarkSizeTry {
  kFits,
  kTooLarge,
  kStopHere,   // the device context refused the font: this size is the resolution's answer
  kEndCheck,   // no font can be made: the whole check ends and OK goes on
};
struct WatermarkFitResolution {
  LONG xdpi, ydpi;
};
// The warning the check asks for: the resolution's vertical dots per inch and the largest size that fits there,
// or 0 when not even 1 point fits.
struct WatermarkFitWarning {
  bool warn = false;
  LONG ydpi = 0;
  LONG size = 0;
};
// Every resolution, from `size` down to a floor of 1 point; the warning names the first resolution of the
// block's vertical resolution `resoV` whose answer is not `size`.
WatermarkFitWarning FindWatermarkFitWarning(const WatermarkFitResolution *resolutions, size_t count, int size,
                                            LONG resoV, WatermarkSizeTry (*test)(void *, const WatermarkFitResolution &, int),
                                            void *context);
// The check over the block's watermark with the screen's fonts at the model's resolutions; a warning is shown
// (caption slot 7, text slot 251) and TRUE returned when the dialog is to stay open.
BOOL WatermarkDlg_CheckTextFit(HWND dialog, const SheetContext *ctx);

// The right to administer the sheet's printer as the dialog decides it (tests put their own; null gives the
// default back).
using WatermarkAdminRight = BOOL (*)(const SheetContext *ctx);
void SetWatermarkAdminRight(WatermarkAdminRight right);
