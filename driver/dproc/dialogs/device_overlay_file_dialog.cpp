/*
 * Shows the printer's overlay numbers in a seven-column list, re-sorts it on a header click, and
 * on OK keeps the picked number per sheet and the shown row order in the user's registry. The
 * shared setting dialog procedure is given the callbacks set in DevOvlFileDialog: Fill builds the
 * list and its state, Notify sorts, Accept reads the result and Destroy frees the state. Between
 * callbacks the rows live only in the list control, so sorting and accepting both read them back
 * from there. SetChosenDeviceOverlay and ChosenDeviceOverlay share one map, through which the
 * preselected number comes in and the pick goes out.
 */
#include "device_overlay_file_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "device_overlay_list.h"
#include "header_footer_dialog.h"
#include "message_texts.h"
#include "setting_dialog.h"
#include "settings_helpers.h"
#include "sheet_state.h"
#include "user_key.h"

namespace {

constexpr int kList = 3143, kColumns = 7;
// The column index ties these keys to kColumnWidths, to the heads in Strings and to the cell texts
// built in Fill. A column added or moved in one place must be changed in all four.
constexpr const char *kColumnKeys[kColumns] = {"DevOvlDevListNO",    "DevOvlDevListName",       "DevOvlDevListPaper",
                                               "DevOvlDevListOrientation", "DevOvlDevListColor",
                                               "DevOvlDevListResolution",  "DevOvlDevListDate"};
constexpr int kColumnWidths[kColumns] = {35, 100, 100, 100, 80, 80, 100};
constexpr const char16_t *kStateProperty = u"qv.devovl.file";
constexpr int kOrderNotStoredMessage = 299;

std::map<const SheetContext *, int> g_chosen;  // the sheet's UI thread only

// One run of the dialog: the stored order it started from and the sort shown.
struct ListState {
  // Kept unchanged while the dialog is open, so the third click on a header can return to it after
  // other sorts.
  OverlayOrder stored{};
  OverlaySortState sort;
};
// Null before Fill has run and again after Destroy; Fill and Notify both test for that.
ListState *StateOf(HWND dialog) { return static_cast<ListState *>(GetPropW(dialog, kStateProperty)); }

// The driver and printer names are part of the path, so each printer has its own order. An empty
// result means there is no sheet printer or one of its names could not be read; both callers check
// for it before they touch the registry.
std::u16string OrderKeyPath(const SheetContext *ctx) {
  HANDLE printer = GetSheetPrinter(ctx);
  WCHAR driver[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!printer || !GetDriverName(printer, driver) || !GetPrinterName(printer, name, MAX_PATH)) return {};
  return qv::stores::UserKeyPath(driver, name, u"DevOvlDevFile");
}

// Creates the key when it is not there yet. True only when the value itself was written.
bool StoreOrder(const SheetContext *ctx, const OverlayOrder &order) {
  const std::u16string path = OrderKeyPath(ctx);
  HKEY key = nullptr;
  if (path.empty() || RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, 0,
                                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                                      nullptr) != ERROR_SUCCESS)
    return false;
  const auto bytes = OverlayOrderBytes(order);
  const bool stored = RegSetValueExW(key, u"Order", 0, REG_BINARY, bytes.data(), DWORD(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return stored;
}

// Declared ahead because Text reads this dialog's string table, while the definition below points
// to Fill, which uses Text.
const SettingDialog &DevOvlFileDialog();

// Searches the dialog's current display strings; an unknown key gives an empty text and so a blank
// column head.
std::u16string Text(const char *key) {
  for (const DisplayStringRow *r = DialogDisplayStrings(DevOvlFileDialog()); !EndsDisplayStringTable(*r); ++r)
    if (std::strcmp(r->szKey, key) == 0) return r->szText;
  return {};
}

// The padding to four places makes the text comparison in SortOverlayRows agree with the numeric
// order: "   9" sorts before "  10" and " 100". Without the leading spaces "10" would come before
// "9".
std::u16string NumberText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", n);
  return std::u16string(text, text + std::strlen(text));
}

// The rows as the list shows them, in its order.
std::vector<OverlayRow> ShownRows(HWND list) {
  std::vector<OverlayRow> rows;
  const int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    OverlayRow r;
    for (int c = 0; c < kColumns; ++c) {
      // Room for 63 characters and the terminator; cchTextMax below must match this size.
      WCHAR text[64] = {};
      LVITEMW item{};
      item.iSubItem = c;
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
      r.columns.push_back(text);
    }
    // The number from its column-0 text: its digits in order.
    for (char16_t ch : r.columns[0])
      if (ch >= u'0' && ch <= u'9') r.number = r.number * 10 + (ch - u'0');
    rows.push_back(std::move(r));
  }
  return rows;
}

