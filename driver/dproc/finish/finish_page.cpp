/*
 * Runs the finishing page: staple, punch, center staple, center erase, output tray and output
 * mode. User changes arrive through OnCommand and are written straight into the sheet's working
 * settings block. The constraint pass then runs and may have the change put back. Controls are
 * always redrawn from the block, so a step that alters it must show the affected controls again.
 * The kControls table drives filling, defaults and drawing, while the page messages themselves go
 * through the shared DocumentPageProc with this page's callbacks.
 */
#include "finish_page.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>

#include "devmode.h"
#include "control_help.h"
#include "dialog_functions.h"
#include "easyset_hooks.h"
#include "finishing_marks.h"
#include "page_activation.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"
#include "preview.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "sheet_context.h"
#include "sheet_ui_state.h"

namespace {

// The help table kHelp repeats these ids as bare numbers, so an id changed here must be changed
// there too.
constexpr int kStaple = 1026, kStapleMode = 1047, kPunch = 1029, kPunchNum = 1050, kCenterStaple = 1780,
              kCenterErase = 1781, kOutBin = 1179, kOutputMode = 1144, kDefault = 1032;
constexpr UINT kHelpContext = 12000;
// Also holds ids with no entry in kControls, such as 1177 and 1142, so locking reaches beyond the
// controls whose values the page edits.
constexpr int kLockList[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, kStaple, kStapleMode, kPunch, kPunchNum,
                             kCenterStaple, kCenterErase, 1177, kOutBin, 1142, kOutputMode};
constexpr unsigned kActivationFixes = kFixPoster | kFixPoster2 | kFixStaple | kFixPunch;

const SheetContext *Ctx(HWND page) { return GetSheetContext(page); }
// The result is dereferenced as it comes, so the page must already belong to a sheet with a
// working block. Writes through the reference change the live settings at once.
OEMDEV &Block(HWND page) { return *GetWorkOEMDev(Ctx(page)); }
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }

// One control of the page: its field, the preview hold it keeps while the constraint pass decides (-1: none),
// and for a combo the model list it shows.
struct FinishControl {
  int id;
  int hold;
  bool combo;
};
// Table order is the order in which FillLists shows the controls and OnDefault resets them. Center
// erase and output mode have no preview hold, so the preview can draw their new value while
// constraints still run.
constexpr FinishControl kControls[] = {
    {kStaple, kHoldStapleOn, false},      {kStapleMode, kHoldStapleMode, true}, {kPunch, kHoldPunchOn, false},
    {kPunchNum, kHoldPunchNum, true},     {kCenterStaple, kHoldCenterStapleFold, false},
    {kCenterErase, -1, false},            {kOutBin, kHoldOutBin, true},         {kOutputMode, -1, true},
};

// The returned field writes through to the block given, so that block must outlive it.
BlockField FieldOf(OEMDEV &b, int id) {
  switch (id) {
    case kStaple: return Field(b.bStaple);
    case kStapleMode: return Field(b.nStapleMode);
    case kPunch: return Field(b.bPunch);
    case kPunchNum: return Field(b.nPunchNum);
    case kCenterStaple: return Field(b.bCenterStapleFold);
    case kCenterErase: return Field(b.bCenterErase);
    case kOutBin: return Field(b.nOutBin);
    // Any id not listed above lands on the output mode as well, so callers pass only ids found in
    // kControls.
    default: return Field(b.nOutputMode);
  }
}

// Null for a check box id or when no model is loaded; the same list serves both filling and
// drawing a combo.
const void *ListOf(int id) {
  const ModelInfo *m = PageModel();
  if (!m) return nullptr;
  switch (id) {
    case kStapleMode: return m->pStaple;
    case kPunchNum: return m->pHolePunch;
    case kOutBin: return m->pOutputTray;
    case kOutputMode: return m->pOutputOrder;
  }
  return nullptr;
}

