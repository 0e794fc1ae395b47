// What the Color Adjust dialog (template 146) and its five child pages share: the page table, the slots through
// which pages and host find each other, the object slot a control edits, the private messages, the page-changed
// notice, the constraint pass with the Quality page's tooltip, and the -9..+9 slider rows.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "dialog_functions.h"
#include "oemdev.h"
#include "page_common.h"
#include "option_item.h"
#include "setting_dialog.h"
#include "sheet_context.h"

constexpr int kColorAdjustHostTemplate = 146;
constexpr int kColorMatchingTemplate = 147;
constexpr int kColorBalanceTemplate = 148;
constexpr int kColorOtherTemplate = 149;
constexpr int kObjectType2Template = 162;
constexpr int kIccProfileTemplate = 189;

// Host to page: read every control into the block (DWLP_MSGRESULT 1, or 0 after a warning), and show the block.
constexpr UINT kColorPageCheck = WM_APP + 1002;
constexpr UINT kColorPageRefresh = WM_APP + 1003;
// Page to host after a user change that altered a field (wParam the page).
constexpr UINT kColorPageChanged = WM_USER + 104;

constexpr int kHostObjectList = 1739, kHostAllRadio = 1740, kHostEachRadio = 1741, kHostTabs = 1877,
              kHostFrame = 1890, kHostManageProfiles = 1528, kHostDownloadManager = 1393;
constexpr int kPageDefault = 1032;
constexpr int kColorStepLimit = 9;

// The windows of one sheet's colour pages and their host (one Color Adjust dialog per sheet at a time).
struct ColorPageSlots {
  HWND matching = nullptr, balance = nullptr, other = nullptr, objectType2 = nullptr, icc = nullptr;
  HWND host = nullptr;
  LONG tab = 0;                // the host's tab: 0, 1 or 2
  LONG iccBuiltIn[3] = {};     // built-in items of the ICC page's RGB source, destination and simulation combos
};
ColorPageSlots &ColorSlots(const SheetContext *ctx);
void ForgetColorSlots(const SheetContext *ctx);

// The model is of type 2: "Dlg_ColorAdjust" on and "TYPE2".
bool IsColorAdjustType2(const ModelInfo *m);

// The fields a per-object control edits: "All", the text or photo object's, the type-2 model's third object's,
// or none (another combination: the control shows nothing new and stores nothing).
enum class ColorSlot { kNone, kAll, kText, kPhoto, kType2 };
ColorSlot SlotOf(LONG matchSettings, LONG matchType);
ColorSlot SlotInForce(const SheetContext *ctx);
// The Default buttons' slot: the host list's selected object in per-object mode, "All" otherwise; none
// without a selection.
ColorSlot DefaultSlot(HWND page, const SheetContext *ctx);
// The value of the object selected in the host's list; -1 without a selection.
LONG HostSelectedObject(const SheetContext *ctx);
OEMDevMatch *MatchFields(OEMDEV &b, ColorSlot slot);
OEMDevBalance *BalanceFields(OEMDEV &b, ColorSlot slot);
OEMDevOthers *OthersFields(OEMDEV &b, ColorSlot slot);

// The pass of the colour pages: DoConstraints with the sheet's Quality-page tooltip (none when the host was not
// opened from that page of this sheet); tests put their own pass.
void SetColorPagePass(DialogConstraintPass pass);
int RunColorPagePass(HWND page, int controlId);
HWND QualityPageTooltip(HWND page);

// The page-changed notice to the host, then the Easy Set choice becomes untitled.
void NotifyColorPageChanged(HWND page);
// The switching rule over the window given (the host, or a page for its Default), from the sheet's slots.
void RefreshColorPages(HWND window, const SheetContext *ctx);
// The host's radios and object list from the block.
void SetMatchSettingsRadios(HWND host, const SheetContext *ctx);
void SelectObjectTypeItem(HWND host, const SheetContext *ctx);
// The state updaters the switching rule calls, installed into the constraint services by the host.
void InstallColorPageUpdaters();

// ---- Page plumbing ----

// A -9..+9 row: slider, range labels, edit and up-down.
struct StepRow {
  int slider, lower, upper, edit, spin;
};
const SheetContext *PageContext(HWND page);

// A page's display-string table: its rows and the model section of that name.
SettingDialog PageStringTable(int templateId, const char *section, std::vector<DisplayStringRow> (*rows)());
// Default's first steps: the focus on the button, then the slot's fields (a group of byte fields) from the sheet's
// default block; TRUE when one of them differed. Nothing without a slot.
template <class Group>
bool CopySlotDefaults(HWND page, Group *(*fields)(OEMDEV &, ColorSlot)) {
  const SheetContext *ctx = PageContext(page);
  FocusDlgItem(page, kPageDefault);
  OEMDEV *b = GetWorkOEMDev(ctx);
  const ColorSlot slot = DefaultSlot(page, ctx);
  if (!b || slot == ColorSlot::kNone) return false;
  OEMDEV defaults = SheetDefaultBlock(ctx);
  Group *w = fields(*b, slot);
  const Group d = *fields(defaults, slot);
  const bool changed = std::memcmp(w, &d, sizeof d) != 0;
  *w = d;
  return changed;
}
// Default's last steps: the host's radios and list, the page's values again, the rules, hint and notice when
// something changed, the switching rule over the page, a repaint. No hint for `hintId` 0.
void FinishPageDefault(HWND page, bool changed, int hintId, void (*show)(HWND page));
// A slider's move: spin and edit follow (the edit's handler stores); FALSE for another row's slider.
bool FollowSlider(HWND page, HWND slider, const StepRow &row);

// The page's display strings (its own table and the model section of that name) on the page.
void SetPageTexts(HWND page, const SettingDialog &strings);
void ShowPageHint(HWND page, int hintId);
// Shows and enables, or hides and disables.
void ShowEnabled(HWND page, int id, bool on);
void DisableAll(HWND page, const int *ids);  // ends with 0
// What every page answers alike: WM_HELP and WM_CONTEXTMENU with its help ids, WM_DESTROY emptying its slot.
// TRUE when the message was one of them (its answer in *result).
bool PageCommonMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const HelpIdPair *ids,
                       HWND ColorPageSlots::*slot, INT_PTR *result);
// The answer of a private message.
INT_PTR PageAnswer(HWND page, LONG_PTR result);
// 1 while a page writes its controls from the block: edit changes store nothing then.
bool PageFilling();
struct PageFill {
  PageFill();
  ~PageFill();
};

void SetUpStepRow(HWND page, const StepRow &row);
// Spin, edit and slider; a stored value outside -9..+9 is shown at the nearer limit.
void ShowStepValue(HWND page, const StepRow &row, LONG value);
// The edit's value when it translates and lies within -9..+9 (the text is cut to what a number may hold).
bool ReadStepEdit(HWND page, int editId, LONG *value);
// The value shown for a stored one.
LONG ShownStep(LONG stored);
