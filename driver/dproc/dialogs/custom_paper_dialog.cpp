/*
 * Edits a printer's list of custom papers and on OK stores them as printer data and as spooler
 * forms. The list box owns the papers: each item's data points to a heap record, and the edits
 * work on the record at the current index. Before a paper is left by a selection change, Add or
 * OK, its name and size are checked and the constraint engine judges the size. The engine sees a
 * copy of the list in the dialog's state, which has to be synchronised before a pass. Sizes are
 * kept in thousandths of a millimetre whatever unit is shown, so switching units rounds only the
 * display.
 */
#include "custom_paper_dialog.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "constraint_table.h"
#include "custom_paper_units.h"
#include "devmode.h"
#include "dialog_functions.h"
#include "input_rules.h"
#include "number_texts.h"
#include "page_hints.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "user_paper_dialog.h"

namespace {

using qv::stores::CustomPaperData;
using qv::stores::CustomPaperEntry;
using qv::stores::kMaxCustomPapers;

constexpr int kListLabel = 1546, kList = 1547, kStopIcon = 1548, kAdd = 1549, kDelete = 1550;
constexpr int kNameLabel = 1552, kName = 1553;
constexpr int kWidthLabel = 1554, kWidth = 1555, kWidthSpin = 1556, kWidthRange = 1557;
constexpr int kLengthLabel = 1558, kLength = 1559, kLengthSpin = 1560, kLengthRange = 1561;
constexpr int kUnitGroup = 1409, kMillimetres = 1240, kInches = 1241;
constexpr int kStartHint = 2225;
// With the ending zero this fills the 20 characters of an entry's name field.
constexpr int kNameChars = 19;

struct Dimension {
  int edit, spin, label, range;
};
// Index 0 is the width and index 1 the length; AxisOf, StoreSize, OnSizeEdit and the range
// messages take the same index, so the order here must not change.
constexpr Dimension kDims[2] = {{kWidth, kWidthSpin, kWidthLabel, kWidthRange},
                                {kLength, kLengthSpin, kLengthLabel, kLengthRange}};

// The dialog's own record, a window property from start-up to WM_DESTROY.
struct State {
  // Refreshed from the list by SyncWork only, so between passes it may lag behind the records.
  CustomPaperData work{};   // the papers as the engine sees them: the list's records in order
  // OK compares against this: its names tell which forms to delete, and it is what a failed store
  // writes back. After a successful store it becomes the stored list.
  CustomPaperData start{};  // the printer data as it was at start-up
  // -1 stands for no entry. It can differ from the list box's selection while a selection change
  // is being checked.
  int current = -1;         // the entry the edits show
  bool unitSwitch[2]{};     // a unit button is being handled: no stores from the edits
  bool showing = false;     // the dialog writes the edits itself: no stores either
};
constexpr const char16_t *kStateProperty = u"QvCustomPaperState";

// Null before Fill has set the property and after Destroy has removed it, so callers test it.
State *StateOf(HWND dialog) {
  return static_cast<State *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty)));
}

// Copies the whole 20-character field and forces a zero into the last place, so a stored name
// without an ending zero stops after 19 characters.
std::u16string EntryName(const CustomPaperEntry &e) {
  WCHAR name[20] = {};
  std::memcpy(name, e.name, sizeof name);
  name[19] = 0;
  return name;
}
// Cuts the name to 19 characters and writes the whole field from a zeroed buffer, so nothing of a
// longer old name stays behind the new one.
void SetEntryName(CustomPaperEntry &e, std::u16string name) {
  name.resize(std::min<size_t>(name.size(), kNameChars));
  WCHAR out[20] = {};
  std::copy(name.begin(), name.end(), out);
  std::memcpy(e.name, out, sizeof out);
}
// The buffer has room for the ending zero and starts zeroed, so an empty control gives an empty
// text; longer text is cut to `chars`.
std::u16string ItemText(HWND dialog, int id, int chars = 64) {
  std::vector<WCHAR> t(size_t(chars) + 1, 0);
  GetDlgItemTextW(dialog, id, t.data(), chars + 1);
  return t.data();
}

// ---- The list box: item data is the entry's record ----

