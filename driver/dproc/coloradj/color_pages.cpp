/*
 * Holds the state that the Color Adjust dialog and its pages share, and the steps those pages have
 * in common. Windows find each other through a record per sheet, looked up with the context a page
 * keeps in DWLP_USER. Match setting and object type are turned into a slot, and the slot into a
 * pointer to the fields a control edits. When Default alters something, the constraint pass runs
 * first and the host is told afterwards. A process-wide fill counter separates a page's own writes
 * to its controls from the user's typing.
 */
#include "color_pages.h"

#include <commctrl.h>
#include <htmlhelp.h>

#include <algorithm>
#include <map>

#include "color_page_procs.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "dialog_functions.h"
#include "easyset_selector.h"
#include "number_texts.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_hints.h"

namespace {

// By sheet state: a Color Adjust dialog and its pages belong to one sheet.
std::map<LPARAM, ColorPageSlots> &Slots() {
  static std::map<LPARAM, ColorPageSlots> slots;
  return slots;
}

int DefaultPass(int flag, HWND dialog, LPARAM tooltip, int controlId, int index) {
  return DoConstraints(flag, dialog, tooltip, controlId, index);
}
DialogConstraintPass g_pass = &DefaultPass;
int g_filling = 0;

}  // namespace

// Looking up a sheet without a record creates an empty one, so a call after ForgetColorSlots
// starts afresh with null windows. A null context uses key 0. The reference survives the adding of
// other sheets, but not ForgetColorSlots for its own sheet.
ColorPageSlots &ColorSlots(const SheetContext *ctx) { return Slots()[ctx ? ctx->lParam : 0]; }
void ForgetColorSlots(const SheetContext *ctx) { Slots().erase(ctx ? ctx->lParam : 0); }

bool IsColorAdjustType2(const ModelInfo *m) { return m && m->Dlg_ColorAdjust && m->Dlg_ColorAdjustType == 2; }

// Setting 0 gives kAll whatever the object type; setting 1 goes by the type, and type 2 counts
// only on a type-2 model. So (0, 2) is kAll, while (1, 2) is kType2 or kNone depending on the
// model.
ColorSlot SlotOf(LONG matchSettings, LONG matchType) {
  if (matchSettings == 0) return ColorSlot::kAll;
  if (matchSettings != 1) return ColorSlot::kNone;
  switch (matchType) {
    case 0: return ColorSlot::kText;
    case 1: return ColorSlot::kPhoto;
    case 2: return IsColorAdjustType2(PageModel()) ? ColorSlot::kType2 : ColorSlot::kNone;
  }
  return ColorSlot::kNone;
}

ColorSlot SlotInForce(const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  return b ? SlotOf(b->ColorAdjustMFP.nMatchSettings, b->ColorAdjustMFP.nMatchType) : ColorSlot::kNone;
}

// The list's item data are OptionItem pointers, so both 0 and LB_ERR must be ruled out before the
// cast. With no host window the list is null and the answer is -1 too.
LONG HostSelectedObject(const SheetContext *ctx) {
  HWND list = GetDlgItem(ColorSlots(ctx).host, kHostObjectList);
  const LRESULT at = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  if (at == LB_ERR) return -1;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(at), 0);
  if (!data || data == LB_ERR) return -1;
  return reinterpret_cast<const OptionItem *>(data)->head.nValue;
}

// Differs from SlotInForce in its source: the object comes from the host list's selection, not
// from the stored nMatchType. Any setting other than 1 counts as "All" here, where SlotOf accepts
// only 0.
ColorSlot DefaultSlot(HWND, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return ColorSlot::kNone;
  if (b->ColorAdjustMFP.nMatchSettings != 1) return ColorSlot::kAll;
  const LONG object = HostSelectedObject(ctx);
  return object < 0 ? ColorSlot::kNone : SlotOf(1, object);
}

// The pointer leads into the caller's block and lives no longer than it does. kNone gives null, so
// callers have to rule that slot out before they dereference.
OEMDevMatch *MatchFields(OEMDEV &b, ColorSlot slot) {
  OEMDevColorAdjust &c = b.ColorAdjustMFP;
  switch (slot) {
    case ColorSlot::kAll: return &c.MatchAll;
    case ColorSlot::kText: return &c.EachText.Match;
    case ColorSlot::kPhoto: return &c.EachPhoto.Match;
    case ColorSlot::kType2: return &c.EachEtcType2.Match;
    case ColorSlot::kNone: break;
  }
  return nullptr;
}

OEMDevBalance *BalanceFields(OEMDEV &b, ColorSlot slot) {
  OEMDevColorAdjust &c = b.ColorAdjustMFP;
  switch (slot) {
    case ColorSlot::kAll: return &c.BalanceAll;
    case ColorSlot::kText: return &c.EachText.Balance;
    case ColorSlot::kPhoto: return &c.EachPhoto.Balance;
    case ColorSlot::kType2: return &c.EachEtcType2.Balance;
    case ColorSlot::kNone: break;
  }
  return nullptr;
}

