/*
 * Lets the user set the binding margin of the front and back side, and keeps two figures per side,
 * whole millimetres and hundredths of an inch, in step in the sheet's work block. The block's unit
 * field decides how edits, spins and range labels are read and shown, so it has to be right before
 * a side is stored or displayed. Fill and Command carry values between block and controls while
 * the dialog is open; Accept reads the controls once more and refuses a value outside the limits.
 * Description hands these functions to SettingDialogProc, which drives them.
 */
#include "binding_margin_dialog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "layout_geometry.h"
#include "model_texts.h"
#include "number_texts.h"
#include "setting_dialog.h"

namespace {

constexpr int kPicture = 1591, kParallel = 1242, kStretch = 1243, kSame = 1423, kBackIcon = 1399;
constexpr int kMillimetres = 1240, kInches = 1241;

struct Side {
  int label, edit, spin, range;
  const char *section;
  // Byte offsets into OEMDEV, so that one set of functions can work on either side; At turns them
  // into two-byte fields.
  size_t mm, in;
};
constexpr Side kSides[2] = {
    {1343, 1362, 1364, 1347, "BindShift_Front", offsetof(OEMDEV, nBindingUp), offsetof(OEMDEV, nBindingUp_Inch)},
    {1345, 1365, 1367, 1348, "BindShift_Back", offsetof(OEMDEV, nBindingDown), offsetof(OEMDEV, nBindingDown_Inch)}};

BlockField At(OEMDEV &b, size_t offset, int width) { return {reinterpret_cast<BYTE *>(&b) + offset, width}; }
BlockField Mm(OEMDEV &b, int i) { return At(b, kSides[i].mm, 2); }
BlockField In(OEMDEV &b, int i) { return At(b, kSides[i].in, 2); }

// The side's limits in whole millimetres (0 to 50 without the model's section).
void Limits(int i, LONG *lo, LONG *hi) {
  const SectionLimits *l = FindSectionLimits(kSides[i].section);
  *lo = l ? l->minimum : 0;
  *hi = l ? l->maximum : 50;
}
// Rounds the limits inwards, the minimum up and the maximum down, so that an inch value inside
// them does not pass the millimetre limits. With 0 to 50 mm this gives 0 to 196 hundredths,
// although 50 mm itself converts to 197.
void LimitsIn(int i, bool inches, LONG *lo, LONG *hi) {
  Limits(i, lo, hi);
  if (inches) {
    *lo = BindingInchMinimum(*lo);
    *hi = BindingInchMaximum(*hi);
  }
}

std::u16string Hundredths(LONG v) {
  WCHAR t[32] = {};
  FormatHundredths(v, t, 32);
  return t;
}
std::u16string Whole(LONG v) { return qv::format_or_verbatim(u"%d", {int(v)}); }
std::u16string ValueText(bool inches, LONG v) { return inches ? Hundredths(v) : Whole(v); }

bool Inches(const OEMDEV &b) { return b.byBindingUnit != 0; }

std::u16string EditText(HWND dialog, int id) {
  WCHAR t[32] = {};
  GetDlgItemTextW(dialog, id, t, 32);
  return t;
}

// The side from its edit; with `clamp` a value outside the limits takes the nearer one. FALSE: nothing stored.
bool StoreSide(HWND dialog, OEMDEV &b, int i, bool clamp) {
  const std::u16string text = EditText(dialog, kSides[i].edit);
  // An empty edit stores nothing even with clamp, since there is no number to bring nearer to a
  // limit.
  if (text.empty()) return false;
  const bool inches = Inches(b);
  const WCHAR *w = reinterpret_cast<const WCHAR *>(text.c_str());
  LONG v = inches ? ParseHundredths(w) : LONG(wcstol(w, nullptr, 10));
  LONG lo = 0, hi = 0;
  LimitsIn(i, inches, &lo, &hi);
  if (v < lo || v > hi) {
    if (!clamp) return false;
    v = std::clamp(v, lo, hi);
  }
  if (inches) {
    // Both figures are written, the typed one as it stands and the other converted, so that a
    // later unit change finds a matching value. 100 hundredths give 25 mm: 25400 + 50 over 100 is
    // 254, and 254 + 5 over 10 is 25.
    In(b, i).set(v);
    Mm(b, i).set(BindingInchToMm(v));
  } else {
    Mm(b, i).set(v);
    In(b, i).set(BindingMmToInch(v));
  }
  return true;
}

void ShowRanges(HWND dialog, const OEMDEV &b) {
  const bool inches = Inches(b);
  for (int i = 0; i < 2; ++i) {
    LONG lo = 0, hi = 0;
    LimitsIn(i, inches, &lo, &hi);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, hence hi
    // first.
    SendDlgItemMessageW(dialog, kSides[i].spin, UDM_SETRANGE, 0, MAKELPARAM(WORD(hi), WORD(lo)));
    const std::u16string l = ValueText(inches, lo), h = ValueText(inches, hi);
    const std::u16string label = (inches ? u"inch [" : u"mm [") + l + u"..." + h + u"]";
    SetDlgItemTextW(dialog, kSides[i].range, reinterpret_cast<LPCWSTR>(label.c_str()));
    // The edit takes no more characters than the longer limit text has: 2 for 0 to 50 mm.
    SendDlgItemMessageW(dialog, kSides[i].edit, EM_LIMITTEXT, std::max(l.size(), h.size()), 0);
  }
}

void ShowSide(HWND dialog, OEMDEV &b, int i) {
  const bool inches = Inches(b);
  const LONG v = inches ? In(b, i).get() : Mm(b, i).get();
  SetEditText(dialog, kSides[i].edit, ValueText(inches, v));
  SendDlgItemMessageW(dialog, kSides[i].spin, UDM_SETPOS, 0, MAKELPARAM(WORD(v), 0));
}

void ShowStates(HWND dialog, const OEMDEV &b) {
  const bool oneSided = b.nDuplex == 1;
  EnableWindow(GetDlgItem(dialog, kSame), !oneSided);
  const bool back = !oneSided && b.bBindingSame != 1;
  for (int id : {kSides[1].label, kSides[1].edit, kSides[1].spin, kSides[1].range})
    EnableWindow(GetDlgItem(dialog, id), back);
}

void ShowButtons(HWND dialog, const OEMDEV &b) {
  CheckRadioButton(dialog, kMillimetres, kInches, Inches(b) ? kInches : kMillimetres);
  CheckRadioButton(dialog, kParallel, kStretch, b.nBindingMode ? kStretch : kParallel);
  CheckDlgButton(dialog, kSame, b.bBindingSame == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CopyFrontToBack(OEMDEV &b) {
  b.nBindingDown = b.nBindingUp;
  b.nBindingDown_Inch = b.nBindingUp_Inch;
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // One-sided printing has no back side of its own.
  if (b->nDuplex == 1) {
    b->bBindingSame = 1;
    CopyFrontToBack(*b);
  }
  // Ranges come before values, because a spin holds its position within the range it has at that
  // moment.
  ShowRanges(dialog, *b);
  ShowSide(dialog, *b, 0);
  ShowSide(dialog, *b, 1);
  ShowButtons(dialog, *b);
  ShowStates(dialog, *b);
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  w.nBindingMode = d.nBindingMode;
  w.bBindingSame = d.bBindingSame;
  w.nBindingUp = d.nBindingUp;
  w.nBindingDown = d.nBindingDown;
  w.byBindingUnit = d.byBindingUnit;
  // The inch figures are worked out from the millimetre defaults instead of being copied; a
  // default of 10 mm gives 10127 / 254 = 39.
  w.nBindingUp_Inch = SHORT(BindingMmToInch(w.nBindingUp));
  w.nBindingDown_Inch = SHORT(BindingMmToInch(w.nBindingDown));
  if (w.bBindingSame == 1) CopyFrontToBack(w);
}

void OnEdit(HWND dialog, OEMDEV &b, int i) {
  const bool inches = Inches(b);
  const std::u16string text = KeepNumericChars(dialog, kSides[i].edit, inches, false);
  const WCHAR *w = reinterpret_cast<const WCHAR *>(text.c_str());
  // The millimetre branch rounds hundredths to a whole number: 1260 becomes 126, then 131 / 10 =
  // 13.
  FollowEditWithSpin(dialog, kSides[i].spin, inches ? ParseHundredths(w) : (ParseHundredths(w) / 10 + 5) / 10);
  // While the user types, a value outside the limits is left unstored rather than corrected, so a
  // half-typed number is not changed under the user's hands. Accept makes the final check.
  StoreSide(dialog, b, i, false);
  if (i == 0 && b.bBindingSame == 1) SetEditText(dialog, kSides[1].edit, text);
}

void OnUnit(HWND dialog, OEMDEV &b, int id) {
  // Both edits still hold the old unit here and the block's unit field has not changed yet, so
  // StoreSide reads them correctly. Once RunDialogChange has written the new unit, the same texts
  // would be misread.
  StoreSide(dialog, b, 0, true);
  StoreSide(dialog, b, 1, true);
  const LONG unit = IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1;
  RunDialogChange(dialog, id, Field(b.byBindingUnit), unit, [&] { ShowButtons(dialog, b); });
  ShowRanges(dialog, b);
  ShowSide(dialog, b, 0);
  ShowSide(dialog, b, 1);
  // A converted value can fall just outside the new limits, so the shown text is stored with
  // clamping and shown again. 50 mm appears as 197 hundredths, is held to the maximum of 196, and
  // goes into the block as 196 and 50 mm.
  StoreSide(dialog, b, 0, true);
  StoreSide(dialog, b, 1, true);
  ShowSide(dialog, b, 0);
  ShowSide(dialog, b, 1);
  ShowStates(dialog, b);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  switch (id) {
    case 1362:
    case 1365:
      if (code == EN_CHANGE) OnEdit(dialog, *b, id == 1362 ? 0 : 1);
      return TRUE;
    case kMillimetres:
    case kInches:
      if (code == BN_CLICKED) OnUnit(dialog, *b, id);
      return TRUE;
    case kSame:
      if (code != BN_CLICKED) return TRUE;
      RunDialogChange(dialog, kSame, Field(b->bBindingSame), IsDlgButtonChecked(dialog, kSame) == BST_CHECKED,
                      [&] { ShowButtons(dialog, *b); });
      // Asks the block and not the button, because the change may have been refused and taken
      // back.
      if (b->bBindingSame == 1) CopyFrontToBack(*b);
      ShowSide(dialog, *b, 1);
      ShowStates(dialog, *b);
      return TRUE;
    case kParallel:
    case kStretch:
      if (code != BN_CLICKED) return TRUE;
      RunDialogChange(dialog, id, Field(b->nBindingMode), IsDlgButtonChecked(dialog, kParallel) == BST_CHECKED ? 0 : 1,
                      [&] { ShowButtons(dialog, *b); });
      ShowStates(dialog, *b);
      InvalidateRect(GetDlgItem(dialog, kPicture), nullptr, TRUE);
      return TRUE;
  }
  return -1;
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  // The unit must be stored first: StoreSide and the limits below go by it.
  b->byBindingUnit = IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1;
  b->bBindingSame = IsDlgButtonChecked(dialog, kSame) == BST_CHECKED ? 1 : 0;
  const bool inches = Inches(*b);
  for (int i = 0; i < 2; ++i) {
    // The front was stored in the first pass, so the copy takes its new value; the text in the
    // back edit is not read.
    if (i == 1 && b->bBindingSame == 1) {
      CopyFrontToBack(*b);
      break;
    }
    if (StoreSide(dialog, *b, i, false)) continue;
    LONG lo = 0, hi = 0;
    LimitsIn(i, inches, &lo, &hi);
    // The inch warning takes whole inches and hundredths apart: 196 is passed as 1 and 96.
    if (inches)
      ShowRangeWarning(dialog, 41, {int(lo / 100), int(lo % 100), int(hi / 100), int(hi % 100)});
    else
      ShowRangeWarning(dialog, 40, {int(lo), int(hi)});
    FocusDialogControl(dialog, kSides[i].edit);
    return false;
  }
  b->nBindingMode = IsDlgButtonChecked(dialog, kParallel) == BST_CHECKED ? 0 : 1;
  return true;
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID != UINT(kPicture)) return FALSE;
  const OEMDEV *b = DialogBlock(dialog);
  if (!b) return TRUE;
  const ModelInfo *m = PageModel();
  const LONG orientation = GetLayoutOrientation(m, b->nOrientation, *b);
  UINT image = 0, mask = 0;
  BindingMarginPicture(b->nBindingMode, orientation, GetBindingPosition(m, b->nOrientation, *b), &image, &mask);
  DrawMaskedPicture(item, image, mask);
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kBindingMarginTemplate, "Dlg_SetBindShift"), row(1410, "BindShift_Mode"),
          row(kParallel, "BindShift_Parallel"), row(kStretch, "BindShift_Auto"), row(1343, "BindShift_Front"),
          row(1345, "BindShift_Back"), row(kSame, "BindShift_Same"), row(1409, "BindShift_Unit"),
          row(kMillimetres, "BindShift_MM"), row(kInches, "BindShift_Inch")};
}

