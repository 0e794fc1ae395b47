/*
 * Runs the numbering settings dialog by describing it to the shared SettingDialogProc, which is
 * handed the same description with every message. A choice in a combo box goes through the
 * constraint rules into the work OEMDEV block as it is made, while a typed start number is stored
 * by Accept after a range check. The model record sets the limits of the start number and decides
 * whether the kind and the colour are shown. The option rows are shared by the whole process and
 * must be loaded before a combo box is filled, which Fill sees to.
 */
#include "numbering_dialog.h"

#include <cstddef>
#include <mutex>

#include "dialog_functions.h"
#include "message_texts.h"
#include "number_texts.h"
#include "option_rows.h"
#include "setting_dialog.h"

namespace {

constexpr int kTypeLabel = 1705, kType = 1706, kPagesCombo = 1708, kColorLabel = 1717, kColor = 1039,
              kDensityLabel = 2341, kDensity = 2342, kStart = 1714, kStartSpin = 1715, kRangeLabel = 1716;

constexpr OptionRowSpec kTypes[] = {{"NME_Type_Stamp", 0, u"Stamp"}, {"NME_Type_WM", 1, u"Watermark"}};
constexpr OptionRowSpec kPages[] = {{"NME_PTP_AllPages", 0, u"All Pages"}, {"NME_PTP_1stPageOnly", 1, u"First Page Only"}};
constexpr OptionRowSpec kColors[] = {
    {"NME_Color_Black", 0, u"Black"}, {"NME_Color_Red", 1, u"Red"}, {"NME_Color_Blue", 2, u"Blue"}};
// Each array has one item more than its spec table, and the combo fills below are given no count.
// The arrays outlive any one dialog, so Load fills them under a once flag.
OptionItem g_types[std::size(kTypes) + 1], g_pages[std::size(kPages) + 1], g_colors[std::size(kColors) + 1];

void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_types, kTypes, std::size(kTypes));
    BuildOptionRows(g_pages, kPages, std::size(kPages));
    BuildOptionRows(g_colors, kColors, std::size(kColors));
    LoadOptionRowTexts({{"NME_Type", g_types}, {"NME_PagetoPrint", g_pages}, {"NME_Color", g_colors}});
  });
}

struct Limits {
  LONG minimum, maximum;
};
// The model's limits are taken only when the maximum is above zero and not below the minimum;
// otherwise, or without a model, the range is 1 to 9999. A record with 0 and 0 gives 1 to 9999,
// while 0 and 500 is kept, so zero can be a valid start number.
Limits StartLimits() {
  const ModelInfo *m = PageModel();
  if (!m || m->nStartNumberMax <= 0 || m->nStartNumberMin > m->nStartNumberMax) return {1, 9999};
  return {m->nStartNumberMin, m->nStartNumberMax};
}
bool TypeShown() { return PageModel() && PageModel()->NumberDlg_Type != 0; }
bool ColorShown() { return PageModel() && PageModel()->NumberDlg_Color != 0; }

BlockField Type(OEMDEV &b) { return Field(b.nNumberingType); }
BlockField Mode(OEMDEV &b) { return Field(b.nNumberingMode); }
BlockField Color(OEMDEV &b) { return Field(b.nNumberingColor); }
BlockField Density(OEMDEV &b) { return Field(b.nNumberingDensity); }
// Built by hand from the byte offset with a width of two bytes, where the other accessors leave
// that to Field.
BlockField Start(OEMDEV &b) { return {reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, nNumberingStartNum), 2}; }

// The combo boxes and the fields they show.
struct ComboField {
  int combo;
  BlockField (*field)(OEMDEV &);
};
// ShowFields and Command both walk this table, so a combo box and its field are paired in one
// place. Density is listed although Fill hides its combo box and gives it no rows.
constexpr ComboField kCombos[] = {{kType, &Type}, {kPagesCombo, &Mode}, {kColor, &Color}, {kDensity, &Density}};

void ShowFields(HWND dialog, OEMDEV &b) {
  for (const ComboField &c : kCombos) SelectOptionValue(dialog, c.combo, c.field(b).get());
  SendDlgItemMessageW(dialog, kStartSpin, UDM_SETPOS32, 0, LPARAM(Start(b).get()));
  SetDlgItemInt(dialog, kStart, UINT(Start(b).get()), FALSE);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  Load();
  const Limits l = StartLimits();
  SendDlgItemMessageW(dialog, kStart, EM_LIMITTEXT, WPARAM(GetWiderNumberLength(l.minimum, l.maximum)), 0);
  // The range has to be set before ShowFields sets the position, because an up-down control moves
  // a position outside its range to the nearest limit.
  SendDlgItemMessageW(dialog, kStartSpin, UDM_SETRANGE32, WPARAM(l.minimum), LPARAM(l.maximum));
  // The label's model text is a format for the limits; one that does not fit them is shown as it stands.
  WCHAR format[48] = {};
  GetDlgItemTextW(dialog, kRangeLabel, format, 48);
  const std::u16string range = qv::format_or_verbatim(format, {int(l.minimum), int(l.maximum)}).substr(0, 47);
  SetDlgItemTextW(dialog, kRangeLabel, reinterpret_cast<LPCWSTR>(range.c_str()));
  FillOptionCombo(dialog, kType, g_types);
  FillOptionCombo(dialog, kPagesCombo, g_pages);
  FillOptionCombo(dialog, kColor, g_colors);
  ShowFields(dialog, *b);
  if (!TypeShown())
    for (int id : {kTypeLabel, kType, 2539}) ShowDlgItem(dialog, id, FALSE);
  if (!ColorShown())
    for (int id : {kColorLabel, kColor, 2542}) ShowDlgItem(dialog, id, FALSE);
  for (int id : {kDensityLabel, kDensity, 2543}) ShowDlgItem(dialog, id, FALSE);
}

