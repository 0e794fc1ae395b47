/*
 * Runs a modal dialog over the sheet's list of overlay forms. Fill merges the forms the printer
 * reports into that list and copies its entries into two list views; moving and editing work on
 * the copies, held in a ManagerRun attached to the window as a property. Selecting a driver item
 * loads the edits through Notify, and typing returns through Command to Edited, which updates the
 * entry and validates it. Accept rebuilds the sheet's list from the items, and Destroy frees the
 * run. Selection changes notify synchronously, so the order of selecting and validating matters.
 */
#include "overlay_form_manager.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>

#include "device_data_library.h"
#include "dialog_functions.h"
#include "easyset_sheet.h"
#include "form_store.h"
#include "input_rules.h"
#include "message_texts.h"
#include "number_texts.h"
#include "page_common.h"
#include "page_hints.h"
#include "port_address.h"
#include "setting_dialog.h"
#include "settings_helpers.h"

namespace {

constexpr int kAvailable = 1563, kAddSelected = 1564, kAddAll = 1565, kRemove = 1566, kDriver = 1568, kNew = 1569,
              kFileNameLabel = 1571, kFileName = 1572, kDisplayNameLabel = 1573, kDisplayName = 1574,
              kLocationLabel = 1617, kLocation = 1619, kLocationStop = 1643;
constexpr int kStartHint = 2516, kEditHint = 2517;
// Byte counts without the terminating zero; the buffers and copies that use them add one for it.
constexpr size_t kFormNameBytes = 40, kDisplayNameBytes = 63;
constexpr const char16_t *kRunProperty = u"qv.overlay.forms";

// What the device-data library answers for the printer's overlay table (its own layout).
struct DeviceFormAnswer {
  char name[128];
  char fileName[128];
  char storage[32];
};
struct DeviceFormAnswerList {
  int32_t count;
  DeviceFormAnswer *entries;
};
// The structures are read straight from the library's memory, so their layout must not drift. 128
// + 128 + 32 gives 288; the list's 4-byte count, 4 bytes of padding and an 8-byte pointer give 16,
// which also means that a 32-bit build stops here.
static_assert(sizeof(DeviceFormAnswer) == 288 && sizeof(DeviceFormAnswerList) == 16);

// A field filled to its last byte has no terminating zero, so the length is bounded by the field:
// 32 non-zero bytes in storage give a string of 32.
std::string FieldText(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

// Each failed step returns an empty list instead of an error, so the dialog still opens with the
// forms the sheet already has. The first two library entries are required; the one that frees the
// answer is not, and its absence does not stop the query.
std::vector<PrinterFormReport> AskPrinter(const SheetContext *ctx) {
  using ModelOkFn = BOOL(WINAPI *)(LPCSTR);
  using RequestFn = DeviceFormAnswerList *(WINAPI *)(LPCSTR, int);
  using FreeFn = void(WINAPI *)(void *);
  const auto modelOk = DeviceDataFunction<ModelOkFn>(DeviceDataEntry::MIB_IsModelOK);
  const auto request = DeviceDataFunction<RequestFn>(DeviceDataEntry::MIB_OverlayRequest);
  const auto release = DeviceDataFunction<FreeFn>(DeviceDataEntry::MIB_FreeOverlayInfo);
  std::vector<PrinterFormReport> forms;
  WCHAR name[MAX_PATH] = {};
  if (!modelOk || !request || !GetPrinterName(GetSheetPrinter(ctx), name, MAX_PATH)) return forms;
  HANDLE own = nullptr;
  if (!OpenPrinterW(name, &own, nullptr)) return forms;
  char address[65] = {};
  DWORD size = 0;
  // The model is asked about only once an address was found, and the request goes out only after
  // the library accepts that address.
  if (!GetPrinterAddressAndClose(name, address, &size, &own) || !address[0] || !modelOk(address)) return forms;
  DeviceFormAnswerList *answer = request(address, 1);
  if (!answer) return forms;
  for (int32_t i = 0; answer->entries && i < answer->count; ++i) {
    const DeviceFormAnswer &a = answer->entries[i];
    // The strings are copied here because the answer is given back to the library right after the
    // loop.
    forms.push_back({FieldText(a.name, sizeof a.name), FieldText(a.fileName, sizeof a.fileName), FieldText(a.storage, sizeof a.storage)});
  }
  if (release) release(answer);
  return forms;
}
// MarkPrinterForms asks through this pointer, so SetPrinterFormQuery can put another source in
// place of the library.
PrinterFormQuery g_query = &AskPrinter;

// One run: the list views' entries (each item's data points at one), the location's lock and its row count, and
// whether the edits are being filled from a selection (which must not write back).
struct ManagerRun {
  // A std::list keeps its elements at fixed addresses when more are added; in a vector, growth
  // would leave the list views' item data dangling. Entries whose item was deleted stay here,
  // unreferenced, until Destroy frees the run.
  std::list<qv::stores::DeviceOverlayEntry> entries;
  bool locationLocked = false;
  int locationRows = 0;
  bool filling = false;
};
// Notifications can arrive before Fill has attached a run or after Destroy has removed it. They
// get the shared empty run, in which nothing is locked, filling is off and there are no location
// rows.
ManagerRun &RunOf(HWND dialog) {
  static ManagerRun none;
  auto *run = static_cast<ManagerRun *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty)));
  return run ? *run : none;
}

