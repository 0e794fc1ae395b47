/*
 * Runs the one-page editor in which a stamp string and a copy-protect pattern are chosen from two
 * combo boxes. The lists come from the sheet, the current choice from its work block.
 * SingleCommand stores a pick when it is made, and SingleAccept reads both boxes again at OK;
 * Single ties the functions to SettingDialogProc.
 */
#include "copy_protect_dialogs.h"

#include "copy_protect_lists.h"
#include "setting_dialog.h"

namespace {

constexpr int kString = 2129, kPattern = 2155;

void SingleFill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // Both lists are filled before the choices are shown, since a choice can be selected only in a
  // filled list.
  FillStampCombo(dialog, kString, SheetStampList(ctx, StampList::kCpeString));
  FillStampCombo(dialog, kPattern, SheetStampList(ctx, StampList::kCpePattern));
  ShowStampChoice(dialog, kString, *b);
  ShowPatternChoice(dialog, kPattern, *b);
}

// A string or pattern change stores at once; a refusal of the rules puts back every field it wrote.
INT_PTR SingleCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // -1 leaves the message to the caller; a known id returns TRUE even when nothing changed.
  if (!b || (id != kString && id != kPattern)) return -1;
  if (code != CBN_SELENDOK) return TRUE;
  if (id == kString) ChangeStampChoice(dialog, kString, *b);
  else ChangePatternChoice(dialog, kPattern, *b);
  return TRUE;
}

void SingleDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The string is kept in three fields that go together, so they are taken over as a set.
  w.nStampType = d.nStampType;
  w.nFixedStamp = d.nFixedStamp;
  w.nRecordStamp = d.nRecordStamp;
  w.nBackPattern = d.nBackPattern;
}

bool SingleAccept(HWND dialog, const SheetContext *ctx) {
  // Without a work block there is nothing to store, and the dialog may close.
  if (OEMDEV *b = GetWorkOEMDev(ctx)) {
    ReadStampChoice(dialog, kString, *b);
    ReadPatternChoice(dialog, kPattern, *b);
  }
  return true;
}

std::vector<DisplayStringRow> SingleStrings() {
  auto row = &DialogStringRow;
  return {row(kCopyProtectSingleTemplate, "Dlg_CopyProtectEdit"), row(2154, "CPE_CP_Pattern"),
          row(2367, "CPE_String")};
}

constexpr HelpIdPair kSingleHelp[] = {{2367, 4731}, {2129, 4731}, {2154, 4920}, {2155, 4920},
                                      {1032, 9510}, {1069, DWORD(-1)}, {0, 0}};
constexpr int kSingleReadOnly[] = {2367, 2129, 2154, 2155, 1032, 0};

const SettingDialog &Single() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kCopyProtectSingleTemplate;
    s.section = "Dlg_CopyProtectEdit";
    s.strings = &SingleStrings;
    s.helpIds = kSingleHelp;
    s.helpContext = 4700;
    s.readOnly = kSingleReadOnly;
    s.fill = &SingleFill;
    s.takeDefaults = &SingleDefaults;
    s.accept = &SingleAccept;
    s.command = &SingleCommand;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK CopyProtectEditSingleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Single(), dialog, message, wParam, lParam);
}