OEMDevOthers *OthersFields(OEMDEV &b, ColorSlot slot) {
  OEMDevColorAdjust &c = b.ColorAdjustMFP;
  switch (slot) {
    case ColorSlot::kAll: return &c.OthersAll;
    case ColorSlot::kText: return &c.EachText.Others;
    case ColorSlot::kPhoto: return &c.EachPhoto.Others;
    case ColorSlot::kType2: return &c.EachEtcType2.Others;
    case ColorSlot::kNone: break;
  }
  return nullptr;
}

// Null puts DefaultPass back, so g_pass can be called without a check.
void SetColorPagePass(DialogConstraintPass pass) { g_pass = pass ? pass : &DefaultPass; }

// Goes from the page's sheet to its host and from there to the window that owns the host. The
// tooltip is handed on only if that owner is a Quality page with the same sheet state.
HWND QualityPageTooltip(HWND page) {
  const SheetContext *ctx = PageContext(page);
  HWND host = ctx ? ColorSlots(ctx).host : nullptr;
  HWND owner = host ? GetWindow(host, GW_OWNER) : nullptr;
  if (!owner || PageFrameId(owner) != kQualityPageId) return nullptr;
  // Another sheet's page hands on nothing.
  const SheetContext *ownerCtx = GetSheetContext(owner);
  if (!ownerCtx || ownerCtx->lParam != ctx->lParam) return nullptr;
  return PageTooltipWindow(owner);
}

// The stop icons are placed after the pass, so that they follow its outcome; the pass's result is
// returned unchanged.
int RunColorPagePass(HWND page, int controlId) {
  const int r = g_pass(0, page, reinterpret_cast<LPARAM>(QualityPageTooltip(page)), controlId, -1);
  PlaceDialogStopIcons(page);
  return r;
}

// SendMessageW returns only when the host has dealt with the notice, so the Easy Set choice turns
// untitled after the host's own update.
void NotifyColorPageChanged(HWND page) {
  SendMessageW(GetParent(page), kColorPageChanged, reinterpret_cast<WPARAM>(page), 0);
  MarkEasySetUntitled(page, PageContext(page));
}

void RefreshColorPages(HWND window, const SheetContext *ctx) {
  const ColorPageSlots &s = ColorSlots(ctx);
  const ColorDialogState state{s.matching, s.balance, s.other, s.objectType2, s.icc, s.tab};
  RefreshColorSettingControls(window, ctx, state);
}

void SetMatchSettingsRadios(HWND host, const SheetContext *ctx) { SetObjectRadioButtons(host, ctx); }

// Without a matching row the old selection stays. LB_SETCURSEL sends no LBN_SELCHANGE, so the host
// isn't told of a user choice here. A failed count is -1 and skips the loop.
void SelectObjectTypeItem(HWND host, const SheetContext *ctx) {
  HWND list = GetDlgItem(host, kHostObjectList);
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!list || !b) return;
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const auto *row = reinterpret_cast<const OptionItem *>(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0));
    if (row && reinterpret_cast<LRESULT>(row) != LB_ERR && row->head.nValue == b->ColorAdjustMFP.nMatchType) {
      SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  }
}

void InstallColorPageUpdaters() {
  ConstraintServices &s = ProcessConstraintServices();
  s.colorMatch = &ColorMatchPage_SetLocked;
  s.colorBalance = &ColorOtherPage_UpdateStates;  // the other colour settings page (149)
  s.colorOther = &ColorDummyPage_SetLocked;       // the object-type-2 page (162)
  s.iccProf = &IccProfPage_UpdateStates;
}

const SheetContext *PageContext(HWND page) {
  return reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(page, DWLP_USER));
}

void SetPageTexts(HWND page, const SettingDialog &strings) {
  ReplaceDlgDispStringRows(page, DialogDisplayStrings(strings));
}

void ShowPageHint(HWND page, int hintId) { ShowDialogHint(page, PageContext(page), hintId, TRUE); }

void ShowEnabled(HWND page, int id, bool on) {
  if (HWND c = GetDlgItem(page, id)) {
    ShowWindow(c, on ? SW_SHOW : SW_HIDE);
    EnableWindow(c, on ? TRUE : FALSE);
  }
}

void DisableAll(HWND page, const int *ids) {
  for (; *ids; ++ids)
    if (HWND c = GetDlgItem(page, *ids)) EnableWindow(c, FALSE);
}

// The caller names its own field of ColorPageSlots through the member pointer, which lets one
// handler serve different pages.
bool PageCommonMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const HelpIdPair *ids,
                       HWND ColorPageSlots::*slot, INT_PTR *result) {
  switch (message) {
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, ULONG_PTR(ids));
      *result = TRUE;
      return true;
    case WM_CONTEXTMENU:
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, ULONG_PTR(ids));
      *result = TRUE;
      return true;
    case WM_DESTROY:
      // Clearing the handle keeps later refreshes from reaching a destroyed window.
      if (const SheetContext *ctx = PageContext(page)) ColorSlots(ctx).*slot = nullptr;
      *result = FALSE;
      return true;
  }
  return false;
}

