/*
 * Carries Quality page settings between the working OEMDEV block and the page's controls. Showing
 * a combo searches its items for the one whose item data equals the stored value, so the combo
 * must be filled first. Storing takes the selected item's data back into a one-byte field.
 * Resolution goes further: its model row also supplies the dots per inch and depth, and a plug-in
 * host gets the result in its DEVMODE and its own tree.
 */
#include "quality_controls.h"

#include <windows.h>
#include <winspool.h>
#include <compstui.h>

#include <iterator>

#include "devmode.h"
#include "page_common.h"

namespace {

constexpr int kResolution = 1013, kTonerSave = 1009, kCompression = 1300, kColorPattern = 1307,
              kPrintBlackCheck = 2355, kPrintBlack = 2356;

// The list ends at a row with an empty key. Without a model or a list the count is 0, so ShowValue
// compares nothing and clears the selection.
LONG ResolutionRows() {
  LONG n = 0;
  const ModelInfo *m = PageModel();
  for (const ResolutionItem *r = m ? m->pResolution : nullptr; r && r->head.szKey[0]; ++r) ++n;
  return n;
}

// Selects the first item whose value is `value`, looking at no more than `bound` items (-1: every item).
void ShowValue(HWND page, int comboId, LONG value, LONG bound) {
  HWND combo = GetDlgItem(page, comboId);
  if (!combo) return;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // A bound only ever shortens the search: with two compression rows, a third item in the combo
  // would not be compared.
  if (bound >= 0 && bound < count) count = bound;
  for (LRESULT i = 0; i < count; ++i)
    if (LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  // An index of -1 clears the selection. StoreSelection then finds nothing selected and leaves the
  // unmatched value in the block.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
}

// The selection's value into the field: 1, or 0 without a selection; an absent combo (or no block) leaves the
// field and answers 1.
int StoreSelection(HWND page, const SheetContext *ctx, int comboId, BYTE OEMDEV::*field) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!GetDlgItem(page, comboId) || !b) return 1;
  LONG v = 0;
  if (!SelectedComboValue(page, comboId, &v)) return 0;
  // Item values must fit in a byte, 0 to 255.
  b->*field = static_cast<BYTE>(v);
  return 1;
}

void ShowBox(HWND page, int id, LONG on) {
  if (GetDlgItem(page, id)) CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// byResolution must already hold the new value, since it is the key searched for; the first
// matching row wins.
void StoreResolutionRow(OEMDEV &b) {
  const ModelInfo *m = PageModel();
  for (const ResolutionItem *r = m ? m->pResolution : nullptr; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == b.byResolution) {
      b.nResoH = static_cast<SHORT>(r->wResolutionX);
      b.nResoV = static_cast<SHORT>(r->wResolutionY);
      b.nBitsPixel = static_cast<SHORT>(r->wBitDepth);
      return;
    }
}

void ShowResolutionSelection(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) ShowValue(page, kResolution, b->byResolution, ResolutionRows());
}

int StoreResolutionSelection(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // Tested here as well because StoreSelection answers 1 for a missing control or block too, and
  // the block is dereferenced below.
  if (!GetDlgItem(page, kResolution) || !b) return 1;
  // Leaving here keeps the dots per inch and depth in step with the unchanged byResolution.
  if (!StoreSelection(page, ctx, kResolution, &OEMDEV::byResolution)) return 0;
  // Must come before the host's copy, which reads the nResoH and nResoV set here.
  StoreResolutionRow(*b);
  // A plug-in host mirrors the resolution in the public fields and its own tree.
  if (IsPluginHost(ctx)) {
    if (DEVMODEW *dm = GetSheetDevMode(ctx)) {
      dm->dmPrintQuality = b->nResoH;
      dm->dmYResolution = b->nResoV;
    }
    SetHostItemSel(ctx, DMPUB_PRINTQUALITY, b->byResolution);
  }
  return 1;
}

void ShowTonerSaveCheck(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) ShowBox(page, kTonerSave, b->bTonerSave);
}

int StoreTonerSaveCheck(HWND page, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!GetDlgItem(page, kTonerSave) || !b) return 1;
  b->bTonerSave = IsDlgButtonChecked(page, kTonerSave) == BST_CHECKED ? 1 : 0;
  return 1;
}

void ShowCompressionSelection(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx))
    ShowValue(page, kCompression, b->nCompressMode, LONG(std::size(kCompressionModeTable)));
}

int StoreCompressionSelection(HWND page, const SheetContext *ctx) {
  return StoreSelection(page, ctx, kCompression, &OEMDEV::nCompressMode);
}

// There is no fixed row table for this combo, so every item is searched.
void ShowColorPatternSelection(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) ShowValue(page, kColorPattern, b->nColorPattern, -1);
}

int StoreColorPatternSelection(HWND page, const SheetContext *ctx) {
  return StoreSelection(page, ctx, kColorPattern, &OEMDEV::nColorPattern);
}

void ShowPrintBlackCheck(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) ShowBox(page, kPrintBlackCheck, b->bPrintBlack);
}

// The table's values do not follow its row order (2, 0, 1), so the item is found by its data and
// not by its index.
void ShowPrintBlackSelection(HWND page, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx))
    ShowValue(page, kPrintBlack, b->nPrintBlack, LONG(std::size(kPrintBlackModeTable)));
}