int Count(HWND dialog) { return int(SendDlgItemMessageW(dialog, kList, LB_GETCOUNT, 0, 0)); }
// Null for an index outside the list, -1 included; callers use that as their test for having no
// current entry. The pointer stays owned by the list item and is valid until OnDelete or Destroy
// frees it.
CustomPaperEntry *Record(HWND dialog, int index) {
  if (index < 0 || index >= Count(dialog)) return nullptr;
  const LRESULT data = SendDlgItemMessageW(dialog, kList, LB_GETITEMDATA, WPARAM(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<CustomPaperEntry *>(data);
}
int Selection(HWND dialog) {
  const LRESULT s = SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0);
  return s == LB_ERR ? -1 : int(s);
}

const ModelInfo *Model() { return PageModel(); }
// The model's precision: tenths of a millimetre and thousandths of an inch when true, whole
// millimetres and hundredths of an inch otherwise. Texts, spin positions and unit codes all have
// to follow the same answer.
bool Fine() { return Model() && Model()->bMfpFigure != 0; }

// Limits come from the model, and a rule then replaces the minimum and maximum separately, so a
// rule that sets just one of them leaves the model's other limit in force. Without a model and a
// rule both limits are 0.
CustomPaperAxis AxisOf(int i) {
  const ModelInfo *m = Model();
  CustomPaperAxis a{0, 0, Fine()};
  if (m) {
    a.minimum = i == 0 ? m->nUserPaperMinWidth : m->nUserPaperMinLength;
    a.maximum = i == 0 ? m->nUserPaperMaxWidth : m->nUserPaperMaxLength;
  }
  // The model's input rule, when it has one, governs the edit.
  if (const InputRule *rule = FindInputRule(kDims[i].edit)) {
    if (rule->minimum != kNoLimit) a.minimum = rule->minimum;
    if (rule->maximum != kNoLimit) a.maximum = rule->maximum;
  }
  return a;
}

int UnitCode(bool inches) { return inches ? (Fine() ? kUnitThousandthInch : kUnitHundredthInch) : (Fine() ? kUnitTenthMm : kUnitMillimetre); }
// The unit belongs to the paper, not to the dialog: two papers in the list may be shown in
// different units. Only without a current paper does the locale decide.
bool CurrentInches(HWND dialog, const State &s) {
  if (const CustomPaperEntry *e = Record(dialog, s.current)) return e->in_inches != 0;
  return IsUsMeasureLocale() != FALSE;
}

// A list box cannot change an item's text, so the line is deleted and inserted again at the same
// index. The record pointer is read beforehand and attached to the new item; deleting the line
// does not free the record.
void RebuildLine(HWND dialog, int index) {
  CustomPaperEntry *e = Record(dialog, index);
  if (!e) return;
  const std::u16string line = CustomPaperLine(*e, AxisOf(0), AxisOf(1));
  // Deleting the selected line loses the selection, so it is noted first and set again afterwards.
  // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not start OnSelectionChange.
  const bool selected = Selection(dialog) == index;
  HWND list = GetDlgItem(dialog, kList);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_DELETESTRING, WPARAM(index), 0);
  SendMessageW(list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(list, LB_SETITEMDATA, WPARAM(index), reinterpret_cast<LPARAM>(e));
  if (selected) SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Turning redraw on again does not repaint what changed while it was off.
  InvalidateRect(list, nullptr, TRUE);
}

// The work area from the list, as the engine and the hint read it.
void SyncWork(HWND dialog, State &s) {
  // The work area has room for kMaxCustomPapers entries; entries past the count may hold old
  // papers and must not be read.
  const int n = std::min(Count(dialog), kMaxCustomPapers);
  for (int i = 0; i < n; ++i)
    if (const CustomPaperEntry *e = Record(dialog, i)) s.work.entries[i] = *e;
  s.work.count = int16_t(n);
}

// A pass of the engine with this dialog's papers and selected position recorded for it (Paper_Width and
// Paper_Length bind to the selected paper), and nothing recorded once it is over: another sheet's pass never
// sees this dialog's papers.
int RunPass(HWND dialog, State &s, int controlId) {
  SyncWork(dialog, s);
  CustomPaperDialogState &engine = ProcessCustomPaperDialog();
  // The earlier record is put back rather than cleared, so a pass started inside another one
  // returns the outer pass its own papers.
  const CustomPaperDialogState kept = engine;
  engine = {&s.work, s.current};
  const int r = RunDialogConstraints(dialog, controlId);
  engine = kept;
  // Only the width and length of the current paper come back from the engine; a change it made to
  // another field or another paper in the work area is dropped at the next SyncWork.
  if (CustomPaperEntry *e = Record(dialog, s.current); e && s.current < kMaxCustomPapers) {
    e->width = s.work.entries[s.current].width;
    e->length = s.work.entries[s.current].length;
  }
  return r;
}

// ---- Showing ----

void ShowRanges(HWND dialog, const State &s) {
  const bool inches = CurrentInches(dialog, s);
  for (int i = 0; i < 2; ++i) {
    const Dimension &d = kDims[i];
    if (FindInputRule(d.edit)) {
      SetRangeLabel(dialog, DialogContext(dialog), d.edit, d.spin, d.range, kUnitTenthMm, UnitCode(inches));
      continue;
    }
    // Without a rule the model's own limits are shown and kept as the User Defined Paper dialog keeps them.
    const CustomPaperAxis a = AxisOf(i);
    const UserPaperAxis u{a.minimum, a.maximum, a.fine};
    LONG lo = 0, hi = 0;
    UserPaperSpinRange(u, inches, &lo, &hi);
    SendDlgItemMessageW(dialog, d.spin, UDM_SETRANGE32, WPARAM(lo), LPARAM(hi));
    int limit = 0;
    const std::u16string label = UserPaperRangeLabel(u, inches, &limit);
    SetDlgItemTextW(dialog, d.range, label.c_str());
    SendDlgItemMessageW(dialog, d.edit, EM_LIMITTEXT, WPARAM(limit), 0);
  }
}

// A spin button counts in steps of the shown unit: 210000 is position 2100 on a model with tenths
// of a millimetre and 210 on one with whole millimetres. SpinText turns the position back into
// text and has to use the same scale.
LONG SpinPositionOf(LONG um, bool inches, const CustomPaperAxis &a) {
  if (inches) return CustomPaperShownInch(um, a.fine, a.minimum, a.maximum);
  return a.fine ? CustomPaperTenths(um) : CustomPaperWholeMm(um);
}

void ShowSizes(HWND dialog, State &s) {
  const CustomPaperEntry *e = Record(dialog, s.current);
  // SetEditText makes the edit send EN_CHANGE before it returns. Without this flag StoreSize would
  // take the text being written for typing and could store a rounded size, or a figure in the
  // wrong unit.
  s.showing = true;
  for (int i = 0; i < 2; ++i) {
    if (!e) {
      SetEditText(dialog, kDims[i].edit, u"");
      continue;
    }
    const CustomPaperAxis a = AxisOf(i);
    const LONG um = i == 0 ? e->width : e->length;
    SetEditText(dialog, kDims[i].edit, CustomPaperText(um, e->in_inches != 0, a));
    SendDlgItemMessageW(dialog, kDims[i].spin, UDM_SETPOS32, 0, SpinPositionOf(um, e->in_inches != 0, a));
  }
  s.showing = false;
}

void ShowUnit(HWND dialog, const State &s) {
  CheckRadioButton(dialog, kMillimetres, kInches, CurrentInches(dialog, s) ? kInches : kMillimetres);
}

void ShowName(HWND dialog, State &s) {
  const CustomPaperEntry *e = Record(dialog, s.current);
  // Keeps OnNameEdit from writing the shown name back and rebuilding the line for it.
  s.showing = true;
  SetEditText(dialog, kName, e ? EntryName(*e) : u"");
  s.showing = false;
}

// An unnamed current paper disables the list, Add and OK, so the user has to name or delete it
// before going on. With no paper at all the name does not matter: OK stays enabled, and Add does
// too in an editable sheet.
void RefreshStates(HWND dialog, const State &s) {
  const bool has = Record(dialog, s.current) != nullptr;
  const bool named = !has || !ItemText(dialog, kName, kNameChars).empty();
  const int n = Count(dialog);
  const BOOL editable = IsSettingsEditable(DialogContext(dialog));
  for (int id : {kNameLabel, kName, kWidthLabel, kWidth, kWidthSpin, kLengthLabel, kLength, kLengthSpin, kUnitGroup,
                 kMillimetres, kInches})
    EnableWindow(GetDlgItem(dialog, id), has && editable);
  EnableWindow(GetDlgItem(dialog, kAdd), n < kMaxCustomPapers && named && editable);
  EnableWindow(GetDlgItem(dialog, kDelete), n > 0 && editable);
  EnableWindow(GetDlgItem(dialog, IDOK), named);
  EnableWindow(GetDlgItem(dialog, kList), n > 0 && named);
  EnableWindow(GetDlgItem(dialog, kListLabel), n > 0 && named);
  // The icon marks a full list, the same condition that disables Add.
  ShowDlgItem(dialog, kStopIcon, n >= kMaxCustomPapers);
  RefreshDialogHint(dialog);
}

// The order matters: a spin button limits a new position to its range, so the ranges go before the
// sizes, and RefreshStates reads the name edit, so the name goes before it.
void ShowEntry(HWND dialog, State &s) {
  ShowRanges(dialog, s);
  ShowUnit(dialog, s);
  ShowName(dialog, s);
  ShowSizes(dialog, s);
  RefreshStates(dialog, s);
}

// ---- Stores from the edits ----

void StoreSize(HWND dialog, State &s, int i) {
  CustomPaperEntry *e = Record(dialog, s.current);
  if (!e || s.unitSwitch[0] || s.unitSwitch[1] || s.showing) return;
  const CustomPaperAxis a = AxisOf(i);
  const std::u16string text = ItemText(dialog, kDims[i].edit);
  // A text that still reads as the stored size keeps the exact size: reading the rounded figure back would move it.
  if (text == CustomPaperText(i == 0 ? e->width : e->length, e->in_inches != 0, a)) return;
  const LONG um = CustomPaperSizeOfText(text, e->in_inches != 0, a);
  if (i == 0) {
    // The imageable area's right edge keeps its distance to the paper's right edge.
    const LONG margin = e->width - e->right;
    e->width = um;
    e->right = um - margin;
  } else {
    const LONG margin = e->length - e->bottom;
    e->length = um;
    e->bottom = um - margin;
  }
}

void OnSizeEdit(HWND dialog, State &s, int i) {
  const Dimension &d = kDims[i];
  const bool inches = CurrentInches(dialog, s);
  InputRuleOnUpdateRange(dialog, DialogContext(dialog), d.edit, d.spin, kUnitTenthMm, UnitCode(inches));
  const std::u16string text = ItemText(dialog, d.edit);
  const WCHAR *w = text.c_str();
  const bool fine = Fine();
  // The position is in the unit SpinPositionOf uses: 210.5 mm reads as 21050 hundredths, which
  // gives 2105 with tenths of a millimetre and 210 with whole ones.
  const LONG position = inches ? (fine ? ParseThousandths(w) : ParseHundredths(w))
                               : (fine ? ParseHundredths(w) / 10 : ParseHundredths(w) / 100);
  FollowEditWithSpin(dialog, d.spin, position);
  StoreSize(dialog, s, i);
  // Skipped when ShowSizes is writing, as its callers rebuild the line and the control states
  // where they need to.
  if (!s.showing) {
    RebuildLine(dialog, s.current);
    RefreshStates(dialog, s);
  }
}

// Stores the name with each keystroke so the list line follows the typing; whether the name is
// unique is checked only when the entry is left.
void OnNameEdit(HWND dialog, State &s) {
  CustomPaperEntry *e = Record(dialog, s.current);
  if (!e || s.showing) return;
  SetEntryName(*e, ItemText(dialog, kName, kNameChars));
  RebuildLine(dialog, s.current);
  RefreshStates(dialog, s);
}

// ---- Checks ----

bool SameName(const std::u16string &a, const WCHAR *b) { return b && _wcsicmp(a.c_str(), b) == 0; }

// Looks for the name among the model's paper sizes and output sizes, the other papers of the list
// and the printer's forms, ignoring case. The current entry is left out by its index, or it would
// clash with itself.
bool IsNameUnique(HWND dialog, const State &s, const std::u16string &name) {
  if (const ModelInfo *m = Model()) {
    // Both model tables end at the row whose key is empty.
    for (const PaperSizeItem *p = m->pPaperSize; p && p->head.szKey[0]; ++p)
      if (SameName(name, p->szText)) return false;
    for (const OutPaperSizeItem *p = m->pOutPaperSize; p && p->head.szKey[0]; ++p)
      if (SameName(name, p->szText)) return false;
  }
  for (int i = 0; i < Count(dialog); ++i)
    if (const CustomPaperEntry *e = Record(dialog, i); e && i != s.current && SameName(name, EntryName(*e).c_str()))
      return false;
  // A form of that name is taken unless it is one of this printer's own custom papers.
  auto own = [&](const CustomPaperData &d) {
    // The stored count is clamped before use, as a negative or too large one would index outside
    // the array.
    for (int i = 0; i < std::clamp<int>(d.count, 0, kMaxCustomPapers); ++i)
      if (SameName(name, EntryName(d.entries[i]).c_str())) return true;
    return false;
  };
  HANDLE printer = GetSheetPrinter(DialogContext(dialog));
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only reports the size needed. No size, or a failing second
  // call, leaves the forms out of the check and the name passes.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  if (!needed) return true;
  std::vector<BYTE> buffer(needed);
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return true;
  const auto *forms = reinterpret_cast<const FORM_INFO_1W *>(buffer.data());
  // Papers found at start-up count as own because their forms stay registered until OK replaces
  // them: after renaming A to B, a new paper may be called A although the printer still has the
  // form A.
  for (DWORD i = 0; i < count; ++i)
    if (SameName(name, forms[i].pName) && !own(s.work) && !own(s.start)) return false;
  return true;
}

void ShowNameMessage(HWND dialog, const std::u16string &name) {
  const std::u16string caption = MessageText(1);
  const std::u16string text = qv::format_or_verbatim(MessageText(240), {std::u16string_view(name)});
  MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// The range warning of a size edit: the rule's own message, else the model's width or length message.
void ShowSizeRangeMessage(HWND dialog, int i, bool inches) {
  const Dimension &d = kDims[i];
  if (const InputRule *rule = FindInputRule(d.edit)) {
    const RuleMessage m = RangeMessageText(*rule, kUnitTenthMm, UnitCode(inches));
    MessageBoxW(dialog, m.text.c_str(), m.caption.c_str(), MB_OK | MB_ICONWARNING);
  } else {
    const CustomPaperAxis a = AxisOf(i);
    const UserPaperAxis u{a.minimum, a.maximum, a.fine};
    const std::u16string lower = UserPaperLimitText(u, inches, false), upper = UserPaperLimitText(u, inches, true);
    // Slots 12 and 13 are the width's messages in millimetres and inches, 14 and 15 the length's;
    // a length typed in inches takes 15.
    const int slot = i == 0 ? (inches ? 13 : 12) : (inches ? 15 : 14);
    ShowRangeWarning(dialog, slot, {std::u16string_view(lower), std::u16string_view(upper)});
  }
  FocusDialogControl(dialog, d.edit);
}

// Whether the typed text lies within the dimension's limits, in the unit shown.
bool TypedWithinLimits(HWND dialog, int i, bool inches) {
  // An empty edit counts as outside the limits. The text is judged rather than the record, since
  // the record may hold a size already converted from it.
  const std::u16string text = ItemText(dialog, kDims[i].edit);
  if (text.empty()) return false;
  const CustomPaperAxis a = AxisOf(i);
  return ParseUserPaperText(UserPaperAxis{a.minimum, a.maximum, a.fine}, inches, text).has_value();
}

// The check before the current entry is left (selection change, Add, OK).
bool CheckEntry(HWND dialog, State &s) {
  CustomPaperEntry *e = Record(dialog, s.current);
  if (!e) return true;
  const SheetContext *ctx = DialogContext(dialog);
  const std::u16string name = ItemText(dialog, kName, kNameChars);
  if (name.empty() || !IsNameUnique(dialog, s, name)) {
    ShowNameMessage(dialog, name);
    FocusDialogControl(dialog, kName);
    return false;
  }
  const ModelInfo *m = Model();
  // Compares the stored sizes, which the edits keep up to date; equal sides pass.
  if (m && m->Paper_L_LargerThan_W && e->length < e->width) {
    // Refused whether or not the model has a text for it.
    ShowMessageSlots(dialog, 1, 220);
    FocusDialogControl(dialog, kWidth);
    return false;
  }
  const bool inches = e->in_inches != 0;
  if (!InputRuleOnChange(dialog, ctx, kName, 0, 0, 0, kNameChars)) return false;
  if (FindInputRule(kWidth)) {
    if (!InputRuleOnChange(dialog, ctx, kWidth, kWidthSpin, kUnitTenthMm, UnitCode(inches), 16)) return false;
  } else if (!TypedWithinLimits(dialog, 0, inches)) {
    // Without a rule the width keeps to the model's limits as the length does.
    ShowSizeRangeMessage(dialog, 0, inches);
    return false;
  }
  const std::u16string length = ItemText(dialog, kLength);
  const InputRule *rule = FindInputRule(kLength);
  // With a rule the rule's range decides, without one the model's limits; an empty length is
  // refused in both cases.
  const bool inside = !length.empty() && (rule ? IsWithinRuleRange(*rule, length.c_str(), kUnitTenthMm, UnitCode(inches))
                                                : TypedWithinLimits(dialog, 1, inches));
  if (!inside) {
    ShowSizeRangeMessage(dialog, 1, inches);
    return false;
  }
  return true;
}

// The engine judges the entry's size in tenths of a millimetre through the length edit; a dimension it left
// alone keeps its exact size whatever it answers. FALSE when it refused (100): the sizes are as they were.
bool CheckEntrySize(HWND dialog, State &s) {
  CustomPaperEntry *e = Record(dialog, s.current);
  if (!e) return true;
  const LONG exact[2] = {e->width, e->length};
  // The records hold thousandths of a millimetre, so 215940 goes to the engine as 2159. The record
  // carries this scaled value only during the pass and must get its full scale back on both ways
  // out.
  const LONG tenths[2] = {exact[0] / 100, exact[1] / 100};
  e->width = tenths[0];
  e->length = tenths[1];
  const int r = RunPass(dialog, s, kLength);
  if (r == kConstraintDeclined) {
    e->width = exact[0];
    e->length = exact[1];
    FocusDialogControl(dialog, kWidth);
    return false;
  }
  const LONG judged[2] = {e->width, e->length};
  // If 2159 comes back, the paper keeps its exact 215940; if the engine answers 2160, the new size
  // is 216000. Multiplying an unchanged value would lose the last digits.
  e->width = judged[0] == tenths[0] ? exact[0] : judged[0] * 100;
  e->length = judged[1] == tenths[1] ? exact[1] : judged[1] * 100;
  return true;
}

// ---- Commands ----

void Select(HWND dialog, int index) { SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, WPARAM(index), 0); }

void OnSelectionChange(HWND dialog, State &s) {
  const int chosen = Selection(dialog);
  // Also covers a click on the entry already current, which needs no check.
  if (chosen == s.current) return;
  if (s.current >= 0) {
    if (!CheckEntry(dialog, s) || !CheckEntrySize(dialog, s)) {
      // The list box has already moved its selection, so a refusal has to move it back to the
      // entry the edits still show.
      Select(dialog, s.current);
      return;
    }
    // The engine may have changed the size of the entry being left, so its line is rebuilt before
    // the current index moves on.
    RebuildLine(dialog, s.current);
  }
  s.current = chosen;
  ShowEntry(dialog, s);
}

// A new paper starts as a copy of the current one, with its size, margins and unit; OnAdd then
// replaces the name and the code. Only without a current entry do the default size, the model's
// margins and the locale's unit apply.
CustomPaperEntry NewEntry(HWND dialog, const State &s) {
  if (const CustomPaperEntry *e = Record(dialog, s.current)) return *e;
  CustomPaperEntry r{};
  const OEMDEV *defaults = GetDevModeModel().defaultBlock;
  const OEMDEV &d = defaults ? *defaults : PageDefaultBlock();
  // The defaults and margins are in tenths of a millimetre: 2100 becomes 210000, and a right
  // margin of 50 puts the right edge at 205000.
  r.width = LONG(d.sizInUserDefPaperMM.cx) * 100;
  r.length = LONG(d.sizInUserDefPaperMM.cy) * 100;
  if (const ModelInfo *m = Model()) {
    r.left = m->anUserPaperMargin[0] * 100;
    r.top = m->anUserPaperMargin[1] * 100;
    r.right = r.width - m->anUserPaperMargin[2] * 100;
    r.bottom = r.length - m->anUserPaperMargin[3] * 100;
  } else {
    r.right = r.width;
    r.bottom = r.length;
  }
  r.in_inches = IsUsMeasureLocale() ? 1 : 0;
  return r;
}

void OnAdd(HWND dialog, State &s) {
  if (s.current >= 0) {
    if (!CheckEntry(dialog, s) || !CheckEntrySize(dialog, s)) return;
    RebuildLine(dialog, s.current);
  }
  const int n = Count(dialog);
  if (n >= kMaxCustomPapers) return;
  auto record = std::make_unique<CustomPaperEntry>(NewEntry(dialog, s));
  SetEntryName(*record, u"");
  std::vector<CustomPaperEntry> entries;
  for (int i = 0; i < n; ++i)
    if (const CustomPaperEntry *e = Record(dialog, i)) entries.push_back(*e);
  // The code has to be free among the papers already in the list, and the copied entry still
  // carries the code of the one it came from.
  record->paper_id = NextCustomPaperCode(entries.data(), int(entries.size()));
  const std::u16string line = CustomPaperLine(*record, AxisOf(0), AxisOf(1));
  // The index returned is used from here on rather than the old count, so the record reaches its
  // own line wherever the list box puts it.
  const LRESULT at = SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  // On a failed insert the record is still held by the unique_ptr and is freed here; ownership
  // passes to the list only with release().
  if (at < 0) return;
  SendDlgItemMessageW(dialog, kList, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(record.release()));
  Select(dialog, int(at));
  s.current = int(at);
  // The pass places the full list's stop icon.
  RunPass(dialog, s, 0);
  ShowEntry(dialog, s);
  // The new paper has no name yet, so the list, Add and OK stay disabled until one is typed here.
  FocusDialogControl(dialog, kName);
}

void OnDelete(HWND dialog, State &s) {
  const int chosen = Selection(dialog);
  if (chosen < 0) return;
  const std::u16string name = ItemText(dialog, kName, kNameChars);
  const std::u16string text = qv::format_or_verbatim(MessageText(6) + MessageText(330), {std::u16string_view(name)});
  if (MessageBoxW(dialog, text.c_str(), MessageText(5).c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The record is freed while its item still gives the address; LB_DELETESTRING removes the item
  // alone.
  delete Record(dialog, chosen);
  SendDlgItemMessageW(dialog, kList, LB_DELETESTRING, WPARAM(chosen), 0);
  const int n = Count(dialog);
  // The following paper takes over the index, or the previous one if the last was deleted:
  // deleting index 2 of three leaves two papers and selects 1. The deleted entry is not checked,
  // so an invalid paper can be removed.
  s.current = n == 0 ? -1 : std::min(chosen, n - 1);
  if (s.current >= 0) Select(dialog, s.current);
  SyncWork(dialog, s);
  RunPass(dialog, s, 0);
  ShowEntry(dialog, s);
  FocusDialogControl(dialog, n > 0 ? kList : kAdd);
}

// Changes the unit of the current paper only. The stored size stays as it is and the edits are
// written again in the new unit.
void OnUnit(HWND dialog, State &s, int id) {
  CustomPaperEntry *e = Record(dialog, s.current);
  if (!e) return;
  const int which = id == kMillimetres ? 0 : 1;
  // Blocks StoreSize until the edits show the new unit; otherwise a figure such as 210 typed as
  // millimetres could be stored as inches.
  s.unitSwitch[which] = true;
  const int16_t kept = e->in_inches;
  // Set before the pass so that the engine judges the new unit; a refusal or a warning puts the
  // old one back, and ShowUnit then returns the radio button to it.
  e->in_inches = IsDlgButtonChecked(dialog, kMillimetres) == BST_CHECKED ? 0 : 1;
  const int r = RunPass(dialog, s, id);
  if (r == kConstraintDeclined || r == kConstraintWarned) e->in_inches = kept;
  ShowUnit(dialog, s);
  RefreshDialogHint(dialog);
  RebuildLine(dialog, s.current);
  ShowRanges(dialog, s);
  ShowSizes(dialog, s);
  s.unitSwitch[which] = false;
}

// Returns TRUE for the controls handled here, whatever the notification, and -1 for the others.
// Without the state, as with edit messages that arrive before Fill, nothing is handled.
INT_PTR Command(HWND dialog, const SheetContext *, WORD id, WORD code) {
  State *s = StateOf(dialog);
  if (!s) return -1;
  switch (id) {
    case kList:
      if (code == LBN_SELCHANGE) OnSelectionChange(dialog, *s);
      return TRUE;
    case kName:
      if (code == EN_CHANGE) OnNameEdit(dialog, *s);
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, DialogContext(dialog), kName, kNameChars);
      return TRUE;
    case kWidth:
    case kLength:
      if (code == EN_CHANGE) OnSizeEdit(dialog, *s, id == kWidth ? 0 : 1);
      return TRUE;
    case kAdd:
      if (code == BN_CLICKED) OnAdd(dialog, *s);
      return TRUE;
    case kDelete:
      if (code == BN_CLICKED) OnDelete(dialog, *s);
      return TRUE;
    case kMillimetres:
    case kInches:
      if (code == BN_CLICKED) OnUnit(dialog, *s, id);
      return TRUE;
  }
  return -1;
}

// ---- OK: the printer data first, the forms after it ----

FORM_INFO_1W FormOf(const CustomPaperEntry &e, WCHAR *name) {
  FORM_INFO_1W f{};
  f.Flags = FORM_USER;
  f.pName = name;
  f.Size = {e.width, e.length};
  f.ImageableArea = {e.left, e.top, e.right, e.bottom};
  const ModelInfo *m = Model();
  // Narrows the imageable area on such a model when the paper is wider than it can print: with a
  // printable width of 2970 and a paper 320000 wide, the area runs from 0 to 297000. The paper's
  // size itself is unchanged.
  if (m && m->CustomPaperType == 3 && m->nPrintableWidth > 0 && m->nPrintableWidth * 100 < e.width) {
    f.ImageableArea.left = 0;
    f.ImageableArea.right = m->nPrintableWidth * 100;
  }
  return f;
}

struct KeptForm {
  std::u16string name;
  FORM_INFO_1W info;
};

// The form of that name as the printer has it; none when it has no such form.
std::optional<KeptForm> ReadForm(HANDLE printer, const std::u16string &name) {
  DWORD needed = 0;
  // The call without a buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER, which shows that
  // the form exists and sets `needed`; another error counts as no form.
  if (GetFormW(printer, const_cast<LPWSTR>(name.c_str()), 1, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::nullopt;
  std::vector<BYTE> buffer(needed);
  if (!GetFormW(printer, const_cast<LPWSTR>(name.c_str()), 1, buffer.data(), needed, &needed)) return std::nullopt;
  KeptForm k{name, *reinterpret_cast<const FORM_INFO_1W *>(buffer.data())};
  // The name pointed into `buffer`, which ends with this function; Store points it at the kept
  // copy before adding the form again.
  k.info.pName = nullptr;
  return k;
}

void ShowStoreFailure(HWND dialog, DWORD error) {
  const std::u16string text = qv::format_or_verbatim(u"The custom papers could not be stored (error %u).",
                                                     {static_cast<unsigned>(error)});
  MessageBoxW(dialog, text.c_str(), MessageText(1).c_str(), MB_OK | MB_ICONWARNING);
}

// Replaces the forms of `before` by those of `after`; FALSE at the first refused call.
BOOL ReplaceForms(HANDLE printer, const CustomPaperData &before, const CustomPaperData &after) {
  for (int i = 0; i < std::clamp<int>(before.count, 0, kMaxCustomPapers); ++i) {
    std::u16string name = EntryName(before.entries[i]);
    // Deleting comes before adding because the spooler refuses a second form of the same name, and
    // a paper that was kept but resized uses its old name. A form that is already gone is passed
    // over, not treated as a failure.
    if (ReadForm(printer, name) && !DeleteFormW(printer, name.data())) return FALSE;
  }
  for (int i = 0; i < std::clamp<int>(after.count, 0, kMaxCustomPapers); ++i) {
    std::u16string name = EntryName(after.entries[i]);
    const CustomPaperEntry e = after.entries[i];
    FORM_INFO_1W f = FormOf(e, name.data());
    if (!AddFormW(printer, 1, reinterpret_cast<BYTE *>(&f))) return FALSE;
  }
  return TRUE;
}

// Writes the printer data, then the forms, and undoes both if a form call is refused. False leaves
// the dialog open with its list as it was.
bool Store(HWND dialog, State &s) {
  HANDLE printer = GetSheetPrinter(DialogContext(dialog));
  CustomPaperData next{};
  const int n = std::min(Count(dialog), kMaxCustomPapers);
  for (int i = 0; i < n; ++i)
    if (const CustomPaperEntry *e = Record(dialog, i)) next.entries[i] = *e;
  next.count = int16_t(n);
  // The forms as they are, so a refused form call can put them back.
  std::vector<KeptForm> kept;
  // Has to be read before ReplaceForms deletes them; a paper without a form is simply not kept.
  for (int i = 0; i < std::clamp<int>(s.start.count, 0, kMaxCustomPapers); ++i)
    if (auto f = ReadForm(printer, EntryName(s.start.entries[i]))) kept.push_back(*f);
  if (!qv::stores::WriteCustomPaperData(printer, next)) {
    ShowStoreFailure(dialog, GetLastError());
    return false;
  }
  if (!ReplaceForms(printer, s.start, next)) {
    // Taken at once, as the calls that undo the changes would overwrite the error to be shown.
    const DWORD error = GetLastError();
    // Back to the papers and forms the dialog found.
    qv::stores::WriteCustomPaperData(printer, s.start);
    // Removes the new papers' forms that got as far as being added, so their names are free for
    // the kept ones.
    for (int i = 0; i < n; ++i) {
      std::u16string name = EntryName(next.entries[i]);
      if (ReadForm(printer, name)) DeleteFormW(printer, name.data());
    }
    for (KeptForm &k : kept) {
      k.info.pName = k.name.data();
      AddFormW(printer, 1, reinterpret_cast<BYTE *>(&k.info));
    }
    ShowStoreFailure(dialog, error);
    return false;
  }
  // The printer now holds this list, so a later store has to delete and restore these papers.
  s.start = next;
  return true;
}

bool Accept(HWND dialog, const SheetContext *) {
  State *s = StateOf(dialog);
  if (!s) return true;
  if (!CheckEntry(dialog, *s)) return false;
  if (CustomPaperEntry *e = Record(dialog, s->current)) {
    SetEntryName(*e, ItemText(dialog, kName, kNameChars));
    // The edits are read once more before the last check; a text that still matches the stored
    // size changes nothing.
    StoreSize(dialog, *s, 0);
    StoreSize(dialog, *s, 1);
    if (!CheckEntrySize(dialog, *s)) return false;
    ShowSizes(dialog, *s);
    RebuildLine(dialog, s->current);
    RefreshDialogHint(dialog);
  }
  const int current = s->current;
  // Without a current entry, edit messages that arrive during the store or after it find no record
  // and change no paper. A failed store sets the index back so that editing can go on.
  s->current = -1;
  if (!Store(dialog, *s)) {
    s->current = current;
    return false;
  }
  return true;
}

// ---- Start-up and the end ----

void Fill(HWND dialog, const SheetContext *ctx) {
  // A second call would replace the state and add the papers twice.
  if (StateOf(dialog)) return;
  auto *s = new State;
  // Set before the controls are touched, since the messages they send look the state up.
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty), s);
  qv::stores::ReadCustomPaperData(GetSheetPrinter(ctx), &s->work);
  s->start = s->work;
  SetDialogFlags(ctx, DialogFlags(ctx) & ~kDialogFlagSpinText);
  HWND list = GetDlgItem(dialog, kList);
  const INT tabStop = 140;
  // The list lines put a tab between name and size; this single stop lines the sizes up in a
  // column.
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  LimitEditByRule(dialog, ctx, kName, 16);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < std::clamp<int>(s->work.count, 0, kMaxCustomPapers); ++i) {
    auto record = std::make_unique<CustomPaperEntry>(s->work.entries[i]);
    const std::u16string line = CustomPaperLine(*record, AxisOf(0), AxisOf(1));
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // As in OnAdd, the list owns the record once it has an item; a paper whose line could not be
    // added is freed and left out.
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(record.release()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  if (Count(dialog) > 0) {
    Select(dialog, 0);
    s->current = 0;
  }
  ShowEntry(dialog, *s);
  // The pass needs the filled list and the current index, so it comes after both.
  RunPass(dialog, *s, 0);
  ShowDialogHint(dialog, ctx, kStartHint, TRUE);
}

void Destroy(HWND dialog) {
  State *s = StateOf(dialog);
  // The records have to be freed while their items still exist, as resetting the list drops the
  // only pointers to them.
  for (int i = 0; i < Count(dialog); ++i) delete Record(dialog, i);
  SendDlgItemMessageW(dialog, kList, LB_RESETCONTENT, 0, 0);
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty));
  // If the engine still has this dialog's papers recorded, it is cleared before the state holding
  // them is freed.
  if (s && ProcessCustomPaperDialog().pPapers == &s->work) ProcessCustomPaperDialog() = {nullptr, -1};
  delete s;
}

std::u16string SpinText(HWND dialog, int spinId, LONG position) {
  State *s = StateOf(dialog);
  const bool inches = s && CurrentInches(dialog, *s);
  WCHAR t[32] = {};
  if (inches) {
    (Fine() ? FormatThousandths : FormatHundredths)(position, t, 32);
    return t;
  }
  (void)spinId;
  if (Fine()) return qv::format_or_verbatim(u"%d.%d", {int(position / 10), int(position % 10)});
  return qv::format_or_verbatim(u"%d", {int(position)});
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kCustomPaperTemplate, "Dlg_CustomPaper"), row(kListLabel, "CustomPaperList"), row(kAdd, "Paper_Add"),
          row(kDelete, "Paper_Del"), row(1551, "Paper_Setting"), row(kNameLabel, "Paper_Name"),
          row(kWidthLabel, "Paper_Width"), row(kLengthLabel, "Paper_Length"), row(kUnitGroup, "Paper_Unit"),
          row(kMillimetres, "Paper_MM"), row(kInches, "Paper_Inch")};
}