qv::stores::DeviceOverlayList *SheetForms(const SheetContext *ctx) {
  // The lists are loaded before the sheet is looked up, since the pointer returned below is read
  // from it. Callers must be ready for null.
  LoadSheetLists(ctx);
  EasySetSheet *s = GetEasySetSheet(ctx, false);
  return s ? s->deviceForms : nullptr;
}

std::u16string Wide(const char *bytes, size_t capacity) {
  const size_t n = strnlen(bytes, capacity);
  if (!n) return {};
  // One UTF-16 unit per byte is enough room: a double-byte character takes two bytes and gives one
  // unit. The string is then cut to the count really converted, and a failed conversion gives an
  // empty one.
  std::u16string out(n, u'\0');
  const int w = MultiByteToWideChar(CP_ACP, 0, bytes, int(n), reinterpret_cast<LPWSTR>(out.data()), int(n));
  out.resize(size_t(std::max(w, 0)));
  return out;
}
// The text in the ANSI code page, cut to `capacity - 1` bytes and terminated.
void PutAnsi(char *to, size_t capacity, const std::u16string &text) {
  std::memset(to, 0, capacity);
  if (text.empty()) return;
  // Two bytes per UTF-16 unit cover a double-byte code page, so the conversion runs on the full
  // text and the cut to the field comes afterwards.
  std::string bytes(text.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), bytes.data(),
                                    int(bytes.size()), nullptr, nullptr);
  std::memcpy(to, bytes.data(), std::min<size_t>(size_t(std::max(n, 0)), capacity - 1));
}

std::u16string ControlText(HWND dialog, int id) {
  WCHAR text[261] = {};
  GetDlgItemTextW(dialog, id, text, 261);
  return text;
}

// ---- The location rows ----

struct LocationRow {
  std::string key;
  LONG value;
  std::u16string text;
};
// The rows are read from the current model at each call and own their strings, so nothing has to
// be kept up to date when the model changes.
std::vector<LocationRow> Locations() {
  const ModelInfo *m = PageModel();
  std::vector<LocationRow> rows;
  ForEachOptionRow(m ? m->pOvlFormLocation : nullptr, [&](const OptionItemHead &head, const WCHAR *text) {
    rows.push_back({FieldText(head.szKey, sizeof head.szKey), head.nValue, OptionRowText(head, text)});
  });
  return rows;
}
// The first row with the code wins. A code the model does not list gives an empty text, which
// leaves the location cell blank.
std::u16string LocationText(LONG code) {
  for (const LocationRow &r : Locations())
    if (r.value == code) return r.text;
  return {};
}

// ---- The list views ----

const SettingDialog &ManagerDialog();

// A row with the right key but no text is passed over, so a heading falls back to its English text
// instead of staying empty. The strings come from ManagerDialog whichever of the two descriptions
// is running.
std::u16string Text(const char *key, const char16_t *fallback) {
  for (const DisplayStringRow *r = DialogDisplayStrings(ManagerDialog()); !EndsDisplayStringTable(*r); ++r)
    if (std::strcmp(r->szKey, key) == 0 && r->szText[0]) return r->szText;
  return fallback;
}

int ItemCount(HWND dialog, int list) {
  HWND l = GetDlgItem(dialog, list);
  return l ? int(SendMessageW(l, LVM_GETITEMCOUNT, 0, 0)) : 0;
}
int SelectedItem(HWND dialog, int list) {
  HWND l = GetDlgItem(dialog, list);
  // The search starts before the first item and returns the first selected one, or -1 when there
  // is none; EntryOf accepts that -1 and answers null.
  return l ? int(SendMessageW(l, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)) : -1;
}
// The pointer belongs to the run's list. It stays valid after the item is deleted, but not after
// Destroy.
qv::stores::DeviceOverlayEntry *EntryOf(HWND dialog, int list, int item) {
  if (item < 0) return nullptr;
  LVITEMW get{};
  get.mask = LVIF_PARAM;
  get.iItem = item;
  if (!SendDlgItemMessageW(dialog, list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) return nullptr;
  return reinterpret_cast<qv::stores::DeviceOverlayEntry *>(get.lParam);
}
qv::stores::DeviceOverlayEntry *SelectedDriverEntry(HWND dialog) {
  return EntryOf(dialog, kDriver, SelectedItem(dialog, kDriver));
}

void SetCell(HWND dialog, int list, int item, int column, const std::u16string &text) {
  LVITEMW set{};
  set.iSubItem = column;
  set.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text.c_str()));
  SendDlgItemMessageW(dialog, list, LVM_SETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&set));
}

