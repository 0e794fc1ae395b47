// The colour matching page (147): the matching type and brightness, contrast and saturation of the object slot
// in force, each with a preview of the sample picture; the plug-in's sheets show the type alone.
#include <commctrl.h>

#include "color_page_procs.h"
#include "color_pages.h"
#include "color_preview.h"
#include "dialog_functions.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_hints.h"

namespace {

constexpr int kTypeCombo = 1744, kTypeLabel = 1742, kTypeIcon = 2281;

// One adjustment row: label, step controls, stop icon, preview, the slot field behind them, and
// the picture and mask its preview is drawn from.
struct Adjustment {
  int label;
  StepRow row;
  int icon, preview;
  int8_t OEMDevMatch::*field;
  int warning;
  UINT picture, mask;
};
// The icon ids are repeated in Init and ColorMatchPage_SetLocked, and the preview ids in the
// WM_DRAWITEM branch, so a changed id has to be changed there too.
const Adjustment kAdjustments[3] = {
    {1452, {1733, 1456, 1457, 1453, 1454}, 2231, 2024, &OEMDevMatch::nBrightness, 80, 485, 486},
    {1458, {1734, 1462, 1463, 1459, 1460}, 2232, 2025, &OEMDevMatch::nContrast, 81, 489, 490},
    {1470, {1472, 1474, 1476, 1478, 1479}, 2233, 2026, &OEMDevMatch::nSaturation, 82, 487, 488},
};

// Disabled together when the settings are not editable. The stop icons and previews are left out,
// and 0 closes the list.
const int kReadOnly[] = {1742, 1744, 1452, 1733, 1456, 1457, 1453, 1454, 1458, 1734, 1462, 1463, 1459, 1460,
                         1470, 1472, 1474, 1476, 1478, 1479, 1032, 0};

const HelpIdPair kHelp[] = {{1742, 6180}, {1744, 6180}, {2281, 6180}, {1452, 6190}, {1733, 6190}, {1456, 6190},
                            {1457, 6190}, {1453, 6190}, {1454, 6190}, {1455, 6190}, {1458, 6310}, {1734, 6310},
                            {1462, 6310}, {1463, 6310}, {1459, 6310}, {1460, 6310}, {1461, 6310}, {1470, 6320},
                            {1472, 6320}, {1474, 6320}, {1476, 6320}, {1478, 6320}, {1479, 6320}, {1480, 6320},
                            {1032, 9510}, {0, 0}};

const SettingDialog &Strings() {
  static const SettingDialog d = PageStringTable(kColorMatchingTemplate, "ColAdj_ColMatching", [] {
    return std::vector<DisplayStringRow>{DialogStringRow(kColorMatchingTemplate, "ColAdj_ColMatching"),
                                         DialogStringRow(1742, "ColAdj_ColorMatchType"),
                                         DialogStringRow(1452, "ColAdj_Brightness"),
                                         DialogStringRow(1458, "ColAdj_Contrast"),
                                         DialogStringRow(1470, "ColAdj_Saturation")};
  });
  return d;
}

// The rows are static because callers get a pointer into them. The first call fills them through
// the initializer of `loaded`, which runs once. The numbers 0 to 3 are the values that go into
// nType.
const OptionItem *MatchTypes() {
  static OptionItem rows[5];
  static const bool loaded = [] {
    const OptionRowSpec specs[] = {{"CM_TypeAuto", 0, u"Auto"},
                                   {"CM_TypeVivid", 1, u"Vivid"},
                                   {"CM_TypePhoto", 2, u"Photo"},
                                   {"CM_TypeColor", 3, u"Color Matching"}};
    BuildOptionRows(rows, specs, 4);
    LoadOptionRowTexts({{"ColAdj_ColorMatchType", rows}});
    return true;
  }();
  (void)loaded;
  return rows;
}

// The fields of the slot in force, fetched anew on each use; null without a work block.
OEMDevMatch *SlotMatch(HWND page) {
  OEMDEV *b = GetWorkOEMDev(PageContext(page));
  return b ? MatchFields(*b, SlotInForce(PageContext(page))) : nullptr;
}

void ShowValues(HWND page) {
  OEMDevMatch *m = SlotMatch(page);
  if (!m) return;  // no slot: the controls keep what they show
  SelectOptionValue(page, kTypeCombo, m->nType);
  for (const Adjustment &a : kAdjustments) ShowStepValue(page, a.row, (*m).*a.field);
}

// The order matters: the rows are set up and the combo is filled before ShowValues selects in
// them, since a selection needs its row to be present.
void Refresh(HWND page) {
  SetPageTexts(page, Strings());
  ShowPageHint(page, kColorMatchingTemplate);
  for (const Adjustment &a : kAdjustments) SetUpStepRow(page, a.row);
  FillOptionCombo(page, kTypeCombo, MatchTypes());
  ShowValues(page);
}

// An edit's value into the slot; a value the user left as shown keeps what the block holds.
void StoreEdit(HWND page, const Adjustment &a) {
  LONG v = 0;
  if (PageFilling() || !ReadStepEdit(page, a.row.edit, &v)) return;
  OEMDevMatch *m = SlotMatch(page);
  if (!m) return;
  // The field is left alone when the edit still shows what the field is displayed as, so reading a
  // row back does not round it.
  if (v != ShownStep((*m).*a.field)) (*m).*a.field = int8_t(v);
  SendDlgItemMessageW(page, a.row.slider, TBM_SETPOS, TRUE, v);
  // WM_DRAWITEM draws the preview from the block, so the repaint is requested after the store.
  // FALSE skips erasing the background.
  InvalidateRect(GetDlgItem(page, a.preview), nullptr, FALSE);
}

// The check of the three edits; the first failure warns and takes the focus. Without a slot, or on the plug-in's
// sheets where the rows are hidden, there is nothing to read: the edits may never have been filled.
bool CheckEdits(HWND page) {
  if (!SlotMatch(page) || IsPluginHost(PageContext(page))) return true;
  for (const Adjustment &a : kAdjustments) {
    LONG v = 0;
    if (!ReadStepEdit(page, a.row.edit, &v)) {
      ShowRangeWarning(page, a.warning, {-kColorStepLimit, kColorStepLimit});
      FocusDialogControl(page, a.row.edit);
      return false;
    }
    // Each row is stored as soon as it passes: if contrast fails, brightness is already in the
    // block, while contrast and saturation are untouched.
    StoreEdit(page, a);
  }
  return true;
}

// The new type is tried in the block, judged by the rules, and then either kept and announced or
// put back in both block and combo.
void OnTypeChosen(HWND page) {
  const SheetContext *ctx = PageContext(page);
  OEMDEV *b = GetWorkOEMDev(ctx);
  const ColorSlot slot = SlotInForce(ctx);
  OEMDevMatch *m = b ? MatchFields(*b, slot) : nullptr;
  const OptionItem *chosen = SelectedOptionRow(page, kTypeCombo);
  if (m && chosen) {
    const BYTE kept = m->nType;
    // The edits are checked before the type is touched. On a failure the combo returns to the old
    // type, so it agrees with the block again.
    if (!CheckEdits(page)) {
      SelectOptionValue(page, kTypeCombo, kept);
    } else {
      // Written before the pass, because RunColorPagePass gets just the page and the combo id and
      // has to find the new value in the block.
      m->nType = BYTE(chosen->head.nValue);
      // The model's rules for the combo are bound to the "All" type: the slot's type stands there for the run
      // and the "All" value goes back whatever the pass answers.
      const BYTE all = b->ColorAdjustMFP.MatchAll.nType;
      // Say a slot other than "All" holds 0, "All" holds 2 and the user picks 1. "All" reads 1
      // during the pass and 2 afterwards; the slot keeps 1, or returns to 0 if refused. For "All"
      // itself the choice already stands where the rules look.
      if (slot != ColorSlot::kAll) b->ColorAdjustMFP.MatchAll.nType = m->nType;
      const int r = RunColorPagePass(page, kTypeCombo);
      if (slot != ColorSlot::kAll) b->ColorAdjustMFP.MatchAll.nType = all;
      // A warning counts as a refusal here, just like a declined choice.
      if (r == kConstraintDeclined || r == kConstraintWarned) {
        m->nType = kept;
        SelectOptionValue(page, kTypeCombo, kept);
      }
      ShowPageHint(page, kColorMatchingTemplate);
      // Compared after the possible undo, so a refused choice or picking the same type again sends
      // no change notice.
      if (m->nType != kept) NotifyColorPageChanged(page);
    }
  }
  // Reached on every path, including a missing slot and a failed check.
  RefreshColorPages(GetParent(page), ctx);
}

// Same path as the other pages' defaults: MatchFields selects what is copied, and ShowValues is
// passed along to refill the controls.
void OnDefault(HWND page) {
  FinishPageDefault(page, CopySlotDefaults(page, &MatchFields), kColorMatchingTemplate, &ShowValues);
}

// The slider handle is offered to each row; StoreEdit then takes the value from the edit of the
// row that claims it.
void OnSlider(HWND page, HWND slider) {
  for (const Adjustment &a : kAdjustments)
    if (FollowSlider(page, slider, a.row)) StoreEdit(page, a);
}

// The context goes into DWLP_USER first, before the PageContext lookup, and the page registers
// itself as the matching slot so that code holding the context can find its window.
void Init(HWND page, LPARAM lParam) {
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  const SheetContext *ctx = PageContext(page);
  ColorSlots(ctx).matching = page;
  StoreStopIconRects(page);
  for (int icon : {2231, 2232, 2233, kTypeIcon}) RecreateStopIconTooltip(page, icon);
  // Zero in place of a control id: no control has been changed at this point.
  RunColorPagePass(page, 0);
  // Eight controls in each of three rows, 24 in all, are hidden; the type combo and its label
  // stay. CheckEdits skips these rows under the same host test.
  if (IsPluginHost(ctx))
    for (const Adjustment &a : kAdjustments)
      for (int id : {a.label, a.row.slider, a.row.lower, a.row.upper, a.row.edit, a.row.spin, a.icon, a.preview})
        ShowEnabled(page, id, false);
}

}  // namespace

