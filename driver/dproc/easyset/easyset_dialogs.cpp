/*
 * Runs three dialogs: one saves the current settings as a named entry, one edits the sheet's list
 * of entries, and one picks an entry's restore options. Saving builds an entry from the work
 * settings, appends it to the sheet's list, writes the store, and takes the entry out again if the
 * write fails. Editing works on clones held as list box item data; the fields on screen are
 * committed to the selected clone before another entry is shown. At OK the clones are cloned once
 * more into a fresh list, which replaces the sheet's entries after the stores were written. The
 * preview borrows the sheet's work settings, so they are copied at start and put back when the
 * dialog is destroyed.
 */
#include "easyset_dialogs.h"
#include "model_generation.h"

#include <commctrl.h>
#include <htmlhelp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "combo_tips.h"
#include "constraint_checks.h"
#include "constraint_engine.h"
#include "device_data_hooks.h"
#include "dialog_functions.h"
#include "easyset_file_dialog.h"
#include "easyset_files.h"
#include "easyset_strip.h"
#include "easyset_view.h"
#include "input_rules.h"
#include "message_texts.h"
#include "page_frame.h"
#include "page_hints.h"
#include "preview.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sibling_path.h"
#include "transfer_printer.h"
#include "user_key.h"
#include "vmd_file.h"

namespace {

using qv::stores::MessageBoxFromSlots;
using qv::stores::MessageBoxFromSlotsEx;

constexpr int kName = 1901, kIconCheck = 1902, kIconCombo = 1903, kSharing = 1904, kComment = 1906;
constexpr int kNameLabel = 1900, kCommentLabel = 1905;
constexpr int kSummary = 1235, kList = 1907, kUp = 1908, kDown = 1909, kDelete = 1910, kImport = 1911,
              kExport = 1912, kOption = 1913, kSettingList = 1914, kTabs = 1915, kView = 1916, kCounter = 1918;
constexpr int kHelp = 9;
// The limits handed to the input rules. The name is read back with room for 31 characters, one
// more than the limit.
constexpr int kNameChars = 30, kCommentChars = 255;

// ---- Texts ----

struct DialogTexts {
  std::vector<DisplayStringRow> rows;
};

// The English texts used when the model file gives none. The first row's key is also what Texts
// hands to LoadDisplayRows, so the dialog's own row must stay first. Rows with id -1 belong to no
// control; the code fetches them by key through TextOf.
std::vector<DisplayStringRow> BuiltInRows(int templateId) {
  switch (templateId) {
    case kSaveEasySetTemplate:
      return {MakeDisplayRow(167, u"Save Easy Set", "Dlg_SaveEasySet"), MakeDisplayRow(kNameLabel, u"Name:", "SaveEasy_Name"),
              MakeDisplayRow(kIconCheck, u"Icon", "SaveEasy_Icon"), MakeDisplayRow(kSharing, u"Sharing", "SaveEasy_Share"),
              MakeDisplayRow(kCommentLabel, u"Comment:", "SaveEasy_Comment")};
    case kEditEasySetTemplate:
      return {MakeDisplayRow(168, u"Edit Easy Set", "Dlg_EditEasySet"), MakeDisplayRow(kUp, u"Up", "EditEasy_Up"),
              MakeDisplayRow(kDown, u"Down", "EditEasy_Down"), MakeDisplayRow(kDelete, u"Delete", "EditEasy_Delete"),
              MakeDisplayRow(kImport, u"Import...", "EditEasy_Import"), MakeDisplayRow(kExport, u"Export...", "EditEasy_Export"),
              MakeDisplayRow(kNameLabel, u"Name:", "EditEasy_Name"), MakeDisplayRow(kIconCheck, u"Icon", "EditEasy_Icon"),
              MakeDisplayRow(kSharing, u"Sharing", "EditEasy_Share"), MakeDisplayRow(kCommentLabel, u"Comment:", "EditEasy_Comment"),
              MakeDisplayRow(kOption, u"Option...", "EditEasy_Option"),
              MakeDisplayRow(-1, u"Number that can be saved: %d", "EditEasy_Num"),
              MakeDisplayRow(-1, u"Setting List >>", "EditEasy_ShowSetting"),
              MakeDisplayRow(-1, u"<< Setting List", "EditEasy_HideSetting")};
    case kEasySetOptTemplate:
      return {MakeDisplayRow(170, u"Easy Set Option Setting", "Dlg_EasySetOpt"),
              MakeDisplayRow(1034, u"Select All", "EasySetOpt_SelectAll"), MakeDisplayRow(1032, u"Default", "EasySetOpt_Default")};
  }
  // An unknown template gives no rows; Texts still appends the end row, so its use of front()
  // stays valid.
  return {};
}

// The dialog's table with the model's texts, read once per template.
const DisplayStringRow *Texts(int templateId) {
  // Callers keep the returned row pointers. When this outer vector grows, the inner vectors are
  // moved and their buffers stay where they are, so those pointers remain good. A cached table
  // must not gain or lose rows afterwards.
  static std::vector<std::pair<int, std::vector<DisplayStringRow>>> tables;
  for (auto &[id, rows] : tables)
    if (id == templateId) return rows.data();
  std::vector<DisplayStringRow> rows = BuiltInRows(templateId);
  // The empty row marks the end of the table. It has to be there before the rows are handed out,
  // because TextOf walks until it meets it.
  rows.push_back(DisplayStringRow{});
  const std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
  // With no path or no readable file the built-in texts stay, and that table is what gets cached
  // for the template.
  if (VmdFile *file = path.empty() ? nullptr : VmdOpenFile(reinterpret_cast<LPCWSTR>(path.c_str()))) {
    LoadDisplayRows(file, rows.front().szKey, rows.data());
    VmdCloseFile(file);
  }
  tables.emplace_back(templateId, std::move(rows));
  return tables.back().second.data();
}

// Finds a row by key, ignoring case, and gives an empty string when the table has no such key.
std::u16string TextOf(int templateId, const char *key) {
  for (const DisplayStringRow *r = Texts(templateId); !EndsDisplayStringTable(*r); ++r)
    if (_stricmp(r->szKey, key) == 0) {
      // The length is counted up to the array's size, so a text that fills the whole array without
      // a terminator is still read within bounds.
      size_t n = 0;
      while (n < kDisplayStringChars && r->szText[n]) ++n;
      return std::u16string(r->szText, n);
    }
  return {};
}

// ---- Small helpers ----

std::u16string ControlText(HWND dialog, int id, int max) {
  // The buffer has one place more than max for the terminator, and GetDlgItemTextW cuts longer
  // text to max characters. It starts zeroed, so a missing control reads as empty text.
  std::vector<WCHAR> text(size_t(max) + 1, 0);
  GetDlgItemTextW(dialog, id, text.data(), max + 1);
  return std::u16string(text.data());
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) {
  if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, on);
}