void SelectItem(HWND dialog, int list, int item) {
  HWND l = GetDlgItem(dialog, list);
  if (!l) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = item >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
  // Index -1 applies the change to all items, so a negative item clears both selection and focus
  // throughout the list. The list view sends LVN_ITEMCHANGED before this call returns, so Notify
  // has already run when the caller goes on.
  SendMessageW(l, LVM_SETITEMSTATE, WPARAM(item >= 0 ? item : -1), reinterpret_cast<LPARAM>(&state));
  if (item >= 0) SendMessageW(l, LVM_ENSUREVISIBLE, WPARAM(item), FALSE);
}
void Deselect(HWND dialog, int list) { SelectItem(dialog, list, -1); }

// Appends an item with its own entry; its index.
int Append(HWND dialog, int list, const qv::stores::DeviceOverlayEntry &entry) {
  ManagerRun &run = RunOf(dialog);
  // The item points at the copy in the run, never at the caller's entry. That lets callers pass a
  // local variable or an entry of the sheet's list.
  run.entries.push_back(entry);
  const std::u16string name = Wide(entry.szName, sizeof entry.szName);
  LVITEMW add{};
  add.mask = LVIF_TEXT | LVIF_PARAM;
  // The current count is the index just past the last item, which puts the new one at the end.
  add.iItem = ItemCount(dialog, list);
  add.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name.c_str()));
  add.lParam = reinterpret_cast<LPARAM>(&run.entries.back());
  const int at = int(SendDlgItemMessageW(dialog, list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&add)));
  SetCell(dialog, list, at, 1, Wide(entry.szComment, sizeof entry.szComment));
  // The entry stores the location as a code; the cell shows the model's text for it.
  SetCell(dialog, list, at, 2, LocationText(entry.nNumber));
  return at;
}

int HeaderMargin(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header ? int(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
}
int ListTextWidth(HWND list, const std::u16string &text) {
  return int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// Column 0 as wide as the widest name with room for the icon, column 1 the widest display name, at least 50.
void SizeColumns(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return;
  const int margin = HeaderMargin(list);
  int names = 0, displays = 0;
  for (int i = 0; i < ItemCount(dialog, id); ++i)
    if (const auto *e = EntryOf(dialog, id, i)) {
      names = std::max(names, ListTextWidth(list, Wide(e->szName, sizeof e->szName)));
      displays = std::max(displays, ListTextWidth(list, Wide(e->szComment, sizeof e->szComment)));
    }
  // The 16 is the icon's width. With a widest name of 100 and a margin of 6 the column becomes
  // 122; an empty list would give 22 and is raised to 50. The location column keeps the width of
  // its heading.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, std::max(names + 16 + margin, 50));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, std::max(displays + margin, 50));
}

void InsertColumns(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return;
  // Without the button style the headings do not react to clicks.
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)))
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~LONG(HDS_BUTTONS));
  const std::u16string heads[3] = {Text("OvlForm_FileNameList", u"File Name"),
                                   Text("OvlForm_FormNameList", u"Overlay Name"),
                                   Text("OvlForm_LocationList", u"Location")};
  const int margin = HeaderMargin(list);
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The margin counts twice, once for each side of the heading: a text of 60 with a margin of 6
    // gives 72.
    column.cx = ListTextWidth(list, heads[c]) + 2 * margin;
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(heads[c].c_str()));
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
}

// ---- Enable states and the check of the edited entry ----

bool LocationUsable(HWND dialog) {
  const ManagerRun &run = RunOf(dialog);
  // With fewer than two rows there is nothing to choose, so the combo stays disabled even when it
  // is not locked.
  return !run.locationLocked && run.locationRows >= 2;
}