std::u16string SpinText(HWND dialog, int, LONG position) {
  const OEMDEV *b = DialogBlock(dialog);
  return ValueText(b && Inches(*b), position);
}

constexpr HelpIdPair kHelpIds[] = {
    {1410, 2340}, {1591, 2340}, {1242, 2340}, {1243, 2340}, {1343, 2300}, {1362, 2300}, {1364, 2300},
    {1347, 2300}, {1345, 2310}, {1399, 2310}, {1365, 2310}, {1367, 2310}, {1348, 2310}, {1423, 2320},
    {1409, 2330}, {1240, 2330}, {1241, 2330}, {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr ClipTestRow kClipRows[] = {{1410, 5}, {1409, 5}, {1242, 4}, {1243, 4}, {1240, 4}, {1241, 4},
                                     {1343, 2}, {1347, 2}, {1345, 2}, {1348, 2}, {1423, 3}, {1, 1},
                                     {2, 1},    {1032, 1}, {9, 1},    {0, 0}};
constexpr int kReadOnly[] = {1235, 1410, 1242, 1243, 1343, 1362, 1364, 1347, 1345,
                             1365, 1367, 1348, 1423, 1409, 1240, 1241, 1032, 0};

const SettingDialog &Description() {
  // Built once on first use and then kept, because SettingDialogProc receives it by reference with
  // each message.
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kBindingMarginTemplate;
    s.section = "Dlg_SetBindShift";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 2290;
    s.readOnly = kReadOnly;
    s.clipRows = kClipRows;
    s.clipBanner = u"Binding Margin Settings Dialog";
    s.stopIcons = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.spinText = &SpinText;
    return s;
  }();
  return d;
}

}  // namespace