// A dialog procedure's return value only says that the message was handled; the sender of a
// private message reads its answer from DWLP_MSGRESULT.
INT_PTR PageAnswer(HWND page, LONG_PTR result) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

bool PageFilling() { return g_filling > 0; }
// A counter rather than a flag, so that the end of an inner fill doesn't end the outer one.
PageFill::PageFill() { ++g_filling; }
PageFill::~PageFill() { --g_filling; }

void SetUpStepRow(HWND page, const StepRow &row) {
  // Both ends go into the length because the sign counts: "-9" takes two characters, "9" only one.
  SendDlgItemMessageW(page, row.edit, EM_LIMITTEXT, WPARAM(GetWiderNumberLength(-kColorStepLimit, kColorStepLimit)), 0);
  SendDlgItemMessageW(page, row.spin, UDM_SETRANGE32, WPARAM(-kColorStepLimit), LPARAM(kColorStepLimit));
  HWND slider = GetDlgItem(page, row.slider);
  // The range travels as two 16-bit halves that the slider reads as signed: -9 is sent as 0xFFF7
  // in the low word and 9 in the high word.
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(WORD(-kColorStepLimit), WORD(kColorStepLimit)));
  SendMessageW(slider, TBM_SETTICFREQ, 1, 0);
  SendMessageW(slider, TBM_SETPAGESIZE, 0, 1);
  SendMessageW(slider, TBM_SETLINESIZE, 0, 1);
  SetDlgItemTextW(page, row.lower, reinterpret_cast<LPCWSTR>(qv::format_or_verbatim(u"%d", {-kColorStepLimit}).c_str()));
  SetDlgItemTextW(page, row.upper, reinterpret_cast<LPCWSTR>(qv::format_or_verbatim(u"+%d", {kColorStepLimit}).c_str()));
  // A single acceleration entry keeps the up-down at steps of 1 however long the arrow is held;
  // its default speeds up.
  UDACCEL step{0, 1};
  SendDlgItemMessageW(page, row.spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
}

LONG ShownStep(LONG stored) { return std::clamp<LONG>(stored, -kColorStepLimit, kColorStepLimit); }

// The guard spans all three writes, because setting the spin and the edit raises change notices
// that must not pass for typing. A stored 12 is shown as 9, and the stored value itself isn't
// touched.
void ShowStepValue(HWND page, const StepRow &row, LONG value) {
  const LONG shown = ShownStep(value);
  PageFill filling;
  SendDlgItemMessageW(page, row.spin, UDM_SETPOS32, 0, shown);
  SetDlgItemInt(page, row.edit, UINT(shown), TRUE);
  SendDlgItemMessageW(page, row.slider, TBM_SETPOS, TRUE, shown);
}

// *value is written only on success. An empty edit or a lone "-" doesn't translate, and 12 is out
// of range, so each returns false. The text is left alone during a fill, since rewriting it would
// raise further change notices.
bool ReadStepEdit(HWND page, int editId, LONG *value) {
  if (!PageFilling()) KeepNumericChars(page, editId, false, true);
  BOOL translated = FALSE;
  const int v = int(GetDlgItemInt(page, editId, &translated, TRUE));
  if (!translated || v < -kColorStepLimit || v > kColorStepLimit) return false;
  *value = v;
  return true;
}

SettingDialog PageStringTable(int templateId, const char *section, std::vector<DisplayStringRow> (*rows)()) {
  SettingDialog s;
  s.templateId = templateId;
  s.section = section;
  s.strings = rows;
  return s;
}

// The host's radios and list are set before show() so that host and page agree on the slot. The
// pass, hint and notice are skipped when the defaults matched already, which keeps the Easy Set
// choice; the switching rule and the repaint run either way.
void FinishPageDefault(HWND page, bool changed, int hintId, void (*show)(HWND page)) {
  const SheetContext *ctx = PageContext(page);
  HWND host = GetParent(page);
  SetMatchSettingsRadios(host, ctx);
  SelectObjectTypeItem(host, ctx);
  show(page);
  if (changed) {
    RunColorPagePass(page, 0);
    if (hintId) ShowPageHint(page, hintId);
    NotifyColorPageChanged(page);
  }
  RefreshColorPages(page, ctx);
  InvalidateRect(page, nullptr, TRUE);
}

// Unlike ShowStepValue this raises no PageFill, because the edit's change notice is what gets the
// new position stored. The cast to UINT keeps negative positions intact, as SetDlgItemInt is told
// to treat the value as signed.
bool FollowSlider(HWND page, HWND slider, const StepRow &row) {
  if (!slider || GetDlgItem(page, row.slider) != slider) return false;
  const LONG pos = LONG(SendMessageW(slider, TBM_GETPOS, 0, 0));
  SendDlgItemMessageW(page, row.spin, UDM_SETPOS32, 0, pos);
  SetDlgItemInt(page, row.edit, UINT(pos), TRUE);
  return true;
}