// Sets the enable states from the selection alone and knows nothing of the validity of the edited
// entry. It turns New back on each time, so a caller that needs the restrictions of Validate has
// to run Validate afterwards.
void UpdateEnable(HWND dialog) {
  const qv::stores::DeviceOverlayEntry *driver = SelectedDriverEntry(dialog);
  // The file name and location of a form on the printer identify it there, so they are fixed; its
  // display name can still be edited.
  const bool editable = driver && !driver->bOnPrinter;
  auto on = [&](int id, bool enable) {
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, enable);
  };
  on(kAddSelected, SelectedItem(dialog, kAvailable) >= 0);
  on(kAddAll, ItemCount(dialog, kAvailable) > 0);
  on(kRemove, driver != nullptr);
  on(kNew, true);
  on(kFileNameLabel, editable);
  on(kFileName, editable);
  on(kLocationLabel, editable && LocationUsable(dialog));
  on(kLocation, editable && LocationUsable(dialog));
  on(kDisplayNameLabel, driver != nullptr);
  on(kDisplayName, driver != nullptr);
}

// The selected driver entry may be left only with a file name, unique with its location in both lists, and a
// short 8.3 name where the model wants one; until then only its edits (and Cancel) stay usable.
bool EntryValid(HWND dialog) {
  // Without a selected driver entry there is nothing to check, and the lists stay usable.
  if (SelectedItem(dialog, kDriver) < 0) return true;
  const std::u16string name = ControlText(dialog, kFileName);
  if (name.empty() || !IsUniqueFormNameInLists(dialog)) return false;
  const ModelInfo *m = PageModel();
  // The 8.3 check applies only when the model's setting is 2; with another value, or without a
  // model, a unique name is enough.
  return !(m && m->PrinterOverlay_FileName == 2) || IsValid83FileName(reinterpret_cast<const WCHAR *>(name.c_str()));
}

void Validate(HWND dialog) {
  // All the controls are switched together first. Only a valid entry then goes on to UpdateEnable,
  // which narrows them by selection; running it for an invalid one would enable New again. The
  // edits are not in the list, so the user can always correct the entry.
  const bool valid = EntryValid(dialog);
  for (int id : {kAddSelected, kAddAll, kRemove, kNew, IDOK, kAvailable, kDriver})
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, valid);
  if (valid) UpdateEnable(dialog);
  ShowDialogHint(dialog, DialogContext(dialog), kEditHint, TRUE);
}

// ---- Start-up ----

void FillLocations(HWND dialog, LONG code) {
  HWND combo = GetDlgItem(dialog, kLocation);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_SETITEMHEIGHT, 0, 16);
  int rows = 0;
  for (const LocationRow &r : Locations()) {
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.text.c_str()));
    // The item data is the location code itself, which SelectLocation searches for and Edited
    // reads back.
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(r.value));
    ++rows;
  }
  // LocationUsable decides from this count, so the combo has to be filled before UpdateEnable
  // runs.
  RunOf(dialog).locationRows = rows;
  (void)code;
}
void SelectLocation(HWND dialog, LONG code) {
  HWND combo = GetDlgItem(dialog, kLocation);
  if (!combo) return;
  LRESULT at = -1;
  for (int i = 0; i < int(SendMessageW(combo, CB_GETCOUNT, 0, 0)) && at < 0; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == LRESULT(code)) at = i;
  // A code that is not in the combo leaves at at -1, and the combo shows no selection.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
}