// Replaces the whole list with the rows given and selects the one whose number is `select`.
// Overlay numbers start at 1, so 0 selects nothing.
void ShowRows(HWND list, const std::vector<OverlayRow> &rows, int select) {
  // Drawing stays off while up to 700 cells are rebuilt, to avoid flicker. It has to be switched
  // on again before the function ends, or the list would stop repainting.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < rows.size(); ++i)
    for (int c = 0; c < kColumns; ++c) SetListViewCell(list, int(i), c, rows[i].columns[size_t(c)]);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].number == select) {
      LVITEMW state{};
      // The mask names the bits that the message may change; with a mask of 0 the selection would
      // not be set.
      state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
      SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(i), FALSE);
    }
}

void Fill(HWND dialog, const SheetContext *ctx) {
  HWND list = GetDlgItem(dialog, kList);
  // The state property also marks a list that is already filled. A second pass would insert the
  // columns again and lose the first ListState.
  if (!list || StateOf(dialog)) return;
  auto *state = new ListState;
  state->stored = StoredDeviceOverlayOrder(ctx);
  SetPropW(dialog, kStateProperty, state);
  for (int c = 0; c < kColumns; ++c) {
    const std::u16string title = Text(kColumnKeys[c]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = c == 0 ? LVCFMT_CENTER : LVCFMT_LEFT;
    column.cx = kColumnWidths[c];
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(title.c_str()));
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
  const DeviceOverlayState &overlays = SheetDeviceOverlays(ctx);
  std::vector<OverlayRow> rows;
  for (int n : state->stored) {
    // Numbers count from 1 and slots from 0: number 1 reads slots[0]. The stored order was checked
    // by ParseOverlayOrder, so the index stays within 0 to 99.
    const DeviceOverlaySlot &s = overlays.slots[n - 1];
    rows.push_back({n, {NumberText(n), s.szName, s.szPaper, s.szOrientation, s.szColor, s.szResolution, s.szDate}});
  }
  ShowRows(list, rows, ChosenDeviceOverlay(ctx));
}

// Handles only a header click on the overlay list; every other notification gets -1.
INT_PTR Notify(HWND dialog, const SheetContext *, NMHDR *header) {
  if (header->idFrom != UINT_PTR(kList) || header->code != LVN_COLUMNCLICK) return -1;
  ListState *state = StateOf(dialog);
  if (!state) return TRUE;
  HWND list = GetDlgItem(dialog, kList);
  state->sort = NextOverlaySort(state->sort, reinterpret_cast<NMLISTVIEW *>(header)->iSubItem);
  std::vector<OverlayRow> rows = ShownRows(list);
  // The selection has to be read before ShowRows deletes the items.
  const int selected = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  // The overlay number is kept rather than the row index, because sorting moves the rows. If
  // number 17 was selected in row 4 and lands in row 60, row 60 is selected afterwards; 0 means
  // nothing was selected.
  const int keep = selected >= 0 && size_t(selected) < rows.size() ? rows[size_t(selected)].number : 0;
  SortOverlayRows(rows, state->sort, state->stored);
  ShowRows(list, rows, keep);
  return TRUE;
}

// OK: the order shown is stored; the lowest selected row on screen is the pick (none: the pick stays).
bool Accept(HWND dialog, const SheetContext *ctx) {
  HWND list = GetDlgItem(dialog, kList);
  const std::vector<OverlayRow> rows = ShownRows(list);
  // Starts as zeros, so a list with fewer than 100 rows leaves zeros behind, which
  // ParseOverlayOrder does not accept as numbers.
  OverlayOrder order{};
  int pick = 0;
  for (size_t i = 0; i < rows.size() && i < order.size(); ++i) {
    order[i] = rows[i].number;
    if (SendMessageW(list, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED) pick = rows[i].number;
  }
  // Only a full, repeat-free order is stored; anything else would come back as 1 to 100 anyway. An order that
  // could not be stored is said (the next list would open in another order); the pick still counts.
  const bool whole = rows.size() == order.size() && ParseOverlayOrder(OverlayOrderBytes(order)) == order;
  // The registry is written only when the order is whole; either failure leads to the same
  // message.
  if (!whole || !StoreOrder(ctx, order))
    qv::stores::MessageBoxFromSlots(dialog, 1, kOrderNotStoredMessage, 0, MB_OK | MB_ICONWARNING, 0, 0);
  if (pick) SetChosenDeviceOverlay(ctx, pick);
  return true;
}

// Removing the property after the delete makes StateOf return null, so no later call can reach the
// freed state. Deleting a null state does nothing.
void Destroy(HWND dialog) {
  delete StateOf(dialog);
  RemovePropW(dialog, kStateProperty);
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {row(kDevOvlFileTemplate, "Dlg_DevOvlDevFile"),
                                        row(3142, "DevOvlDevFileList")};
  // The column heads have no control; the built-in texts stand until the model gives its own.
  const char16_t *heads[kColumns] = {u"No.", u"Name", u"Paper", u"Orientation", u"Color", u"Resolution", u"Date"};
  for (int c = 0; c < kColumns; ++c) {
    DisplayStringRow r = row(-1, kColumnKeys[c]);
    std::copy_n(heads[c], std::char_traits<char16_t>::length(heads[c]), r.szText);
    rows.push_back(r);
  }
  return rows;
}

constexpr HelpIdPair kHelp[] = {{3142, 13490}, {3143, 13490}, {0, 0}};
constexpr int kReadOnly[] = {3142, 3143, 0};

const SettingDialog &DevOvlFileDialog() {
  // Built once on first use and shared by every run of the dialog, so data of a single run belongs
  // in ListState and not here.
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = kDevOvlFileTemplate;
    s.section = "Dlg_DevOvlDevFile";
    s.strings = &Strings;
    s.helpIds = kHelp;
    s.helpContext = 13480;
    s.readOnly = kReadOnly;
    // The sheet's saved copy is the restore point of the device overlay dialog below this one.
    s.ownRestorePoint = true;
    s.fill = &Fill;
    s.notify = &Notify;
    s.accept = &Accept;
    s.destroy = &Destroy;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK DevOvlDevFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(DevOvlFileDialog(), dialog, message, wParam, lParam);
}

void SetChosenDeviceOverlay(const SheetContext *ctx, int number) { g_chosen[ctx] = number; }
// Gives 0 when nothing was chosen for the sheet. The lookup uses find, since indexing the map
// would add an entry for each sheet that only asks.
int ChosenDeviceOverlay(const SheetContext *ctx) {
  auto it = g_chosen.find(ctx);
  return it == g_chosen.end() ? 0 : it->second;
}

OverlayOrder StoredDeviceOverlayOrder(const SheetContext *ctx) {
  const std::u16string path = OrderKeyPath(ctx);
  HKEY key = nullptr;
  // Exactly 400 bytes. A longer value makes the query fail with ERROR_MORE_DATA and so ends in the
  // 1 to 100 order.
  std::vector<BYTE> bytes(kOverlayOrderBytes, 0);
  DWORD size = DWORD(bytes.size()), type = 0;
  if (path.empty() || qv::stores::OpenUserRegistryKey(reinterpret_cast<const WCHAR *>(path.c_str()), &key) != ERROR_SUCCESS)
    return ParseOverlayOrder({});
  const LONG r = RegQueryValueExW(key, u"Order", nullptr, &type, bytes.data(), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_BINARY) return ParseOverlayOrder({});
  // Cut to the bytes really read, so that a short value fails the length check in
  // ParseOverlayOrder.
  bytes.resize(size);
  return ParseOverlayOrder(bytes);
}
