/*
 * Edits a date format, a time switch and a time format inside one of two groups of the work OEMDEV
 * block, and shows a preview of the result. Description() hands Fill, Command, TakeDefaults and
 * Accept to SettingDialogProc, and they all reach the block through GroupOf. GroupOf goes by the
 * opener bits in the sheet's dialog flags, so SetDateTimeFormatOpener must run before the dialog
 * opens. The format rows are shared tables built on first use, which other dialogs can read
 * through the accessors.
 */
#include "date_time_format_dialog.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "constraint_engine.h"
#include "option_rows.h"
#include "setting_dialog.h"

namespace {

constexpr int kDateCombo = 2085, kTimeCheck = 2086, kTimeCombo = 2087, kPreview = 2089;
constexpr DWORD kOpenerShift = 8, kOpenerMask = 3u << kOpenerShift;

// The stored values don't follow the row order (the second row stores 3), so a combo is selected
// by value and not by row index.
constexpr OptionRowSpec kDates[] = {{"DateFormat_YYMMDD", 0, u"[YYYY/MM/DD]"}, {"DateFormat_DDMYYYY", 3, u"[DD Mon YYYY]"},
                                    {"DateFormat_MDDYYYY", 1, u"[Mon DD, YYYY]"}, {"DateFormat_DDMMYY", 4, u"[DD/MM/YYYY]"},
                                    {"DateFormat_MMDDYY", 2, u"[MM/DD/YYYY]"}};
constexpr OptionRowSpec kTimes[] = {{"TimeFormat_HMMI", 1, u"[H:MM AM]"}, {"TimeFormat_HHMM", 2, u"[HH:MM]"}};

// One element more than the specs: the tables are walked without a count, and FindFormatRow stops
// at a row with an empty key.
OptionItem g_dates[std::size(kDates) + 1], g_times[std::size(kTimes) + 1];

void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_dates, kDates, std::size(kDates));
    BuildOptionRows(g_times, kTimes, std::size(kTimes));
    LoadOptionRowTexts({{"DateFormat", g_dates}, {"TimeFormat", g_times}});
  });
}

// The three fields of the group the opener named.
struct Group {
  BlockField date, withTime, time;
};
// Both groups have the OEMDevTimeFormat layout, so one base offset serves all three fields. An
// opener other than kOpenedForCopyProtect, 0 included, gives the date/page group. The fields point
// into b and last no longer than it does.
Group GroupOf(const SheetContext *ctx, OEMDEV &b) {
  const size_t at = DateTimeFormatOpener(ctx) == kOpenedForCopyProtect ? offsetof(OEMDEV, CP_DateTime)
                                                                       : offsetof(OEMDEV, DPE_DateTime);
  BYTE *g = reinterpret_cast<BYTE *>(&b) + at;
  return {{g + offsetof(OEMDevTimeFormat, wDateFormat), 2},
          {g + offsetof(OEMDevTimeFormat, bTimeFormat), 4},
          {g + offsetof(OEMDevTimeFormat, wTimeFormat), 2}};
}

void FillCombo(HWND dialog, int id, const OptionItem *rows) { FillOptionCombo(dialog, id, rows); }
const OptionItem *Selected(HWND dialog, int id) { return SelectedOptionRow(dialog, id); }
void Select(HWND dialog, int id, LONG value) { SelectOptionValue(dialog, id, value); }

// The preview comes from the controls, but the time combo is enabled by the stored switch, so the
// block must be up to date before this runs.
void Refresh(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const Group g = GroupOf(ctx, b);
  const OptionItem *date = Selected(dialog, kDateCombo), *time = Selected(dialog, kTimeCombo);
  const bool withTime = IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED;
  const std::u16string preview =
      date ? DateTimePreviewText(date->szText, time ? std::u16string_view(time->szText) : u"", withTime) : u"";
  SetDlgItemTextW(dialog, kPreview, reinterpret_cast<LPCWSTR>(preview.c_str()));
  EnableShownControl(dialog, kTimeCombo, g.withTime.get() != 0);
  // Last, so that it overrides the enabling above on a sheet that can't be edited.
  if (!IsSettingsEditable(ctx))
    for (int id : {2084, 2085, 2086, 2087, 2088, 2089, 1032}) EnableWindow(GetDlgItem(dialog, id), FALSE);
}

void Show(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const Group g = GroupOf(ctx, b);
  FillCombo(dialog, kDateCombo, DateFormatRows());
  FillCombo(dialog, kTimeCombo, TimeFormatRows());
  Select(dialog, kDateCombo, g.date.get());
  Select(dialog, kTimeCombo, g.time.get());
  CheckDlgButton(dialog, kTimeCheck, g.withTime.get() ? BST_CHECKED : BST_UNCHECKED);
  Refresh(dialog, ctx, b);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  if (OEMDEV *b = GetWorkOEMDev(ctx)) Show(dialog, ctx, *b);
}