// Valid once WM_INITDIALOG has stored the context. The option dialog keeps its EasySetOptRequest
// in the same slot, so this must not be used on that dialog.
const SheetContext *ContextOf(HWND dialog) { return reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// A missing context, a null printer or an invalid handle counts as having no right, which leaves
// the user with private entries.
bool Administers(const SheetContext *ctx) {
  HANDLE printer = ctx ? GetSheetPrinter(ctx) : nullptr;
  return printer && printer != INVALID_HANDLE_VALUE && HasPrinterAdminRight(printer);
}

// Holds copies, because the callers pass c_str() pointers on to the stores and need them to last
// as long as this object.
struct Names {
  std::u16string printer, driver;
};
Names NamesOf(const SheetContext *ctx) {
  // Both names stay empty when the sheet has no usable printer handle.
  WCHAR printer[260] = {}, driver[260] = {};
  HANDLE h = ctx ? GetSheetPrinter(ctx) : nullptr;
  if (h && h != INVALID_HANDLE_VALUE) {
    GetPrinterName(h, printer, 260);
    GetDriverName(h, driver);
  }
  return {printer, driver};
}

// Null when the sheet has no list. Save then sets its sharing box from the administrator right
// alone, and Edit opens with nothing in its list.
EasySetList *SheetList(const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  return sheet ? sheet->list : nullptr;
}

// Either mark is enough: one sits on the entry itself, the other in its header.
bool IsFixed(const EasySetEntry *e) { return e && (e->builtIn || e->head.header.fixed); }

// The icon's number comes from the item's text, because the combo lists the available icons and an
// index there need not equal the number. The text "56" is read digit by digit as 5, then 5 * 10 +
// 6 = 56. With no selection the first item is used; a missing combo or an empty text gives 0.
int SelectedIconNumber(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kIconCombo);
  LRESULT at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (at < 0) at = 0;
  WCHAR text[16] = {};
  if (!combo || SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text)) <= 0) return 0;
  int n = 0;
  for (const WCHAR *c = text; *c >= u'0' && *c <= u'9'; ++c) n = n * 10 + (*c - u'0');
  return n;
}

HWND TooltipOf(HWND dialog) { return static_cast<HWND>(GetPropW(dialog, u"QvEasySetTip")); }

// Must run before the first Pass, which reads the tooltip window from the property set here.
// EndTips destroys that window and removes the property.
void StopIconsAndTips(HWND dialog) {
  RecreateStopIconTooltips(dialog);
  SetPropW(dialog, u"QvEasySetTip", CreateTooltipWindow(dialog));
  StoreStopIconRects(dialog);
}

// Runs the constraint engine for this dialog with its tooltip window. The control is 0 when the
// dialog starts and kList after a change to the selected entry.
int Pass(HWND dialog, int control) {
  return DoConstraints(0, dialog, reinterpret_cast<LPARAM>(TooltipOf(dialog)), control, -1);
}

// Called from WM_DESTROY, since Windows expects a window's properties to be removed before the
// window is gone.
void EndTips(HWND dialog) {
  if (HWND tip = TooltipOf(dialog)) DestroyWindow(tip);
  RemovePropW(dialog, u"QvEasySetTip");
  ForgetHintLayout(dialog);
}

// Without any icons the check box and the combo are both switched off instead of showing an empty
// choice.
void FillIcons(HWND dialog) {
  const int count = GetEasySetIconCount();
  if (count > 0) {
    FillEasySetIconCombo(dialog, kIconCombo, count);
    return;
  }
  Enable(dialog, kIconCheck, false);
  Enable(dialog, kIconCombo, false);
}

// The stores of the list written: shared (only for an administrator), private, then the order. When a later
// write fails the shared store is given the previous list back, so the stores stay as they were.
bool WriteStores(const SheetContext *ctx, const EasySetList *list, const EasySetList *previous, bool shared) {
  const Names n = NamesOf(ctx);
  // The shared store goes first, so a failure here leaves nothing to undo.
  if (shared && !SaveSharedEasySetsByName(list, n.printer.c_str())) return false;
  if (!SavePrivateEasySets(list, n.printer.c_str(), n.driver.c_str())) {
    if (shared && previous) SaveSharedEasySetsByName(previous, n.printer.c_str());
    return false;
  }
  // The order is written last, after the entries it refers to are stored, and it has no say in the
  // result.
  SaveEasySetOrder(list, n.printer.c_str(), n.driver.c_str());
  return true;
}

void ReportStoreFailure(HWND dialog) { MessageBoxFromSlots(dialog, 1, 1, 0, MB_OK | MB_ICONWARNING, 0, 0); }

// ---- Save Easy Set ----

INT_PTR SaveOnInit(HWND dialog, LPARAM lParam) {
  // Stored before anything else, because ContextOf reads it from here on.
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  const SheetContext *ctx = ContextOf(dialog);
  ReplaceDlgDispStringRows(dialog, Texts(kSaveEasySetTemplate));
  StopIconsAndTips(dialog);
  Pass(dialog, 0);
  ShowDialogHint(dialog, ctx, kSaveEasySetTemplate, TRUE);
  LimitEditByRule(dialog, ctx, kName, kNameChars);
  LimitEditByRule(dialog, ctx, kComment, kCommentChars);
  const EasySetList *list = SheetList(ctx);
  // The two counts are the shared entries (0) and the private entries (1); they decide whether the
  // new entry may be shared at all.
  const SharingBoxState s = list ? SaveSharingBoxState(Administers(ctx), CountEasySets(list, 0), CountEasySets(list, 1))
                                 : SharingBoxState{Administers(ctx), Administers(ctx)};
  Check(dialog, kSharing, s.checked);
  Enable(dialog, kSharing, s.enabled);
  const int count = GetEasySetIconCount();
  FillIcons(dialog);
  if (count > 0) {
    // Icon 56 when the strip has it (its index among the available ones), else the first.
    const ModelInfo *m = qv::settingsio::ProcessModel();
    // Numbers count from 0, so icon 56 needs at least 57 icons; with 40 the first item is taken.
    // The lookup turns the number into a combo position, and the model's staple and punch features
    // take part in it.
    const int index = count >= 57 ? GetEasySetIconComboIndex(56, count, m && m->Staple, m && m->HolePunch) : 0;
    SendDlgItemMessageW(dialog, kIconCombo, CB_SETCURSEL, WPARAM(index), 0);
    Check(dialog, kIconCheck, true);
  }
  Enable(dialog, kIconCombo, count > 0 && Checked(dialog, kIconCheck));
  return TRUE;
}

