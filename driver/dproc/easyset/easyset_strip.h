// The Easy Set strip's message part of every document page (CommonPageProc), the Save and Edit buttons, and the
// drawing of Easy Set items in combos and lists.
#pragma once

#include <windows.h>

#include "easyset_selector.h"

// Step 2 of every document page's message order.
void CommonPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Where the strip's dialogs come from when the start-up set no template library (the pages' sibling).
void SetEasySetTemplateSource(HINSTANCE (*source)());
HINSTANCE EasySetTemplateLibrary();
// Binds what the frame asks of the strip (untitled marking after repairs, the Edit dialog's situation slots).
void BindEasySetFrameHooks();

// The head of the sheet's My Tab record (SheetUiState::myTabState): its marker and its flags, of which Save
// sets the keep-marker bit while it has the page validate its fields.
struct MyTabStateHead {
  DWORD marker;
  DWORD flags;
};
inline constexpr DWORD kMyTabKeepMarkerWhileSaving = 4;

void EasySetCombo_OnCommand(HWND page, const SheetContext *ctx, WPARAM wParam, LPARAM lParam);
void EasySetSave_OnClick(HWND page, const SheetContext *ctx);
void EasySetEdit_OnClick(HWND page, const SheetContext *ctx);
// The block's state and name taken from the list's current entry; PSM_CHANGED when they changed.
void SetEasySetStateFromEntry(HWND page, const EasySetList *list, OEMDEV *block);

// Draws an Easy Set item: mode 1 the item data is the entry (combo 1132), mode 0 it points at a record whose
// first member is the entry (the Edit dialog's list), mode 2 no entry.
void DrawEasySetComboItem(HWND window, const DRAWITEMSTRUCT *item, int mode);
// An item of an icon combo: the icon whose number is the item's text, centred.
void DrawEasySetIconItem(HWND window, const DRAWITEMSTRUCT *item);
// Blits cell `cell` (16 x 16, cells stacked) of an image-library image/mask pair: the mask ANDed, the image
// XORed on top.
void DrawStripCell(HDC dc, int x, int y, UINT image, UINT mask, int cell);
// The height of the strip's and dialogs' Easy Set rows.
inline constexpr UINT kEasySetItemHeight = 18;
