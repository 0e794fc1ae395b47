/*
 * Lets the user set brightness and, on some sheets, contrast in the working settings block, with a
 * slider, an edit and a spin control per row. One table describes the three rows and the functions
 * work by row number; density is set up and filled like the others but stays hidden.
 * SettingDialogProc drives the dialog through the callbacks in Description: start-up lays out the
 * rows, sets their ranges and fills them, and from then on valid edits go straight into the block.
 * Slider moves become edit text and take the same path. g_vars keeps the dialog's own filling
 * apart from the user's changes.
 */
#include "color_adjustment_dialog.h"

#include <algorithm>

#include "dialog_functions.h"
#include "number_texts.h"
#include "page_hints.h"
#include "setting_dialog.h"
#include "settings_helpers.h"

namespace {

// Positions in Row::ids. The columns of kRows must keep this order, and kRowControls, being last,
// is their count.
enum { kLabel, kSlider, kLower, kUpper, kCentre, kEdit, kSpin, kUnit, kRowControls };

struct Row {
  int ids[kRowControls];
  int8_t OEMDEV::*field;
  bool fives;  // stored and stepped in multiples of 5, the slider in fifths
  int warning;  // the message slot of OK's range warning
};
constexpr int kDensity = 0, kBrightness = 1, kContrast = 2;
// The order must match kDensity, kBrightness and kContrast, which index this table. Density's
// warning slot of 0 is not used, as OK does not check that row.
const Row kRows[3] = {
    {{2357, 2363, 2358, 2359, 2362, 2360, 2361, 2366}, &OEMDEV::nMonoDensity, false, 0},
    {{1452, 1733, 1456, 1457, 2364, 1453, 1454, 1455}, &OEMDEV::nMonoBrightness, true, 80},
    {{1458, 1734, 1462, 1463, 2365, 1459, 1460, 1461}, &OEMDEV::nMonoContrast, true, 81},
};
constexpr int kSeparator = 1069, kDefault = 1032, kHelp = 9;

// The dialog variables: one run at a time, reset at start-up.
struct Variables {
  bool filling;     // the rows are being filled from the block: their edits store nothing
  bool touched[3];  // the user changed the row (a stored value outside the limits stays until then)
} g_vars{};

struct Limits {
  LONG lower, upper;
};
// Without a model both limits are 0, so 0 is the one value a row then accepts.
Limits LimitsOf(int row) {
  const ModelInfo *m = PageModel();
  if (!m) return {0, 0};
  const NumberLimits n = row == kDensity ? m->density : row == kBrightness ? m->brightness : m->contrast;
  if (!kRows[row].fives) return {n.nMinimum, n.nMaximum};
  return {RoundedColorLimit(n.nMinimum), RoundedColorLimit(n.nMaximum)};
}

// Looks in a single column of the table, so an id that belongs to another part of a row also gives
// -1.
int RowOf(int controlId, int part) {
  for (int r = 0; r < 3; ++r)
    if (kRows[r].ids[part] == controlId) return r;
  return -1;
}

// For a row in fives, 35 is position 7 and -50 is -10. The division cuts toward zero, so 37 is
// position 7 too.
LONG SliderPosition(int row, LONG value) { return kRows[row].fives ? value / 5 : value; }

// The rectangle in the dialog's client coordinates, which SetWindowPos expects for a child; all
// zeros when the control does not exist.
RECT ClientRect(HWND dialog, int id) {
  RECT r{};
  if (HWND c = GetDlgItem(dialog, id)) {
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  }
  return r;
}

void MoveTo(HWND dialog, int id, LONG left, LONG top) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowPos(c, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HideRow(HWND dialog, int row) {
  for (int id : kRows[row].ids)
    if (HWND c = GetDlgItem(dialog, id)) {
      ShowWindow(c, SW_HIDE);
      // Disabled as well, because a hidden control that is still enabled can answer its keyboard
      // mnemonic.
      EnableWindow(c, FALSE);
    }
}

// The UI driver's sheets show brightness and contrast in the places of the first two rows, the plug-in's
// brightness alone; the density row is never shown. What the hidden rows free is taken off the bottom.
void Layout(HWND dialog, const SheetContext *ctx) {
  RECT window{}, ok{};
  GetWindowRect(dialog, &window);
  if (HWND c = GetDlgItem(dialog, IDOK)) GetWindowRect(c, &ok);
  // Taken before anything moves: the freed height is measured from where contrast stood at first.
  RECT before[3][kRowControls];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < kRowControls; ++k) before[r][k] = ClientRect(dialog, kRows[r].ids[k]);
  auto moveRow = [&](int from, int onto) {
    // The centre mark keeps its own left edge and takes just the top of the target row; the other
    // controls take both.
    for (int k = 0; k < kRowControls; ++k)
      MoveTo(dialog, kRows[from].ids[k], k == kCentre ? before[from][k].left : before[onto][k].left, before[onto][k].top);
  };
  const bool uiDriver = !IsPluginHost(ctx);
  if (uiDriver) moveRow(kContrast, kBrightness);
  moveRow(kBrightness, kDensity);
  HideRow(dialog, kDensity);
  if (!uiDriver) HideRow(dialog, kContrast);
  const RECT last = ClientRect(dialog, kRows[uiDriver ? kContrast : kBrightness].ids[kCentre]);
  // If contrast's centre mark ended at 180 and the last visible one now ends at 120, 60 is freed,
  // and the controls below move up by that much.
  const LONG freed = std::max<LONG>(0, before[kContrast][kCentre].bottom - last.bottom);
  for (int id : {kSeparator, int(IDOK), int(IDCANCEL), kHelp, kDefault}) {
    const RECT r = ClientRect(dialog, id);
    MoveTo(dialog, id, r.left, r.top - freed);
  }
  // This is the old window height less the freed part, as ok.bottom cancels out. With a window
  // from 100 to 500, OK ending at 480 and 60 freed: 420 + 20 - 100 = 340.
  const LONG height = (ok.bottom - freed) + (window.bottom - ok.bottom) - window.top;
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetUpRow(HWND dialog, int row) {
  const Row &w = kRows[row];
  const Limits l = LimitsOf(row);
  SendDlgItemMessageW(dialog, w.ids[kEdit], EM_LIMITTEXT, WPARAM(GetWiderNumberLength(l.lower, l.upper)), 0);
  SendDlgItemMessageW(dialog, w.ids[kSpin], UDM_SETRANGE32, WPARAM(l.lower), LPARAM(l.upper));
  HWND slider = GetDlgItem(dialog, w.ids[kSlider]);
  // The message packs both ends into 16-bit halves, so a negative end travels as its two's
  // complement: -10 is sent as 0xFFF6.
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(WORD(SliderPosition(row, l.lower)), WORD(SliderPosition(row, l.upper))));
  SendMessageW(slider, TBM_SETTICFREQ, 1, 0);
  SendMessageW(slider, TBM_SETPAGESIZE, 0, 1);
  SendMessageW(slider, TBM_SETLINESIZE, 0, 1);
  SetEditText(dialog, w.ids[kLower], qv::format_or_verbatim(u"%d", {int(l.lower)}));
  SetEditText(dialog, w.ids[kUpper], qv::format_or_verbatim(u"+%d", {int(l.upper)}));
  // A single entry starting at second 0 keeps the step the same however long an arrow is held.
  UDACCEL step{0, UINT(w.fives ? 5 : 1)};
  SendDlgItemMessageW(dialog, w.ids[kSpin], UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
}

// Spin, edit and slider from the block; a value outside the limits is shown at the nearer limit.
void FillRows(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // SetDlgItemInt raises EN_CHANGE, which comes back through Command into OnEdit. Without the
  // flag, a stored 60 shown at a limit of 50 would be overwritten with 50 and count as the user's
  // change.
  g_vars.filling = true;
  for (int r = 0; r < 3; ++r) {
    const Limits l = LimitsOf(r);
    const LONG shown = std::clamp<LONG>(b->*kRows[r].field, l.lower, l.upper);
    SendDlgItemMessageW(dialog, kRows[r].ids[kSpin], UDM_SETPOS32, 0, shown);
    SetDlgItemInt(dialog, kRows[r].ids[kEdit], UINT(shown), TRUE);
    SendDlgItemMessageW(dialog, kRows[r].ids[kSlider], TBM_SETPOS, TRUE, SliderPosition(r, shown));
  }
  g_vars.filling = false;
}

// Both callers run this after the rules, so controls the rules enabled are disabled again on a
// sheet that cannot be edited.
void ReadOnlyStep(HWND dialog, const SheetContext *ctx) {
  ShowWindow(GetDlgItem(dialog, kRows[kDensity].ids[kUnit]), SW_HIDE);
  if (IsSettingsEditable(ctx)) return;
  for (const Row &w : kRows)
    for (int id : w.ids) EnableWindow(GetDlgItem(dialog, id), FALSE);
}

// Ranges are set before the values because spin and slider cut a position to their current range.
void Start(HWND dialog, const SheetContext *ctx) {
  Layout(dialog, ctx);
  for (int r = 0; r < 3; ++r) SetUpRow(dialog, r);
  FillRows(dialog, ctx);
  RunDialogConstraints(dialog, 0);
  ReadOnlyStep(dialog, ctx);
}

// The edit's value when it translates and lies within the row's limits.
bool EditValue(HWND dialog, int row, LONG *value) {
  BOOL translated = FALSE;
  const int v = int(GetDlgItemInt(dialog, kRows[row].ids[kEdit], &translated, TRUE));
  const Limits l = LimitsOf(row);
  // Empty text or a lone minus sign does not translate. On failure the caller's value is left as
  // it was.
  if (!translated || v < l.lower || v > l.upper) return false;
  *value = v;
  return true;
}

void Store(HWND dialog, OEMDEV &b, int row, LONG value) {
  const Row &w = kRows[row];
  // In a row of fives 37 is stored as 35 and -37 as -35. Callers pass values that EditValue has
  // accepted, and those must fit the signed 8-bit field.
  b.*w.field = int8_t(w.fives ? value / 5 * 5 : value);
  // Setting the position by message sends no WM_HSCROLL, so this does not run OnSlider again.
  SendDlgItemMessageW(dialog, w.ids[kSlider], TBM_SETPOS, TRUE, SliderPosition(row, b.*w.field));
}

void OnEdit(HWND dialog, const SheetContext *ctx, int row) {
  KeepNumericChars(dialog, kRows[row].ids[kEdit], false, true);
  LONG v = 0;
  BOOL translated = FALSE;
  const int typed = int(GetDlgItemInt(dialog, kRows[row].ids[kEdit], &translated, TRUE));
  // Done before the range test, so the spin is told of a number even when the block will not take
  // it.
  if (translated) FollowEditWithSpin(dialog, kRows[row].ids[kSpin], typed);
  OEMDEV *b = GetWorkOEMDev(ctx);
  // While the text is incomplete or out of range, the block keeps the last value that passed.
  if (g_vars.filling || !b || !EditValue(dialog, row, &v)) return;
  g_vars.touched[row] = true;
  Store(dialog, *b, row, v);
}

void OnSlider(HWND dialog, const SheetContext *ctx, HWND slider) {
  // Scroll messages from a control that is not one of the row sliders end here.
  const int row = RowOf(GetDlgCtrlID(slider), kSlider);
  if (row < 0) return;
  const LONG pos = LONG(SendMessageW(slider, TBM_GETPOS, 0, 0));
  const LONG value = kRows[row].fives ? pos * 5 : pos;
  SendDlgItemMessageW(dialog, kRows[row].ids[kSpin], UDM_SETPOS32, 0, value);
  SetDlgItemInt(dialog, kRows[row].ids[kEdit], UINT(value), TRUE);
  // The text change above already reaches OnEdit through EN_CHANGE; a second pass stores the same
  // value again and changes nothing.
  OnEdit(dialog, ctx, row);
}

// Default: the three fields from the default block; the rules run only when one of them changed.
void OnDefault(HWND dialog, const SheetContext *ctx) {
  FocusDlgItem(dialog, kDefault);
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  OEMDEV defaults{};
  // The page's default block stands in when the printer's own defaults cannot be read.
  if (!ReadDefaultOEMDev(GetSheetPrinter(ctx), &defaults)) defaults = PageDefaultBlock();
  bool changed = false;
  for (int r = 0; r < 3; ++r) {
    int8_t OEMDEV::*f = kRows[r].field;
    // Compared before the field is overwritten on the next line.
    changed |= b->*f != defaults.*f;
    b->*f = defaults.*f;
    // With the mark cleared, OK leaves the default as it is, even one outside the limits that is
    // shown at the nearer limit.
    g_vars.touched[r] = false;
  }
  FillRows(dialog, ctx);
  if (changed) {
    RunDialogConstraints(dialog, 0);
    ShowDialogHint(dialog, ctx, kColorAdjustmentTemplate, TRUE);
  }
  ReadOnlyStep(dialog, ctx);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  if (id == kDefault) {
    if (code == BN_CLICKED) OnDefault(dialog, ctx);
    return TRUE;
  }
  // The hidden density edit is found as well. Other ids get -1, while edit notifications other
  // than EN_CHANGE are answered without any work.
  const int row = RowOf(id, kEdit);
  if (row < 0) return -1;
  if (code == EN_CHANGE) OnEdit(dialog, ctx, row);
  return TRUE;
}

// OK checks brightness and, on the UI driver's sheets, contrast; a row the user never changed keeps its value.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  for (int row : {kBrightness, kContrast}) {
    // Contrast is hidden on these sheets and comes last in the list, so leaving the loop skips
    // nothing else.
    if (row == kContrast && IsPluginHost(ctx)) break;
    LONG v = 0;
    // Untouched rows are checked too, but they pass because filling showed them within the limits:
    // a stored 60 with a limit of 50 shows 50, passes and stays 60.
    if (!EditValue(dialog, row, &v)) {
      const Limits l = LimitsOf(row);
      ShowRangeWarning(dialog, kRows[row].warning, {int(l.lower), int(l.upper)});
      FocusDialogControl(dialog, kRows[row].ids[kEdit]);
      return false;
    }
    if (b && g_vars.touched[row]) Store(dialog, *b, row, v);
  }
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kColorAdjustmentTemplate, "Dlg_ColorAdjust_T1"), row(2357, "Dnst_Density"),
          row(1452, "ColAdj_Brightness"), row(1458, "ColAdj_Contrast")};
}