// The controls of one setting share a help number: label, edit, spin button and range text of the
// width all lead to 8150.
constexpr HelpIdPair kHelpIds[] = {{1546, 8100}, {1547, 8100}, {1548, 8110}, {1549, 8110}, {1550, 8120},
                                   {1551, 8130}, {1552, 8140}, {1553, 8140}, {1554, 8150}, {1555, 8150},
                                   {1556, 8150}, {1557, 8150}, {1558, 8160}, {1559, 8160}, {1560, 8160},
                                   {1561, 8160}, {1409, 8170}, {1240, 8170}, {1241, 8170}, {1015, DWORD(-1)},
                                   {1016, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};

// Built at the first call and kept, so the dialog procedure can pass the same description with
// each message.
const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kCustomPaperTemplate;
    s.section = "Dlg_CustomPaper";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 8090;
    s.stopIcons = true;
    // Fill runs the first pass itself through RunPass, once the list is filled and its papers can
    // be recorded for the engine.
    s.initConstraints = false;
    s.fill = &Fill;
    s.accept = &Accept;
    s.command = &Command;
    s.destroy = &Destroy;
    s.spinText = &SpinText;
    return s;
  }();
  return d;
}

}  // namespace

// Builds a list line from the name, a tab and both sizes in the paper's own unit. The width's
// precision decides the format for both sizes, so the two axes have to agree on it.
std::u16string CustomPaperLine(const CustomPaperEntry &e, const CustomPaperAxis &w, const CustomPaperAxis &l) {
  const std::u16string name = EntryName(e);
  const LONG width = e.width, length = e.length;
  if (e.in_inches == 0) {
    if (w.fine) {
      const LONG a = CustomPaperTenths(width), b = CustomPaperTenths(length);
      return qv::format_or_verbatim(u"%s\t(%d.%01d x %d.%01dmm)",
                                    {std::u16string_view(name), int(a / 10), int(a % 10), int(b / 10), int(b % 10)});
    }
    return qv::format_or_verbatim(u"%s\t(%d x %dmm)", {std::u16string_view(name), int(CustomPaperWholeMm(width)),
                                                       int(CustomPaperWholeMm(length))});
  }
  const LONG a = CustomPaperListInch(width, w.fine, w.minimum, w.maximum);
  const LONG b = CustomPaperListInch(length, l.fine, l.minimum, l.maximum);
  if (w.fine)
    return qv::format_or_verbatim(u"%s\t(%d.%03d x %d.%03dinch)",
                                  {std::u16string_view(name), int(a / 1000), int(a % 1000), int(b / 1000), int(b % 1000)});
  // The padding keeps zeros after the point: 805 hundredths read as 8.05, not 8.5.
  return qv::format_or_verbatim(u"%s\t(%d.%02d x %d.%02dinch)",
                                {std::u16string_view(name), int(a / 100), int(a % 100), int(b / 100), int(b % 100)});
}