// Returns TRUE for the controls it handles, 0 when there is no work block and -1 for any other id.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  for (const ComboField &c : kCombos) {
    if (id != c.combo) continue;
    if (code != CBN_SELENDOK) return TRUE;
    // The callback reads the field again instead of using the row, so the combo box goes back to
    // whatever the block holds when it runs.
    if (const OptionItem *row = SelectedOptionRow(dialog, id))
      RunDialogChange(dialog, id, c.field(*b), row->head.nValue,
                      [&] { SelectOptionValue(dialog, id, c.field(*b).get()); });
    return TRUE;
  }
  if (id == kStart) {
    if (code == EN_CHANGE) KeepNumericChars(dialog, kStart, false, false);
    if (code == EN_KILLFOCUS) {
      // Only a declined result puts the focus back in the box; any other lets the user move on.
      // The typed number is not written to the block here, since Accept checks and stores it.
      if (RunDialogConstraints(dialog, kStart) == kConstraintDeclined) {
        FocusDialogControl(dialog, kStart);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      } else {
        RefreshDialogHint(dialog);
      }
    }
    return TRUE;
  }
  return -1;
}

void TakeDefaults(HWND, OEMDEV &w, const OEMDEV &d) {
  // The cast is there because the accessors take a non-const block; only get() is called on the
  // defaults.
  OEMDEV &from = const_cast<OEMDEV &>(d);
  for (auto field : {&Type, &Color, &Mode, &Start, &Density}) field(w).set(field(from).get());
}

// A combo box's row stored; false without a selection. A combo the model hides is not read: its value
// cannot be chosen there, so a value missing from its table must not hold OK.
bool StoreCombo(HWND dialog, int id, BlockField field, bool shown) {
  if (!shown) return true;
  const OptionItem *row = SelectedOptionRow(dialog, id);
  if (!row) {
    FocusDialogControl(dialog, id);
    return false;
  }
  field.set(row->head.nValue);
  return true;
}

// The combo boxes are stored first, and the first one without a selected row ends the check with
// the focus on it. Their values are already in the block when the start number is tested.
bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  if (!StoreCombo(dialog, kType, Type(*b), TypeShown()) || !StoreCombo(dialog, kColor, Color(*b), ColorShown()) ||
      !StoreCombo(dialog, kPagesCombo, Mode(*b), true))
    return false;
  BOOL number = FALSE;
  // An empty box gives 0 with the flag left FALSE, so the flag must be tested too: with a minimum
  // of 0 the value alone would pass.
  const UINT v = GetDlgItemInt(dialog, kStart, &number, FALSE);
  const Limits l = StartLimits();
  if (number && LONG(v) >= l.minimum && LONG(v) <= l.maximum) {
    Start(*b).set(LONG(v));
    return true;
  }
  qv::stores::MessageBoxFromSlots(dialog, 1, 2, 96, MB_OK | MB_ICONWARNING, UINT(l.minimum), UINT(l.maximum));
  FocusDialogControl(dialog, kStart);
  return false;
}

BOOL DrawItem(HWND, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kType: case kPagesCombo: case kColor: case kDensity: return DrawOptionRowItem(item);
  }
  return FALSE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kType: case kPagesCombo: case kColor: case kDensity: item->itemHeight = 16; return TRUE;
  }
  return FALSE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kNumberingTemplate, "Dlg_NumberingEdit"), row(kTypeLabel, "NME_Type"), row(1710, "NME_PagetoPrint"),
          row(1712, "NME_StartNumber"), row(kRangeLabel, "NME_StartNumberRange"), row(kColorLabel, "NME_Color"),
          row(kDensityLabel, "NME_Density")};
}

// A label and its control share one help topic, and the pair of zeros ends the table.
constexpr HelpIdPair kHelpIds[] = {{1705, 5440}, {1706, 5440}, {1710, 5420}, {1708, 5420}, {1717, 5450},
                                   {1039, 5450}, {1712, 5430}, {1714, 5430}, {1715, 5430}, {1716, 5430},
                                   {1032, 9510}, {1015, DWORD(-1)}, {1016, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};
constexpr int kReadOnly[] = {1705, 1706, 1710, 1708, 1717, 1039, 2341, 2342, 1712, 1714, 1715, 1716, 1579, 1032, 0};

const SettingDialog &Description() {
  // Built on the first call and kept for the life of the process, so the reference stays good from
  // one message to the next.
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kNumberingTemplate;
    s.section = "Dlg_NumberingEdit";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 5441;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    s.combos = true;
    s.fill = &Fill;
    s.takeDefaults = &TakeDefaults;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK NumberingEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
