/*
 * Runs two dialogs through the shared SettingDialogProc: the image shift with its four values, and
 * the tab shift with one width. For the first, kValues ties each edit and spin control to its
 * limits and to the two fields that hold the value in millimetres and inches. Typed text passes
 * through OnEdit, Store and ParseShiftText, which works out both copies; in the other direction
 * ShowAll writes ranges, texts and spin positions from the work block. The file-wide flag
 * g_switching keeps text written by the dialog itself from being stored as if typed. Accept tries
 * the values once more and refuses one that does not fit.
 */
#include "image_shift_dialog.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "dialog_functions.h"
#include "model_texts.h"
#include "number_texts.h"
#include "setting_dialog.h"

namespace {

constexpr int kMillimetres = 1240, kInches = 1241, kFront = 1262, kBack = 1263;

// One shift value: its controls, the name of its limits, and the byte offsets in OEMDEV of its two
// 16-bit copies; `back` marks the values that a one-sided job leaves alone.
struct Value {
  int edit, spin, unit;
  const char *section;
  size_t mm, inch;
  bool back;
};
// The order counts: ShowRanges takes entries 0 and 2, the horizontal values, for the captions of
// the front and back boxes.
constexpr Value kValues[4] = {
    {1258, 1259, 1260, "ImgShiftPrn_FrontH", offsetof(OEMDEV, nFrontImgShiftX), offsetof(OEMDEV, nFrontImgShiftX_Inch), false},
    {1269, 1256, 1270, "ImgShiftPrn_FrontV", offsetof(OEMDEV, nFrontImgShiftY), offsetof(OEMDEV, nFrontImgShiftY_Inch), false},
    {1265, 1266, 1267, "ImgShiftPrn_BackH", offsetof(OEMDEV, nBackImgShiftX), offsetof(OEMDEV, nBackImgShiftX_Inch), true},
    {1363, 1649, 1386, "ImgShiftPrn_BackV", offsetof(OEMDEV, nBackImgShiftY), offsetof(OEMDEV, nBackImgShiftY_Inch), true}};
constexpr int kBackControls[] = {1263, 1264, 1265, 1266, 1267, 1268, 1363, 1649, 1386};

// Set while a unit button is handled: the edits then show the other copy and must not store it back.
bool g_switching = false;

// The 16-bit pair of UDM_SETPOS and UDM_SETRANGE.
LPARAM SpinWord(LONG low, LONG high) {
  // Through SHORT a negative number keeps its two's complement word: -1000 becomes 0xFC18, which
  // the control reads back as -1000.
  const WORD l = WORD(SHORT(low)), h = WORD(SHORT(high));
  return MAKELPARAM(l, h);
}

BlockField At(OEMDEV &b, size_t offset) { return {reinterpret_cast<BYTE *>(&b) + offset, 2}; }
bool Inches(const OEMDEV &b) { return b.byImageShiftUnit != 0; }
bool OneSided(const OEMDEV &b) { return b.nDuplex == 1; }

// Limits in tenths of a millimetre; without a table entry they are -100.0 to +100.0 mm, which
// ShiftInchLimits turns into -393 to 393, or 3.93 inch either way.
ShiftLimits MmLimits(int i) {
  const SectionLimits *l = FindSectionLimits(kValues[i].section);
  return l ? ShiftLimits{l->minimum, l->maximum} : ShiftLimits{-1000, 1000};
}
ShiftLimits UnitLimits(int i, bool inches) { return inches ? ShiftInchLimits(MmLimits(i)) : MmLimits(i); }

std::u16string Number(LONG v, bool inches) {
  WCHAR t[32] = {};
  if (inches) FormatHundredths(v, t, 32);
  else FormatTenths(v, t, 32);
  return t;
}

std::u16string EditText(HWND dialog, int id) {
  WCHAR t[65] = {};
  GetDlgItemTextW(dialog, id, t, 65);
  return t;
}

// The value from its edit; false when nothing was stored.
bool Store(HWND dialog, OEMDEV &b, int i, bool clamp) {
  // True without reading the edit: with one-sided printing the back values stay as stored and must
  // not hold up Accept.
  if (kValues[i].back && OneSided(b)) return true;
  if (g_switching) return false;
  const std::u16string text = EditText(dialog, kValues[i].edit);
  ShiftValue v{};
  // Text that is empty or out of range leaves both copies as they were.
  if (!ParseShiftText(reinterpret_cast<const WCHAR *>(text.c_str()), Inches(b), MmLimits(i), clamp, &v)) return false;
  At(b, kValues[i].mm).set(v.mm);
  At(b, kValues[i].inch).set(v.inch);
  return true;
}

void ShowValue(HWND dialog, OEMDEV &b, int i) {
  if (kValues[i].back && OneSided(b)) return;
  const bool inches = Inches(b);
  const LONG v = At(b, inches ? kValues[i].inch : kValues[i].mm).get();
  SetEditText(dialog, kValues[i].edit, Number(v, inches));
  SendDlgItemMessageW(dialog, kValues[i].spin, UDM_SETPOS, 0, SpinWord(v, 0));
}

// "%c%d.%01d...%c%d.%01dmm]" (or hundredths and "inch]") of the side's horizontal limits after the caption's "[".
std::u16string RangeSuffix(ShiftLimits l, bool inches) {
  const int div = inches ? 100 : 10;
  // The sign is printed apart from the figure, as -5 / 10 is 0 and would lose it: in millimetres
  // -5 gives "-0.5" and 1000 gives "+100.0".
  auto part = [&](LONG v) {
    const LONG m = v < 0 ? -v : v;
    return qv::format_or_verbatim(inches ? u"%c%d.%02d" : u"%c%d.%01d",
                                  {int(v < 0 ? u'-' : u'+'), int(m / div), int(m % div)});
  };
  return part(l.minimum) + u"..." + part(l.maximum) + (inches ? u"inch]" : u"mm]");
}

void ShowRanges(HWND dialog, const OEMDEV &b) {
  const bool inches = Inches(b);
  for (int i = 0; i < 4; ++i) {
    const ShiftLimits l = UnitLimits(i, inches);
    const std::u16string lo = Number(l.minimum, inches), hi = Number(l.maximum, inches);
    SendDlgItemMessageW(dialog, kValues[i].edit, EM_LIMITTEXT, std::max(lo.size(), hi.size()), 0);
    // UDM_SETRANGE wants the maximum in the low word and the minimum in the high one, hence the
    // order of the arguments.
    SendDlgItemMessageW(dialog, kValues[i].spin, UDM_SETRANGE, 0, SpinWord(l.maximum, l.minimum));
    SetDlgItemTextW(dialog, kValues[i].unit, inches ? u"inch" : u"mm");
  }
  for (int side : {0, 2}) {
    const int box = side == 0 ? kFront : kBack;
    std::u16string caption = EditText(dialog, box);
    const size_t open = caption.find(u'[');
    if (open == std::u16string::npos) continue;
    // Cut just after the bracket, so a change of unit replaces the old range instead of adding to
    // it.
    caption.resize(open + 1);
    caption += RangeSuffix(UnitLimits(side, inches), inches);
    SetDlgItemTextW(dialog, box, reinterpret_cast<LPCWSTR>(caption.c_str()));
  }
}

void ShowButtons(HWND dialog, const OEMDEV &b) {
  CheckRadioButton(dialog, kMillimetres, kInches, Inches(b) ? kInches : kMillimetres);
}

// Showing a value never stores it back: in inches the millimetre copy would be taken from the rounded one.
void ShowAll(HWND dialog, OEMDEV &b) {
  // The earlier state comes back rather than false, since OnUnit calls this with the flag already
  // set and clears it itself.
  const bool was = g_switching;
  g_switching = true;
  ShowRanges(dialog, b);
  for (int i = 0; i < 4; ++i) ShowValue(dialog, b, i);
  g_switching = was;
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  if (OneSided(*b))
    for (int id : kBackControls) EnableWindow(GetDlgItem(dialog, id), FALSE);
  ShowButtons(dialog, *b);
  ShowAll(dialog, *b);
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  for (const Value &v : kValues) {
    // The inch copy is worked out from the default millimetres, not taken from the defaults' own
    // inch field: 50 (5.0 mm) gives (5000 + 127) / 254 = 20, or 0.20 inch. The const_cast only
    // suits At; the defaults are not written.
    const LONG mm = At(const_cast<OEMDEV &>(d), v.mm).get();
    At(w, v.mm).set(mm);
    At(w, v.inch).set(ShiftDefaultInch(mm));
  }
  w.byImageShiftUnit = d.byImageShiftUnit;
}

void OnEdit(HWND dialog, OEMDEV &b, int i) {
  const std::u16string text = KeepNumericChars(dialog, kValues[i].edit, true, true);
  const LONG parsed = ParseHundredths(reinterpret_cast<const WCHAR *>(text.c_str()));
  // ParseHundredths gives hundredths in either unit, while the millimetre spin counts tenths: 5.25
  // gives 525 in inches and 52 in millimetres.
  FollowEditWithSpin(dialog, kValues[i].spin, Inches(b) ? parsed : parsed / 10);
  Store(dialog, b, i, false);
}

void OnUnit(HWND dialog, OEMDEV &b, int id) {
  // Set before the unit changes: until ShowAll has run, the edits still hold figures of the old
  // unit, and storing one would read 10.0 mm as 10.00 inch.
  g_switching = true;
  RunDialogChange(dialog, id, Field(b.byImageShiftUnit), IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1,
                  [&] { ShowButtons(dialog, b); });
  ShowAll(dialog, b);
  g_switching = false;
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  for (int i = 0; i < 4; ++i)
    if (id == kValues[i].edit) {
      if (code == EN_CHANGE) OnEdit(dialog, *b, i);
      return TRUE;
    }
  if (id == kMillimetres || id == kInches) {
    if (code == BN_CLICKED) OnUnit(dialog, *b, id);
    return TRUE;
  }
  return -1;
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  // The unit goes first, because Store reads the texts by the block's unit.
  b->byImageShiftUnit = IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1;
  const bool inches = Inches(*b);
  for (int i = 0; i < 4; ++i) {
    // Values are stored one by one, and the first that fails ends the run with its warning and the
    // focus on its edit; the ones before it are already in the block.
    if (Store(dialog, *b, i, false)) continue;
    const ShiftLimits l = UnitLimits(i, inches);
    if (inches)
      ShowHundredthsRangeWarning(dialog, 43, l.minimum, l.maximum);
    else
      ShowRangeWarning(dialog, 42, {int(l.minimum / 10), int(l.maximum / 10)});
    FocusDialogControl(dialog, kValues[i].edit);
    return false;
  }
  return true;
}

std::u16string SpinText(HWND dialog, int, LONG position) {
  // The button tells the unit here, as the callback is given no sheet context.
  return Number(position, IsDlgButtonChecked(dialog, kMillimetres) != BST_CHECKED);
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kImageShiftTemplate, "Dlg_SetImgShiftPrn"), row(kFront, "ImgShiftPrn_Front"),
          row(1257, "ImgShiftPrn_FrontH"), row(1261, "ImgShiftPrn_FrontV"), row(kBack, "ImgShiftPrn_Back"),
          row(1264, "ImgShiftPrn_BackH"), row(1268, "ImgShiftPrn_BackV"), row(1409, "ImgShiftPrn_Unit"),
          row(kMillimetres, "ImgShiftPrn_MM"), row(kInches, "ImgShiftPrn_Inch")};
}

