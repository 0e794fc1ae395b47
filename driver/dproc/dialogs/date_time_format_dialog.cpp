#include "date_time_format_dialog.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "constraint_engine.h"
#include "section_items.h"
#include "setting_dialog.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

constexpr int kDateCombo = 2085, kTimeCheck = 2086, kTimeCombo = 2087, kPreview = 2089;
constexpr DWORD kOpenerShift = 8, kOpenerMask = 3u << kOpenerShift;

struct Builtin {
  const char *key;
  LONG value;
  const char16_t *text;
};
constexpr Builtin kDates[] = {{"DateFormat_YYMMDD", 0, u"[YYYY/MM/DD]"}, {"DateFormat_DDMYYYY", 3, u"[DD Mon YYYY]"},
                              {"DateFormat_MDDYYYY", 1, u"[Mon DD, YYYY]"}, {"DateFormat_DDMMYY", 4, u"[DD/MM/YYYY]"},
                              {"DateFormat_MMDDYY", 2, u"[MM/DD/YYYY]"}};
constexpr Builtin kTimes[] = {{"TimeFormat_HMMI", 1, u"[H:MM AM]"}, {"TimeFormat_HHMM", 2, u"[HH:MM]"}};

OptionItem g_dates[std::size(kDates) + 1], g_times[std::size(kTimes) + 1];

template <size_t N>
void Build(OptionItem (&rows)[N], const Builtin *from) {
  std::memset(rows, 0, sizeof rows);
  for (size_t i = 0; i + 1 < N; ++i) {
    rows[i].head.dwSize = sizeof(OptionItem);
    std::strncpy(rows[i].head.szKey, from[i].key, kOptionKeyChars - 1);
    rows[i].head.nValue = from[i].value;
    rows[i].head.wIconId = kOptionIconId;
    std::u16string_view t(from[i].text);
    std::copy_n(t.begin(), std::min<size_t>(t.size(), 47), rows[i].szText);
  }
}

void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    Build(g_dates, kDates);
    Build(g_times, kTimes);
    const std::u16string path = ModuleSiblingPath(LinkedModule(), u"QVPDRJ1D.VMD");
    VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) return;
    for (auto [section, rows] : {std::pair{"DateFormat", g_dates}, std::pair{"TimeFormat", g_times}})
      ForEachSectionItem(file, VmdFindSection(file, section), false, [&](const char *key, const WCHAR *text) {
        for (OptionItem *r = rows; r->head.szKey[0]; ++r)
          if (_strnicmp(r->head.szKey, key, kOptionKeyChars) == 0 && text[0]) {
            std::memset(r->szText, 0, sizeof r->szText);
            std::u16string_view t(text);
            std::copy_n(t.begin(), std::min<size_t>(t.size(), 47), r->szText);
          }
      });
    VmdCloseFile(file);
  });
}

// The three fields of the group the opener named.
struct Group {
  BlockField date, withTime, time;
};
Group GroupOf(const SheetContext *ctx, OEMDEV &b) {
  const size_t at = DateTimeFormatOpener(ctx) == kOpenedForCopyProtect ? offsetof(OEMDEV, CP_DateTime)
                                                                       : offsetof(OEMDEV, DPE_DateTime);
  BYTE *g = reinterpret_cast<BYTE *>(&b) + at;
  return {{g + offsetof(OEMDevTimeFormat, wDateFormat), 2},
          {g + offsetof(OEMDevTimeFormat, bTimeFormat), 4},
          {g + offsetof(OEMDevTimeFormat, wTimeFormat), 2}};
}

void FillCombo(HWND dialog, int id, const OptionItem *rows) {
  HWND combo = GetDlgItem(dialog, id);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const OptionItem *r = rows; r->head.szKey[0]; ++r) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->szText));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(r));
  }
}

const OptionItem *Selected(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0);
  return data == CB_ERR || data == 0 ? nullptr : reinterpret_cast<const OptionItem *>(data);
}

void Select(HWND dialog, int id, LONG value) {
  HWND combo = GetDlgItem(dialog, id);
  LRESULT pick = -1;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && pick < 0; ++i)
    if (reinterpret_cast<const OptionItem *>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0))->head.nValue == value)
      pick = i;
  SendMessageW(combo, CB_SETCURSEL, WPARAM(pick), 0);
}

void Refresh(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  const Group g = GroupOf(ctx, b);
  const OptionItem *date = Selected(dialog, kDateCombo), *time = Selected(dialog, kTimeCombo);
  const bool withTime = IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED;
  const std::u16string preview =
      date ? DateTimePreviewText(date->szText, time ? std::u16string_view(time->szText) : u"", withTime) : u"";
  SetDlgItemTextW(dialog, kPreview, reinterpret_cast<LPCWSTR>(preview.c_str()));
  EnableShownControl(dialog, kTimeCombo, g.withTime.get() != 0);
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

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return 0;
  const Group g = GroupOf(ctx, *b);
  if ((id == kDateCombo || id == kTimeCombo) && code == CBN_SELENDOK) {
    const OptionItem *row = Selected(dialog, id);
    const BlockField field = id == kDateCombo ? g.date : g.time;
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

const OptionItem *FindFormatRow(const OptionItem *rows, LONG value) {
  for (const OptionItem *r = rows; r && r->head.szKey[0]; ++r)
    if (r->head.nValue == value) return r;
  return nullptr;
}

std::u16string DateTimePreviewText(std::u16string_view date, std::u16string_view time, bool withTime) {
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
