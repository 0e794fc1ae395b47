// The Media Type Setting dialogs of the Configure page: per input tray, the paper size, direction and type and,
// by the model, weight, colour and pre-punched holes, kept in the tray entries of the sheet's device options.
// The tray entries are packed records: every field is read and written by offset with memcpy.
#include <windows.h>
#include <commctrl.h>
#include <htmlhelp.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "color_frame.h"
#include "ddproc_state.h"
#include "devmode.h"
#include "dialog_functions.h"
#include "hosted_dialogs.h"
#include "media_dialogs.h"

namespace ddproc {

namespace {

// The two hint ids go to the settings library through Constrain: 155 at opening and on activation,
// 156 after a combo change. They share their numbers with a template and a hook id but are not
// used as either.
constexpr int kList = 1844, kHelpContext = 7300, kHintId = 155, kChangeHintId = 156;
constexpr UINT kIconDown = 473, kIconOther = 474;
// This sizes the saved copy, bounds the rows that can be edited and drives the loop that Cancel
// runs. The option block must begin with at least this many tray entries.
constexpr size_t kTrayEntries = 10;
// BuildRows leaves out the bin with this id, so it gets neither a row nor a tray entry.
constexpr LONG kAutomaticBin = 7;

enum class Field : BYTE { Size, Direction, Type, Weight, Colour, Hole };

struct MediaCombo {
  int id, label;
  Field field;
  const char *columnKey;
};
// The order matters: BuildRows puts the fields into columns 1, 2, 3 and so on in this order, and
// DrawMediaRow expects Direction in column 2. The model's column titles must follow the same
// order, with the tray's name first.
constexpr MediaCombo kCombos[] = {
    {1860, 1859, Field::Size, "MediaTypeList_Size"},     {1862, 1861, Field::Direction, "MediaTypeList_Orient"},
    {1003, 1005, Field::Type, "MediaTypeList_Type"},     {1086, 1084, Field::Weight, "MediaTypeList_Weight"},
    {1091, 1089, Field::Colour, "MediaTypeList_Color"}, {1094, 1097, Field::Hole, "MediaTypeList_Hole"},
};

size_t FieldOffset(Field f) {
  switch (f) {
    case Field::Size: return offsetof(SourceTrayEntry, PaperSize);
    case Field::Direction: return offsetof(SourceTrayEntry, PaperDir);
    case Field::Type: return offsetof(SourceTrayEntry, PaperType);
    case Field::Weight: return offsetof(SourceTrayEntry, PaperWeight);
    case Field::Colour: return offsetof(SourceTrayEntry, PaperColor);
    case Field::Hole: return offsetof(SourceTrayEntry, PaperPrePunched);
  }
  return 0;
}

// One dialog layout. OpenMediaTypeDialog picks it by `mediaClass`, and the shared code asks
// `fields` which combos exist instead of testing the dialog id for each.
struct MediaTemplate {
  int id;
  LONG mediaClass;
  DLGPROC proc;
  std::span<const Field> fields;  // the combos it carries, also what Cancel restores
  std::span<const int> readOnly;
  const DWORD *helpIds;
};

constexpr Field kFields155[] = {Field::Size, Field::Direction, Field::Type, Field::Weight, Field::Colour, Field::Hole};
constexpr Field kFields165[] = {Field::Size, Field::Direction, Field::Type, Field::Colour, Field::Hole};
constexpr Field kFields166[] = {Field::Size, Field::Direction, Field::Type};
// Controls that DisableControlsWhenReadOnly switches on and off. Labels are not among them, and a
// hidden control in the list is passed over.
constexpr int kReadOnly155[] = {1844, 1860, 1862, 1003, 1086, 1091, 1094, 3257};
constexpr int kReadOnly165[] = {1844, 1860, 1862, 1003, 1091, 1094};
constexpr int kReadOnly166[] = {1844, 1860, 1862, 1003};
// Pairs of control id and help topic, closed by 0, 0. A label and its combo share a topic: 1859
// and 1860 both lead to 7330.
constexpr DWORD kHelp155[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861, 7340, 1862, 7340, 1005, 7350,
                              1003, 7350, 1084, 7360, 1086, 7360, 1089, 7370, 1091, 7370, 1097, 7380, 1094, 7380,
                              3256, 7390, 3257, 7390, 3258, 7390, 0, 0};
constexpr DWORD kHelp165[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861, 7340, 1862, 7340, 1005, 7350,
                              1003, 7350, 1089, 7370, 1091, 7370, 1097, 7380, 1094, 7380, 0, 0};
constexpr DWORD kHelp166[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861, 7340, 1862, 7340,
                              1005, 7350, 1003, 7350, 0, 0};

// A DLGPROC has no parameter for the template, so each template has its own thin procedure that
// passes its entry to MediaDialogProc.
INT_PTR CALLBACK MediaProc1(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK MediaProc2(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK MediaProc3(HWND, UINT, WPARAM, LPARAM);

// MediaProc1 to MediaProc3 index this table by 0, 1 and 2, so the rows must keep this order.
const MediaTemplate kTemplates[] = {
    {155, 1, MediaProc1, kFields155, kReadOnly155, kHelp155},
    {165, 2, MediaProc2, kFields165, kReadOnly165, kHelp165},
    {166, 3, MediaProc3, kFields166, kReadOnly166, kHelp166},
};

// One dialog at a time (modal under the Configure page).
struct MediaDialogState {
  const MediaTemplate *t = nullptr;
  // The tray entries as they were at opening, before BuildRows writes names and ids into the
  // block. Cancel reads the template's fields back from here.
  SourceTrayEntry saved[kTrayEntries];
  std::vector<int> rowTray;  // per row, its tray entry; -1 for a row beyond the ten entries
  int columns = 0;           // shown columns, the tray's name included
  HIMAGELIST images = nullptr;
  WNDPROC listPrevious = nullptr;  // the list view's procedure under the settings library's repaint subclass
  using DrawComboFn = void(WINAPI *)(HWND, const DRAWITEMSTRUCT *);
  // Points into the settings library, so it is cleared before the library is released. When it is
  // null, WM_DRAWITEM for a combo is answered with FALSE.
  DrawComboFn drawCombo = nullptr;
};
MediaDialogState &State() {
  static MediaDialogState s;
  return s;
}

// Null while the dialog's user slot is still zero, which WM_ACTIVATE checks before it touches the
// sheet.
const SheetContext *Context(HWND dialog) {
  return reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The block is read as an array of tray entries from its first byte, so the address is tray times
// the entry size plus the field's offset. Hole is a single byte, 0 to 255; the other fields are
// signed 16-bit values. The caller checks the block and keeps `tray` within 0 to 9.
LONG ReadChoice(const DeviceOptionBlock *block, size_t tray, Field f) {
  const BYTE *p = reinterpret_cast<const BYTE *>(block) + tray * sizeof(SourceTrayEntry) + FieldOffset(f);
  if (f == Field::Hole) return *p;
  SHORT v;
  std::memcpy(&v, p, 2);
  return v;
}

// The counterpart of ReadChoice, with the same widths. The value is narrowed without a check, so
// ids must fit their field: 300 written to Hole would read back as 44.
void WriteChoice(DeviceOptionBlock *block, size_t tray, Field f, LONG value) {
  BYTE *p = reinterpret_cast<BYTE *>(block) + tray * sizeof(SourceTrayEntry) + FieldOffset(f);
  if (f == Field::Hole) {
    *p = static_cast<BYTE>(value);
    return;
  }
  const SHORT v = static_cast<SHORT>(value);
  std::memcpy(p, &v, 2);
}

const OptionItem *ListOf(Field f) {
  const MediaTypeLists *l = DeviceData().model.mediaLists;
  if (!l) return nullptr;
  switch (f) {
    case Field::Size: return l->pSizes;
    case Field::Direction: return l->pOrientations;
    case Field::Type: return l->pMediaTypes;
    case Field::Weight: return l->pWeights;
    case Field::Colour: return l->pColors;
    case Field::Hole: return l->pPrePunched;
  }
  return nullptr;
}

// A missing list, or an id the model doesn't offer, gives null; BuildRows then shows an empty
// cell.
const OptionItem *EntryOf(Field f, LONG id) {
  for (const OptionItem *e = ListOf(f); e && e->head.szKey[0]; ++e)
    if (e->head.nValue == id) return e;
  return nullptr;
}

bool Carries(const MediaTemplate &t, Field f) { return std::find(t.fields.begin(), t.fields.end(), f) != t.fields.end(); }

// Whether the model shows the field's column and controls in this class.
bool Shown(const MediaTemplate &t, Field f) {
  const ModelInfo *info = DeviceData().model.info;
  // Weight exists only in class 1, colour and holes in classes 1 and 2, and each also needs the
  // model's own flag. Without a model just size, direction and type are shown.
  switch (f) {
    case Field::Weight: return t.mediaClass == 1 && info && info->MediaWeight;
    case Field::Colour: return t.mediaClass != 3 && info && info->MediaColor;
    case Field::Hole: return t.mediaClass != 3 && info && info->MediaPrePunched;
    default: return true;
  }
}

int SelectedRow(HWND dialog) {
  // Searching from -1 includes the first row. The result is -1 when no row is selected.
  return static_cast<int>(SendDlgItemMessageW(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The selected row's tray entry, or -1 (no row, or a row beyond the ten entries).
int SelectedTray(HWND dialog) {
  const int row = SelectedRow(dialog);
  const auto &rows = State().rowTray;
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : -1;
}

void SetCell(HWND list, int row, int column, const WCHAR *text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<WCHAR *>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void BuildColumns(HWND dialog, const MediaTemplate &t) {
  HWND list = GetDlgItem(dialog, kList);
  std::vector<const MediaListColumnTitle *> shown;
  for (const MediaListColumnTitle *c = DeviceData().model.columnTitles; c->szKey[0]; ++c) {
    // A title that matches none of the combo keys, such as the tray's name, is kept. The others
    // stay only if the template carries the field and the model shows it.
    bool keep = true;
    for (const MediaCombo &m : kCombos)
      if (lstrcmpA(c->szKey, m.columnKey) == 0) keep = Carries(t, m.field) && Shown(t, m.field);
    if (keep) shown.push_back(c);
  }
  RECT client{};
  GetClientRect(list, &client);
  int used = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    WCHAR title[48];
    // The title is copied to an aligned local buffer because the model's records may be packed.
    std::memcpy(title, shown[i]->szTitle, sizeof title);
    int width = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title))) + 2 * 3 + 20;
    // The last column takes the space left over. With a client width of 400, 330 used and 50
    // needed, it becomes 70; if nothing is left over it keeps its own 50.
    if (i + 1 == shown.size()) width = std::max(width, static_cast<int>(client.right) - used);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title;
    column.cx = width;
    column.iSubItem = static_cast<int>(i);
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    used += width;
  }
}

// The columns' fields in their order (after the tray's name).
std::vector<Field> ShownFields(const MediaTemplate &t) {
  // BuildRows numbers its cells by this list, so it applies the same two tests as BuildColumns;
  // otherwise texts would land under the wrong titles.
  std::vector<Field> fields;
  for (const MediaCombo &m : kCombos)
    if (Carries(t, m.field) && Shown(t, m.field)) fields.push_back(m.field);
  return fields;
}

// Rebuilds all rows from the model's trays and the sheet's options, both at opening and after each
// combo change. It also writes each tray's name and bin id into its entry. Emptying the list drops
// the selection, so the caller selects a row afterwards.
void BuildRows(HWND dialog, const MediaTemplate &t) {
  HWND list = GetDlgItem(dialog, kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const ModelInfo *info = DeviceData().model.info;
  DeviceOptionBlock *block = GetSheetDeviceOptions(Context(dialog));
  MediaDialogState &s = State();
  s.rowTray.clear();
  const std::vector<Field> fields = ShownFields(t);
  s.columns = static_cast<int>(fields.size()) + 1;
  for (const TrayItem *bin = info ? info->pInTray : nullptr; bin && bin->head.szKey[0]; ++bin) {
    // Skipped before a row number is taken, so rows and tray entries stay in step: bins 7, 1, 2
    // give bin 1 row 0 and bin 2 row 1.
    if (bin->head.nValue == kAutomaticBin) continue;
    const int row = static_cast<int>(s.rowTray.size());
    // Beyond the ten tray entries a row is shown by its name only and nothing is written for it.
    const int tray = row < static_cast<int>(kTrayEntries) && block ? row : -1;
    // Recorded before the row is inserted, since list notifications can reach SelectedTray while
    // the list is still being filled.
    s.rowTray.push_back(tray);
    if (tray >= 0) {
      BYTE *entry = reinterpret_cast<BYTE *>(block) + static_cast<size_t>(tray) * sizeof(SourceTrayEntry);
      char name[32] = {};
      // Copies at most 31 characters and a terminator. The buffer starts zeroed, so the 32 bytes
      // written to the entry carry nothing over from a longer old name.
      lstrcpynA(name, bin->head.szKey, sizeof name);
      std::memcpy(entry, name, sizeof name);
      const LONG id = bin->head.nValue;
      std::memcpy(entry + 32, &id, sizeof id);
    }
    WCHAR text[32];
    std::memcpy(text, bin->szText, sizeof text);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = text;
    item.lParam = tray;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The tray test is part of the loop condition, so a row without an entry gets no cells beyond
    // its name. Cell c goes to column c + 1 because column 0 holds the name.
    for (size_t c = 0; tray >= 0 && c < fields.size(); ++c) {
      const OptionItem *e = EntryOf(fields[c], ReadChoice(block, static_cast<size_t>(tray), fields[c]));
      WCHAR cell[48] = {};
      if (e) std::memcpy(cell, e->szText, sizeof cell);
      SetCell(list, row, static_cast<int>(c) + 1, cell);
    }
  }
}

// Changing the state makes the list send LVN_ITEMCHANGED, which runs SelectCombos, so `rowTray`
// must already match the rows.
void SelectRow(HWND dialog, int row) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageW(dialog, kList, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
  SendDlgItemMessageW(dialog, kList, LVM_ENSUREVISIBLE, row, FALSE);
}

void FillCombos(HWND dialog, const MediaTemplate &t) {
  for (const MediaCombo &m : kCombos) {
    HWND combo = GetDlgItem(dialog, m.id);
    if (!combo || !Carries(t, m.field)) continue;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const OptionItem *e = ListOf(m.field); e && e->head.szKey[0]; ++e) {
      WCHAR text[48];
      std::memcpy(text, e->szText, sizeof text);
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // The id is kept as item data at the position the combo returned. Lookups go by this id, not
      // by position, and therefore hold even if the combo sorts its items. A negative result is an
      // error and gets no data.
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, e->head.nValue);
    }
  }
}

void SelectCombo(HWND dialog, const MediaCombo &m, int tray) {
  HWND combo = GetDlgItem(dialog, m.id);
  if (!combo) return;
  // Stays -1, which clears the combo, when the row has no tray entry or the stored value is not
  // among the items. Setting the selection by message sends no CBN_SELENDOK, so this can't run
  // into OnComboChange.
  int index = -1;
  if (tray >= 0) {
    const LONG value = ReadChoice(GetSheetDeviceOptions(Context(dialog)), static_cast<size_t>(tray), m.field);
    for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n && index < 0; ++i)
      if (static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == value) index = i;
  }
  SendMessageW(combo, CB_SETCURSEL, index, 0);
}

// Read-only sheets lock the template's list; a row without a tray entry locks the combos.
void DisableControlsWhenReadOnly(HWND dialog, const MediaTemplate &t) {
  const bool editable = IsSettingsEditable(Context(dialog));
  // With no row selected the combos are not locked here; OnComboChange ignores a choice made in
  // that state.
  const bool rowEditable = SelectedRow(dialog) < 0 || SelectedTray(dialog) >= 0;
  for (int id : t.readOnly) {
    HWND control = GetDlgItem(dialog, id);
    // Hidden controls (the model's absent features) stay disabled; the dialog itself may not be shown yet.
    if (!control || !(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) continue;
    // The list and 3257 depend on the sheet alone. Were the list locked by a row without an entry,
    // the user could not move to another row.
    const bool combo = id != kList && id != 3257;
    EnableWindow(control, editable && (!combo || rowEditable));
  }
}

void SelectCombos(HWND dialog, const MediaTemplate &t) {
  const int tray = SelectedTray(dialog);
  for (const MediaCombo &m : kCombos)
    if (Carries(t, m.field)) SelectCombo(dialog, m, tray);
  DisableControlsWhenReadOnly(dialog, t);
}

// Lets the settings library check the current options and show a hint. `verdict` is written only
// when the check function exists, so callers set it to 0 first; without the library every change
// stands. The check runs before the hint.
void Constrain(HWND dialog, int controlId, int hintId, int *verdict) {
  const ColorDialogBinding &b = ColorBinding();
  if (!b.library) return;
  if (b.doConstraints) *verdict = b.doConstraints(0, dialog, reinterpret_cast<LPARAM>(b.tooltip), controlId, -1);
  if (b.dispHint) b.dispHint(dialog, Context(dialog), hintId);
}

// A row of the tray list, drawn whole: its cells' texts over the row's background, the direction column with the
// tray's direction icon before its text, the focus rectangle while the list has the keyboard focus.
void DrawMediaRow(HWND dialog, const DRAWITEMSTRUCT *item) {
  const MediaDialogState &s = State();
  HWND list = item->hwndItem;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0, selected = (item->itemState & ODS_SELECTED) != 0;
  COLORREF back;
  // Disabled is tested before selected, so a selected row of a locked list is drawn grey, not
  // highlighted.
  if (disabled) back = GetSysColor(COLOR_BTNFACE);
  else if (selected) back = GetSysColor(COLOR_HIGHLIGHT);
  else {
    back = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
    // These two values are markers and not colours a brush can be made from, so the window colour
    // is used for them.
    if (back == CLR_DEFAULT || back == CLR_NONE) back = GetSysColor(COLOR_WINDOW);
  }
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(item->hDC, &item->rcItem, brush);
  DeleteObject(brush);
  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  const COLORREF oldText = SetTextColor(
      item->hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const int row = static_cast<int>(item->itemID);
  // The tray comes from `rowTray`; a row without an entry is drawn without an icon.
  const int tray = row >= 0 && row < static_cast<int>(s.rowTray.size()) ? s.rowTray[static_cast<size_t>(row)] : -1;
  const DeviceOptionBlock *block = GetSheetDeviceOptions(Context(dialog));
  // A quarter of the horizontal base unit is one dialog unit, so a base unit of 8 gives a margin
  // of 2 pixels.
  const int margin = LOWORD(GetDialogBaseUnits()) / 4;
  int x = item->rcItem.left;
  for (int c = 0; c < s.columns; ++c) {
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
    RECT cell = {x, item->rcItem.top, x + width, item->rcItem.bottom};
    x += width;
    int left = cell.left + margin;
    // Column 2 is the direction, since the name, size and direction columns are shown in each
    // template. Direction 1 draws image 0 and any other value image 1. The 16-pixel icon is
    // centred: a cell 20 high puts it 2 below the top. The text moves right by 16 even without an
    // image list.
    if (c == 2 && tray >= 0 && block) {
      const int icon = ReadChoice(block, static_cast<size_t>(tray), Field::Direction) == 1 ? 0 : 1;
      if (s.images)
        ImageList_Draw(s.images, icon, item->hDC, cell.left, cell.top + (cell.bottom - cell.top - 16) / 2,
                       ILD_TRANSPARENT);
      left += 16;
    }
    WCHAR text[64] = {};
    LVITEMW get{};
    get.iSubItem = c;
    get.pszText = text;
    get.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&get));
    RECT bounds = {left, cell.top, cell.right, cell.bottom};
    DrawTextW(item->hDC, text, -1, &bounds, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The device context belongs to the list, so its text colour and background mode go back as they
  // were found.
  SetTextColor(item->hDC, oldText);
  SetBkMode(item->hDC, oldMode);
  if ((item->itemState & ODS_FOCUS) && GetFocus() == list) DrawFocusRect(item->hDC, &item->rcItem);
}

// Prepares the dialog in a fixed order: bind the library, hook the list, save the trays, then
// build columns, rows and combos. The combos are set last, once their items exist and the absent
// ones are hidden.
void OnInitDialog(HWND dialog, const MediaTemplate &t, const SheetContext *ctx) {
  if (t.id == 155) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[16] = {};
      GetClassNameW(child, name, 16);
      // The bit test accepts both drop-down styles, 2 and 3, but not the simple style, 1. The
      // extended interface lets the down arrow open the list.
      if (lstrcmpiW(name, u"ComboBox") == 0 && (GetWindowLongW(child, GWL_STYLE) & CBS_DROPDOWN))
        SendMessageW(child, CB_SETEXTENDEDUI, 1, 0);
    }
  }
  MediaDialogState &s = State();
  // Clears what an earlier dialog left. WM_DESTROY has already given back the image list and the
  // old list procedure, so no handle is lost here.
  s = MediaDialogState{};
  s.t = &t;
  BindSettingsLibrary(dialog, ctx, kHintId, DeviceData().model.paperSourceTray);
  const ColorDialogBinding &b = ColorBinding();
  if (b.library) {
    s.drawCombo = reinterpret_cast<MediaDialogState::DrawComboFn>(
        reinterpret_cast<void *>(GetProcAddress(b.library, "DevOvlDlg_DrawComboItem")));
    // Rows are repainted whole; the library's procedure finds the one it replaced in the window property.
    if (auto repaint = GetProcAddress(b.library, "FullRowRepaintListProc"))
      if (HWND list = GetDlgItem(dialog, kList)) {
        // The old procedure goes into the state and the window property before the swap, because
        // the new one looks it up there from its first message on.
        s.listPrevious = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC));
        SetPropW(list, reinterpret_cast<LPCWSTR>(kFullRowRepaintPrevious), reinterpret_cast<HANDLE>(s.listPrevious));
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(repaint));
      }
  }
  using ImgResFn = HINSTANCE(WINAPI *)();
  if (b.library)
    if (auto images = reinterpret_cast<ImgResFn>(reinterpret_cast<void *>(GetProcAddress(b.library, "GetImgResInst"))))
      if (HINSTANCE res = images()) {
        HICON down = LoadIconW(res, MAKEINTRESOURCEW(kIconDown)), other = LoadIconW(res, MAKEINTRESOURCEW(kIconOther));
        // The list is created only if both icons loaded, since DrawMediaRow relies on their
        // positions: `down` at 0, `other` at 1.
        if (down && other && (s.images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 2, 0))) {
          ImageList_AddIcon(s.images, down);
          ImageList_AddIcon(s.images, other);
          SendDlgItemMessageW(dialog, kList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(s.images));
          SendDlgItemMessageW(dialog, kList, LVM_DELETEALLITEMS, 0, 0);
        }
      }
  // Must come before BuildRows, which writes to the block.
  if (const DeviceOptionBlock *block = GetSheetDeviceOptions(ctx)) std::memcpy(s.saved, block, sizeof s.saved);
  BuildColumns(dialog, t);
  // BuildRows takes the context from the dialog's user slot and not from `ctx`, so the slot must
  // be filled by now. The columns must exist too, or the cells would have nowhere to go.
  BuildRows(dialog, t);
  SelectRow(dialog, 0);
  FillCombos(dialog, t);
  // Hiding clears WS_VISIBLE, the style DisableControlsWhenReadOnly looks at. It must happen
  // before SelectCombos, or an editable sheet would enable these controls again.
  const auto hide = [&](int id) {
    ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  };
  for (const MediaCombo &m : kCombos)
    if (Carries(t, m.field) && !Shown(t, m.field)) hide(m.label), hide(m.id);
  if (t.id == 155)
    for (int id = 3255; id <= 3258; ++id) hide(id);
  // Selecting row 0 has already triggered this once, but with empty combos; now that they are
  // filled, the stored choices can be found.
  SelectCombos(dialog, t);
}