constexpr HelpIdPair kHelpIds[] = {
    {1262, 2400}, {1257, 2410}, {1258, 2410}, {1259, 2410}, {1260, 2410}, {1261, 2420}, {1269, 2420},
    {1256, 2420}, {1270, 2420}, {1425, 2430}, {1263, 2430}, {1264, 2440}, {1265, 2440}, {1266, 2440},
    {1267, 2440}, {1268, 2450}, {1363, 2450}, {1649, 2450}, {1386, 2450}, {1409, 2460}, {1240, 2460},
    {1241, 2460}, {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kReadOnly[] = {1262, 1257, 1258, 1259, 1260, 1261, 1269, 1256, 1270, 1263, 1264,
                             1265, 1266, 1267, 1268, 1363, 1649, 1386, 1409, 1240, 1241, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kImageShiftTemplate;
    s.section = "Dlg_SetImgShiftPrn";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 2390;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    // Left set from an earlier dialog, the flag would make Store refuse the front values, and
    // Accept could not succeed.
    s.reset = [] { g_switching = false; };
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.spinText = &SpinText;
    return s;
  }();
  return d;
}

// ---- Tab image shift ----

constexpr int kTabEdit = 2325, kTabSpin = 2326, kTabRange = 2327;

// Falls back to 100 to 150, that is 10.0 to 15.0 mm, when the table has no entry.
ShiftLimits TabLimits() {
  const SectionLimits *l = FindSectionLimits("TABImageShift");
  return l ? ShiftLimits{l->minimum, l->maximum} : ShiftLimits{100, 150};
}

// The width typed (tenths, hundredths cut); false for an empty text or one outside the limits.
bool StoreTab(HWND dialog, OEMDEV &b) {
  const std::u16string text = EditText(dialog, kTabEdit);
  if (text.empty()) return false;
  // A typed 12.59 gives 1259 and then 125, or 12.5 mm.
  const LONG v = ParseHundredths(reinterpret_cast<const WCHAR *>(text.c_str())) / 10;
  const ShiftLimits l = TabLimits();
  if (v < l.minimum || v > l.maximum) return false;
  b.nTABWidth_mm = SHORT(v);
  return true;
}

void FillTab(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const ShiftLimits l = TabLimits();
  const std::u16string lo = Number(l.minimum, false), hi = Number(l.maximum, false);
  SendDlgItemMessageW(dialog, kTabEdit, EM_LIMITTEXT, std::max(lo.size(), hi.size()), 0);
  SendDlgItemMessageW(dialog, kTabSpin, UDM_SETRANGE, 0, SpinWord(l.maximum, l.minimum));
  const LONG a = std::abs(l.minimum), z = std::abs(l.maximum);
  // With the fallback limits the label reads "mm[10.0...15.0]"; it stays empty when both limits
  // are 0.
  const std::u16string label =
      l.minimum == 0 && l.maximum == 0
          ? u""
          : u"mm" + qv::format_or_verbatim(u"[%d.%0d...%d.%0d]", {int(a / 10), int(a % 10), int(z / 10), int(z % 10)});
  SetDlgItemTextW(dialog, kTabRange, reinterpret_cast<LPCWSTR>(label.c_str()));
  SetEditText(dialog, kTabEdit, Number(b->nTABWidth_mm, false));
  SendDlgItemMessageW(dialog, kTabSpin, UDM_SETPOS, 0, SpinWord(b->nTABWidth_mm, 0));
  for (int id = 2324; id <= 2327; ++id) EnableShownControl(dialog, id, true);
}

INT_PTR TabCommand(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || id != kTabEdit) return b ? -1 : 0;
  if (code == EN_UPDATE) {
    const std::u16string text = KeepNumericChars(dialog, kTabEdit, true, true);
    FollowEditWithSpin(dialog, kTabSpin, ParseHundredths(reinterpret_cast<const WCHAR *>(text.c_str())) / 10);
    // The result can be dropped while typing: a width that does not fit yet leaves the stored one
    // in place, and AcceptTab tests again.
    StoreTab(dialog, *b);
  }
  return TRUE;
}