// The forms the printer reports join the sheet's list (unlisted) and are marked as on the printer.
void MarkPrinterForms(const SheetContext *ctx, qv::stores::DeviceOverlayList *list, LONG defaultLocation) {
  const std::vector<LocationRow> locations = Locations();
  for (const PrinterFormReport &form : g_query(ctx)) {
    // A storage name that matches no location key falls back to the block's current location.
    LONG code = defaultLocation;
    for (const LocationRow &r : locations)
      if (r.key == form.storage) {
        code = r.value;
        break;
      }
    // The buffer is zeroed and one byte longer than the copy, so the name is terminated even when
    // cut: a reported name of 50 bytes is looked up and added by its first 40.
    char name[kFormNameBytes + 1] = {};
    std::memcpy(name, form.fileName.data(), std::min(form.fileName.size(), kFormNameBytes));
    // The lookup uses name and location together. A form already in the list keeps its own display
    // name and is just marked; the printer's display name is taken only for an entry added here.
    qv::stores::DeviceOverlayEntry *e = qv::stores::FindFormListEntry2(list, name, code);
    if (!e && (e = qv::stores::AddFormListEntry2(list, name, code)) != nullptr) {
      std::memset(e->szComment, 0, sizeof e->szComment);
      std::memcpy(e->szComment, form.displayName.data(), std::min(form.displayName.size(), kDisplayNameBytes));
    }
    if (e) e->bOnPrinter = TRUE;
  }
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  // The property doubles as the mark that the dialog was filled, so a second call changes nothing
  // and does not replace the run the items point into.
  if (!b || GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty))) return;
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty), new ManagerRun);
  ManagerRun &run = RunOf(dialog);
  // The location type returns to the default before the constraints run, so they judge the value
  // the dialog starts with.
  b->dwOvlSrcType = DialogDefaultBlock(ctx).dwOvlSrcType;
  RunDialogConstraints(dialog, 0);
  // A pending stop icon on the location keeps the location for the whole run.
  run.locationLocked = GetDlgItem(dialog, kLocationStop) && !IsStopIconClear(dialog, kLocationStop);
  InsertColumns(dialog, kAvailable);
  InsertColumns(dialog, kDriver);
  SendDlgItemMessageW(dialog, kFileName, EM_LIMITTEXT, kFormNameBytes, 0);
  // 31 characters take at most 62 bytes in a double-byte code page, which fits the 63 bytes kept
  // of a display name.
  SendDlgItemMessageW(dialog, kDisplayName, EM_LIMITTEXT, 31, 0);
  if (qv::stores::DeviceOverlayList *list = SheetForms(ctx)) {
    // This must precede the loop below, which sorts the entries into the lists by the marks set
    // here.
    MarkPrinterForms(ctx, list, b->dwOvlSrcType);
    for (const qv::stores::DeviceOverlayEntry &e : list->entries) {
      // The second template may have no Available list, so the control is tested first. Registered
      // forms go to the driver list whether or not the printer holds them; entries that are
      // neither registered nor on the printer are not shown.
      if (e.bOnPrinter && !e.bUsed && GetDlgItem(dialog, kAvailable)) Append(dialog, kAvailable, e);
      else if (e.bUsed) Append(dialog, kDriver, e);
    }
  }
  SetDlgItemTextW(dialog, kFileName, u"");
  SetDlgItemTextW(dialog, kDisplayName, u"");
  SizeColumns(dialog, kAvailable);
  SizeColumns(dialog, kDriver);
  FillLocations(dialog, b->dwOvlSrcType);
  SelectLocation(dialog, b->dwOvlSrcType);
  UpdateEnable(dialog);
  ShowDialogHint(dialog, ctx, kStartHint, TRUE);
}

// ---- Moving and editing ----

// After an item left a list: the focus to OK when the list is empty, else to the item now at that position.
void AfterRemoval(HWND dialog, int list, int position) {
  const int count = ItemCount(dialog, list);
  if (count == 0) {
    FocusDialogControl(dialog, IDOK);
    return;
  }
  FocusDialogControl(dialog, list);
  // The position is limited to the last item: after removing index 4 of five items, four remain
  // and index 3 is selected. Removing from the middle selects the item that moved up.
  SelectItem(dialog, list, std::min(position, count - 1));
}

// Moves an Available item to the end of the driver list, listed; its new index there.
int MoveToDriver(HWND dialog, int item) {
  // The caller must have checked that the item has an entry, since the pointer is dereferenced at
  // once. A copy is changed and appended, so the former entry keeps its old state.
  qv::stores::DeviceOverlayEntry moved = *EntryOf(dialog, kAvailable, item);
  moved.bUsed = TRUE;
  SendDlgItemMessageW(dialog, kAvailable, LVM_DELETEITEM, WPARAM(item), 0);
  const int at = Append(dialog, kDriver, moved);
  SelectItem(dialog, kDriver, at);
  return at;
}

void AddSelected(HWND dialog) {
  Deselect(dialog, kDriver);
  // The index is kept because AfterRemoval needs the position after the item itself has gone.
  const int item = SelectedItem(dialog, kAvailable);
  if (item < 0 || !EntryOf(dialog, kAvailable, item)) return;
  MoveToDriver(dialog, item);
  SizeColumns(dialog, kDriver);
  AfterRemoval(dialog, kAvailable, item);
  UpdateEnable(dialog);
}

void AddAll(HWND dialog) {
  Deselect(dialog, kDriver);
  HWND driver = GetDlgItem(dialog, kDriver);
  // Redrawing is held back while the items arrive one by one, then switched on again. Index 0 is
  // moved each time because the remaining items shift up, and the loop ends at an item without an
  // entry instead of repeating on it.
  SendMessageW(driver, WM_SETREDRAW, FALSE, 0);
  while (ItemCount(dialog, kAvailable) > 0 && EntryOf(dialog, kAvailable, 0)) MoveToDriver(dialog, 0);
  SendMessageW(driver, WM_SETREDRAW, TRUE, 0);
  SizeColumns(dialog, kDriver);
  UpdateEnable(dialog);
}

