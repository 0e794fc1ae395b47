/*
 * Lets the user pick one of three print positions, kept as 0, 1 or 2 in the work block's
 * nPrintPosition, and draws a picture to match. A click goes from the radio buttons through
 * RunDialogChange into the block, and buttons and picture are then shown again from the block.
 * Accept reads the buttons once more. The static description ties these callbacks to
 * SettingDialogProc.
 */
#include "print_position_dialog.h"

#include "setting_dialog.h"

namespace {

constexpr int kTop = 1892, kCentre = 1893, kBack = 1894, kPositionPicture = 1896, kDirectionPicture = 1897;

// The buttons' position; `kept` when none is checked.
LONG ReadButtons(HWND dialog, LONG kept) {
  if (IsDlgButtonChecked(dialog, kTop) == BST_CHECKED) return 0;
  if (IsDlgButtonChecked(dialog, kCentre) == BST_CHECKED) return 1;
  if (IsDlgButtonChecked(dialog, kBack) == BST_CHECKED) return 2;
  return kept;
}

void ShowButtons(HWND dialog, const OEMDEV &b) {
  // Relies on the three button ids being consecutive: position 2 checks 1892 + 2 = 1894, the back
  // button. A value above 2 leaves the buttons as they are.
  if (b.nPrintPosition <= 2) CheckRadioButton(dialog, kTop, kBack, kTop + b.nPrintPosition);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) ShowButtons(dialog, *b);
  EnableWindow(GetDlgItem(dialog, kPositionPicture), TRUE);
  EnableWindow(GetDlgItem(dialog, kDirectionPicture), TRUE);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || (id != kTop && id != kCentre && id != kBack)) return -1;
  if (code != BN_CLICKED) return TRUE;
  // The buttons already show the click, so reading them gives the wanted value, while the block
  // still holds the old one.
  RunDialogChange(dialog, id, Field(b->nPrintPosition), ReadButtons(dialog, b->nPrintPosition), {});
  // Set again from the block, so the buttons follow whatever value it holds after the change.
  ShowButtons(dialog, *b);
  // DrawItem picks the picture from the block's value, so the dialog must be repainted to show the
  // new one.
  InvalidateRect(dialog, nullptr, TRUE);
  return TRUE;
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  if (OEMDEV *b = GetWorkOEMDev(ctx)) b->nPrintPosition = BYTE(ReadButtons(dialog, b->nPrintPosition));
  return true;
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  UINT image = 0, mask = 0;
  if (item->CtlID == UINT(kDirectionPicture)) {
    DrawMaskedPicture(item, 471, 472);
    return TRUE;
  }
  if (item->CtlID != UINT(kPositionPicture)) return FALSE;
  const OEMDEV *b = DialogBlock(dialog);
  // Without a block or with a position out of range nothing is drawn, yet the item still counts as
  // handled.
  if (b && PrintPositionPicture(b->nPrintPosition, &image, &mask)) DrawMaskedPicture(item, image, mask);
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kPrintPositionTemplate, "Dlg_PrintPosition"), row(kTop, "PrnPos_TopEdge"),
          row(kCentre, "PrnPos_Center"), row(kBack, "PrnPos_BackEdge"), row(1895, "PrnPos_Direction_ST")};
}

constexpr HelpIdPair kHelpIds[] = {{1891, 9310}, {1892, 9310},      {1893, 9310},      {1894, 9310},
                                   {1895, DWORD(-1)}, {1897, DWORD(-1)}, {1896, DWORD(-1)}, {1015, DWORD(-1)},
                                   {1016, DWORD(-1)}, {1069, DWORD(-1)}, {1032, 9510},      {0, 0}};
constexpr ClipTestRow kClipRows[] = {{1892, 4}, {1893, 4}, {1894, 4}, {1895, 2}, {1, 1},
                                     {2, 1},    {1032, 1}, {9, 1},    {0, 0}};
constexpr int kReadOnly[] = {1892, 1893, 1894, 1895, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kPrintPositionTemplate;
    s.section = "Dlg_PrintPosition";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 9300;
    s.readOnly = kReadOnly;
    s.clipRows = kClipRows;
    s.clipBanner = u"Print Position Settings Dialog";
    s.fill = &Fill;
    // Restoring defaults copies this one field and leaves the rest of the work block alone.
    s.takeDefaults = [](HWND, OEMDEV &w, const OEMDEV &d) { w.nPrintPosition = d.nPrintPosition; };
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    return s;
  }();
  return d;
}

}  // namespace

BOOL PrintPositionPicture(LONG position, UINT *image, UINT *mask) {
  static const UINT kPairs[3][2] = {{469, 470}, {1020, 1021}, {1022, 1023}};
  // Leaves both outputs untouched on failure. Position 1 gives image 1020 and mask 1021.
  if (position < 0 || position > 2) return FALSE;
  *image = kPairs[position][0];
  *mask = kPairs[position][1];
  return TRUE;
}

INT_PTR CALLBACK PrintPositionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