bool AcceptTab(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || StoreTab(dialog, *b)) return true;
  const ShiftLimits l = TabLimits();
  // The warning takes whole millimetres: limits of 100 and 150 are passed as 10 and 15.
  ShowRangeWarning(dialog, 55, {int(l.minimum / 10), int(l.maximum / 10)});
  FocusDialogControl(dialog, kTabEdit);
  return false;
}

std::vector<DisplayStringRow> TabStrings() {
  auto row = &DialogStringRow;
  return {row(kTabImageShiftTemplate, "Dlg_TABImageShift"), row(2324, "TABImageShiftValue"),
          row(kTabRange, "TABImageShiftRange")};
}

constexpr HelpIdPair kTabHelpIds[] = {{2324, 12440}, {2325, 12440},      {2326, 12440},
                                      {2327, 12440}, {1069, DWORD(-1)}, {1032, 9510}, {0, 0}};
constexpr int kTabReadOnly[] = {2325, 2326, 1032, 0};

const SettingDialog &TabDescription() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kTabImageShiftTemplate;
    s.section = "Dlg_TABImageShift";
    s.strings = &TabStrings;
    s.helpIds = kTabHelpIds;
    s.helpContext = 12430;
    s.readOnly = kTabReadOnly;
    s.stopIcons = true;
    s.fill = &FillTab;
    s.takeDefaults = [](HWND, OEMDEV &w, const OEMDEV &d) { w.nTABWidth_mm = d.nTABWidth_mm; };
    s.accept = &AcceptTab;
    s.command = &TabCommand;
    s.spinText = [](HWND, int, LONG position) { return Number(position, false); };
    return s;
  }();
  return d;
}

}  // namespace

