/*
 * Lets the user type a paper width and length in millimetres or inches and keeps both units of
 * each size in the working OEMDEV block. The exported functions turn an axis (a dimension's limits
 * and fineness) and a size into edit texts, spin values and range labels, and parse a text back
 * into a size. The dialog half finds the input or output paper fields through TargetOf, shows them
 * with ShowRanges and then ShowSizes, and stores valid typing as it happens. The shared g_vars
 * keeps texts written by a unit switch or during OK from being stored as typing, and remembers
 * which inch texts were typed.
 */
#include "user_paper_dialog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "number_texts.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "user_paper_units.h"

namespace {

constexpr int kWidthEdit = 1336, kLengthEdit = 1337, kWidthSpin = 1338, kLengthSpin = 1339;
constexpr int kWidthLabel = 1273, kLengthLabel = 1411, kMillimetres = 1240, kInches = 1241;

std::u16string Tenths(LONG v) {
  WCHAR t[32] = {};
  FormatTenths(v, t, 32);
  return t;
}
// The inch value counts thousandths on a fine axis and hundredths otherwise, so it has to be
// formatted with the same flag it was stored under.
std::u16string InchText(LONG v, bool fine) {
  WCHAR t[32] = {};
  (fine ? FormatThousandths : FormatHundredths)(v, t, 32);
  return t;
}
std::u16string Whole(LONG v) { return qv::format_or_verbatim(u"%d", {int(v)}); }

// The dialog variables: one run at a time, reset at start-up.
struct Variables {
  // Index 0 is set while a switch to millimetres runs, index 1 for inches; either one makes
  // OnSizeEdit stop before it stores.
  bool unitSwitch[2];
  // Set once a valid inch text was typed. On an axis that is not fine, Accept then parses the text
  // instead of keeping the stored size.
  bool inchEdited[2];  // width, length
  bool accepting;      // OK is storing
} g_vars{};

// Byte offsets into OEMDEV of the unit flag and of the sizes in both units; index 0 is the width,
// 1 the length. Being offsets and not pointers, one Target serves both the work block and the
// defaults in TakeDefaults.
struct Target {
  size_t unit, mm[2], in[2];
};
Target TargetOf(const SheetContext *ctx) {
  if (DialogFlags(ctx) & kDialogFlagOutputPaper)
    return {offsetof(OEMDEV, byUnitOutUserDefPaper),
            {offsetof(OEMDEV, sizOutUserDefPaperMM.cx), offsetof(OEMDEV, sizOutUserDefPaperMM.cy)},
            {offsetof(OEMDEV, sizOutUserDefPaperIN.cx), offsetof(OEMDEV, sizOutUserDefPaperIN.cy)}};
  return {offsetof(OEMDEV, byUnitInUserDefPaper),
          {offsetof(OEMDEV, sizInUserDefPaperMM.cx), offsetof(OEMDEV, sizInUserDefPaperMM.cy)},
          {offsetof(OEMDEV, sizInUserDefPaperIN.cx), offsetof(OEMDEV, sizInUserDefPaperIN.cy)}};
}
BlockField At(OEMDEV &b, size_t offset, int width) { return {reinterpret_cast<BYTE *>(&b) + offset, width}; }

struct Dimension {
  int edit, spin, label;
};
constexpr Dimension kDims[2] = {{kWidthEdit, kWidthSpin, kWidthLabel}, {kLengthEdit, kLengthSpin, kLengthLabel}};

UserPaperAxis AxisOf(int i) {
  const ModelInfo *m = PageModel();
  return i == 0 ? UserPaperWidthAxis(m) : UserPaperLengthAxis(m);
}

bool Inches(OEMDEV &b, const Target &t) { return At(b, t.unit, 1).get() != 0; }

// The block keeps millimetres in two bytes and inches in four; StoreSize has to use the same
// widths, or it would write over the bytes next to the field.
UserPaperSize SizeOf(OEMDEV &b, const Target &t, int i) {
  return {At(b, t.mm[i], 2).get(), At(b, t.in[i], 4).get()};
}
void StoreSize(OEMDEV &b, const Target &t, int i, const UserPaperSize &s) {
  At(b, t.mm[i], 2).set(s.mm);
  At(b, t.in[i], 4).set(s.in);
}

std::u16string EditText(HWND dialog, int id) {
  WCHAR t[64] = {};
  GetDlgItemTextW(dialog, id, t, 64);
  return t;
}

// The edit's text limit follows from the longer of the two limit texts, so it changes with the
// unit: 98 to 432 allows three characters, 3.88 to 17.00 allows five.
void ShowRanges(HWND dialog, bool inches) {
  for (int i = 0; i < 2; ++i) {
    const UserPaperAxis a = AxisOf(i);
    LONG lo = 0, hi = 0;
    UserPaperSpinRange(a, inches, &lo, &hi);
    SendDlgItemMessageW(dialog, kDims[i].spin, UDM_SETRANGE32, WPARAM(lo), LPARAM(hi));
    int limit = 0;
    const std::u16string label = UserPaperRangeLabel(a, inches, &limit);
    SetDlgItemTextW(dialog, kDims[i].label, reinterpret_cast<LPCWSTR>(label.c_str()));
    SendDlgItemMessageW(dialog, kDims[i].edit, EM_LIMITTEXT, WPARAM(limit), 0);
  }
}

// ShowRanges has to run first after a change of unit, since the spin clamps a new position to the
// range it has at that moment.
void ShowSizes(HWND dialog, OEMDEV &b, const Target &t) {
  const bool inches = Inches(b, t);
  for (int i = 0; i < 2; ++i) {
    const UserPaperAxis a = AxisOf(i);
    const UserPaperSize s = SizeOf(b, t, i);
    SetEditText(dialog, kDims[i].edit, UserPaperText(a, inches, s));
    SendDlgItemMessageW(dialog, kDims[i].spin, UDM_SETPOS32, 0, UserPaperSpinPosition(a, inches, s));
  }
}

void ShowUnit(HWND dialog, bool inches) {
  CheckRadioButton(dialog, kMillimetres, kInches, inches ? kInches : kMillimetres);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const Target t = TargetOf(ctx);
  ShowUnit(dialog, Inches(*b, t));
  ShowRanges(dialog, Inches(*b, t));
  ShowSizes(dialog, *b, t);
}

void Reset() { g_vars = {}; }

void TakeDefaults(HWND dialog, OEMDEV &work, const OEMDEV &defaults) {
  const Target t = TargetOf(DialogContext(dialog));
  OEMDEV &d = const_cast<OEMDEV &>(defaults);
  At(work, t.unit, 1).set(At(d, t.unit, 1).get());
  for (int i = 0; i < 2; ++i) {
    // Only the millimetres are taken from the defaults; the inch value is computed from them, so
    // that the stored pair agrees.
    const LONG mm = At(d, t.mm[i], 2).get();
    StoreSize(work, t, i, {mm, UserPaperInchOf(mm, AxisOf(i).fine)});
  }
}

// EN_CHANGE of a size edit: the spin follows the text, a size within the limits is stored.
void OnSizeEdit(HWND dialog, const SheetContext *ctx, int i) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const Target t = TargetOf(ctx);
  const bool inches = Inches(*b, t);
  const UserPaperAxis a = AxisOf(i);
  const std::u16string text = KeepNumericChars(dialog, kDims[i].edit, inches || a.fine, false);
  const WCHAR *w = reinterpret_cast<const WCHAR *>(text.c_str());
  // The spin position is derived from the text in the spin's own unit. On a fine millimetre axis
  // 98.4 reads as 9840 hundredths and becomes 984; otherwise 98 reads as 9800, becomes 980 and
  // then (980 + 5) / 10 = 98.
  LONG position = 0;
  if (inches)
    position = a.fine ? ParseThousandths(w) : ParseHundredths(w);
  else
    position = a.fine ? ParseHundredths(w) / 10 : (ParseHundredths(w) / 10 + 5) / 10;
  FollowEditWithSpin(dialog, kDims[i].spin, position);
  // Beyond this point the text counts as the user's own. A text written by a unit switch is
  // rounded for display, and storing it would replace the exact size.
  if (g_vars.unitSwitch[0] || g_vars.unitSwitch[1] || g_vars.accepting) return;
  if (auto s = ParseUserPaperText(a, inches, text)) {
    StoreSize(*b, t, i, *s);
    if (inches) g_vars.inchEdited[i] = true;
  }
}