// True means the entry is in the list and in its store, and the dialog may close. Each false
// return leaves the dialog open; the checks on the fields come before an entry is built, so a
// refusal there has nothing to undo.
bool SaveAccept(HWND dialog) {
  const SheetContext *ctx = ContextOf(dialog);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!InputRuleOnChange(dialog, ctx, kName, 0, 0, 0, kNameChars) ||
      !InputRuleOnChange(dialog, ctx, kComment, 0, 0, 0, kCommentChars))
    return false;
  const std::u16string name = ControlText(dialog, kName, kNameChars + 1);
  if (name.empty()) {
    MessageBoxFromSlots(dialog, 1, 3, 100, MB_OK | MB_ICONWARNING, 0, 0);
    FocusDlgItem(dialog, kName);
    return false;
  }
  const bool shared = Checked(dialog, kSharing);
  // The search covers the chosen sharing alone (0 shared, 1 private), so a shared and a private
  // entry may bear the same name.
  if (sheet && sheet->list && FindEasySetEntry(sheet->list, name, shared ? 0 : 1)) {
    MessageBoxFromSlotsEx(dialog, 1, 4, 160, MB_OK | MB_ICONWARNING, reinterpret_cast<const WCHAR *>(name.c_str()), nullptr);
    FocusDlgItem(dialog, kName);
    return false;
  }
  const bool icon = Checked(dialog, kIconCheck);
  // An icon was asked for but none is selected: the focus moves to the combo and no message is
  // shown.
  if (icon && SendDlgItemMessageW(dialog, kIconCombo, CB_GETCURSEL, 0, 0) < 0) {
    FocusDlgItem(dialog, kIconCombo);
    return false;
  }
  if (!sheet || !sheet->list) return false;
  const std::u16string comment = ControlText(dialog, kComment, kCommentChars);
  const Names n = NamesOf(ctx);
  std::vector<EasySetForm> forms;
  const EasySetListsView lists = SheetListsView(ctx, &forms);
  // The entry is made from the sheet's work settings as they are now, with the default restore
  // flags. When the icon box is clear, both the shown flag and the icon number are stored as 0.
  EasySetEntry *entry = BuildEasySetEntry(reinterpret_cast<const WCHAR *>(name.c_str()), reinterpret_cast<const WCHAR *>(comment.c_str()),
                                          DefaultRestoreFlags(), 0, WORD(icon), WORD(icon ? SelectedIconNumber(dialog) : 0),
                                          GetSheetPrinter(ctx), reinterpret_cast<const WCHAR *>(n.printer.c_str()),
                                          GetWorkOEMDev(ctx), &lists);
  if (!entry) return false;
  // Once appended, the entry belongs to the list. Until then it is this function's, so a refused
  // entry is freed here.
  if (!AppendEasySetEntry(sheet->list, entry, shared ? 0 : 1)) {
    FreeEasySetEntry(entry);
    return false;
  }
  // Remembered so that a failed store write can make the earlier entry current again.
  EasySetEntry *before = sheet->list->current;
  sheet->list->current = entry;
  // The entry is kept only when its store took it.
  const bool stored = shared ? SaveSharedEasySetsByName(sheet->list, n.printer.c_str())
                             : SavePrivateEasySets(sheet->list, n.printer.c_str(), n.driver.c_str());
  if (!stored) {
    // The entry is unlinked before it is freed, and current is then put back, so nothing in the
    // list still points at the freed entry.
    UnlinkEasySetEntry(sheet->list, entry);
    FreeEasySetEntry(entry);
    sheet->list->current = before;
    ReportStoreFailure(dialog);
    return false;
  }
  SaveEasySetOrder(sheet->list, n.printer.c_str(), n.driver.c_str());
  return true;
}

// ---- Edit Easy Set ----

struct EditState {
  // The work settings as they were when the dialog opened. ShowSummary starts from them for each
  // preview and EditOnDestroy puts them back.
  OEMDEV saved{};
  // Asked once when the dialog opens, so the enabling of controls and the writing at OK go by the
  // same answer.
  bool administers = false;
  bool viewShown = false;
  bool moving = false;  // an item is re-inserted: its block lives on
  // The place of the "Setting List" button, measured before the first layout; the compact layout
  // is built from it.
  RECT settingButton{};
  EasySetLabelTable *labels = nullptr;  // this dialog's own: another Edit dialog's end leaves it alone
  std::u16string modelPath;
};

// The index of the entry whose fields are on screen, or -1 for none. After a click it differs from
// the list box's own selection until OnSelectionChange has committed the old entry. It is one
// variable for the module, not part of EditState, and EditEasySetSelection hands it out.
LONG g_editSelection = -1;

// Null until EditOnInit has set the property and again after EditOnDestroy has removed it, so
// callers test it.
EditState *StateOf(HWND dialog) { return static_cast<EditState *>(GetPropW(dialog, u"QvEasySetEdit")); }