// `out` is written only on success. ParseHundredths yields hundredths of the current unit, so
// inches are used as they are and millimetres are cut to tenths; the other copy is then rounded
// from that figure.
bool ParseShiftText(const WCHAR *text, bool inches, ShiftLimits limits, bool clamp, ShiftValue *out) {
  if (!text || !text[0]) return false;
  const LONG parsed = ParseHundredths(text);
  if (inches) {
    const ShiftLimits l = ShiftInchLimits(limits);
    LONG v = parsed, mm = ShiftInchToMm(v);
    if (v < l.minimum || v > l.maximum) {
      if (!clamp) return false;
      v = std::clamp(v, l.minimum, l.maximum);
      // Taken anew from the clamped figure: with limits of -1000 and 1000, a typed 5.00 becomes
      // 393 and its millimetre copy (393 * 254 + 50) / 100 = 998.
      mm = (v * 254 + 50) / 100;
    }
    *out = {mm, v};
    return true;
  }
  LONG v = parsed / 10, inch = ShiftMmToInch(v);
  const ShiftLimits li = ShiftInchLimits(limits);
  // Rounding can pass the inch limit, which is cut: 100.0 mm rounds to 394 where the limit is 393,
  // so the copy is held to it. Limits that both come to 0, as from 0.2 mm either way, are not
  // applied.
  if (li.minimum != 0 || li.maximum != 0) inch = std::clamp(inch, li.minimum, li.maximum);
  if (v < limits.minimum || v > limits.maximum) {
    if (!clamp) return false;
    v = std::clamp(v, limits.minimum, limits.maximum);
    inch = (v * 100 + 127) / 254;
  }
  *out = {v, inch};
  return true;
}

INT_PTR CALLBACK ImageShiftDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}

INT_PTR CALLBACK TabImageShiftDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(TabDescription(), dialog, message, wParam, lParam);
}