// The icons are visible just when `show` is 5. The second step only disables: nothing here turns
// the controls on again once the settings become editable.
void ColorMatchPage_SetLocked(HWND window, const SheetContext *ctx, LONG show) {
  for (int icon : {2231, 2232, 2233}) ShowEnabled(window, icon, show == 5);
  if (!IsSettingsEditable(ctx)) DisableAll(window, kReadOnly);
}

INT_PTR CALLBACK ColAdjColMatchingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR r = 0; PageCommonMessage(page, message, wParam, lParam, kHelp, &ColorPageSlots::matching, &r)) return r;
  switch (message) {
    case WM_INITDIALOG:
      Init(page, lParam);
      return TRUE;
    case kColorPageRefresh:
      Refresh(page);
      return PageAnswer(page, 1);
    case kColorPageCheck: {
      // A failed edit answers 0 before the type is stored.
      if (!CheckEdits(page)) return PageAnswer(page, 0);
      if (OEMDevMatch *m = SlotMatch(page))
        if (const OptionItem *row = SelectedOptionRow(page, kTypeCombo)) m->nType = BYTE(row->head.nValue);
      return PageAnswer(page, 1);
    }
    case WM_HSCROLL:
      // lParam is zero when the scrolling comes from the window's own scroll bar and not from a
      // slider control.
      if (lParam) OnSlider(page, reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // CBN_SELENDOK reports a choice the user completed. Setting the selection from code does not
      // raise it, so putting the old type back does not run this again.
      if (id == kTypeCombo && code == CBN_SELENDOK) OnTypeChosen(page);
      if (id == kPageDefault && code == BN_CLICKED) OnDefault(page);
      if (code == EN_CHANGE)
        for (const Adjustment &a : kAdjustments)
          if (a.row.edit == id) StoreEdit(page, a);
      return TRUE;
    }
    // Windows can send this before WM_INITDIALOG, so the branch works from the message data alone
    // and does not touch the page context.
    case WM_MEASUREITEM:
      if (auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam); m && m->CtlID == UINT(kTypeCombo)) {
        m->itemHeight = 16;
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (!item) return FALSE;
      if (item->CtlID == UINT(kTypeCombo)) {
        DrawOptionRowItem(item);
        return TRUE;
      }
      for (const Adjustment &a : kAdjustments) {
        if (item->CtlID != UINT(a.preview)) continue;
        OEMDevMatch *m = SlotMatch(page);
        if (!m) return TRUE;  // nothing to preview without a slot
        // One of the three amounts is passed and the others are 0, so each preview shows its own
        // adjustment alone. The contrast row, preview 2025, passes 0, v, 0.
        const int v = ShownStep((*m).*a.field);
        DrawColorPreview(item, a.picture, a.mask, a.preview == 2024 ? v : 0, a.preview == 2025 ? v : 0,
                         a.preview == 2026 ? v : 0);
        return TRUE;
      }
      DrawDialogStopIcon(page, int(item->CtlID), item);
      return TRUE;
    }
  }
  return FALSE;
}