void OnUnit(HWND dialog, const SheetContext *ctx, int id) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const int which = id == kMillimetres ? 0 : 1;
  // Raised before the controls are rewritten, because ShowSizes changes the edit texts and
  // OnSizeEdit must not store them.
  g_vars.unitSwitch[which] = true;
  // The inch texts about to appear are derived from the stored sizes, so neither counts as typed.
  if (id == kInches) g_vars.inchEdited[0] = g_vars.inchEdited[1] = false;
  const Target t = TargetOf(ctx);
  const LONG unit = IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1;
  // The change can be refused and the old unit put back, so the lines below read the unit from the
  // block again and do not rely on `unit`.
  RunDialogChange(dialog, id, At(*b, t.unit, 1), unit, [&] { ShowUnit(dialog, Inches(*b, t)); });
  ShowRanges(dialog, Inches(*b, t));
  ShowSizes(dialog, *b, t);
  g_vars.unitSwitch[which] = false;
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  switch (id) {
    case kWidthEdit:
    case kLengthEdit:
      if (code == EN_CHANGE) OnSizeEdit(dialog, ctx, id == kWidthEdit ? 0 : 1);
      return TRUE;
    case kMillimetres:
    case kInches:
      if (code == BN_CLICKED) OnUnit(dialog, ctx, id);
      return TRUE;
  }
  return -1;
}