void Remove(HWND dialog) {
  Deselect(dialog, kAvailable);
  const int item = SelectedItem(dialog, kDriver);
  qv::stores::DeviceOverlayEntry *e = EntryOf(dialog, kDriver, item);
  if (!e) return;
  // The texts for the question come from the edits, which show the selected entry.
  const std::u16string file = ControlText(dialog, kFileName), display = ControlText(dialog, kDisplayName);
  // Only a plain Yes removes: closing the box or any other answer keeps the form.
  if (qv::stores::MessageBoxFromSlotsEx(dialog, 5, 6, 310, MB_YESNO | MB_ICONQUESTION,
                                        reinterpret_cast<const WCHAR *>(file.c_str()),
                                        reinterpret_cast<const WCHAR *>(display.c_str())) != IDYES)
    return;
  // The copy is what goes back to the other list with its mark changed.
  qv::stores::DeviceOverlayEntry removed = *e;
  SendDlgItemMessageW(dialog, kDriver, LVM_DELETEITEM, WPARAM(item), 0);
  // Setting an edit's text sends EN_CHANGE just as typing does; the flag makes Edited ignore it.
  RunOf(dialog).filling = true;
  SetDlgItemTextW(dialog, kFileName, u"");
  SetDlgItemTextW(dialog, kDisplayName, u"");
  RunOf(dialog).filling = false;
  // A printer form goes back to the printer's list; one made with New is dropped.
  if (removed.bOnPrinter && GetDlgItem(dialog, kAvailable)) {
    removed.bUsed = FALSE;
    const int at = Append(dialog, kAvailable, removed);
    SelectItem(dialog, kAvailable, at);
    SizeColumns(dialog, kAvailable);
  }
  // When driver items remain, this selects one, and the resulting notification fills the edits
  // emptied above with its texts.
  AfterRemoval(dialog, kDriver, item);
  UpdateEnable(dialog);
}

void AddNew(HWND dialog, const SheetContext *ctx) {
  Deselect(dialog, kAvailable);
  const OEMDEV *b = GetWorkOEMDev(ctx);
  qv::stores::DeviceOverlayEntry e{};
  e.bUsed = TRUE;
  // A new form starts at the location held in the work block, or at 0 without a block.
  e.nNumber = b ? LONG(b->dwOvlSrcType) : 0;
  SelectLocation(dialog, e.nNumber);
  const int at = Append(dialog, kDriver, e);
  SelectItem(dialog, kDriver, at);
  // Selecting the item has already run UpdateEnable through Notify, so the check has to follow it.
  // The name is still empty, which makes the entry invalid: OK, New, both lists and the move
  // buttons are disabled until a usable name is typed.
  Validate(dialog);
  FocusDialogControl(dialog, kFileName);
  ShowDialogHint(dialog, ctx, kEditHint, TRUE);
}

void ShowSelectedDriver(HWND dialog) {
  const qv::stores::DeviceOverlayEntry *e = SelectedDriverEntry(dialog);
  if (!e) return;
  ManagerRun &run = RunOf(dialog);
  // Both texts come from the entry. Without the flag, the change sent for the file name would
  // reach Edited and write the edits back while the display name still belonged to the previous
  // selection.
  run.filling = true;
  SetDlgItemTextW(dialog, kFileName, reinterpret_cast<LPCWSTR>(Wide(e->szName, sizeof e->szName).c_str()));
  SetDlgItemTextW(dialog, kDisplayName, reinterpret_cast<LPCWSTR>(Wide(e->szComment, sizeof e->szComment).c_str()));
  run.filling = false;
  if (run.locationRows > 0) SelectLocation(dialog, e->nNumber);
}