// Gives TRUE for a handled change, 0 for other notifications of its own controls or without a work
// block, and -1 for ids it doesn't know.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const Group g = GroupOf(ctx, *b);
  if ((id == kDateCombo || id == kTimeCombo) && code == CBN_SELENDOK) {
    const OptionItem *row = Selected(dialog, id);
    const BlockField field = id == kDateCombo ? g.date : g.time;
    // The callback sets the combo back to what the field holds.
    if (row) RunDialogChange(dialog, id, field, row->head.nValue, [&] { Select(dialog, id, field.get()); });
    Refresh(dialog, ctx, *b);
    return TRUE;
  }
  if (id == kTimeCheck && code == BN_CLICKED) {
    RunDialogChange(dialog, id, g.withTime, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0,
                    [&] { CheckDlgButton(dialog, id, g.withTime.get() ? BST_CHECKED : BST_UNCHECKED); });
    Refresh(dialog, ctx, *b);
    return TRUE;
  }
  if (id == kDateCombo || id == kTimeCombo || id == kTimeCheck) return 0;
  return -1;
}

void TakeDefaults(HWND dialog, OEMDEV &w, const OEMDEV &d) {
  const SheetContext *ctx = DialogContext(dialog);
  // Both groups are found with the same opener, so the other opener's fields keep their values.
  // The cast is needed for the shared helper; the defaults are just read.
  const Group to = GroupOf(ctx, w), from = GroupOf(ctx, const_cast<OEMDEV &>(d));
  to.date.set(from.date.get());
  to.withTime.set(from.withTime.get());
  to.time.set(from.time.get());
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  const Group g = GroupOf(ctx, *b);
  const OptionItem *date = Selected(dialog, kDateCombo), *time = Selected(dialog, kTimeCombo);
  // Both rows are checked before the first write, so a failed OK stores nothing here. A time
  // format is required even when the time is switched off.
  if (!date || !time) {
    FocusDialogControl(dialog, date ? kTimeCombo : kDateCombo);
    return false;
  }
  g.date.set(date->head.nValue);
  g.time.set(time->head.nValue);
  g.withTime.set(IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED ? 1 : 0);
  return true;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kDateTimeFormatTemplate, "Dlg_DateTimeFormat"), row(2084, "DateFormat"), row(kTimeCheck, "TimeFormat"),
          row(2088, "DateTimePreview")};
}

constexpr HelpIdPair kHelpIds[] = {{2084, 5910}, {2085, 5910}, {2086, 5920}, {2087, 5920},
                                   {2088, 5930}, {2089, 5930}, {1032, 9510}, {0, 0}};
constexpr int kReadOnly[] = {2084, 2085, 2086, 2087, 2088, 2089, 1032, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kDateTimeFormatTemplate;
    s.section = "Dlg_DateTimeFormat";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 5900;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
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

void SetDateTimeFormatOpener(const SheetContext *ctx, int opener) {
  // Replaces bits 8-9 and keeps the rest: flags 0x1F5 with opener 2 become 0x0F5 | 0x200 = 0x2F5.
  // The mask keeps a larger opener from spilling into higher bits.
  SetDialogFlags(ctx, (DialogFlags(ctx) & ~kOpenerMask) | ((DWORD(opener) << kOpenerShift) & kOpenerMask));
}

int DateTimeFormatOpener(const SheetContext *ctx) { return int((DialogFlags(ctx) & kOpenerMask) >> kOpenerShift); }

const OptionItem *DateFormatRows() {
  Load();
  return g_dates;
}

const OptionItem *TimeFormatRows() {
  Load();
  return g_times;
}

// Null when rows is null or no row has the value; the first match wins.
const OptionItem *FindFormatRow(const OptionItem *rows, LONG value) {
  for (const OptionItem *r = rows; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == value) return r;
  return nullptr;
}

std::u16string DateTimePreviewText(std::u16string_view date, std::u16string_view time, bool withTime) {
  // The size test matters: substr(1) on an empty text would throw. "[HH:MM]" has 7 characters, so
  // substr(1, 5) gives "HH:MM".
  auto inner = [](std::u16string_view t) { return t.size() < 2 ? std::u16string_view{} : t.substr(1, t.size() - 2); };
  std::u16string text(inner(date));
  if (withTime) {
    const std::u16string_view t = inner(time);
    if (!t.empty()) text += u" " + std::u16string(t);
  }
  if (text.size() > 63) text.resize(63);
  return text;
}

INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