void BindingMarginPicture(int mode, LONG orientation, LONG binding, UINT *image, UINT *mask) {
  // Per mode and orientation: {positions, image} rows, the last one the rest.
  struct Row {
    LONG a, b;
    UINT image;
  };
  static const Row kPortrait[2][4] = {{{1, 16, 1025}, {6, 17, 1026}, {7, 7, 1074}, {0, 0, 1024}},
                                      {{1, 16, 1031}, {6, 17, 1032}, {7, 7, 1078}, {0, 0, 1030}}};
  static const Row kLandscape[2][4] = {{{2, 17, 1029}, {3, 3, 1076}, {5, 16, 1028}, {0, 0, 1027}},
                                       {{2, 17, 1035}, {3, 3, 1080}, {5, 16, 1034}, {0, 0, 1033}}};
  // Searches the first three rows for the binding position and ends on the fourth, the fallback,
  // if none matches. In portrait with mode 0, position 6 hits the second row: image 1026, mask
  // 1038. Position 7 gives 1074 with mask 1075, and position 2 falls through to 1024 with mask
  // 1036.
  const Row *rows = orientation == 2 ? kLandscape[mode ? 1 : 0] : kPortrait[mode ? 1 : 0];
  const Row *r = rows;
  while (r != rows + 3 && r->a != binding && r->b != binding) ++r;
  *image = r->image;
  // The masks of the first set lie 12 after their images, those of the second set one after.
  *mask = r->image >= 1074 ? r->image + 1 : r->image + 12;
}

INT_PTR CALLBACK BindingMarginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