// Writes the choice, has it checked, takes it back if refused, then rebuilds the list. With no
// row, no tray entry, no options or no combo selection it changes nothing.
INT_PTR OnComboChange(HWND dialog, const MediaTemplate &t, const MediaCombo &m) {
  const int tray = SelectedTray(dialog);
  DeviceOptionBlock *block = GetSheetDeviceOptions(Context(dialog));
  HWND combo = GetDlgItem(dialog, m.id);
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (tray < 0 || !block || sel < 0) return 1;
  const LONG old = ReadChoice(block, static_cast<size_t>(tray), m.field);
  // Written before the check because Constrain passes only the control's id, not the new value.
  WriteChoice(block, static_cast<size_t>(tray), m.field, static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, sel, 0)));
  int verdict = 0;
  Constrain(dialog, m.id, kChangeHintId, &verdict);
  // Verdicts 100 and 101 refuse the change: the old value returns to the block and the combo is
  // set to match. Any other verdict keeps the new value.
  if (verdict == 100 || verdict == 101) {
    WriteChoice(block, static_cast<size_t>(tray), m.field, old);
    SelectCombo(dialog, m, tray);
  }
  // Read before BuildRows, which empties the list and with it the selection.
  const int row = SelectedRow(dialog);
  BuildRows(dialog, t);
  SelectRow(dialog, row);
  DisableControlsWhenReadOnly(dialog, t);
  return 1;
}