void Edited(HWND dialog, int id) {
  if (RunOf(dialog).filling) return;
  Deselect(dialog, kAvailable);
  const int item = SelectedItem(dialog, kDriver);
  qv::stores::DeviceOverlayEntry *e = EntryOf(dialog, kDriver, item);
  // Typing without a selected driver item, or emptying the edits at start-up, changes nothing.
  if (!e) return;
  if (id == kLocation) {
    const LRESULT at = SendDlgItemMessageW(dialog, kLocation, CB_GETCURSEL, 0, 0);
    // No selection in the combo is stored as code 0 and shown as an empty cell.
    e->nNumber = at < 0 ? 0 : LONG(SendDlgItemMessageW(dialog, kLocation, CB_GETITEMDATA, WPARAM(at), 0));
    SetCell(dialog, kDriver, item, 2, at < 0 ? std::u16string() : LocationText(e->nNumber));
  } else {
    const std::u16string text = ControlText(dialog, id);
    if (id == kFileName) PutAnsi(e->szName, kFormNameBytes + 1, text);
    else PutAnsi(e->szComment, kDisplayNameBytes + 1, text);
    SetCell(dialog, kDriver, item, id == kFileName ? 0 : 1, text);
  }
  // Deselecting the Available item above can run UpdateEnable, so the check comes last and its
  // states hold.
  Validate(dialog);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  // The commands of the dialog's own controls are answered with TRUE even when their code calls
  // for no action. Other commands, OK among them, get -1.
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kAddSelected:
      if (clicked) AddSelected(dialog);
      return TRUE;
    case kAddAll:
      if (clicked) AddAll(dialog);
      return TRUE;
    case kRemove:
      if (clicked) Remove(dialog);
      return TRUE;
    case kNew:
      if (clicked) AddNew(dialog, ctx);
      return TRUE;
    case kFileName:
    case kDisplayName:
      if (code == EN_CHANGE) Edited(dialog, id);
      // EN_UPDATE comes before EN_CHANGE for the same keystroke, so the input rule works on the
      // text before Edited reads it.
      if (code == EN_UPDATE) InputRuleOnUpdate(dialog, ctx, id, id == kFileName ? 40 : 63);
      return TRUE;
    case kLocation:
      if (code == CBN_SELENDOK) Edited(dialog, id);
      return TRUE;
    case IDCANCEL:
      // The sheet's list was never touched but for the printer's marks; there is nothing to put back.
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return -1;
}

INT_PTR Notify(HWND dialog, const SheetContext *, NMHDR *header) {
  if ((header->idFrom != UINT_PTR(kAvailable) && header->idFrom != UINT_PTR(kDriver)) ||
      header->code != LVN_ITEMCHANGED)
    return -1;
  const auto *change = reinterpret_cast<const NMLISTVIEW *>(header);
  // Only a change from unselected to selected reloads the edits; a focus change alone would
  // otherwise overwrite them. Losing the selection still reaches UpdateEnable below.
  if (header->idFrom == UINT_PTR(kDriver) && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
    ShowSelectedDriver(dialog);
  UpdateEnable(dialog);
  return TRUE;
}

// OK: the sheet's list becomes the two lists' entries in display order, the printer's first.
bool Accept(HWND dialog, const SheetContext *ctx) {
  qv::stores::DeviceOverlayList *list = SheetForms(ctx);
  if (!list) return true;
  // Clearing the sheet's list does not affect the items, whose entries are copies in the run. Each
  // one is then added again by name and location, and one that cannot be added is left out.
  list->entries.clear();
  for (int id : {kAvailable, kDriver})
    for (int i = 0; i < ItemCount(dialog, id); ++i) {
      const qv::stores::DeviceOverlayEntry *from = EntryOf(dialog, id, i);
      if (!from) continue;
      if (qv::stores::DeviceOverlayEntry *to = qv::stores::AddFormListEntry2(list, from->szName, from->nNumber)) {
        std::memcpy(to->szComment, from->szComment, sizeof to->szComment);
        to->bOnPrinter = from->bOnPrinter;
        to->bUsed = from->bUsed;
      }
    }
  return true;
}

void Destroy(HWND dialog) {
  // The printer's forms that are not registered were there for showing only.
  if (qv::stores::DeviceOverlayList *list = SheetForms(DialogContext(dialog)))
    list->entries.remove_if([](const qv::stores::DeviceOverlayEntry &e) { return e.bOnPrinter && !e.bUsed; });
  // The items still hold addresses inside the run, so their entries must not be read from here on.
  delete static_cast<ManagerRun *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty)));
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kRunProperty));
}

