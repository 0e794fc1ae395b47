// The functions every page and dialog of the settings library (and, through exports, the device-data library's
// dialogs) uses for texts on controls, showing and enabling, help, placement and owner-drawn items. Texts come
// from display-string tables; bitmaps from the image/string library the start-up records
// (SetDialogImageLibrary).
#pragma once

#include <windows.h>

#include "display_strings.h"

// ---- Texts on controls ----

// Row 0 sets the window's own text, every other row the text of its controls; rows with an empty text, and ids
// of -1, are left out. Always 1.
int ReplaceDlgDispStringRows(HWND window, const DisplayStringRow *rows);
// The same for a page's common items: rows 1 to 5 are left out and row 0 goes to its controls.
int SetCommonItemTexts(HWND window, const DisplayStringRow *rows);
// The first row whose key begins with the `keyLength` characters of `key` formats `value` with its text (one
// integer; "%d" or "+%d" when the text is empty, and when the text is no format for one integer) into the
// control. Nothing happens when no row matches.
void SetRangeText(HWND dialog, ULONG_PTR ignored, const char *key, int keyLength, const DisplayStringRow *rows,
                  LONG value, int controlId, BOOL plain);

// ---- Showing and enabling ----

void ShowDlgItem(HWND dialog, int controlId, BOOL on);
void ShowWindowEnabled(HWND window, BOOL on);
// With `on`, enables the control only when it is visible (a hidden control stays hidden and disabled).
void EnableVisibleControl(HWND window, BOOL on);
void FocusDlgItem(HWND dialog, int controlId);

// ---- Help, shell and placement ----

// The help file beside the settings library: QVPDRJ1_.CHM from NT 6 on, QVPDRJ1_.HLP before.
void ShowContextHelp(HWND window, UINT command, ULONG_PTR data);
BOOL OpenWithShell(HWND window, LPCWSTR fileOrUrl);
void CenterOnDesktop(HWND window);
void CenterLabelOnThumb(HWND dialog, ULONG_PTR ignored, int sliderId, int labelId);
// A palette for 1-, 4- and 8-bit DIBs from the colours the header holds; null for other depths.
HPALETTE CreateBitmapPalette(const BITMAPINFO *info);

// ---- Owner-drawn items ----

void SetDialogImageLibrary(HINSTANCE library);
HINSTANCE GetDialogImageLibrary();

void DrawIconText(const DRAWITEMSTRUCT *item, UINT iconId, LPCWSTR text);
BOOL DrawIconText2(const DRAWITEMSTRUCT *item, UINT iconId, LPCWSTR text);
void DrawBitmapButton(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame, LPCWSTR text, int imageSize,
                      int sourceWidth);
// Width and height of a bitmap; both 0 for anything else.
SIZE GetBitmapSize(HBITMAP bitmap);
// The item's rectangle in one system colour by its selected and disabled state (a disabled list-box item keeps
// the enabled colours); the brush lives for the call.
void FillItemBackground(const DRAWITEMSTRUCT *item);
void DrawItemFocusRect(const DRAWITEMSTRUCT *item);
// The window property in which a list subclassed with the settings library's FullRowRepaintListProc keeps the
// procedure it replaced.
inline constexpr const char16_t *kFullRowRepaintPrevious = u"QvFullRowPrevious";
void DrawBitmapButton2(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame, LPCWSTR text,
                       UINT overlayImageId, UINT overlayMaskId);

// ---- Stamp tiling ----

struct StampTile {
  int x, y;  // the cell's text origin
};

// Rotates the text box by `angle` degrees, steps over the area in cells of the rotated box plus a sixth of an
// inch each side, starting from the offsets in per cent of a cell, and checks each cell's text with
// DrawLabelText; FALSE as soon as one cell fails. `tiles`, when given, receives the origins (for tests).
BOOL DrawRotatedLabel(HDC dc, int xResolution, int yResolution, SIZE textSize, LPCWSTR text, int angle,
                      int xOffsetPercent, int yOffsetPercent, int areaWidth, int areaHeight,
                      void (*tile)(void *context, StampTile origin) = nullptr, void *context = nullptr);
// Succeeds when every character of the text has ABC widths on the DC; draws nothing.
BOOL DrawLabelText(HDC dc, int x, int y, SIZE textSize, LPCWSTR text);