// The shared procedure behind all three templates. Combo choices go straight into the sheet's
// options, so OK has nothing left to store and Cancel has to undo them.
INT_PTR MediaDialogProc(const MediaTemplate &t, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog, t, reinterpret_cast<const SheetContext *>(lParam));
      return TRUE;
    case WM_NOTIFY:
      // One move between rows can send several of these, for the row left and the row entered.
      // SelectCombos works from the current selection each time, so repeats do no harm.
      if (const auto *n = reinterpret_cast<const NMHDR *>(lParam); n && n->code == LVN_ITEMCHANGED) SelectCombos(dialog, t);
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && Context(dialog)) {
        int verdict = 0;
        // Options may differ when the dialog becomes active again, so hint and combos are
        // refreshed. The verdict is dropped because there is no single change to take back.
        Constrain(dialog, 0, kHintId, &verdict);
        SelectCombos(dialog, t);
      }
      return FALSE;
    case WM_DRAWITEM:
      if (const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)) {
        if (item->CtlType == ODT_LISTVIEW && item->CtlID == kList) DrawMediaRow(dialog, item);
        else if (item->CtlType == ODT_COMBOBOX && State().drawCombo) State().drawCombo(dialog, item);
        else return FALSE;
        return TRUE;
      }
      return FALSE;
    case WM_MEASUREITEM:
      if (auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam)) {
        // Owner-drawn combos can ask for this before WM_INITDIALOG, so the answer uses neither the
        // state nor the context.
        measure->itemHeight = 16;
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      if (const auto *info = reinterpret_cast<const HELPINFO *>(lParam))
        ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(t.helpIds));
      return TRUE;
    case WM_CONTEXTMENU:
      // Here wParam is the handle of the window that was clicked, not a control id.
      ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(t.helpIds));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // The template's fields of all ten trays back as they were at opening.
        if (DeviceOptionBlock *block = GetSheetDeviceOptions(Context(dialog)))
          for (size_t tray = 0; tray < kTrayEntries; ++tray)
            for (Field f : t.fields)
              WriteChoice(block, tray, f, ReadChoice(reinterpret_cast<const DeviceOptionBlock *>(State().saved), tray, f));
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (id == 9) {
        ShowContextHelp(dialog, HELP_CONTEXT, kHelpContext);
        return TRUE;
      }
      // Sent when the user accepts an item; closing the list with Escape sends a different code
      // and leaves the options alone.
      if (HIWORD(wParam) != CBN_SELENDOK) return FALSE;
      for (const MediaCombo &m : kCombos)
        if (m.id == id && Carries(t, m.field)) {
          // A dialog procedure returns its result through this slot; the TRUE below only says that
          // the message was handled.
          SetWindowLongPtrW(dialog, DWLP_MSGRESULT, OnComboChange(dialog, t, m));
          return TRUE;
        }
      return FALSE;
    }
    case WM_DESTROY:
      // The list gets its own procedure back before the library that subclassed it may go.
      if (HWND list = GetDlgItem(dialog, kList); list && State().listPrevious) {
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(State().listPrevious));
        RemovePropW(list, reinterpret_cast<LPCWSTR>(kFullRowRepaintPrevious));
        State().listPrevious = nullptr;
      }
      State().drawCombo = nullptr;
      if (State().images) {
        // The list lets go of the images before they are destroyed, so it never holds a dead
        // handle.
        SendDlgItemMessageW(dialog, kList, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(State().images);
        State().images = nullptr;
      }
      // Comes last, because the replaced list procedure and `drawCombo` point into the library's
      // code.
      ReleaseSettingsLibrary();
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK MediaProc1(HWND d, UINT m, WPARAM w, LPARAM l) { return MediaDialogProc(kTemplates[0], d, m, w, l); }
INT_PTR CALLBACK MediaProc2(HWND d, UINT m, WPARAM w, LPARAM l) { return MediaDialogProc(kTemplates[1], d, m, w, l); }
INT_PTR CALLBACK MediaProc3(HWND d, UINT m, WPARAM w, LPARAM l) { return MediaDialogProc(kTemplates[2], d, m, w, l); }

}  // namespace