// A row: its background by selection and the list's state, the printer-form icon for forms the printer holds,
// the three texts each clipped to its column.
BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID != UINT(kAvailable) && item->CtlID != UINT(kDriver)) return FALSE;
  // An empty list asks for its focus state with item -1; there is no row to draw, but the message
  // is still answered.
  if (item->itemID == UINT(-1)) return TRUE;
  HWND list = item->hwndItem;
  const bool enabled = IsWindowEnabled(list) != FALSE, selected = (item->itemState & ODS_SELECTED) != 0;
  const int background = selected ? (enabled ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION)
                                  : (enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(background));
  const qv::stores::DeviceOverlayEntry *e = EntryOf(dialog, int(item->CtlID), int(item->itemID));
  // Everything in the Available list is a printer form, so it gets the icon without looking at the
  // mark; in the driver list the mark decides.
  const bool icon = e && (item->CtlID == UINT(kAvailable) || e->bOnPrinter);
  if (icon) {
    DRAWITEMSTRUCT at = *item;
    // Centres the 16-high icon in the row: a row 20 high moves it down by 2, one of 16 not at all.
    at.rcItem.top += (item->rcItem.bottom - item->rcItem.top - 16) / 2;
    DrawMaskedPicture(&at, 188, 189);
  }
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // A quarter of the average character width of the system font; a width of 8 gives an inset of 2.
  const int inset = LOWORD(GetDialogBaseUnits()) / 4;
  int left = item->rcItem.left;
  for (int c = 0; c < 3; ++c) {
    const int width = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
    WCHAR text[261] = {};
    LVITEMW get{};
    get.iSubItem = c;
    get.pszText = text;
    get.cchTextMax = 261;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item->itemID), reinterpret_cast<LPARAM>(&get));
    // The first column leaves 16 for the icon even when none is drawn, so that the names line up.
    // The right edge is the column's own, and a longer text ends in an ellipsis before it.
    RECT cell{left + inset + (c == 0 ? 16 : 0), item->rcItem.top, left + width, item->rcItem.bottom};
    DrawTextW(item->hDC, text, -1, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    left += width;
  }
  if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
  return TRUE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  if (item->CtlID != UINT(kAvailable) && item->CtlID != UINT(kDriver) && item->CtlID != UINT(kLocation)) return FALSE;
  // Matches the icon's height. The location combo gets the same height here as from FillLocations.
  item->itemHeight = 16;
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {
      row(kManageOvlFormTemplate, "Dlg_ManageOvlForm"), row(1562, "OvlForm_Available"), row(1567, "OvlForm_DrvList"),
      row(kAddSelected, "OvlForm_Add"),    row(kAddAll, "OvlForm_AddAll"), row(kRemove, "OvlForm_Remove"),
      row(kNew, "OvlForm_New"),            row(1570, "OvlForm_Edit"),      row(kFileNameLabel, "OvlForm_FileName"),
      row(kDisplayNameLabel, "OvlForm_FormName"), row(kLocationLabel, "OvlForm_Location")};
  // These texts belong to no control, hence the id -1. They are in the table so that Text can find
  // the column headings by key.
  for (const char *key : {"OvlForm_FileNameList", "OvlForm_FormNameList", "OvlForm_LocationList"})
    rows.push_back(row(-1, key));
  return rows;
}

constexpr HelpIdPair kHelpIds[] = {{1562, 4300}, {1563, 4300}, {1564, 4310}, {1565, 4320}, {1566, 4330},
                                   {1567, 4340}, {1568, 4340}, {1569, 4350}, {1570, 4260}, {1571, 4380},
                                   {1572, 4380}, {1573, 4360}, {1574, 4360}, {1617, 4370}, {1643, 4370},
                                   {1619, 4370}, {1016, DWORD(-1)}, {1015, DWORD(-1)}, {1069, DWORD(-1)}, {0, 0}};

// Both variants share one template id and all their functions; the hook id is the only difference
// between them.
SettingDialog ManagerDescription(int hookId) {
  SettingDialog s;
  s.templateId = kManageOvlFormTemplate;
  s.hookId = hookId;
  s.hintId = kStartHint;
  s.section = "Dlg_ManageOvlForm";
  s.strings = &Strings;
  s.helpIds = kHelpIds;
  s.helpContext = 4190;
  s.stopIcons = true;
  s.combos = true;
  s.initConstraints = false;
  // The dialog edits the sheet's form list, not the block: the block's restore point stays the opener's.
  s.ownRestorePoint = true;
  s.fill = &Fill;
  s.accept = &Accept;
  s.command = &Command;
  s.notify = &Notify;
  s.drawItem = &DrawItem;
  s.measureItem = &MeasureItem;
  s.destroy = &Destroy;
  return s;
}

const SettingDialog &ManagerDialog() {
  static const SettingDialog d = ManagerDescription(kManageOvlFormTemplate);
  return d;
}
const SettingDialog &DriverListManagerDialog() {
  static const SettingDialog d = ManagerDescription(kManageOvlForm2Template);
  return d;
}

}  // namespace

// The description is chosen anew for each message, so the model's manager type has to stay the
// same while a dialog is open.
INT_PTR CALLBACK ManageOvlFormDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const ModelInfo *m = PageModel();
  return SettingDialogProc(m && m->PrinterOverlay_MgrType == 2 ? DriverListManagerDialog() : ManagerDialog(), dialog,
                           message, wParam, lParam);
}

// A null query restores the device-data library. The choice is global and is read while Fill runs,
// so it has to be made before the dialog opens.
void SetPrinterFormQuery(PrinterFormQuery query) { g_query = query ? query : &AskPrinter; }
