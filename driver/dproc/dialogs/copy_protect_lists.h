// The copy-protect string and pattern lists: eight preset strings and eight strings registered in the device,
// eight device patterns; the model's texts, and each sheet's device names over its own copy of the lists. The
// combo routines fill, select and read them; an item's data is its entry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "oemdev.h"
#include "option_item.h"
#include "sheet_context.h"

// A list entry: the plain row, whether it stands for a device slot, whether the device gave it its name.
struct StampEntry {
  OptionItem row;
  BYTE deviceSlot;
  BYTE deviceNamed;
};
constexpr size_t kStampEntries = 16;  // a list holds these and an ending entry
constexpr size_t kStampNameChars = 32;

enum class StampList { kCpeString, kCseString, kCpePattern, kCsePattern };

// The sheet's copy of a list (the model's texts until a device fetch named its slots).
StampEntry *SheetStampList(const SheetContext *ctx, StampList list);
// The model's texts, which every merge starts from.
const StampEntry *StampListSnapshot(StampList list);
// Drops the sheet's copies.
void ForgetSheetStampLists(const SheetContext *ctx);

// The device's registered stamp names over `list`: each entry first takes back text and flag from `snapshot`,
// then each registered device entry names the device slot of its slot number (counted among the device-slot
// entries), its UTF-8 name cut to 32 characters. The device list is read within `device` only: a count over
// eight takes eight, a name without its ending zero ends with its entry.
void MergeDeviceStampNames(std::span<const BYTE> device, StampEntry *list, const StampEntry *snapshot);

// The device's registered stamp names asked for (the copy-protect list of the device link, `dialog` owning its
// messages) and merged into the sheet's copies of both string lists; a failed fetch merges its empty list, so
// the model's texts stand. TRUE when the device answered.
BOOL RefreshDeviceStampNames(HWND dialog, const SheetContext *ctx);
// Whether the sheet's device options ask the device at once (the automatic acquisition switch).
bool SheetAcquiresAutomatically(const SheetContext *ctx);

// Fills the combo in list order: a device-named slot shows "*" and its name and is left out without one.
void FillStampCombo(HWND dialog, int comboId, const StampEntry *list);
// The string choice: nStampType 1 selects the device slot nRecordStamp, 0 the preset nFixedStamp; no such
// item: no selection.
void ShowStampChoice(HWND dialog, int comboId, const OEMDEV &block);
// Stores the selected entry's kind and number; false, storing nothing, without a selection.
bool ReadStampChoice(HWND dialog, int comboId, OEMDEV &block);
// The pattern: selected and stored only among device-slot entries.
void ShowPatternChoice(HWND dialog, int comboId, const OEMDEV &block);
bool ReadPatternChoice(HWND dialog, int comboId, OEMDEV &block);

// A choice in the combo stores at once and runs the rules for it; a refusal puts back every field it wrote
// and shows the old choice.
void ChangeStampChoice(HWND dialog, int comboId, OEMDEV &block);
void ChangePatternChoice(HWND dialog, int comboId, OEMDEV &block);

// The copy-guard kinds (copy guard, password copy, copy protect, repeatable stamp = 1..4) in the model's order,
// those the model does not name left out.
const OptionItem *CopyGuardKindRows();
void FillCopyGuardCombo(HWND dialog, int comboId);
// Selects the item of nCSE_CopyProtectOp; none when the list lacks it.
void ShowCopyGuardKind(HWND dialog, int comboId, const OEMDEV &block);
// Stores the selected kind; true also without the control, false without a selection.
bool ReadCopyGuardKind(HWND dialog, int comboId, OEMDEV &block);

// The picture of an item of the copy-protect lists: a cell of `size` pixels of the image library's strip
// `image` (drawn through `mask`), or image 0 for a list without pictures.
struct CopyProtectPicture {
  UINT image = 0, mask = 0;
  int cell = 0, size = 0;
};
CopyProtectPicture CopyProtectItemPicture(int comboId, LONG value, bool constrained);
// The swatch of a stamp colour (1 black .. 7 cyan) every colour list draws; image 0 for another value.
CopyProtectPicture ColourSwatchPicture(LONG colour);
// The item height of such a list; 0 for another control.
int CopyProtectItemHeight(int comboId);
// Gives each of these lists the dialog holds its item height.
void SetCopyProtectItemHeights(HWND dialog);
// WM_DRAWITEM of these lists, the copy-guard kinds (DrawCopyGuardKindItem) and the composite sample 2146;
// FALSE for another control.
BOOL DrawCopyProtectItem(HWND dialog, const DRAWITEMSTRUCT *item);
BOOL DrawCopyGuardKindItem(HWND dialog, const DRAWITEMSTRUCT *item);
// The composite sample: the copy-protect picture for bCompositeMethod 1, else the stamp's, centred at the top.
void DrawCompositeSample(const DRAWITEMSTRUCT *item, const OEMDEV &block);
