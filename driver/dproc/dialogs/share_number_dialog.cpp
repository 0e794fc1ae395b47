/*
 * Runs a small dialog that edits one number and its digit flag directly in the sheet's working
 * OEMDEV block. Which pair of fields it edits comes from two bits of the sheet's dialog flag word,
 * so SetShareNumberOpener has to run before the dialog opens; TargetOf turns those bits into field
 * addresses for the handlers. Typing and radio clicks go into the block at once and the preview is
 * redrawn from it, while Accept reads the controls once more and refuses a number out of range.
 * Description binds the handlers into the SettingDialog that SettingDialogProc runs.
 */
#include "share_number_dialog.h"

#include <cstddef>
#include <cstdlib>

#include "setting_dialog.h"

namespace {

constexpr int kEdit = 2109, kSpin = 2110, kEightDigits = 2167, kAsNeeded = 2168, kPreview = 2169;
// Two bits starting at bit 10: the mask is 3 << 10 = 0xC00, and opener 2 is stored as 0x800.
constexpr DWORD kOpenerShift = 10, kOpenerMask = 3u << kOpenerShift;

// The opener's pair: the number and its digit flag (0: exactly eight digits).
struct Target {
  BlockField number, digit;
};
// An opener value other than copy protect, an unset 0 included, falls to the header/footer pair.
// The digit flag is four bytes wide in one pair and one byte in the other, so the width has to
// travel with the address.
Target TargetOf(const SheetContext *ctx, OEMDEV &b) {
  BYTE *at = reinterpret_cast<BYTE *>(&b);
  if (ShareNumberOpener(ctx) == kShareNumberForCopyProtect)
    return {{at + offsetof(OEMDEV, dwStartNumber), 4}, {at + offsetof(OEMDEV, bDigit), 4}};
  return {{at + offsetof(OEMDEV, dwHFE_StartNumber), 4}, {at + offsetof(OEMDEV, bHFE_Digit), 1}};
}

bool InRange(LONG v) { return v >= kShareNumberMin && v <= kShareNumberMax; }

// The edit's digits as a number; 0 for an empty or too long text.
LONG TypedNumber(HWND dialog) {
  const std::u16string digits = KeepNumericChars(dialog, kEdit, false, false);
  // Nine decimal digits stay below 2^31, so the loop cannot overflow a LONG. The 0 returned
  // otherwise lies below kShareNumberMin and so fails InRange.
  if (digits.empty() || digits.size() > 9) return 0;
  LONG v = 0;
  for (char16_t c : digits) v = v * 10 + (c - u'0');
  return v;
}

void ShowPreview(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const Target t = TargetOf(ctx, b);
  const std::u16string text = ShareNumberPreview(t.number.get(), t.digit.get() == 0);
  SetDlgItemTextW(dialog, kPreview, reinterpret_cast<LPCWSTR>(text.c_str()));
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const Target t = TargetOf(ctx, *b);
  SendDlgItemMessageW(dialog, kEdit, EM_LIMITTEXT, 8, 0);
  // The range is set before the position below, because an up-down control clamps a position to
  // its current range.
  SendDlgItemMessageW(dialog, kSpin, UDM_SETRANGE32, WPARAM(kShareNumberMin), LPARAM(kShareNumberMax));
  ShowPreview(dialog, ctx, *b);
  SendDlgItemMessageW(dialog, kSpin, UDM_SETPOS32, 0, LPARAM(t.number.get()));
  SetDlgItemInt(dialog, kEdit, UINT(t.number.get()), FALSE);
  const bool eight = t.digit.get() == 0;
  CheckDlgButton(dialog, kEightDigits, eight ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kAsNeeded, eight ? BST_UNCHECKED : BST_CHECKED);
  ShowPreview(dialog, ctx, *b);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const Target t = TargetOf(ctx, *b);
  switch (id) {
    case kEdit:
      if (code != EN_CHANGE) return TRUE;
      // An empty edit or a typed 0 leaves the last good number in the block, and the preview goes
      // on showing that one.
      if (const LONG v = TypedNumber(dialog); InRange(v)) t.number.set(v);
      ShowPreview(dialog, ctx, *b);
      return TRUE;
    case kEightDigits:
    case kAsNeeded:
      if (code != BN_CLICKED) return TRUE;
      t.digit.set(IsDlgButtonChecked(dialog, kEightDigits) == BST_CHECKED ? 0 : 1);
      ShowPreview(dialog, ctx, *b);
      return TRUE;
  }
  return -1;
}

void TakeDefaults(HWND dialog, OEMDEV &w, const OEMDEV &d) {
  const SheetContext *ctx = DialogContext(dialog);
  // The cast only lets BlockField address the defaults; nothing is written through `source`.
  OEMDEV &from = const_cast<OEMDEV &>(d);
  const Target to = TargetOf(ctx, w), source = TargetOf(ctx, from);
  to.number.set(source.number.get());
  to.digit.set(source.digit.get());
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const Target t = TargetOf(ctx, *b);
  const LONG v = TypedNumber(dialog);
  // Nothing is stored until the range check has passed.
  if (!InRange(v)) {
    FocusDialogControl(dialog, kEdit);
    return false;
  }
  t.number.set(v);
  t.digit.set(IsDlgButtonChecked(dialog, kEightDigits) == BST_CHECKED ? 0 : 1);
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kShareNumberTemplate, "Dlg_DistributionNumEdit"), row(2165, "StartNumber"),
          row(2166, "StartNumberRange"), row(kEightDigits, "StartNumber8DigitFix"),
          row(kAsNeeded, "StartNumberRequireDigit"), row(2088, "StartNumberPreview")};
}

constexpr HelpIdPair kHelpIds[] = {{2165, 5950}, {2109, 5950}, {2110, 5950}, {2166, 5950}, {2167, 5960},
                                   {2168, 5970}, {2088, 5980}, {2169, 5980}, {1069, DWORD(-1)}, {1032, 9510},
                                   {0, 0}};
constexpr int kReadOnly[] = {2165, 2109, 2110, 2166, 2167, 2168, 2088, 2169, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kShareNumberTemplate;
    s.section = "Dlg_DistributionNumEdit";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 5940;
    s.readOnly = kReadOnly;
    s.initConstraints = false;
    s.ownRestorePoint = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    return s;
  }();
  return d;
}

}  // namespace

void SetShareNumberOpener(const SheetContext *ctx, int opener) {
  // The other flags pass through unchanged, and an opener above 3 is cut by the mask: 5 would be
  // stored as 1.
  SetDialogFlags(ctx, (DialogFlags(ctx) & ~kOpenerMask) | ((DWORD(opener) << kOpenerShift) & kOpenerMask));
}

int ShareNumberOpener(const SheetContext *ctx) { return int((DialogFlags(ctx) & kOpenerMask) >> kOpenerShift); }

std::u16string ShareNumberPreview(LONG number, bool eightDigits) {
  // Number 42 gives 00000042 with eight digits and 42 without.
  return qv::format_or_verbatim(eightDigits ? u"%08ld" : u"%ld", {long(number)});
}

INT_PTR CALLBACK DistributionNumEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