const FinishControl *ControlOf(int id) {
  for (const FinishControl &c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

// The preview draws a held value in place of the block's while the constraint pass may still refuse the change;
// the guard takes the hold away on every way out.
class PreviewHoldGuard {
 public:
  // A hold of -1 leaves ui_ null, which turns both constructor and destructor into no-ops. The
  // test uses the parameter because hold_ is initialized after ui_.
  PreviewHoldGuard(const SheetContext *ctx, int hold, LONG value) : ui_(hold >= 0 ? GetSheetUiState(ctx) : nullptr), hold_(hold) {
    if (!ui_) return;
    ui_->preview.holds[hold_].value = value;
    ui_->preview.holds[hold_].bSet = 1;
  }
  // Clears the hold instead of bringing back an earlier one, so two guards on the same hold must
  // not be nested.
  ~PreviewHoldGuard() {
    if (!ui_) return;
    ui_->preview.holds[hold_].bSet = 0;
    ui_->preview.holds[hold_].value = 0;
  }
  PreviewHoldGuard(const PreviewHoldGuard &) = delete;
  PreviewHoldGuard &operator=(const PreviewHoldGuard &) = delete;

 private:
  SheetUiState *ui_;
  int hold_;
};

// A combo's value as its field keeps it: the output tray is the option's 16-bit code.
LONG FieldValue(int id, LONG option) { return id == kOutBin ? LONG(SHORT(LOWORD(option))) : option; }

void ShowControlValue(HWND page, int id) {
  const LONG v = FieldOf(Block(page), id).get();
  const FinishControl *c = ControlOf(id);
  if (!c) return;
  if (!c->combo) {
    ShowCheck(page, id, v);
    return;
  }
  // A value no option carries leaves the combo without a selection.
  bool found = false;
  const int n = int(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n && !found; ++i) {
    const LONG option = LONG(SendDlgItemMessageW(page, id, CB_GETITEMDATA, WPARAM(i), 0));
    // The option is narrowed the same way as when it was stored; a tray option of 0x10002 is kept
    // as 2 and would not match if compared raw.
    if (FieldValue(id, option) == v) {
      SendDlgItemMessageW(page, id, CB_SETCURSEL, WPARAM(i), 0);
      found = true;
    }
  }
  if (!found) SendDlgItemMessageW(page, id, CB_SETCURSEL, WPARAM(-1), 0);
}

void UpdateStates(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const OEMDEV &b = Block(page);
  // The mode combos are visible only while their check box field is exactly 1.
  ShowControl(page, kStapleMode, b.bStaple == 1);
  ShowControl(page, kPunchNum, b.bPunch == 1);
  EnablePrinterInfoButton(page, ctx);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void FillLists(HWND page) {
  for (const FinishControl &c : kControls) {
    if (!Has(page, c.id)) continue;
    // The list is filled before the value is shown, since ShowControlValue searches the items for
    // the block's value.
    if (c.combo) FillOptionCombo(page, c.id, ListOf(c.id));
    ShowControlValue(page, c.id);
  }
  UpdateStates(page);
}

void Hint(HWND page) { ShowDialogHint(page, Ctx(page), kFinishPageId, TRUE); }

// The staple and punch repairs leave the Easy Set only when its entry restores the original settings.
void FixFinishing(HWND page, const SheetContext *ctx, bool staple, bool punch) {
  const ModelInfo *m = PageModel();
  OEMDEV &b = Block(page);
  // Both repairs run, staple first, while the braced list is built, so the block is fully repaired
  // before the loop sends the first notification. Each repair that reports a change notifies
  // separately.
  for (bool changed : {staple && FixStapleSetting(ctx) != 0, punch && m && FixPunchSetting(m, &b) != 0}) {
    if (!changed) continue;
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    const EasySetFrameHooks &hooks = EasySetHooks();
    if (hooks.markUntitled && hooks.currentRestoresFirst && hooks.currentRestoresFirst(ctx)) hooks.markUntitled(page, ctx);
  }
}

// Writes the new value into the block first, because the constraint pass judges the block, and
// puts the old one back when the pass declines or warns. A combo without a selection changes
// nothing and skips the pass.
INT_PTR OnChange(HWND page, int id) {
  const SheetContext *ctx = Ctx(page);
  const FinishControl *c = ControlOf(id);
  if (!c || !Has(page, id)) return 1;
  const BlockField field = FieldOf(Block(page), id);
  const LONG old = field.get();
  {
    // The inner scope ends the hold before the hint and the repaint below, so the preview is
    // finally drawn from the block itself.
    PreviewHoldGuard hold(ctx, c->hold, old);
    bool read = true;
    if (c->combo) {
      LONG v = 0;
      read = SelectedComboValue(page, id, &v);
      if (read) field.set(FieldValue(id, v));
    } else {
      field.set(IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0);
    }
    if (read) {
      const int r = RunPageConstraints(page, id);
      MarkFinishingConflicts(page, ctx);
      if (r == kConstraintDeclined || r == kConstraintWarned) {
        field.set(old);
        ShowControlValue(page, id);
      }
    }
  }
  Hint(page);
  // Compared after the pass, so a change that was put back does not mark the page as changed.
  if (field.get() != old) NotifyPageChanged(page);
  UpdateStates(page);
  RepaintPreview(page);
  return 1;
}

void OnDefault(HWND page) {
  SetFocus(GetDlgItem(page, kDefault));
  const SheetContext *ctx = Ctx(page);
  OEMDEV &b = Block(page);
  // A local copy of the defaults; the working block is changed field by field and only for
  // controls this page has.
  OEMDEV d = SheetDefaultBlock(ctx);
  bool changed = false, stapleMode = false, punchNum = false;
  for (const FinishControl &c : kControls) {
    if (!Has(page, c.id)) continue;
    const BlockField to = FieldOf(b, c.id), from = FieldOf(d, c.id);
    if (to.get() == from.get()) continue;
    to.set(from.get());
    ShowControlValue(page, c.id);
    changed = true;
    stapleMode |= c.id == kStapleMode;
    punchNum |= c.id == kPunchNum;
  }
  // The repairs run only when a mode field itself was reset. They may alter the values just
  // copied, so both combos are shown again afterwards.
  if (stapleMode || punchNum) {
    FixFinishing(page, ctx, stapleMode, punchNum);
    ShowControlValue(page, kStapleMode);
    ShowControlValue(page, kPunchNum);
  }
  if (changed) {
    RunPageConstraints(page, 0);
    MarkFinishingConflicts(page, ctx);
    Hint(page);
    NotifyPageChanged(page);
  }
  UpdateStates(page);
  RepaintPreview(page);
}

INT_PTR OnCommand(HWND page, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kDefault:
      if (code == BN_CLICKED) OnDefault(page);
      return 1;
    case kStaple:
    case kPunch:
    case kCenterStaple:
    case kCenterErase:
      return code == BN_CLICKED ? OnChange(page, id) : 0;
    case kStapleMode:
    case kPunchNum:
    case kOutBin:
    case kOutputMode:
      // Sent when a choice is accepted, so moving through an open list does not start a constraint
      // pass for each item.
      return code == CBN_SELENDOK ? OnChange(page, id) : 0;
  }
  return 0;
}

INT_PTR OnDrawItem(HWND, const DRAWITEMSTRUCT *item) {
  const FinishControl *c = ControlOf(int(item->CtlID));
  if (!c || !c->combo) return 0;
  DrawOptionComboItem(item, ListOf(c->id));
  return 1;
}

// Moves a control up by `dy` pixels.
void MoveUp(HWND page, int id, int dy) {
  HWND c = GetDlgItem(page, id);
  if (!c || dy <= 0) return;
  RECT r;
  GetWindowRect(c, &r);
  // A RECT is passed as two points, turning screen coordinates into the page's client coordinates
  // that SetWindowPos expects for a child.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
  SetWindowPos(c, nullptr, r.left, r.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The center staple and center erase rows the model lacks leave no gap: the rows below them move up. Inside
// My Tab the clones are laid out there.
void CloseHiddenRows(HWND page, const SheetContext *ctx) {
  if (!GetDlgItem(page, 1199)) return;
  // The row height is 14 vertical dialog units, which MapDialogRect scales by the dialog font;
  // with a base height of 16 pixels it becomes 28.
  RECT row{0, 0, 0, 14};
  MapDialogRect(page, &row);
  const int step = int(row.bottom);
  const bool staple = IsPageControlAvailable(ctx, kFinishPageId, kCenterStaple) != FALSE;
  const bool erase = IsPageControlAvailable(ctx, kFinishPageId, kCenterErase) != FALSE;
  if (!staple && erase)
    for (int id : {kCenterErase, 2201}) MoveUp(page, id, step);
  // One step for each missing row: with a step of 28, the output rows rise 28 pixels when one is
  // missing and 56 when both are.
  const int shift = (staple ? 0 : step) + (erase ? 0 : step);
  for (int id : {1177, 2204, kOutBin, 1142, 2205, kOutputMode}) MoveUp(page, id, shift);
  // The stop icons are placed where they now lie.
  if (shift || !staple) StoreStopIconRects(page);
}

void OnInit(HWND page, const SheetContext *ctx) {
  for (int id : {2197, kStaple, kStapleMode, 2198, kPunch, kPunchNum, 2200, kCenterStaple, 2201, kCenterErase, 2204,
                 1177, kOutBin, 2205, 1142, kOutputMode})
    if (!IsPageControlAvailable(ctx, kFinishPageId, id)) {
      ShowDlgItem(page, id, FALSE);
      // Hiding alone does not stop a control from answering its keyboard mnemonic, so it is
      // disabled too.
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
    }
  CloseHiddenRows(page, ctx);
  ApplyLockList(page, ctx, kLockList, std::size(kLockList));
}

void OnSetActive(HWND page) {
  const SheetContext *ctx = Ctx(page);
  const SheetUiState *ui = GetSheetUiState(ctx);
  LONG myTab = 0;
  if (ui) std::memcpy(&myTab, reinterpret_cast<const BYTE *>(ui) + offsetof(SheetUiState, myTabShown), sizeof myTab);
  // With the flag set, RecheckPageOnActivate does the rechecking; otherwise the steps are run
  // here. Either way FillLists comes last, so the controls show the values left by the repairs.
  if (myTab) {
    RecheckPageOnActivate(page, ctx, kFinishPageId, FALSE, TRUE, kActivationFixes);
  } else {
    ClearFinishingMarks(const_cast<ModelInfo *>(GetDevModeModel().info));
    RunPageConstraints(page, 0);
    for (int i = 0; i < 2; ++i)
      if (FixPosterSettingOfSheet(ctx)) NotifyPageChanged(page);
    FixFinishing(page, ctx, true, true);
    // Runs again because the repairs above may have changed the block since the first pass.
    RunPageConstraints(page, 0);
    MarkFinishingConflicts(page, ctx);
    Hint(page);
  }
  FillLists(page);
}

// Leaving the page takes each finishing combo into its field; one without a selection keeps the page.
INT_PTR OnKillActive(HWND page) {
  // Combos are stored in turn, so those before the one that keeps the page have already reached
  // the block.
  for (int id : {kStapleMode, kPunchNum, kOutBin, kOutputMode}) {
    if (!Has(page, id)) continue;
    LONG v = 0;
    if (!SelectedComboValue(page, id, &v)) {
      FocusDlgItem(page, id);
      RejectPageChange(page);
      return TRUE;
    }
    FieldOf(Block(page), id).set(FieldValue(id, v));
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return FALSE;
}

// The buddy of an up-down control takes position + delta within the control's range.
INT_PTR OnUpDown(HWND page, const NMUPDOWN *n) {
  HWND updown = n->hdr.hwndFrom;
  HWND buddy = reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0));
  int low = 0, high = 0;
  SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  // An up-down control may have its range set in reverse, with the lower limit above the upper
  // one.
  if (low > high) std::swap(low, high);
  // Added in 64 bits so the sum cannot overflow before clamping; in a range of 1 to 99, position
  // 98 with delta 5 gives 103 and is cut to 99.
  const long long wanted = static_cast<long long>(n->iPos) + n->iDelta;
  const int value = int(wanted < low ? low : wanted > high ? high : wanted);
  if (buddy) SetDlgItemInt(page, GetDlgCtrlID(buddy), UINT(value), TRUE);
  if (SheetUiState *ui = GetSheetUiState(Ctx(page))) {
    DWORD flags = 0;
    std::memcpy(&flags, reinterpret_cast<BYTE *>(ui) + offsetof(SheetUiState, dialogFlags), sizeof flags);
    flags |= kDialogFlagSpinText;
    std::memcpy(reinterpret_cast<BYTE *>(ui) + offsetof(SheetUiState, dialogFlags), &flags, sizeof flags);
  }
  // A nonzero result tells the up-down control not to apply the delta itself, as the buddy's text
  // is already set.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
  return TRUE;
}

}  // namespace

namespace {

constexpr ControlHelp kHelp[] = {{1026, 12190}, {1047, 12190}, {1029, 12200}, {1050, 12200}, {1780, 12210},
                                 {1781, 12210}, {1177, 12280}, {1179, 12280}, {1142, 12290}, {1144, 12290},
                                 {1131, 9570},  {1132, 9570},  {1133, 9580},  {1134, 9590},  {1201, 9520},
                                 {1130, 11000}, {1032, 9510}};

}  // namespace

DWORD FinishPageHelpId(int controlId) { return FindControlHelp(kHelp, controlId); }

extern "C" QV_EXPORT INT_PTR WINAPI Prc_DocFinishingProc_T1(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // When no topic is shown, the message goes on to the shared procedure below.
  if (message == WM_HELP && lParam &&
      ShowHelpTopic(page, FinishPageHelpId(reinterpret_cast<const HELPINFO *>(lParam)->iCtrlId)))
    return TRUE;
  static const DocumentPage kPage = {
      kFinishPageId, kHelpContext, OnInit, nullptr,
      [](UINT id) -> UINT {
        const FinishControl *c = ControlOf(int(id));
        return c && c->combo ? 16 : 0;
      },
      OnDrawItem, OnCommand, OnSetActive, OnKillActive, 0, 0, true};
  if (NotifyCode(message, lParam) == UINT(UDN_DELTAPOS) && GetSheetContext(page))
    return OnUpDown(page, reinterpret_cast<const NMUPDOWN *>(lParam));
  return DocumentPageProc(kPage, page, message, wParam, lParam);
}