const HelpIdPair *HelpIds() {
  // Static because Description keeps a bare pointer to the data. The zero pair must stay last as
  // the end mark.
  static const std::vector<HelpIdPair> ids = [] {
    std::vector<HelpIdPair> v;
    const DWORD help[3] = {6201, 6200, 6210};
    for (int r = 0; r < 3; ++r)
      for (int id : kRows[r].ids) v.push_back({DWORD(id), id == 2366 ? DWORD(-1) : help[r]});
    v.push_back({DWORD(kDefault), 9510});
    v.push_back({DWORD(kSeparator), DWORD(-1)});
    v.push_back({0, 0});
    return v;
  }();
  return ids.data();
}

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kColorAdjustmentTemplate;
    s.section = "Dlg_ColorAdjust_T1";
    s.strings = &Strings;
    s.helpIds = HelpIds();
    s.helpContext = 6150;
    // The snapshot comes before the start-up's rules, so Cancel undoes them too.
    s.initConstraints = false;
    // g_vars outlives a dialog, so marks from an earlier run would otherwise count as changes in
    // the next.
    s.reset = [] { g_vars = {}; };
    s.fill = &Start;
    s.accept = &Accept;
    s.command = &Command;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK ColorAdjustmentDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // lParam is zero when the window's own scroll bar sends the message, and there is no row to
  // update then. Until the dialog has its context, messages go on to the common procedure.
  if (message == WM_HSCROLL && lParam && DialogContext(dialog)) {
    OnSlider(dialog, DialogContext(dialog), reinterpret_cast<HWND>(lParam));
    return TRUE;
  }
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