// Runs the dialog that fits the model's media class, for example template 165 for class 2. Without
// a model, a matching class, the library or its export, nothing opens.
void OpenMediaTypeDialog(HWND page) {
  const auto *ctx = reinterpret_cast<const SheetContext *>(GetWindowLongPtrW(page, DWLP_USER));
  const ModelInfo *info = DeviceData().model.info;
  const MediaTemplate *t = nullptr;
  for (const MediaTemplate &c : kTemplates)
    if (info && c.mediaClass == info->Dlg_MediaType) t = &c;
  // Held until the modal call returns, since the dialog function itself runs inside this library.
  HMODULE library = AcquireSettingsLibrary();
  using BoxFn = INT_PTR(WINAPI *)(HINSTANCE, HWND, int, DLGPROC, LPARAM);
  const auto box = library ? reinterpret_cast<BoxFn>(reinterpret_cast<void *>(GetProcAddress(library, "MyDialogBox")))
                           : nullptr;
  // The context travels as the last argument and is what OnInitDialog expects in lParam. Only OK
  // tells the property sheet that the page changed, which enables Apply; Cancel has already put
  // the choices back.
  if (box && t && box(DeviceData().templates, page, t->id, t->proc, reinterpret_cast<LPARAM>(ctx)) == IDOK)
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  ReleaseSettingsLibrary();
}

}  // namespace ddproc