// OK: the saved copy plus the unit and the two checked sizes.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx), *saved = GetSavedOEMDev(ctx);
  if (!b) return true;
  const Target t = TargetOf(ctx);
  // The sizes are taken out first because the copy on the next line overwrites the whole block,
  // size fields included.
  const UserPaperSize kept[2] = {SizeOf(*b, t, 0), SizeOf(*b, t, 1)};
  if (saved && saved != b) std::memcpy(b, saved, sizeof(OEMDEV));
  const bool inches = IsDlgButtonChecked(dialog, kMillimetres) != BST_CHECKED;
  At(*b, t.unit, 1).set(inches ? 1 : 0);
  UserPaperSize stored[2] = {};
  for (int i = 0; i < 2; ++i) {
    const UserPaperAxis a = AxisOf(i);
    std::optional<UserPaperSize> s;
    if (inches && !a.fine && !g_vars.inchEdited[i]) {
      // Untouched inch texts keep the exact sizes: reading the rounded text back would drift.
      const LONG lo = UserPaperInchMinimum(a.minimum, false), hi = UserPaperInchMaximum(a.maximum, false);
      // A kept size outside the limits leaves `s` empty and so ends in the same warning as a text
      // that does not parse.
      if (kept[i].in >= lo && kept[i].in <= hi) s = kept[i];
    } else {
      s = ParseUserPaperText(a, inches, EditText(dialog, kDims[i].edit));
    }
    if (!s) {
      // The width warns with slot 12 in millimetres and 13 in inches, the length with 14 and 15.
      const int slot = i == 0 ? (inches ? 13 : 12) : (inches ? 15 : 14);
      const std::u16string lower = UserPaperLimitText(a, inches, false), upper = UserPaperLimitText(a, inches, true);
      ShowRangeWarning(dialog, slot, {std::u16string_view(lower), std::u16string_view(upper)});
      FocusDialogControl(dialog, kDims[i].edit);
      return false;
    }
    StoreSize(*b, t, i, *s);
    stored[i] = *s;
  }
  const ModelInfo *m = PageModel();
  // Compared in the unit the user sees. Equal sizes pass; only a width strictly greater than the
  // length is refused.
  const bool wider = inches ? stored[0].in > stored[1].in : stored[0].mm > stored[1].mm;
  if (m && m->Paper_L_LargerThan_W && wider) {
    // Refused whether or not the model has a text for it.
    ShowMessageSlots(dialog, 1, 220);
    FocusDialogControl(dialog, kWidthEdit);
    return false;
  }
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kUserPaperTemplate, "Dlg_UserPaper"), row(1379, "UserPaper_Width"), row(1380, "UserPaper_Length"),
          row(1409, "UserPaper_Unit"), row(kMillimetres, "UserPaper_MM"), row(kInches, "UserPaper_Inch")};
}