HWND ListOf(HWND dialog) { return GetDlgItem(dialog, kList); }
LONG ItemCount(HWND dialog) { return LONG(SendMessageW(ListOf(dialog), LB_GETCOUNT, 0, 0)); }
// Any index outside the list gives null. That is how a selection of -1 becomes "no entry" in
// SelectedEntry and in the functions built on it.
EasySetEditItem *ItemAt(HWND dialog, LONG i) {
  if (i < 0 || i >= ItemCount(dialog)) return nullptr;
  LRESULT data = SendMessageW(ListOf(dialog), LB_GETITEMDATA, WPARAM(i), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<EasySetEditItem *>(data);
}
EasySetEntry *SelectedEntry(HWND dialog) {
  EasySetEditItem *item = ItemAt(dialog, g_editSelection);
  return item ? item->clone : nullptr;
}

// Pass 0 for the shared entries and nonzero for the private ones. It counts the working clones, so
// a sharing box just clicked or an entry just deleted is already taken into account.
DWORD CountItems(HWND dialog, int isPrivate) {
  DWORD n = 0;
  for (LONG i = 0; i < ItemCount(dialog); ++i)
    if (EasySetEditItem *item = ItemAt(dialog, i)) n += (item->clone->isPrivate != 0) == (isPrivate != 0);
  return n;
}

// Fixed entries can be changed by nobody. A private entry can be changed by its user, a shared one
// needs the administrator right.
bool Editable(HWND dialog) {
  const EasySetEntry *e = SelectedEntry(dialog);
  const EditState *s = StateOf(dialog);
  return e && !IsFixed(e) && (e->isPrivate || (s && s->administers));
}

// Disabling a control does not take the focus from it, and the keyboard would then act on nothing;
// the list takes over.
void MoveFocusIfDisabled(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  if (c && GetFocus() == c && !IsWindowEnabled(c)) SetFocus(ListOf(dialog));
}

void UpdateCounter(HWND dialog) {
  const EditState *s = StateOf(dialog);
  const bool admin = s && s->administers;
  const int remaining = EditEasySetRemaining(admin, CountItems(dialog, 0), CountItems(dialog, 1));
  std::u16string format = TextOf(kEditEasySetTemplate, "EditEasy_Num");
  std::u16string number;
  for (char c : std::to_string(remaining)) number += char16_t(c);
  const size_t at = format.find(u"%d");
  // The number is put in by hand instead of through a format function, because the text may come
  // from the model file. "Number that can be saved: %d" with 12 becomes "Number that can be saved:
  // 12"; a text without %d gets a space and the number at its end.
  std::u16string text = at == std::u16string::npos ? format + u" " + number : format.replace(at, 2, number);
  SetDlgItemTextW(dialog, kCounter, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// Sets the controls from the selected clone, the counts and the name field, so it has to follow
// any change to one of them. Disabling can hit the control that has the focus, which is why the
// last step checks for that.
void UpdateEditStates(HWND dialog) {
  const EditState *s = StateOf(dialog);
  const bool admin = s && s->administers;
  const EasySetEntry *e = SelectedEntry(dialog);
  const bool editable = Editable(dialog);
  for (int id : {kNameLabel, kName, kCommentLabel, kComment, kIconCheck, kDelete, kOption}) Enable(dialog, id, editable);
  Enable(dialog, kIconCombo, editable && e && e->head.header.iconShown && GetEasySetIconCount() > 0);
  const DWORD privateCount = CountItems(dialog, 1), sharedCount = CountItems(dialog, 0);
  bool move = false;
  // Changing the sharing needs room on the other side: a private entry needs the administrator
  // right and a free shared place, a shared one needs a free private place.
  if (e) move = e->isPrivate ? admin && sharedCount < kMaxSharedEasySets : privateCount < kMaxPrivateEasySets;
  Enable(dialog, kSharing, editable && move);
  // While a selected entry has no name, the list, Up, Down, OK, Import and Export are off, so the
  // user cannot leave it nameless. With no entry selected, the list and OK stay on.
  const bool named = !ControlText(dialog, kName, 31).empty();
  const LONG count = ItemCount(dialog);
  Enable(dialog, kUp, named && g_editSelection > 0);
  Enable(dialog, kDown, named && g_editSelection >= 0 && g_editSelection < count - 1);
  Enable(dialog, kList, named || !e);
  Enable(dialog, IDOK, named || !e);
  Enable(dialog, kImport, named && privateCount < kMaxPrivateEasySets);
  Enable(dialog, kExport, named && e && editable);
  for (int id : {kUp, kDown, kDelete, kOption, kExport, kSharing}) MoveFocusIfDisabled(dialog, id);
}

// Setting the name text sends EN_CHANGE at once, and that handler writes the field into the entry
// g_editSelection names. The index must therefore already be that of the entry being loaded.
void LoadFields(HWND dialog) {
  const EasySetEntry *e = SelectedEntry(dialog);
  SetDlgItemTextW(dialog, kName, e ? reinterpret_cast<LPCWSTR>(EasySetName(e).c_str()) : u"");
  SetDlgItemTextW(dialog, kComment, e ? reinterpret_cast<LPCWSTR>(EasySetComment(e).c_str()) : u"");
  Check(dialog, kIconCheck, e && e->head.header.iconShown);
  const ModelInfo *m = qv::settingsio::ProcessModel();
  const int index = e ? GetEasySetIconComboIndex(e->head.header.iconNumber, GetEasySetIconCount(), m && m->Staple,
                                                 m && m->HolePunch)
                      : -1;
  // A lookup that gives -1, or no entry at all, falls back to the first icon.
  SendDlgItemMessageW(dialog, kIconCombo, CB_SETCURSEL, WPARAM(std::max(index, 0)), 0);
  Check(dialog, kSharing, e && !e->isPrivate);
}

// The entry parsed into the working settings so that the summary picture shows it.
void ShowSummary(HWND dialog) {
  const SheetContext *ctx = ContextOf(dialog);
  EditState *s = StateOf(dialog);
  OEMDEV *work = GetWorkOEMDev(ctx);
  if (!work || !s) return;
  *work = s->saved;
  // The entry is read on top of the saved settings just restored; without that step, values of the
  // entry shown before could linger in the picture.
  if (const EasySetEntry *e = SelectedEntry(dialog)) ParseEasySetText(ctx, e, work);
  if (HWND summary = GetDlgItem(dialog, kSummary)) InvalidateRect(summary, nullptr, TRUE);
}

// The settings view of the selected entry on the selected tab.
void ShowView(HWND dialog) {
  const EditState *s = StateOf(dialog);
  if (!s) return;
  // With no selection, or an item whose record could not be built, null is passed on and the view
  // shows no entry.
  const EasySetEditItem *item = ItemAt(dialog, g_editSelection);
  EsViewSource source{ContextOf(dialog), s->labels, qv::settingsio::ProcessModel(), s->modelPath};
  EsView_Show(GetDlgItem(dialog, kTabs), GetDlgItem(dialog, kView), source,
              item ? static_cast<const EasySetRecord *>(item->record) : nullptr);
}

// The entry itself is skipped by comparing clone pointers. Names are compared exactly, with upper
// and lower case distinct, and just among entries of the same sharing.
bool SameNameElsewhere(HWND dialog, const std::u16string &name, const EasySetEntry *self) {
  for (LONG i = 0; i < ItemCount(dialog); ++i) {
    const EasySetEditItem *item = ItemAt(dialog, i);
    if (!item || item->clone == self) continue;
    if ((item->clone->isPrivate != 0) == (self->isPrivate != 0) && EasySetName(item->clone) == name) return true;
  }
  return false;
}

// The fields of the selected entry written into its clone; FALSE (the old item selected again, the focus on
// the name) when the name is empty or another entry of that sharing has it.
bool CommitSelected(HWND dialog) {
  EasySetEditItem *item = ItemAt(dialog, g_editSelection);
  if (!item) return true;
  EasySetEntry *e = item->clone;
  const std::u16string name = ControlText(dialog, kName, 31);
  bool ok = !name.empty();
  if (ok && SameNameElsewhere(dialog, name, e)) {
    MessageBoxFromSlotsEx(dialog, 1, 4, 161, MB_OK | MB_ICONWARNING, reinterpret_cast<const WCHAR *>(name.c_str()), nullptr);
    ok = false;
  }
  if (!ok) {
    // The user's click has already moved the list box's selection, so it is set back to the entry
    // that still needs a name. Setting it by message sends no LBN_SELCHANGE.
    SendMessageW(ListOf(dialog), LB_SETCURSEL, WPARAM(g_editSelection), 0);
    FocusDlgItem(dialog, kName);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return false;
  }
  // The name check above applies to read-only entries too; for them just the writing is left out.
  if (!Editable(dialog)) return true;
  EasySetHeader &h = e->head.header;
  SetEasySetHeaderText(&h, offsetof(EasySetHeader, name), name, 31);
  SetEasySetHeaderText(&h, offsetof(EasySetHeader, comment), ControlText(dialog, kComment, kCommentChars), 255);
  h.iconShown = WORD(Checked(dialog, kIconCheck));
  h.iconNumber = WORD(SelectedIconNumber(dialog));
  // The item may now hold a different entry. A pointer taken from SelectedEntry before the commit
  // must be fetched again afterwards. When no entry comes back, the old clone stays with its
  // changed header.
  if (EasySetEntry *rewritten = RewriteEasySetEntry(e)) item->clone = rewritten;
  return true;
}

// Needs g_editSelection set first, since each step here reads the entry through it. It is also
// used with -1, which empties the fields and the summary.
void RefreshAfterSelection(HWND dialog) {
  const SheetContext *ctx = ContextOf(dialog);
  Pass(dialog, kList);
  LoadFields(dialog);
  UpdateEditStates(dialog);
  UpdateCounter(dialog);
  ShowSummary(dialog);
  ShowDialogHint(dialog, ctx, kEditEasySetTemplate, TRUE);
  ShowView(dialog);
  InvalidateRect(ListOf(dialog), nullptr, TRUE);
}

void OnSelectionChange(HWND dialog) {
  const LONG now = LONG(SendMessageW(ListOf(dialog), LB_GETCURSEL, 0, 0));
  // A change can be announced twice, by LBN_SELCHANGE and by the message posted from drawing; the
  // second finds nothing left to do.
  if (now == g_editSelection) return;
  if (!CommitSelected(dialog)) return;
  g_editSelection = now;
  RefreshAfterSelection(dialog);
}

void FreeItem(EasySetEditItem *item) {
  if (!item) return;
  FreeEasySetEntry(item->clone);
  if (item->record) FreeEasySetRecord(static_cast<EasySetRecord *>(item->record));
  // FreeEasySetRecord gives up what the record holds, and the delete then frees the object itself.
  delete static_cast<EasySetRecord *>(item->record);
  delete item;
}

bool AddItem(HWND dialog, EasySetEntry *clone, BOOL wasCurrent, const OEMDEV &block) {
  // The item gets its own copy of the settings, so reading one entry for the view cannot disturb
  // the settings of another.
  auto *item = new (std::nothrow) EasySetEditItem{clone, wasCurrent, nullptr, block};
  if (!item) return false;
  // The view's record reads the entry onto the item's own copy of the settings (none: the view stays empty).
  item->record = BuildEasySetViewRecord(ContextOf(dialog), clone, &item->block);
  const std::u16string name = EasySetName(clone);
  const LRESULT at = SendMessageW(ListOf(dialog), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (at < 0) {
    FreeItem(item);
    return false;
  }
  SendMessageW(ListOf(dialog), LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(item));
  return true;
}

// Moves the selected item by taking its row out and inserting it again with the same data. With
// four items, moving index 1 down removes row 1 and inserts at 2, which puts it behind its former
// follower. A target outside the list does nothing.
void MoveSelected(HWND dialog, int step) {
  const LONG from = g_editSelection, to = from + step;
  if (from < 0 || to < 0 || to >= ItemCount(dialog)) return;
  EditState *s = StateOf(dialog);
  EasySetEditItem *item = ItemAt(dialog, from);
  WCHAR text[64] = {};
  SendMessageW(ListOf(dialog), LB_GETTEXT, WPARAM(from), reinterpret_cast<LPARAM>(text));
  // Deleting the row sends WM_DELETEITEM, which would free the item that is about to be inserted
  // again; the flag holds that back for this one call.
  s->moving = true;
  SendMessageW(ListOf(dialog), LB_DELETESTRING, WPARAM(from), 0);
  s->moving = false;
  SendMessageW(ListOf(dialog), LB_INSERTSTRING, WPARAM(to), reinterpret_cast<LPARAM>(text));
  SendMessageW(ListOf(dialog), LB_SETITEMDATA, WPARAM(to), reinterpret_cast<LPARAM>(item));
  // Set before LB_SETCURSEL, so that the redraw it causes sees a matching index and posts no
  // selection message.
  g_editSelection = to;
  SendMessageW(ListOf(dialog), LB_SETCURSEL, WPARAM(to), 0);
  UpdateEditStates(dialog);
  InvalidateRect(ListOf(dialog), nullptr, TRUE);
}

void DeleteSelected(HWND dialog) {
  const EasySetEntry *e = SelectedEntry(dialog);
  if (!e) return;
  const std::u16string name = EasySetName(e);
  if (MessageBoxFromSlotsEx(dialog, 5, 6, 300, MB_YESNO | MB_ICONQUESTION, reinterpret_cast<const WCHAR *>(name.c_str()),
                            nullptr) != IDYES)
    return;
  const LONG at = g_editSelection;
  // WM_DELETEITEM frees the item and its clone during this call, so e must not be used after it.
  SendMessageW(ListOf(dialog), LB_DELETESTRING, WPARAM(at), 0);
  // Cleared before the fields are emptied. The EN_CHANGE sent by the next line would otherwise
  // write an empty name into whichever entry has moved up to this index.
  g_editSelection = -1;
  SetDlgItemTextW(dialog, kName, u"");
  SetDlgItemTextW(dialog, kComment, u"");
  Pass(dialog, kList);
  const LONG count = ItemCount(dialog);
  if (count == 0) {
    FocusDlgItem(dialog, IDOK);
    RefreshAfterSelection(dialog);
    return;
  }
  SetFocus(ListOf(dialog));
  // The follower takes the deleted entry's place. Deleting index 1 of 4 selects 1 again; deleting
  // the last, index 3, leaves 3 items and selects min(3, 2) = 2.
  const LONG next = std::min(at, count - 1);
  SendMessageW(ListOf(dialog), LB_SETCURSEL, WPARAM(next), 0);
  g_editSelection = next;
  RefreshAfterSelection(dialog);
}

void OpenOptions(HWND dialog) {
  EasySetEntry *e = SelectedEntry(dialog);
  if (!e) return;
  // The option dialog gets a copy of the flags, so cancelling it leaves the entry as it was. After
  // OK the flags go into the clone and reach the sheet when the Edit dialog itself is accepted.
  EasySetOptRequest request{ContextOf(dialog), {}};
  std::memcpy(request.flags, e->head.header.restoreFlags, sizeof request.flags);
  if (MyDialogBox(EasySetTemplateLibrary(), dialog, kEasySetOptTemplate, EasySetOptDlgProc,
                  reinterpret_cast<LPARAM>(&request)) != IDOK)
    return;
  std::memcpy(e->head.header.restoreFlags, request.flags, sizeof request.flags);
  ShowSummary(dialog);
}

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  GetChildRectInParent(dialog, id, &r);
  return r;
}

// Compact: OK, Cancel and Help beside "Setting List", the dialog 12 pixels below it; shown: the buttons 5
// pixels below the tab control.
void LayoutSettingView(HWND dialog, bool shown) {
  EditState *s = StateOf(dialog);
  if (!s) return;
  s->viewShown = shown;
  const RECT tabs = ChildRect(dialog, kTabs), ok = ChildRect(dialog, IDOK);
  const int buttonHeight = ok.bottom - ok.top;
  // The shown layout hangs on the tab control's bottom, the compact one on the button position
  // measured at start, so switching back and forth does not shift anything.
  const int y = shown ? tabs.bottom + 5 : s->settingButton.top;
  for (int id : {IDOK, IDCANCEL, kHelp}) {
    const RECT r = ChildRect(dialog, id);
    if (HWND c = GetDlgItem(dialog, id)) SetWindowPos(c, nullptr, r.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  for (int id : {kTabs, kView})
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
  // The 17 is the 5 pixel gap above the buttons plus 12 below them. With the tabs ending at 400
  // and buttons 23 high, the buttons start at 405, end at 428, and the client area is 440 high.
  const int clientHeight = shown ? tabs.bottom + buttonHeight + 17 : s->settingButton.bottom + 12;
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // SetWindowPos takes the outer size, so the height of caption and borders is added to the wanted
  // client height.
  const int frame = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, clientHeight + frame, SWP_NOMOVE | SWP_NOZORDER);
  // The button names what the next click does, not the present state.
  const std::u16string text = TextOf(kEditEasySetTemplate, shown ? "EditEasy_HideSetting" : "EditEasy_ShowSetting");
  SetDlgItemTextW(dialog, kSettingList, reinterpret_cast<LPCWSTR>(text.c_str()));
}

INT_PTR EditOnInit(HWND dialog, LPARAM lParam) {
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  const SheetContext *ctx = ContextOf(dialog);
  auto *state = new (std::nothrow) EditState{};
  if (!state) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // Set early, because the layout and the later steps reach the state through this property.
  SetPropW(dialog, u"QvEasySetEdit", state);
  OEMDEV *work = GetWorkOEMDev(ctx);
  // Copied before ShowSummary first writes an entry into the work settings; otherwise the user's
  // own values could not be put back.
  if (work) state->saved = *work;
  state->administers = Administers(ctx);
  state->settingButton = ChildRect(dialog, kSettingList);
  state->modelPath = EsView_ModelPath();
  ReplaceDlgDispStringRows(dialog, Texts(kEditEasySetTemplate));
  LayoutSettingView(dialog, false);
  EsView_InitTabs(GetDlgItem(dialog, kTabs), state->modelPath);
  EsView_InitColumns(GetDlgItem(dialog, kView), state->modelPath);
  // The list lies inside the tab strip's display area: it paints above it.
  if (HWND view = GetDlgItem(dialog, kView)) SetWindowPos(view, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  StopIconsAndTips(dialog);
  LimitEditByRule(dialog, ctx, kName, kNameChars);
  LimitEditByRule(dialog, ctx, kComment, kCommentChars);
  g_editSelection = -1;
  const EasySetList *list = SheetList(ctx);
  LONG current = -1, index = 0;
  for (const EasySetEntry *e = list ? list->head : nullptr; e; e = e->next, ++index) {
    EasySetEntry *clone = CloneEasySetEntry(e);
    if (!clone || !AddItem(dialog, clone, e == list->current, state->saved)) {
      if (clone) FreeEasySetEntry(clone);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    if (e == list->current) current = index;
  }
  FillIcons(dialog);
  SendDlgItemMessageW(dialog, kIconCombo, CB_SETCURSEL, 0, 0);
  if (ItemCount(dialog) > 0) {
    // Starts on the sheet's current entry, or on the first when the sheet has none current.
    g_editSelection = current >= 0 ? current : 0;
    SendMessageW(ListOf(dialog), LB_SETCURSEL, WPARAM(g_editSelection), 0);
  }
  LoadFields(dialog);
  Pass(dialog, 0);
  UpdateEditStates(dialog);
  UpdateCounter(dialog);
  ShowSummary(dialog);
  ShowDialogHint(dialog, ctx, kEditEasySetTemplate, TRUE);
  // Loaded before the first ShowView, which passes the labels on to the view.
  state->labels = EsView_LoadLabelsFrom(state->modelPath);
  ShowView(dialog);
  SetFocus(GetDlgItem(dialog, 1199) ? GetDlgItem(dialog, 1199) : ListOf(dialog));
  // FALSE tells the dialog manager that the focus was set here and must be left where it is.
  return FALSE;
}

// OK: the items' clones become the sheet's list, in display order, once every store took them.
bool EditAccept(HWND dialog) {
  // The fields on screen may not be in the clone yet, and an invalid name has to stop OK.
  if (!CommitSelected(dialog)) return false;
  const SheetContext *ctx = ContextOf(dialog);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  EditState *s = StateOf(dialog);
  if (!sheet || !sheet->list || !s) return false;
  auto fresh = std::make_unique<EasySetList>();
  for (LONG i = 0; i < ItemCount(dialog); ++i) {
    const EasySetEditItem *item = ItemAt(dialog, i);
    // Cloned once more, because the list box frees the items' own clones when the dialog ends; the
    // sheet's list needs entries that outlive it.
    EasySetEntry *clone = item ? CloneEasySetEntry(item->clone) : nullptr;
    if (!clone || !AppendEasySetEntry(fresh.get(), clone, item->clone->isPrivate)) {
      if (clone) FreeEasySetEntry(clone);
      FreeEasySetList(fresh.get());
      return false;
    }
    clone->builtIn = item->clone->builtIn;
    // Follows the entry that was current when the dialog opened, wherever it has been moved. An
    // imported entry does not carry the mark.
    if (item->wasCurrent) fresh->current = clone;
  }
  if (!WriteStores(ctx, fresh.get(), sheet->list, s->administers)) {
    FreeEasySetList(fresh.get());
    ReportStoreFailure(dialog);
    return false;
  }
  // The old entries go after the stores have taken the new ones. The list object itself stays at
  // its address and just its content is replaced; fresh is emptied so that it no longer refers to
  // the entries handed over.
  FreeEasySetList(sheet->list);
  *sheet->list = *fresh;
  *fresh = EasySetList{};
  return true;
}

std::u16string DialogTitle(HWND dialog) {
  WCHAR title[128] = {};
  GetWindowTextW(dialog, title, 128);
  return title;
}

// The file dialog's request of the Edit dialog; `names` keeps the printer name it points at.
std::unique_ptr<EasySetFileRequest> FileRequest(HWND dialog, LONG mode, const Names &names) {
  auto request = std::make_unique<EasySetFileRequest>();
  request->mode = mode;
  request->company = qv::stores::GetCompanyName();
  request->printerName = reinterpret_cast<const WCHAR *>(names.printer.c_str());
  request->owner = dialog;
  request->printer = GetSheetPrinter(ContextOf(dialog));
  return request;
}

// A message slot captioned with the Edit dialog's title.
void ShowTitled(HWND dialog, int slot) {
  const std::u16string title = DialogTitle(dialog);
  WCHAR text[290] = {};
  qv::stores::GetMessageText(slot, text, 290);
  MessageBoxW(dialog, text, reinterpret_cast<LPCWSTR>(title.c_str()), MB_OK | MB_ICONWARNING);
}

void EditImport(HWND dialog) {
  // The import moves the selection to the new entry, so the present one is committed first.
  if (!CommitSelected(dialog)) return;
  EditState *s = StateOf(dialog);
  const Names n = NamesOf(ContextOf(dialog));
  auto request = FileRequest(dialog, 1, n);
  // Checks against the entries in this dialog, including unsaved changes. Private ones are enough,
  // because an imported entry is made private below.
  request->privateNameTaken = [dialog](const std::u16string &name) {
    for (LONG i = 0; i < ItemCount(dialog); ++i)
      if (const EasySetEditItem *item = ItemAt(dialog, i))
        if (item->clone->isPrivate && EasySetName(item->clone) == name) return true;
    return false;
  };
  if (!RunEasySetFileDialog(request.get())) return;
  EasySetEntry *entry = ImportEasySetFile(request->path, request->name, request->comment);
  if (entry) entry->isPrivate = 1;
  if (!entry || !AddItem(dialog, entry, FALSE, s->saved)) {
    if (entry) FreeEasySetEntry(entry);
    ShowTitled(dialog, 242);
    return;
  }
  const LONG last = ItemCount(dialog) - 1;
  SendMessageW(ListOf(dialog), LB_SETCURSEL, WPARAM(last), 0);
  // The selection index follows before the refresh, so that the fields are loaded from the
  // imported entry.
  g_editSelection = last;
  RefreshAfterSelection(dialog);
}

void EditExport(HWND dialog) {
  if (!CommitSelected(dialog)) return;
  // Fetched after the commit, which may have put a rewritten entry in the item.
  const EasySetEntry *e = SelectedEntry(dialog);
  if (!e) return;
  const Names n = NamesOf(ContextOf(dialog));
  auto request = FileRequest(dialog, 0, n);
  const std::u16string name = EasySetName(e), comment = EasySetComment(e);
  std::memcpy(request->name, name.c_str(), std::min<size_t>(name.size(), 31) * sizeof(WCHAR));
  std::memcpy(request->comment, comment.c_str(), std::min<size_t>(comment.size(), 255) * sizeof(WCHAR));
  // Until the file is written or the user gives up.
  while (RunEasySetFileDialog(request.get())) {
    // After a failed write the message is shown and the file dialog opens again with the same
    // request, so the user can pick another place.
    if (ExportEasySetFile(e, request->path)) return;
    ShowTitled(dialog, 243);
  }
}

// The codes of the edits arrive here as well. Name, icon and sharing changes go into the clone at
// once so that the list and counter follow them; the comment waits for CommitSelected.
INT_PTR EditOnCommand(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  EasySetEntry *e = SelectedEntry(dialog);
  switch (id) {
    case IDOK:
      if (EditAccept(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      // With no selection left, commands and drawing that still arrive during the close find no
      // entry to work on.
      g_editSelection = -1;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kHelp: ShowContextHelp(dialog, HELP_CONTEXT, 9645); return TRUE;
    case kList:
      if (code == LBN_SELCHANGE) OnSelectionChange(dialog);
      return TRUE;
    case kName:
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, ContextOf(dialog), kName, kNameChars);
      // The typed name goes straight into the clone, so the list row shows it while typing.
      // Duplicates are looked for later, in CommitSelected, since a half-typed name may match
      // another for a moment.
      if (code == EN_CHANGE && e && Editable(dialog)) {
        SetEasySetHeaderText(&e->head.header, offsetof(EasySetHeader, name), ControlText(dialog, kName, 31), 31);
        UpdateEditStates(dialog);
        ShowDialogHint(dialog, ContextOf(dialog), kEditEasySetTemplate, TRUE);
        InvalidateRect(ListOf(dialog), nullptr, TRUE);
      }
      return TRUE;
    case kComment:
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, ContextOf(dialog), kComment, kCommentChars);
      return TRUE;
    case kIconCheck:
      if (e) e->head.header.iconShown = WORD(Checked(dialog, kIconCheck));
      UpdateEditStates(dialog);
      InvalidateRect(ListOf(dialog), nullptr, TRUE);
      return TRUE;
    case kIconCombo:
      if (code == CBN_SELENDOK && e) e->head.header.iconNumber = WORD(SelectedIconNumber(dialog));
      InvalidateRect(ListOf(dialog), nullptr, TRUE);
      return TRUE;
    case kSharing:
      if (!e) return TRUE;
      // Changed on the clone right away, because the counter and the limits below are worked out
      // from the clones.
      e->isPrivate = !Checked(dialog, kSharing);
      Pass(dialog, kList);
      UpdateEditStates(dialog);
      UpdateCounter(dialog);
      InvalidateRect(ListOf(dialog), nullptr, TRUE);
      return TRUE;
    case kUp: MoveSelected(dialog, -1); return TRUE;
    case kDown: MoveSelected(dialog, 1); return TRUE;
    case kDelete: DeleteSelected(dialog); return TRUE;
    case kOption: OpenOptions(dialog); return TRUE;
    case kSettingList:
      if (StateOf(dialog)) LayoutSettingView(dialog, !StateOf(dialog)->viewShown);
      return TRUE;
    case kImport: EditImport(dialog); return TRUE;
    case kExport: EditExport(dialog); return TRUE;
  }
  return FALSE;
}

INT_PTR EditOnDrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kHintIconId: DrawHintIcon(dialog, item); return TRUE;
    case kSummary:
      // The picture is drawn from the sheet's context, whose work settings ShowSummary has filled.
      // With no entry selected the area is painted in the dialog's colour.
      if (SelectedEntry(dialog)) DrawPaperView(item->hDC, &item->rcItem, ContextOf(dialog), FALSE);
      else FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    case kIconCombo: DrawEasySetIconItem(dialog, item); return TRUE;
    case kList:
      if ((item->itemAction & ODA_SELECT) && (item->itemState & ODS_SELECTED) && LONG(item->itemID) != g_editSelection)
        PostMessageW(dialog, kEditSelectionMessage, 0, 0);
      DrawEasySetComboItem(dialog, item, 0);
      return TRUE;
    case 1927:
    case 1929: ReqDrawStopInfoIconExp(dialog, int(item->CtlID), item); return TRUE;
  }
  return FALSE;
}

void EditOnDestroy(HWND dialog) {
  const SheetContext *ctx = ContextOf(dialog);
  EditState *s = StateOf(dialog);
  if (s) {
    // Done however the dialog was closed: the preview must leave no trace in the sheet's settings,
    // even after OK.
    if (OEMDEV *work = GetWorkOEMDev(ctx)) *work = s->saved;
  }
  // The items go with the list (WM_DELETEITEM); the dialog's own state last.
  SendMessageW(ListOf(dialog), LB_RESETCONTENT, 0, 0);
  g_editSelection = -1;
  EndTips(dialog);
  RemovePropW(dialog, u"QvEasySetEdit");
  if (s) EsView_FreeLabels(s->labels);
  delete s;
}

}  // namespace

// Without the administrator right, or with the shared places full, both flags are false and the
// new entry will be private. Otherwise the first flag is set, and the second depends on a free
// private place, since there is no choice to offer without one.
SharingBoxState SaveSharingBoxState(bool administers, DWORD shared, DWORD privateCount) {
  if (!administers || shared >= kMaxSharedEasySets) return {false, false};
  return {true, privateCount < kMaxPrivateEasySets};
}

// An administrator's total covers both kinds: 3 shared and 5 private entries leave kMaxEasySets -
// 8. For other users just the private ones count, so the same list leaves kMaxPrivateEasySets - 5.
int EditEasySetRemaining(bool administers, DWORD shared, DWORD privateCount) {
  return administers ? int(kMaxEasySets) - int(shared) - int(privateCount) : int(kMaxPrivateEasySets) - int(privateCount);
}

LONG EditEasySetSelection() { return g_editSelection; }

// Collects the message slots that fit the selected entry, at most max of them, and returns how
// many were written. It asks the list box itself, not g_editSelection. Slots 33 and 34 exclude
// each other; 35 can join either. A user without the right on a shared entry with an empty name
// gets 34 and 35, or just 34 when max is 1.
int EditEasySetSituation(HWND dialog, const SheetContext *ctx, int *slots, int max) {
  HWND list = GetDlgItem(dialog, kList);
  const LRESULT at = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  const LRESULT data = at >= 0 ? SendMessageW(list, LB_GETITEMDATA, WPARAM(at), 0) : 0;
  if (at < 0 || !data || data == LB_ERR) return 0;
  const EasySetEntry *e = reinterpret_cast<const EasySetEditItem *>(data)->clone;
  if (!e) return 0;
  int n = 0;
  const bool admin = Administers(ctx);
  if (admin && IsFixed(e) && n < max) slots[n++] = 33;
  if (!admin && (IsFixed(e) || !e->isPrivate) && n < max) slots[n++] = 34;
  if (ControlText(dialog, kName, 31).empty() && n < max) slots[n++] = 35;
  return n;
}

INT_PTR CALLBACK SaveEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  // The device-data hook sees each message first; when it takes one, its answer is returned as a
  // 32-bit value and nothing below runs.
  if (OfferToDeviceDataHook(kSaveEasySetTemplate, dialog, message, wParam, lParam, &hooked)) return INT_PTR(LONG(hooked));
  ComboTipPreProc(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG: return SaveOnInit(dialog, lParam);
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      // An itemID of -1 stands for the combo's selection field, which keeps its default height.
      // This message can arrive before WM_INITDIALOG, so nothing here relies on the dialog's
      // context.
      if (m->CtlID != UINT(kIconCombo) || m->itemID == UINT(-1)) return FALSE;
      m->itemHeight = kEasySetItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item->CtlID == UINT(kIconCombo)) DrawEasySetIconItem(dialog, item);
      else if (item->CtlID == 1995) ReqDrawStopInfoIconExp(dialog, 1995, item);
      else if (item->CtlID == UINT(kHintIconId)) DrawHintIcon(dialog, item);
      else return FALSE;
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      if (id == IDOK) {
        if (SaveAccept(dialog)) EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      } else if (id == kHelp) {
        ShowContextHelp(dialog, HELP_CONTEXT, 9595);
      } else if (id == kIconCheck) {
        Enable(dialog, kIconCombo, Checked(dialog, kIconCheck) && GetEasySetIconCount() > 0);
      } else if ((id == kName || id == kComment) && code == EN_UPDATE) {
        InputRuleOnUpdate(dialog, ContextOf(dialog), id, id == kName ? kNameChars : kCommentChars);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    case WM_HELP: ShowContextHelp(dialog, HELP_WM_HELP, 0); return TRUE;
    case WM_DESTROY: EndTips(dialog); return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK EditEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboTipPreProc(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG: return EditOnInit(dialog, lParam);
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
      if ((m->CtlID != UINT(kIconCombo) && m->CtlID != UINT(kList)) || m->itemID == UINT(-1)) return FALSE;
      m->itemHeight = kEasySetItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: return EditOnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    case WM_DELETEITEM: {
      const auto *item = reinterpret_cast<const DELETEITEMSTRUCT *>(lParam);
      EditState *s = StateOf(dialog);
      // The list box owns its items, and this is where they are freed on deletion and on reset.
      // During MoveSelected the item lives on and is left alone.
      if (item->CtlID == UINT(kList) && !(s && s->moving)) FreeItem(reinterpret_cast<EasySetEditItem *>(item->itemData));
      return TRUE;
    }
    case kEditSelectionMessage: OnSelectionChange(dialog); return TRUE;
    // Controls can send commands before the state exists; those are passed over.
    case WM_COMMAND: return StateOf(dialog) ? EditOnCommand(dialog, wParam) : FALSE;
    case WM_NOTIFY: {
      const auto *header = reinterpret_cast<const NMHDR *>(lParam);
      if (header && header->idFrom == UINT_PTR(kTabs) && header->code == UINT(TCN_SELCHANGE)) ShowView(dialog);
      return FALSE;
    }
    case WM_HELP: ShowContextHelp(dialog, HELP_WM_HELP, 0); return TRUE;
    case WM_DESTROY: EditOnDestroy(dialog); return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK EasySetOptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(kEasySetOptTemplate, dialog, message, wParam, lParam, &hooked)) return INT_PTR(LONG(hooked));
  // Null until WM_INITDIALOG. The lambdas capture this variable by reference, so they see the
  // request as soon as it is assigned there.
  auto *request = reinterpret_cast<EasySetOptRequest *>(GetWindowLongPtrW(dialog, DWLP_USER));
  auto admin = [&] { return request && Administers(request->ctx); };
  // Box 1926 depends on 1925 and on the administrator right. Disabling it leaves its tick as it
  // was.
  auto shareState = [&] { Enable(dialog, 1926, Checked(dialog, 1925) && admin()); };
  auto show = [&](const BYTE *flags) {
    // Flag i belongs to box 1920 + i, so flags 0 to 6 match 1920 to 1926.
    for (int i = 0; i < 7; ++i) Check(dialog, 1920 + i, flags[i] != 0);
    if (!admin()) Check(dialog, 1926, false);
    shareState();
  };
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      request = reinterpret_cast<EasySetOptRequest *>(lParam);
      ReplaceDlgDispStringRows(dialog, Texts(kEasySetOptTemplate));
      if (HWND c = GetDlgItem(dialog, 1928)) ShowWindow(c, SW_HIDE);
      const ModelInfo *m = qv::settingsio::ProcessModel();
      // Options the model lacks are hidden, not cleared. Their boxes keep their ticks, and OK
      // writes them back with the others.
      if (m && !m->PaperSourceTraySetting) ShowWindow(GetDlgItem(dialog, 1922), SW_HIDE);
      if (m && m->Overlay_DlgType != 1 && m->Overlay_DlgType != 2) ShowWindow(GetDlgItem(dialog, 1923), SW_HIDE);
      if (m && !m->PerPageSetting) ShowWindow(GetDlgItem(dialog, 1924), SW_HIDE);
      if (request) show(request->flags);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1925: shareState(); return TRUE;
        case 1034: {
          const BYTE all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
          show(all);
          return TRUE;
        }
        case 1032:
          show(DefaultRestoreFlags());
          SetFocus(GetDlgItem(dialog, 1032));
          return TRUE;
        case IDOK:
          if (request) {
            for (int i = 0; i < 6; ++i) request->flags[i] = BYTE(Checked(dialog, 1920 + i));
            // Written by an administrator alone. For other users the box is shown clear, and
            // storing that would wipe the flag the entry already has.
            if (admin()) request->flags[6] = BYTE(Checked(dialog, 1926));
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kHelp: ShowContextHelp(dialog, HELP_CONTEXT, 9845); return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