// Gives the text the edit shows for a size. StoreSize compares the typed text with it to find out
// whether the size was changed, so equal input has to give the same text each time.
std::u16string CustomPaperText(LONG um, bool inches, const CustomPaperAxis &a) {
  WCHAR t[32] = {};
  if (inches) {
    (a.fine ? FormatThousandths : FormatHundredths)(CustomPaperShownInch(um, a.fine, a.minimum, a.maximum), t, 32);
    return t;
  }
  if (a.fine) {
    const LONG v = CustomPaperTenths(um);
    return qv::format_or_verbatim(u"%d.%d", {int(v / 10), int(v % 10)});
  }
  return qv::format_or_verbatim(u"%d", {int(CustomPaperWholeMm(um))});
}

// Reads an edit's text back into thousandths of a millimetre, at the precision CustomPaperText
// writes. An empty text gives 0.
LONG CustomPaperSizeOfText(const std::u16string &text, bool inches, const CustomPaperAxis &a) {
  if (text.empty()) return 0;
  const WCHAR *w = text.c_str();
  if (inches) return CustomPaperOfInch(a.fine ? ParseThousandths(w) : ParseHundredths(w), a.fine);
  if (a.fine) return CustomPaperOfFineMm(ParseHundredths(w));
  // wcstol stops at the first character that is no digit, so 210.7 reads as 210 where only whole
  // millimetres count.
  return CustomPaperOfWholeMm(LONG(wcstol(w, nullptr, 10)), a.minimum, a.maximum);
}

// Finds the lowest free code from 512 to 522: with 512 and 514 in use it gives 513, so a deleted
// paper's code is used again. 0 means that all eleven are taken.
int16_t NextCustomPaperCode(const CustomPaperEntry *entries, int count) {
  for (int16_t code = 512; code <= 522; ++code) {
    bool used = false;
    for (int i = 0; i < count && !used; ++i) used = entries[i].paper_id == code;
    if (!used) return code;
  }
  return 0;
}

INT_PTR CALLBACK CustomPaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