// A position is already in the displayed unit, whole millimetres on an axis that is not fine, so
// it goes to Whole without the conversion that UserPaperText makes from tenths.
std::u16string SpinText(HWND dialog, int spinId, LONG position) {
  OEMDEV *b = DialogBlock(dialog);
  const bool inches = b && Inches(*b, TargetOf(DialogContext(dialog)));
  const UserPaperAxis a = AxisOf(spinId == kWidthSpin ? 0 : 1);
  if (inches) return InchText(position, a.fine);
  return a.fine ? Tenths(position) : Whole(position);
}

constexpr HelpIdPair kHelpIds[] = {{1379, 1200}, {1336, 1200}, {1338, 1200}, {1273, 1200}, {1380, 1210},
                                   {1337, 1210}, {1339, 1210}, {1411, 1210}, {1409, 1220}, {1240, 1220},
                                   {1241, 1220}, {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr ClipTestRow kClipRows[] = {{1379, 2}, {1273, 2}, {1380, 2}, {1411, 2}, {1409, 5}, {1240, 4},
                                     {1241, 4}, {1, 1},    {2, 1},    {1032, 1}, {9, 1},    {0, 0}};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kUserPaperTemplate;
    s.section = "Dlg_UserPaper";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 1190;
    s.clipRows = kClipRows;
    s.clipBanner = u"Custom Size Settings Dialog";
    s.initConstraints = false;
    s.reset = &Reset;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = [](HWND dialog, const SheetContext *ctx) {
      // The flag covers the whole of Accept, so an edit change that arrives meanwhile still moves
      // the spin but stores nothing.
      g_vars.accepting = true;
      const bool ok = Accept(dialog, ctx);
      g_vars.accepting = false;
      return ok;
    };
    s.command = &Command;
    s.spinText = &SpinText;
    return s;
  }();
  return d;
}

}  // namespace

// Without a model both limits are 0, not unbounded.
UserPaperAxis UserPaperWidthAxis(const ModelInfo *m) {
  return m ? UserPaperAxis{m->nUserPaperMinWidth, m->nUserPaperMaxWidth, m->bMfpFigure != 0}
           : UserPaperAxis{0, 0, false};
}
UserPaperAxis UserPaperLengthAxis(const ModelInfo *m) {
  return m ? UserPaperAxis{m->nUserPaperMinLength, m->nUserPaperMaxLength, m->bMfpFigure != 0}
           : UserPaperAxis{0, 0, false};
}

// The text can be coarser than the stored size: without `fine`, millimetres are shown whole
// although the block holds tenths. Reading such a text back need not give the same size.
std::u16string UserPaperText(const UserPaperAxis &a, bool inches, const UserPaperSize &s) {
  if (inches) return InchText(s.in, a.fine);
  return a.fine ? Tenths(s.mm) : Whole(UserPaperWholeMm(s.mm));
}

LONG UserPaperSpinPosition(const UserPaperAxis &a, bool inches, const UserPaperSize &s) {
  if (inches) return s.in;
  return a.fine ? s.mm : UserPaperWholeMm(s.mm);
}

// The limits in the spin's own unit. Limits of 984 and 4318 tenths become 98 and 432 on an axis
// that is not fine, so the rounded range can reach slightly past the exact one at both ends.
void UserPaperSpinRange(const UserPaperAxis &a, bool inches, LONG *lo, LONG *hi) {
  if (inches) {
    *lo = UserPaperInchMinimum(a.minimum, a.fine);
    *hi = UserPaperInchMaximum(a.maximum, a.fine);
  } else if (a.fine) {
    *lo = a.minimum;
    *hi = a.maximum;
  } else {
    *lo = UserPaperWholeMm(a.minimum);
    *hi = UserPaperWholeMm(a.maximum);
  }
}

std::u16string UserPaperRangeLabel(const UserPaperAxis &a, bool inches, int *textLimit) {
  LONG lo = 0, hi = 0;
  UserPaperSpinRange(a, inches, &lo, &hi);
  std::u16string l, h;
  if (inches) {
    l = InchText(lo, a.fine);
    h = InchText(hi, a.fine);
  } else if (a.fine) {
    l = Tenths(lo);
    h = Tenths(hi);
  } else {
    l = Whole(lo);
    h = Whole(hi);
  }
  if (textLimit) *textLimit = int(std::max(l.size(), h.size()));
  return (inches ? u"inch [" : u"mm [") + l + u"..." + h + u"]";
}

std::u16string UserPaperLimitText(const UserPaperAxis &a, bool inches, bool upper) {
  const LONG exact = upper ? a.maximum : a.minimum;
  if (inches)
    return InchText(upper ? UserPaperInchMaximum(exact, a.fine) : UserPaperInchMinimum(exact, a.fine), a.fine);
  if (a.fine) return Tenths(exact);
  // When rounding steps outside the exact limit, the exact one is added in brackets. An upper
  // limit of 4318 rounds to 432, and 4320 > 4318 gives "432(431.8)"; a limit of 4320 gives plain
  // "432".
  const LONG rounded = UserPaperWholeMm(exact);
  const bool outside = upper ? rounded * 10 > exact : rounded * 10 < exact;
  if (!outside) return Whole(rounded);
  return qv::format_or_verbatim(u"%d(%d.%d)", {int(rounded), int(exact / 10), int(exact % 10)});
}

std::optional<UserPaperSize> ParseUserPaperText(const UserPaperAxis &a, bool inches, const std::u16string &text) {
  if (text.empty()) return std::nullopt;
  const WCHAR *w = reinterpret_cast<const WCHAR *>(text.c_str());
  UserPaperSize s{};
  if (inches) {
    s.in = a.fine ? ParseThousandths(w) : ParseHundredths(w);
    s.mm = UserPaperMmOfInch(s.in, a.fine);
    // The test uses the typed unit and not the converted millimetres, so an inch limit shown in
    // the label is accepted even if its conversion rounds past the millimetre limit.
    if (s.in < UserPaperInchMinimum(a.minimum, a.fine) || s.in > UserPaperInchMaximum(a.maximum, a.fine))
      return std::nullopt;
    return s;
  }
  // The limits go along for a typed whole number because a plain 98 * 10 = 980 would fail the
  // check below against a minimum of 984.
  s.mm = a.fine ? ParseHundredths(w) / 10 : UserPaperTypedWholeMm(LONG(wcstol(w, nullptr, 10)), a.minimum, a.maximum);
  s.in = UserPaperHoldInch(UserPaperInchOf(s.mm, a.fine), a.minimum, a.maximum, a.fine);
  if (s.mm < a.minimum || s.mm > a.maximum) return std::nullopt;
  return s;
}

INT_PTR CALLBACK UserPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
