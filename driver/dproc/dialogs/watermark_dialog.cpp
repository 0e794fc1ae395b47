/*
 * Runs the dialog that edits a sheet's list of watermarks. While it is open the list box holds the
 * data: an entry's item data points to a WatermarkListItem, and the working OEMDEV block has a
 * copy of the current entry's record and its list position. The controls change the block's copy;
 * WatermarkDlg_CommitSelection checks it and stores it back into its entry when the selection
 * moves, on New and on OK, after which OnOk writes the list into the sheet's arrays. A
 * DialogState, attached as a window property, holds the current sharing state and a counter that
 * mutes the dialog's own writes.
 */
#include "watermark_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "combo_list_tips.h"
#include "constraint_checks.h"
#include "dialog_functions.h"
#include "easyset_selector.h"
#include "easyset_strip.h"
#include "easyset_support.h"
#include "input_rules.h"
#include "message_texts.h"
#include "oemdev_bytes.h"
#include "option_rows.h"
#include "page_common.h"
#include "page_hints.h"
#include "preview.h"
#include "setting_dialog.h"
#include "settings_fixups.h"
#include "settings_helpers.h"
#include "sheet_ui_state.h"
#include "watermark_store.h"

namespace {

constexpr int kListLabel = 1450, kList = 1681, kUp = 1679, kDown = 1680, kNameLabel = 1682, kName = 1677,
              kStringLabel = 1683, kString = 1678, kNew = 1602, kDelete = 1684, kPreview = 1693, kVSlider = 1696,
              kHSlider = 1697, kX = 1443, kXSpin = 1444, kY = 1447, kYSpin = 1448, kCenter = 1342, kAngle = 1344,
              kAngleSpin = 1346, kFont = 1350, kStyle = 1352, kColor = 1351, kSize = 1689, kSizeSpin = 1349,
              kFrame = 1692, kSharing = 1581, kTransparent = 1056, kFirstPage = 1054, kRepeat = 1234,
              kDefault = 1032, kVIcon = 1439, kHIcon = 1440;
// Fill hides and disables these. SetEnabled then leaves them disabled because they lack
// WS_VISIBLE, although kFieldGroup names them too.
constexpr int kDensityControls[] = {1385, 1451, 1675, 1694, 1695};

// The controls of the current watermark, and the list's controls locked with read-only settings.
constexpr int kFieldGroup[] = {1682, 1677, 1683, 1678, 1684, 1685, 1350, 1686, 1352, 1687, 1351, 1385, 1451, 1694,
                               1675, 1695, 1688, 1689, 1349, 1690, 1691, 1692, 1581, 1056, 1054, 1234, 1696, 1698,
                               1699, 1697, 1700, 1701, 1441, 1442, 1443, 1444, 1445, 1446, 1447, 1448, 1449, 1342,
                               1383, 1344, 1346, 1384, 1032};
constexpr int kListGroup[] = {1450, 1681, 1679, 1680, 1682, 1677, 1683, 1678, 1602, 1684, 1685, 1350, 1686, 1352,
                              1687, 1351, 1675, 1688, 1689, 1349, 1690, 1383, 1344, 1346, 1384, 1691, 1692, 1696,
                              1698, 1699, 1697, 1700, 1701, 1441, 1442, 1443, 1444, 1445, 1446, 1447, 1448, 1449,
                              1342, 1385, 1694, 1675, 1695, 1581, 1056, 1054, 1234, 1032};

// Positions are percentages of half the printable area, measured from its centre: 0 is the middle
// and 100 or -100 an edge.
constexpr LONG kSizeMin = 7, kSizeMax = 600, kAngleMin = -180, kAngleMax = 180, kPosMin = -100, kPosMax = 100;
// The value of the Custom row. As a DWORD it is 0xFFFFFFFF, so its high byte is set, and the
// colour code below treats a set high byte as "not a table colour".
constexpr LONG kColorSettingValue = -1;

constexpr OptionRowSpec kStyles[] = {{"WM_Style_R", 1, u"Regular"},
                                     {"WM_Style_I", 2, u"Italic"},
                                     {"WM_Style_B", 3, u"Bold"},
                                     {"WM_Style_BI", 4, u"Bold Italic"}};
// The values are COLORREFs with red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
constexpr OptionRowSpec kColors[] = {{"WM_Red", 0x0000FF, u"Red"},         {"WM_Yellow", 0x00FFFF, u"Yellow"},
                                     {"WM_Blue", 0xFF0000, u"Blue"},       {"WM_Green", 0x00FF00, u"Green"},
                                     {"WM_Magenta", 0xFF00FF, u"Magenta"}, {"WM_Cyan", 0xFFFF00, u"Cyan"},
                                     {"WM_Black", 0, u"Black"},            {"WM_ColorSetting", -1, u"Custom..."}};
constexpr OptionRowSpec kBoxes[] = {{"WM_NoBox", 1, u"None"}, {"WM_Circle", 2, u"Circle"}, {"WM_Square", 3, u"Square"}};
// The extra element leaves room for the row with an empty key at which the loops over g_colors
// stop.
OptionItem g_styles[std::size(kStyles) + 1], g_colors[std::size(kColors) + 1], g_boxes[std::size(kBoxes) + 1];

void LoadOptionTables() {
  // The tables are shared by the dialogs of the whole process; the once flag keeps two sheets on
  // different threads from building them at the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    BuildOptionRows(g_styles, kStyles, std::size(kStyles));
    BuildOptionRows(g_colors, kColors, std::size(kColors));
    BuildOptionRows(g_boxes, kBoxes, std::size(kBoxes));
    LoadOptionRowTexts({{"WM_Style", g_styles}, {"WM_Color", g_colors}, {"WM_Box", g_boxes}});
  });
}

BOOL DefaultAdminRight(const SheetContext *ctx) {
  HANDLE printer = GetSheetPrinter(ctx);
  return printer && printer != INVALID_HANDLE_VALUE && HasPrinterAdminRight(printer);
}
WatermarkAdminRight g_adminRight = &DefaultAdminRight;

// A New is in progress from the new entry's allocation to the end of its handler.
bool g_newInProgress = false;
// The colour chooser's custom colours of each sheet.
std::map<const SheetContext *, std::array<COLORREF, 16>> g_customColors;

// What one open dialog keeps besides its list box.
struct DialogState {
  // The sharing state of the current entry. The entry's own bPublic is brought in line with it
  // when the selection is committed.
  BYTE sharing = kWatermarkPrivateBit;
  UINT tracking = 0;  // the last list drawing action that did not post a selection change
  int filling = 0;    // controls are being written: their notifications are the dialog's own
};
constexpr const char16_t *kStateProperty = u"QvWatermarkDialog";
DialogState *State(HWND dialog) {
  return static_cast<DialogState *>(GetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty)));
}
// A count and not a flag, because the scopes nest: Fill holds one while ShowEdits and ShowFields
// open their own. The state pointer is looked up once, so the DialogState has to outlive the
// scope.
struct Filling {
  DialogState *s;
  explicit Filling(HWND dialog) : s(State(dialog)) { if (s) ++s->filling; }
  ~Filling() { if (s) --s->filling; }
};
bool IsFilling(HWND dialog) { return State(dialog) && State(dialog)->filling > 0; }

// ---- The block's current watermark, read and written by value ----

WatermarkRecord Current(const OEMDEV &b) {
  WatermarkRecord w;
  std::memcpy(&w, reinterpret_cast<const BYTE *>(&b) + offsetof(OEMDEV, WmkInfo), sizeof w);
  return w;
}
void SetCurrent(OEMDEV &b, const WatermarkRecord &w) {
  std::memcpy(reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, WmkInfo), &w, sizeof w);
}
WORD ListPos(const OEMDEV &b) {
  WORD v;
  std::memcpy(&v, reinterpret_cast<const BYTE *>(&b) + offsetof(OEMDEV, wWmkListPos), sizeof v);
  return v;
}
void SetListPos(OEMDEV &b, LONG v) {
  const WORD w = static_cast<WORD>(v);
  std::memcpy(reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, wWmkListPos), &w, sizeof w);
}
// `offset` counts from the start of the watermark record and `width` is the field's size in bytes.
// Unlike Current, the result refers to the live block, so a set() takes effect at once.
BlockField WmkField(OEMDEV &b, size_t offset, int width) {
  return {reinterpret_cast<BYTE *>(&b) + offsetof(OEMDEV, WmkInfo) + offset, width};
}

template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  return OEMDevFieldText(field);
}
template <size_t N>
void SetFieldText(WCHAR (&field)[N], const std::u16string &text) {
  WCHAR out[N] = {};
  std::memcpy(out, text.data(), std::min(text.size(), N - 1) * sizeof(WCHAR));
  std::memcpy(field, out, sizeof out);
}

// `capacity` leaves out the terminator, for which one more character is allocated; the text is
// then cut to the length really read.
std::u16string ItemText(HWND dialog, int id, int capacity) {
  std::u16string text(size_t(capacity) + 1, u'\0');
  const int n = GetDlgItemTextW(dialog, id, text.data(), capacity + 1);
  text.resize(size_t(std::max(n, 0)));
  return text;
}
void SetItemText(HWND dialog, int id, const std::u16string &text) {
  SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(text.c_str()));
}

// ---- The list box ----

HWND List(HWND dialog) { return GetDlgItem(dialog, kList); }
int EntryCount(HWND dialog) {
  const LRESULT n = SendMessageW(List(dialog), LB_GETCOUNT, 0, 0);
  return n == LB_ERR ? 0 : int(n);
}
// Null both for an index out of range and for an entry without data, so callers have to test it.
// The pointer stays owned by the list: it is valid until OnDelete or FreeEntries frees the item.
WatermarkListItem *Entry(HWND dialog, int index) {
  const LRESULT d = SendMessageW(List(dialog), LB_GETITEMDATA, WPARAM(index), 0);
  return d == LB_ERR || d == 0 ? nullptr : reinterpret_cast<WatermarkListItem *>(d);
}
std::u16string EntryText(HWND dialog, int index) {
  const LRESULT n = SendMessageW(List(dialog), LB_GETTEXTLEN, WPARAM(index), 0);
  if (n == LB_ERR || n < 0) return {};
  std::u16string text(size_t(n) + 1, u'\0');
  SendMessageW(List(dialog), LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}
int Selection(HWND dialog) {
  const LRESULT s = SendMessageW(List(dialog), LB_GETCURSEL, 0, 0);
  return s == LB_ERR ? -1 : int(s);
}
void Select(HWND dialog, int index) { SendMessageW(List(dialog), LB_SETCURSEL, WPARAM(index), 0); }
// Re-inserts the entry at `index` with `text` and the same data, then selects it.
void ReplaceEntry(HWND dialog, int from, int to, const std::u16string &text) {
  HWND list = List(dialog);
  // A list box cannot change an entry's text in place, so the entry is deleted and inserted again,
  // with its data pointer fetched beforehand. `to` is the final index: moving entry 2 of 0..3 down
  // deletes it, leaving three entries, and inserting at 3 puts it last.
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(from), 0);
  SendMessageW(list, LB_DELETESTRING, WPARAM(from), 0);
  const LRESULT at = SendMessageW(list, LB_INSERTSTRING, WPARAM(to), reinterpret_cast<LPARAM>(text.c_str()));
  if (at != LB_ERR) SendMessageW(list, LB_SETITEMDATA, WPARAM(at), data);
  Select(dialog, int(to));
}
// Returns -1 when the list box refuses the string. The item then still belongs to the caller, who
// has to free it; otherwise the list has taken it over.
int AddEntry(HWND dialog, const std::u16string &text, WatermarkListItem *item) {
  HWND list = List(dialog);
  const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (at == LB_ERR || at == LB_ERRSPACE) return -1;
  SendMessageW(list, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(item));
  return int(at);
}
void FreeEntries(HWND dialog) {
  for (int i = EntryCount(dialog) - 1; i >= 0; --i) {
    if (WatermarkListItem *item = Entry(dialog, i)) LocalFree(item);
    // The entry itself stays in the list box, so its data is zeroed: a later lookup or draw then
    // gets null from Entry and not a freed pointer.
    SendMessageW(List(dialog), LB_SETITEMDATA, WPARAM(i), 0);
  }
}

void FillList(HWND dialog, const SheetContext *ctx) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  if (!ui) return;
  // The stored count is clamped before it serves as a loop bound, so a negative one gives no rows
  // and one that is too large stops at kWatermarkOrderMax.
  const LONG rows = std::clamp<LONG>(LONG{ui->nWatermarkOrder}, 0, kWatermarkOrderMax);
  for (LONG i = 0; i < rows; ++i) {
    qv::stores::WatermarkOrderEntry row;
    std::memcpy(&row, &ui->WatermarkOrder[i], sizeof row);
    // LPTR zeroes the item, so an order row for which no record is found still becomes an entry,
    // with an empty record and an empty title.
    auto *item = static_cast<WatermarkListItem *>(LocalAlloc(LPTR, sizeof(WatermarkListItem)));
    if (!item) return;
    item->bPublic = row.bPublic ? 1 : 0;
    if (const WatermarkRecord *r = GetOrderRowWatermark(ctx, i)) std::memcpy(&item->record, r, sizeof *r);
    if (AddEntry(dialog, qv::stores::OrderEntryName(row), item) < 0) {
      LocalFree(item);
      return;
    }
  }
}

// ---- Rights and the enabling rules ----

bool AdminRight(const SheetContext *ctx) {
  if (!g_adminRight(ctx)) return false;
  // The restricted Easy Set mode on a printer connection withdraws the right.
  return !(CanEditEasySet(ctx) && IsPrinterConnection(GetSheetPrinter(ctx)));
}

bool CurrentIsPublic(HWND dialog) { return State(dialog) && State(dialog)->sharing == kWatermarkSharedBit; }
// Built-in means shared and carrying a key. A watermark made by New has an empty key, since
// DefaultWatermarkRecord zeroes the record.
bool CurrentIsBuiltIn(HWND dialog, const OEMDEV &b) {
  const WatermarkRecord w = Current(b);
  return CurrentIsPublic(dialog) && w.szKey[0] != 0;
}

// Enables or disables a control; a control losing the focus hands it on first (backwards for ↓). A hidden
// control is never enabled.
void SetEnabled(HWND dialog, int id, bool on, bool backwards = false) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return;
  on = on && (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0;
  // The focus has to move while the control is still enabled: a disabled window that kept it would
  // swallow the keyboard input of the dialog.
  if (!on && GetFocus() == c) SendMessageW(dialog, WM_NEXTDLGCTL, backwards ? 1 : 0, FALSE);
  EnableWindow(c, on);
}

// ---- Showing the fields ----

void ReloadPreview(HWND dialog, const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!ui || !ui->preview.wmkPreview || !b) return;
  ResolveDisplayFontFace(ui->preview.wmkPreview, b);
  if (HWND p = GetDlgItem(dialog, kPreview)) InvalidateRect(p, nullptr, FALSE);
}

// The colour combo's items follow the table: the setting item's index is its row's.
int ColorSettingIndex() {
  for (int i = 0; g_colors[i].head.szKey[0]; ++i)
    if (g_colors[i].head.nValue == kColorSettingValue) return i;
  return -1;
}

void SelectColor(HWND dialog, LONG colour) {
  HWND combo = GetDlgItem(dialog, kColor);
  const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int setting = -1;
  for (int i = 0; i < n; ++i) {
    const DWORD data = DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
    // Table colours have a zero high byte. A colour picked in the chooser carries 0xFF there, so a
    // picked red, 0xFF0000FF, does not select the Red row but goes on to the Custom item.
    if (data == DWORD(colour) && (DWORD(colour) & 0xFF000000u) == 0) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  }
  // A picked colour, or one outside the table, shows on the setting item.
  setting = ColorSettingIndex();
  if (setting < 0 || setting >= n) return;
  // The Custom item's data takes the colour with its mark, because WatermarkDlg_ValidateAll reads
  // the colour back from the selected item's data.
  SendMessageW(combo, CB_SETITEMDATA, WPARAM(setting), LPARAM(DWORD(colour)));
  SendMessageW(combo, CB_SETCURSEL, WPARAM(setting), 0);
}

void SetSpin(HWND dialog, int spin, LONG v) { SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, LPARAM(v)); }
void SetNumber(HWND dialog, int edit, LONG v) { SetItemText(dialog, edit, std::u16string(qv::format_or_verbatim(u"%d", {int(v)}))); }
void SetSlider(HWND dialog, int id, LONG v) { SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, LPARAM(v)); }

// A record whose style or frame lies outside its table (the model's records may leave them 0) shows the default
// record's, which validation then stores: OK never stops at a combo the user saw nothing wrong with.
void ShowOptionOrDefault(HWND dialog, int id, LONG value, LONG fallback) {
  SelectOptionValue(dialog, id, value);
  if (SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0) == CB_ERR) SelectOptionValue(dialog, id, fallback);
}

void ShowEdits(HWND dialog, const OEMDEV &b) {
  // Muted, so that the edit changes neither re-insert the list entry nor write the string back to
  // the block while it is being shown.
  Filling f(dialog);
  const WatermarkRecord w = Current(b);
  SetItemText(dialog, kName, FieldText(w.szWmkTitle));
  SetItemText(dialog, kString, FieldText(w.szWmkStr));
}

void ShowFields(HWND dialog, const OEMDEV &b) {
  Filling f(dialog);
  const WatermarkRecord w = Current(b);
  const std::u16string face = FieldText(w.szFontName);
  const LRESULT at = SendDlgItemMessageW(dialog, kFont, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(face.c_str()));
  // A face that is not in the combo shows as no selection. WatermarkDlg_ValidateAll then leaves
  // the record's font name as it is.
  SendDlgItemMessageW(dialog, kFont, CB_SETCURSEL, at == CB_ERR ? WPARAM(-1) : WPARAM(at), 0);
  SetNumber(dialog, kSize, w.wSize);
  SetSpin(dialog, kSizeSpin, w.wSize);
  ShowOptionOrDefault(dialog, kStyle, w.nStyle, 1);
  SetNumber(dialog, kAngle, w.nAngle);
  SetSpin(dialog, kAngleSpin, w.nAngle);
  SelectColor(dialog, w.crColor);
  ShowOptionOrDefault(dialog, kFrame, w.wFrame, 1);
  SetNumber(dialog, kX, w.ptWmkPos.x);
  SetSpin(dialog, kXSpin, w.ptWmkPos.x);
  SetSlider(dialog, kHSlider, w.ptWmkPos.x);
  SetNumber(dialog, kY, w.ptWmkPos.y);
  SetSpin(dialog, kYSpin, w.ptWmkPos.y);
  // A vertical slider grows downwards while the position grows upwards, hence the changed sign: y
  // = 30 puts the slider at -30.
  SetSlider(dialog, kVSlider, -w.ptWmkPos.y);
  CheckDlgButton(dialog, kSharing, CurrentIsPublic(dialog) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kTransparent, w.bBkGrnd ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFirstPage, w.bFstPg ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kRepeat, w.bMultiStamp ? BST_CHECKED : BST_UNCHECKED);
}

void RefreshAll(HWND dialog, const SheetContext *ctx) {
  ReloadPreview(dialog, ctx);
  if (const OEMDEV *b = GetWorkOEMDev(ctx)) {
    ShowEdits(dialog, *b);
    ShowFields(dialog, *b);
  }
  WatermarkDlg_UpdateEnable(dialog, ctx);
}

// A change the page must learn of: the settings changed and the Easy Set is no longer the one chosen.
void TellPage(HWND dialog, const SheetContext *) { ReportDialogChange(dialog); }

void SelectCurrent(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const int n = EntryCount(dialog);
  if (b && n > 0) {
    // The stored position can lie past the end of the list, say 5 with three entries. It then
    // falls back to the first entry, which counts as a change of the settings.
    if (ListPos(*b) >= n) {
      SetListPos(*b, 0);
      TellPage(dialog, ctx);
    }
    const int pos = ListPos(*b);
    if (const WatermarkListItem *item = Entry(dialog, pos)) {
      WatermarkRecord r;
      std::memcpy(&r, &item->record, sizeof r);
      const WatermarkRecord w = Current(*b);
      // An empty title also marks an entry for which FillList found no record. Copying that one
      // would wipe the block's current watermark, so an untitled record is taken only while New is
      // running.
      if (std::memcmp(&r, &w, sizeof r) != 0 && (g_newInProgress || r.szWmkTitle[0] != 0)) SetCurrent(*b, r);
      if (DialogState *s = State(dialog)) s->sharing = item->bPublic ? kWatermarkSharedBit : kWatermarkPrivateBit;
    }
    Select(dialog, pos);
  }
  WatermarkDlg_UpdateEnable(dialog, ctx);
}

// ---- Reading and checking the fields ----

void Warn(HWND dialog, int textSlot, int secondSlot, int focus, LONG first = 0, LONG second = 0) {
  qv::stores::MessageBoxFromSlots(dialog, 1, textSlot, secondSlot, MB_OK | MB_ICONWARNING, UINT(first), UINT(second));
  FocusDialogControl(dialog, focus);
}

bool ReadName(HWND dialog, OEMDEV &b) {
  const std::u16string name = ItemText(dialog, kName, 60);
  if (name.empty()) {
    Warn(dialog, 3, 140, kName);
    return false;
  }
  const int pos = ListPos(b), n = EntryCount(dialog);
  for (int i = 0; i < n; ++i) {
    // The current entry is skipped by the block's position and not by the list box's selection,
    // which may already stand on the entry being moved to. The comparison is exact, so "Draft" and
    // "draft" count as two names.
    if (i == pos || EntryText(dialog, i) != name) continue;
    qv::stores::MessageBoxFromSlotsEx(dialog, 1, 4, 180, MB_OK | MB_ICONWARNING, name.c_str(), nullptr);
    FocusDialogControl(dialog, kName);
    return false;
  }
  // The title goes into the block only after both checks; a refused name stays in the edit and
  // leaves the block's title alone.
  WatermarkRecord w = Current(b);
  SetFieldText(w.szWmkTitle, name);
  SetCurrent(b, w);
  return true;
}

// Fails on an empty or non-numeric text as well as on a number outside the range, and then leaves
// `out` untouched.
bool ReadSigned(HWND dialog, int id, LONG minimum, LONG maximum, LONG *out) {
  BOOL ok = FALSE;
  const int v = int(GetDlgItemInt(dialog, id, &ok, TRUE));
  if (!ok || v < minimum || v > maximum) return false;
  *out = v;
  return true;
}

LRESULT SelectedData(HWND dialog, int id) {
  const LRESULT s = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return s == CB_ERR ? CB_ERR : SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, WPARAM(s), 0);
}

bool CheckedBox(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// ---- Drawing ----

int HalfBaseUnit() { return LOWORD(GetDialogBaseUnits()) / 2; }

void DrawListEntry(HWND dialog, const DRAWITEMSTRUCT *item) {
  // An empty list box that gets the focus asks for item -1, for which there is no entry to look
  // up.
  if (item->itemID == UINT(-1)) return;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item);
    const WatermarkListItem *entry = Entry(dialog, int(item->itemID));
    const RECT &r = item->rcItem;
    // Centres the 16-pixel icon in the row: with the 18-pixel rows of MeasureItem it starts one
    // pixel down.
    const int x = r.left + HalfBaseUnit(), y = r.top + (r.bottom - r.top - 16) / 2;
    // Cell 0 is the picture of a shared watermark, cell 1 that of a private one and of an entry
    // without data.
    DrawStripCell(item->hDC, x, y, 482, 483, entry && entry->bPublic ? 0 : 1);
    const std::u16string text = EntryText(dialog, int(item->itemID));
    RECT t = r;
    t.left = x + 16 + HalfBaseUnit();
    const int colour = (item->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHTTEXT
                       : (item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                                          : COLOR_WINDOWTEXT;
    const COLORREF old = SetTextColor(item->hDC, GetSysColor(colour));
    const int mode = SetBkMode(item->hDC, TRANSPARENT);
    DrawTextW(item->hDC, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &t,
              DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_LEFT);
    // The device context belongs to the list box, so the mode and colour changed above are put
    // back.
    SetBkMode(item->hDC, mode);
    SetTextColor(item->hDC, old);
  } else if (item->itemAction & ODA_FOCUS) {
    DrawItemFocusRect(item);
  }
  // A newly drawn selection other than the current entry is a change of selection.
  DialogState *s = State(dialog);
  const SheetContext *ctx = DialogContext(dialog);
  const OEMDEV *b = ctx ? GetWorkOEMDev(ctx) : nullptr;
  // With OS class 0 the action remembered from the previous draw is joined in, so a selected state
  // that arrives one draw after the select action still counts as a new selection.
  const UINT action = GetOsVersionClass() == 0 && s ? (item->itemAction | s->tracking) : item->itemAction;
  if ((action & ODA_SELECT) && (item->itemState & ODS_SELECTED) && b && int(item->itemID) != ListPos(*b)) {
    // Posted and not called, because the handler rewrites controls and can open message boxes,
    // which must not happen in the middle of a paint.
    PostMessageW(dialog, kWatermarkSelectionMessage, 0, 0);
    if (s) s->tracking = 0;
  } else if (s) {
    s->tracking = item->itemAction;
  }
}

// Finds the table row for an item's data. A value above 0xFFFFFF carries the mark and belongs to
// the Custom row; a plain colour that the table lacks gives null.
const OptionItem *ColorRowOf(DWORD data) {
  if (data > 0xFFFFFFu) {
    for (const OptionItem *r = g_colors; r->head.szKey[0]; ++r)
      if (r->head.nValue == kColorSettingValue) return r;
    return nullptr;
  }
  for (const OptionItem *r = g_colors; r->head.szKey[0]; ++r)
    if (r->head.nValue != kColorSettingValue && DWORD(r->head.nValue) == data) return r;
  return nullptr;
}

void DrawColorItem(const DRAWITEMSTRUCT *item) {
  const bool focusOnly = item->itemID == UINT(-1) || (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0;
  if (!focusOnly) {
    FillItemBackground(item);
    const DWORD data = DWORD(item->itemData);
    const int setting = ColorSettingIndex();
    // The item at the Custom row's index gets that row's text whatever its data is: SelectColor
    // may have put a plain colour there, which ColorRowOf would not find.
    const OptionItem *row = setting >= 0 && int(item->itemID) == setting ? &g_colors[setting] : ColorRowOf(data);
    RECT swatch = item->rcItem;
    swatch.left += 2;
    swatch.top += 2;
    swatch.bottom -= 2;
    // The swatch is twice as wide as it is high: a 16-pixel item leaves 12 pixels of height and so
    // 24 of width.
    swatch.right = swatch.left + (swatch.bottom - swatch.top) * 2;
    // A Custom item that still holds -1 has no colour to show. It gets no swatch, but its text
    // lines up with the others.
    if (data != DWORD(kColorSettingValue)) {
      HBRUSH brush = CreateSolidBrush(COLORREF(data & 0xFFFFFFu));
      FillRect(item->hDC, &swatch, brush);
      DeleteObject(brush);
      FrameRect(item->hDC, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    RECT t = item->rcItem;
    t.left = swatch.right + 4;
    const COLORREF old =
        SetTextColor(item->hDC, GetSysColor((item->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int mode = SetBkMode(item->hDC, TRANSPARENT);
    if (row) DrawTextW(item->hDC, row->szText, -1, &t, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_LEFT);
    SetBkMode(item->hDC, mode);
    SetTextColor(item->hDC, old);
  }
  if (focusOnly || (item->itemAction & ODA_FOCUS) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item);
}

// ---- Handlers ----

void ShowHint(HWND dialog, const SheetContext *ctx) { ShowDialogHint(dialog, ctx, kWatermarkSettingTemplate, TRUE); }

bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintWarned; }

// The fields stored into the entry being left and the selected entry taken; a refusal of the constraint pass
// puts the position back. False when a field failed its check (the selection is then to be put back).
bool CommitAndCheck(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  // Taken before the commit, which moves the block's position to the selected entry.
  const WORD old = ListPos(b);
  if (!WatermarkDlg_CommitSelection(dialog, ctx)) return false;
  if (Refused(RunDialogConstraints(dialog, kList))) {
    SetListPos(b, old);
    Select(dialog, old);
  }
  ShowHint(dialog, ctx);
  return true;
}

void OnSelectionChange(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // A failed commit stops before it moves the position, so the position still names the old entry
  // and the list box is set back to it. The user returns to the field that was refused with its
  // text unchanged.
  if (!CommitAndCheck(dialog, ctx, *b)) {
    Select(dialog, ListPos(*b));
    return;
  }
  RefreshAll(dialog, ctx);
}

// A field's change through the constraint pass: refused, the old value comes back and the control shows it.
void ChangeThroughPass(HWND dialog, const SheetContext *ctx, int id, BlockField field, LONG value) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  RunDialogChange(dialog, id, field, value, [&] { if (b) ShowFields(dialog, *b); });
  WatermarkDlg_UpdateEnable(dialog, ctx);
}

void OnNew(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // A button the rules disabled does nothing, however its command came.
  if (!IsWindowEnabled(GetDlgItem(dialog, kNew))) return;
  // The entry being left is checked and stored first, or its edits would be lost when the block
  // takes the new record. With an empty list there is nothing to commit and the call succeeds at
  // once.
  if (!CommitAndCheck(dialog, ctx, *b)) {
    Select(dialog, ListPos(*b));
    return;
  }
  auto *item = static_cast<WatermarkListItem *>(LocalAlloc(LPTR, sizeof(WatermarkListItem)));
  if (!item) return;
  g_newInProgress = true;
  // The new entry is shared when the user has the right and the shared list has room. With the
  // right but a full shared list it becomes private.
  item->bPublic = AdminRight(ctx) && CountSharedWatermarks(dialog) < kPublicWatermarkMax ? 1 : 0;
  const WatermarkRecord r = DefaultWatermarkRecord();
  std::memcpy(&item->record, &r, sizeof r);
  // The entry starts without a name. The handler of the name edit copies the text into the list as
  // it is typed, and ReadName refuses to leave the entry while the name is empty.
  const int at = AddEntry(dialog, u"", item);
  if (at < 0) {
    LocalFree(item);
    g_newInProgress = false;
    return;
  }
  // The position is set before the selection, because DrawListEntry posts a selection change when
  // it draws a selected entry that is not the current one.
  SetListPos(*b, at);
  Select(dialog, at);
  SetCurrent(*b, r);
  if (DialogState *s = State(dialog)) s->sharing = item->bPublic ? kWatermarkSharedBit : kWatermarkPrivateBit;
  RefreshAll(dialog, ctx);
  FocusDialogControl(dialog, kName);
  RunDialogConstraints(dialog, kList);
  g_newInProgress = false;
}

void OnDelete(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const int sel = Selection(dialog);
  // Without a selection there is nothing to delete, and the question below would have no name to
  // show.
  if (!b || sel < 0) return;
  // A button the rules disabled does nothing, however its command came.
  if (!IsWindowEnabled(GetDlgItem(dialog, kDelete))) return;
  const std::u16string name = EntryText(dialog, sel);
  if (qv::stores::MessageBoxFromSlotsEx(dialog, 5, 6, 320, MB_YESNO | MB_ICONQUESTION, name.c_str(), nullptr) != IDYES)
    return;
  // Freed while the entry still exists, since the pointer is kept nowhere but in its item data.
  if (WatermarkListItem *item = Entry(dialog, sel)) LocalFree(item);
  SendMessageW(List(dialog), LB_DELETESTRING, WPARAM(sel), 0);
  const int n = EntryCount(dialog);
  if (n == 0) {
    SetListPos(*b, 0);
    SetCurrent(*b, DefaultWatermarkRecord());
  } else {
    // The entry that moves up takes the deleted one's place, and after the last entry it is the
    // new last one: deleting 4 of 0..4 leaves n = 4 and gives position 3.
    const int pos = std::min(sel, n - 1);
    SetListPos(*b, pos);
    const WatermarkListItem *next = Entry(dialog, pos);
    if (next) {
      WatermarkRecord r;
      std::memcpy(&r, &next->record, sizeof r);
      // The record is loaded straight from the entry. WatermarkDlg_CommitSelection would first
      // store the deleted watermark's fields into the entry that now stands at its position.
      SetCurrent(*b, r);
      if (DialogState *s = State(dialog)) s->sharing = next->bPublic ? kWatermarkSharedBit : kWatermarkPrivateBit;
    }
    Select(dialog, pos);
  }
  ReloadPreview(dialog, ctx);
  ShowEdits(dialog, *b);
  ShowFields(dialog, *b);
  RunDialogConstraints(dialog, 0);
  ShowHint(dialog, ctx);
  WatermarkDlg_UpdateEnable(dialog, ctx);
  RunDialogConstraints(dialog, kList);
  HWND focus = GetFocus();
  // The updates above can disable the control that has the focus, the Delete button for one. The
  // list then takes it, so the keyboard keeps working.
  if (!focus || !IsWindowEnabled(focus) || GetParent(focus) != dialog) SetFocus(List(dialog));
}

void OnMove(HWND dialog, const SheetContext *ctx, int step) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  const int sel = Selection(dialog), n = EntryCount(dialog);
  // A step past either end of the list does nothing, as when moving up from entry 0.
  if (!b || sel < 0 || sel + step < 0 || sel + step >= n) return;
  ReplaceEntry(dialog, sel, sel + step, EntryText(dialog, sel));
  // The same watermark stays current after the move, so only the position changes; the block's
  // record and the edits are left as they are.
  SetListPos(*b, sel + step);
  WatermarkDlg_UpdateEnable(dialog, ctx);
}

void OnDefault(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  FocusDlgItem(dialog, kDefault);
  WatermarkRecord r = DefaultWatermarkRecord();
  // The typed name and string are kept and the other fields take their defaults, unless a built-in
  // record is found below.
  SetFieldText(r.szWmkTitle, ItemText(dialog, kName, 60));
  SetFieldText(r.szWmkStr, ItemText(dialog, kString, 128));
  const WatermarkRecord w = Current(*b);
  if (CurrentIsPublic(dialog) && w.szKey[0]) {
    const DefaultWatermarks &built = BuiltInDefaultWatermarks();
    for (DWORD i = 0; i < std::min(built.count, kDefaultWatermarkCount); ++i) {
      WatermarkRecord d;
      std::memcpy(&d, &built.records[i], sizeof d);
      char a[33] = {}, k[33] = {};
      // The keys are copied into zeroed buffers so that the comparison gets terminated strings.
      std::memcpy(a, w.szKey, sizeof w.szKey);
      std::memcpy(k, d.szKey, sizeof d.szKey);
      if (a[0] && _stricmp(a, k) == 0) {
        // A shared watermark whose key matches goes back to its whole built-in record. That
        // includes its name and string, so the typed texts kept above are dropped.
        r = d;
        break;
      }
    }
  }
  SetCurrent(*b, r);
  RunDialogConstraints(dialog, 0);
  ShowHint(dialog, ctx);
  RefreshAll(dialog, ctx);
}

// The sheet's lists from the list box: public and private records in list order, one order row each. An
// emptied list empties them: every watermark the user deleted stays deleted.
void WriteSheetLists(HWND dialog, const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  const int n = EntryCount(dialog);
  if (!ui) return;
  LONG npub = 0, npriv = 0, rows = 0;
  for (int i = 0; i < n && rows < kWatermarkOrderMax; ++i) {
    const WatermarkListItem *item = Entry(dialog, i);
    if (!item) continue;
    WatermarkRecord r;
    std::memcpy(&r, &item->record, sizeof r);
    const bool pub = item->bPublic != 0;
    // An entry over the limit of its kind is skipped before an order row is made, so the rows
    // written here all have a record in one of the two arrays.
    if (pub ? npub >= kPublicWatermarkMax : npriv >= kPrivateWatermarkMax) continue;
    std::memcpy(pub ? &ui->PublicWatermarks[npub++] : &ui->PrivateWatermarks[npriv++], &r, sizeof r);
    qv::stores::WatermarkOrderEntry row{};
    qv::stores::CopyListEntry(row, r, pub ? TRUE : FALSE);
    std::memcpy(&ui->WatermarkOrder[rows++], &row, sizeof row);
  }
  ui->nPublicWatermarks = npub;
  ui->nPrivateWatermarks = npriv;
  ui->nWatermarkOrder = rows;
}

bool OnOk(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  // The same limit as Fill sets on the edits: 30 characters for page index 0, otherwise 60.
  const int limit = GetSheetPageIndex(ctx) ? 60 : 30;
  // The checks run in order and the first failure keeps the dialog open: the rule for the string,
  // the text fit, then the full validation. The sheet's lists are written only after all of them
  // have passed.
  if (!InputRuleOnChange(dialog, ctx, kString, 0, 0, 0, limit)) return false;
  if (WatermarkDlg_CheckTextFit(dialog, ctx)) return false;
  // Besides validating, this stores the fields into the current entry. WriteSheetLists reads the
  // entries and not the block, so without it the last edits would be missing.
  if (!CommitAndCheck(dialog, ctx, *b)) return false;
  WriteSheetLists(dialog, ctx);
  // The page's note of a lowered size is about the watermark as it was.
  if (ModelInfo *m = const_cast<ModelInfo *>(PageModel())) m->nPageValue1 = m->nPageValue2 = 0;
  return true;
}

// ---- The text-fit check ----

// One screen context for the check's tries; the font of the current try selected into it.
struct FitContext {
  HDC dc;
  LOGFONTW face;
  LONG weight;
  BYTE syntheticBold;
  alignas(8) WatermarkRecord w;  // a packed record: its text fields are read through references
  std::u16string text;
  LONG resoH, resoV;
  LONG width, height;  // the printable area in the block's units
};

// Makes one attempt at a given size and resolution. Without a font the whole check ends; a failure
// to set up the context gives kStopHere; and once the font's metrics are read the size counts as
// too large until the label functions report that the text fits.
WatermarkSizeTry TrySize(void *context, const WatermarkFitResolution &r, int size) {
  FitContext &c = *static_cast<FitContext *>(context);
  HFONT font = CreateWatermarkFitFont(c.face, c.weight, c.w.nAngle, size, r.ydpi);
  if (!font) return WatermarkSizeTry::kEndCheck;
  WatermarkSizeTry result = WatermarkSizeTry::kStopHere;
  HGDIOBJ old = SelectObject(c.dc, font);
  TEXTMETRICW metrics{};
  SIZE extent{};
  const UINT align = old ? SetTextAlign(c.dc, TA_BASELINE) : GDI_ERROR;
  if (old && align != GDI_ERROR && GetTextMetricsW(c.dc, &metrics)) {
    result = WatermarkSizeTry::kTooLarge;
    if (GetTextExtentPoint32W(c.dc, reinterpret_cast<LPCWSTR>(c.text.c_str()), int(c.text.size()), &extent)) {
      const LPCWSTR text = reinterpret_cast<LPCWSTR>(c.text.c_str());
      BOOL fits;
      if (c.w.bMultiStamp) {
        fits = DrawRotatedLabel(c.dc, c.resoH, c.resoV, extent, text, c.w.nAngle, c.w.ptWmkPos.x, c.w.ptWmkPos.y,
                                c.width, c.height);
      } else {
        // Turns the percentages into coordinates. With a width of 2000, x = 50 gives 1000 + 50 *
        // 1000 / 100 = 1500. The vertical part is subtracted because y grows upwards in the record
        // but downwards on the page.
        const int x = c.width / 2 + c.w.ptWmkPos.x * (c.width / 2) / 100;
        const int y = c.height / 2 - (c.height / 2) * c.w.ptWmkPos.y / 100;
        fits = DrawLabelText(c.dc, x, y, extent, text);
      }
      if (fits) result = WatermarkSizeTry::kFits;
    }
  }
  // Undone in reverse order. The old font has to be selected back before DeleteObject, which must
  // not be given a font still selected into a context.
  if (align != GDI_ERROR) SetTextAlign(c.dc, align);
  if (old) SelectObject(c.dc, old);
  DeleteObject(font);
  return result;
}

void PickColor(HWND dialog, const SheetContext *ctx, int index) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  HWND combo = GetDlgItem(dialog, kColor);
  auto &custom = g_customColors[ctx];
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = dialog;
  // The chooser takes a plain colour, so the mark in the high byte is masked off.
  cc.rgbResult = COLORREF(DWORD(Current(*b).crColor) & 0xFFFFFFu);
  cc.lpCustColors = custom.data();
  cc.Flags = CC_RGBINIT;
  // On OK the colour goes into the Custom item's data with the high byte set, which marks it as
  // picked: red becomes 0xFF0000FF. The block is not written here; the caller reads the item's
  // data and stores it. On Cancel the item that stands for the block's colour is selected again.
  if (ChooseColorW(&cc))
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(index), LPARAM(DWORD(0xFF000000u | (cc.rgbResult & 0xFFFFFFu))));
  else
    SelectColor(dialog, Current(*b).crColor);
}

// EN_CHANGE of a number edit: the text cut at the first character no number has, the value when in range.
bool EditValue(HWND dialog, int id, LONG minimum, LONG maximum, LONG *v) {
  // A minus sign is allowed where the range reaches below 0, which holds for the angle and the
  // positions but not for the size.
  KeepNumericChars(dialog, id, false, minimum < 0);
  return ReadSigned(dialog, id, minimum, maximum, v);
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return -1;
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kList:
      // The message is posted so that the list box can finish its own notification before the
      // fields are checked and rewritten.
      if (code == LBN_SELCHANGE && Selection(dialog) >= 0 && Selection(dialog) != ListPos(*b))
        PostMessageW(dialog, kWatermarkSelectionMessage, 0, 0);
      return TRUE;
    case kUp: if (clicked) OnMove(dialog, ctx, -1); return TRUE;
    case kDown: if (clicked) OnMove(dialog, ctx, 1); return TRUE;
    case kNew: if (clicked) OnNew(dialog, ctx); return TRUE;
    case kDelete: if (clicked) OnDelete(dialog, ctx); return TRUE;
    case kDefault: if (clicked) OnDefault(dialog, ctx); return TRUE;
    case IDOK:
      if (!clicked) return TRUE;
      if (OnOk(dialog, ctx)) EndDialog(dialog, IDOK);
      return TRUE;
    case kName: {
      if (code != EN_CHANGE || IsFilling(dialog)) return TRUE;
      const int sel = Selection(dialog);
      const std::u16string text = ItemText(dialog, kName, 60);
      // The list shows the name while it is being typed. The block's title follows later, when
      // ReadName has checked the name.
      if (sel >= 0 && EntryText(dialog, sel) != text) ReplaceEntry(dialog, sel, sel, text);
      return TRUE;
    }
    case kString: {
      if (code != EN_CHANGE || IsFilling(dialog)) return TRUE;
      InputRuleOnUpdate(dialog, ctx, kString, GetSheetPageIndex(ctx) ? 60 : 30);
      WatermarkRecord w = Current(*b);
      SetFieldText(w.szWmkStr, ItemText(dialog, kString, 128));
      SetCurrent(*b, w);
      ReloadPreview(dialog, ctx);
      return TRUE;
    }
    case kFont: {
      if (code == CBN_CLOSEUP) {
        if (SheetUiState *ui = GetSheetUiState(ctx); ui && ui->comboListTipWindow) ShowWindow(ui->comboListTipWindow, SW_HIDE);
        return TRUE;
      }
      if (code != CBN_SELENDOK) return TRUE;
      const LRESULT s = SendDlgItemMessageW(dialog, kFont, CB_GETCURSEL, 0, 0);
      if (s == CB_ERR) return TRUE;
      WCHAR face[64] = {};
      SendDlgItemMessageW(dialog, kFont, CB_GETLBTEXT, WPARAM(s), reinterpret_cast<LPARAM>(face));
      // The whole record is kept because a face name does not go through a BlockField as the other
      // fields do. This branch therefore does by hand what ChangeThroughPass does for them: store,
      // run the constraints and put the old record back on refusal.
      const WatermarkRecord before = Current(*b);
      WatermarkRecord w = before;
      SetFieldText(w.szFontName, face);
      SetCurrent(*b, w);
      if (Refused(RunDialogConstraints(dialog, kFont))) {
        SetCurrent(*b, before);
        ShowFields(dialog, *b);
      }
      ShowHint(dialog, ctx);
      ReloadPreview(dialog, ctx);
      WatermarkDlg_UpdateEnable(dialog, ctx);
      return TRUE;
    }
    case kStyle:
      if (code == CBN_SELENDOK)
        if (const OptionItem *row = SelectedOptionRow(dialog, kStyle)) {
          ChangeThroughPass(dialog, ctx, kStyle, WmkField(*b, offsetof(WatermarkRecord, nStyle), 2), row->head.nValue);
          ReloadPreview(dialog, ctx);
        }
      return TRUE;
    case kFrame:
      if (code == CBN_SELENDOK)
        if (const OptionItem *row = SelectedOptionRow(dialog, kFrame)) {
          ChangeThroughPass(dialog, ctx, kFrame, WmkField(*b, offsetof(WatermarkRecord, wFrame), 2), row->head.nValue);
          ReloadPreview(dialog, ctx);
        }
      return TRUE;
    case kColor: {
      if (code != CBN_SELENDOK) return TRUE;
      const LRESULT s = SendDlgItemMessageW(dialog, kColor, CB_GETCURSEL, 0, 0);
      if (s == CB_ERR) return TRUE;
      // The setting item opens the chooser also while it shows a colour that came without the picked mark
      // (a model's colour outside the table): otherwise nothing could be picked once such a colour was shown.
      if (int(s) == ColorSettingIndex() ||
          (DWORD(SendDlgItemMessageW(dialog, kColor, CB_GETITEMDATA, WPARAM(s), 0)) & 0xFF000000u))
        PickColor(dialog, ctx, int(s));
      // Read after the chooser has closed, so it is the picked colour, or after a Cancel the data
      // of the item selected again.
      const LRESULT data = SelectedData(dialog, kColor);
      // CB_ERR is -1, and in a 32-bit build the data of an unused Custom item reads the same.
      // Asking for the selection again tells a missing selection from that data.
      if (data == CB_ERR && SendDlgItemMessageW(dialog, kColor, CB_GETCURSEL, 0, 0) == CB_ERR) return TRUE;
      ChangeThroughPass(dialog, ctx, kColor, WmkField(*b, offsetof(WatermarkRecord, crColor), 4), LONG(DWORD(data)));
      ReloadPreview(dialog, ctx);
      return TRUE;
    }
    case kSize: {
      if (code != EN_CHANGE || IsFilling(dialog)) return TRUE;
      LONG v = 0;
      // A number outside the range leaves the block as it was. Typing 48 first gives 4, which is
      // below 7 and is ignored; the second digit then makes it valid.
      if (EditValue(dialog, kSize, kSizeMin, kSizeMax, &v)) {
        WmkField(*b, offsetof(WatermarkRecord, wSize), 2).set(v);
        ReloadPreview(dialog, ctx);
      }
      return TRUE;
    }
    case kAngle: {
      if (code != EN_CHANGE || IsFilling(dialog)) return TRUE;
      LONG v = 0;
      if (EditValue(dialog, kAngle, kAngleMin, kAngleMax, &v)) {
        WmkField(*b, offsetof(WatermarkRecord, nAngle), 2).set(v);
        ReloadPreview(dialog, ctx);
      }
      return TRUE;
    }
    case kX:
    case kY: {
      if (code != EN_CHANGE || IsFilling(dialog)) return TRUE;
      LONG v = 0;
      if (EditValue(dialog, id, kPosMin, kPosMax, &v)) {
        // The position is a pair of four-byte values with x first, so y lies four bytes further
        // on.
        const size_t at = offsetof(WatermarkRecord, ptWmkPos) + (id == kX ? 0 : 4);
        WmkField(*b, at, 4).set(v);
        // Setting a trackbar's position by message sends no scroll message back, so this does not
        // loop through OnScroll.
        SetSlider(dialog, id == kX ? kHSlider : kVSlider, id == kX ? v : -v);
        ReloadPreview(dialog, ctx);
      }
      return TRUE;
    }
    case kCenter:
      if (clicked) {
        // Written without a Filling scope on purpose: the edit changes run the branch above, which
        // stores the zeros, moves the sliders and refreshes the preview.
        SetItemText(dialog, kX, u"0");
        SetItemText(dialog, kY, u"0");
      }
      return TRUE;
    case kTransparent:
    case kFirstPage:
    case kRepeat: {
      if (!clicked) return TRUE;
      const size_t at = id == kTransparent ? offsetof(WatermarkRecord, bBkGrnd)
                        : id == kFirstPage ? offsetof(WatermarkRecord, bFstPg)
                                           : offsetof(WatermarkRecord, bMultiStamp);
      BlockField field = WmkField(*b, at, 1);
      const LONG before = field.get();
      ChangeThroughPass(dialog, ctx, id, field, CheckedBox(dialog, id) ? 1 : 0);
      // A refused change leaves the field at its old value, so the page is told only of a change
      // that held. The first-page flag does not refresh the preview.
      if (field.get() != before) {
        TellPage(dialog, ctx);
        if (id != kFirstPage) ReloadPreview(dialog, ctx);
      }
      return TRUE;
    }
    case kSharing: {
      if (!clicked) return TRUE;
      DialogState *s = State(dialog);
      WatermarkListItem *item = Entry(dialog, Selection(dialog));
      if (!s || !item) return TRUE;
      // The flag lives in two places, the dialog's state and the list entry. Both are switched
      // before the constraint pass, so that counts of shared and private entries already include
      // the change, and both are restored if it is refused.
      const BYTE before = s->sharing;
      const LONG flag = item->bPublic;
      const bool on = CheckedBox(dialog, kSharing);
      s->sharing = on ? kWatermarkSharedBit : kWatermarkPrivateBit;
      item->bPublic = on ? 1 : 0;
      if (Refused(RunDialogConstraints(dialog, kSharing))) {
        s->sharing = before;
        item->bPublic = flag;
        CheckDlgButton(dialog, kSharing, before == kWatermarkSharedBit ? BST_CHECKED : BST_UNCHECKED);
      }
      // The entry's icon depends on the sharing flag, so the list has to be redrawn.
      InvalidateRect(List(dialog), nullptr, TRUE);
      ShowHint(dialog, ctx);
      WatermarkDlg_UpdateEnable(dialog, ctx);
      return TRUE;
    }
  }
  return -1;
}

INT_PTR Notify(HWND dialog, const SheetContext *, NMHDR *header) {
  if (header->code != UDN_DELTAPOS || (header->idFrom != UINT_PTR(kXSpin) && header->idFrom != UINT_PTR(kYSpin)))
    return -1;
  const auto *n = reinterpret_cast<const NMUPDOWN *>(header);
  // UDN_DELTAPOS comes before the spin moves, so the new position is iPos + iDelta. It is clamped
  // because a step at the end of the range would pass it: 100 + 1 stays 100.
  const LONG v = std::clamp<LONG>(LONG(n->iPos) + n->iDelta, kPosMin, kPosMax);
  if (header->idFrom == UINT_PTR(kXSpin)) SetSlider(dialog, kHSlider, v);
  else SetSlider(dialog, kVSlider, -v);
  return -1;  // the frame writes the edit
}

void OnScroll(HWND dialog, const SheetContext *ctx, HWND slider) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || !slider) return;
  const LONG pos = LONG(SendMessageW(slider, TBM_GETPOS, 0, 0));
  if (slider == GetDlgItem(dialog, kHSlider)) {
    // The spin and the edit are set but the block is not. The edit change that SetNumber causes
    // runs the position branch of Command, which stores the value and refreshes the preview.
    SetSpin(dialog, kXSpin, pos);
    SetNumber(dialog, kX, pos);
  } else if (slider == GetDlgItem(dialog, kVSlider)) {
    SetSpin(dialog, kYSpin, -pos);
    SetNumber(dialog, kY, -pos);
  }
}

// `chars` has to hold the longest number of the range, sign included: three for 600, four for -180
// or -100.
void SetUpSpin(HWND dialog, int edit, int spin, int chars, LONG minimum, LONG maximum) {
  SendDlgItemMessageW(dialog, edit, EM_LIMITTEXT, WPARAM(chars), 0);
  SendDlgItemMessageW(dialog, spin, UDM_SETRANGE32, WPARAM(minimum), LPARAM(maximum));
  SendDlgItemMessageW(dialog, spin, UDM_SETBASE, 10, 0);
}
void SetUpSlider(HWND dialog, int id) {
  SendDlgItemMessageW(dialog, id, TBM_SETRANGEMIN, FALSE, LPARAM(kPosMin));
  SendDlgItemMessageW(dialog, id, TBM_SETRANGEMAX, TRUE, LPARAM(kPosMax));
  SendDlgItemMessageW(dialog, id, TBM_SETPAGESIZE, 0, 10);
  SendDlgItemMessageW(dialog, id, TBM_SETLINESIZE, 0, 1);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  SheetUiState *ui = GetSheetUiState(ctx);
  if (!b) return;
  LoadOptionTables();
  // An earlier state, if there is one, is freed before the property takes the new one. The Filling
  // scope has to come after this, since it looks the state up; it lasts to the end of Fill and
  // mutes the edit changes made below.
  delete State(dialog);
  SetPropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty), new DialogState{});
  Filling filling(dialog);
  if (HWND tip = DialogTooltip(dialog)) {
    SetControlTooltipText(GetDlgItem(dialog, kVIcon), tip, 180);
    SetControlTooltipText(GetDlgItem(dialog, kHIcon), tip, 181);
  }
  // The current colour is offered among the custom colours.
  auto &custom = g_customColors[ctx];
  const COLORREF now = COLORREF(DWORD(Current(*b).crColor) & 0xFFFFFFu);
  if (std::find(custom.begin(), custom.end(), now) == custom.end()) custom[0] = now;
  // With no watermarks in the list, no entry stands behind the block's record, so the controls
  // start from the default one.
  if (!ui || ui->nWatermarkOrder <= 0) SetCurrent(*b, DefaultWatermarkRecord());
  ReloadPreview(dialog, ctx);
  for (int id : kDensityControls) {
    ShowDlgItem(dialog, id, FALSE);
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  }
  const int limit = GetSheetPageIndex(ctx) ? 60 : 30;
  SendDlgItemMessageW(dialog, kName, EM_LIMITTEXT, WPARAM(limit), 0);
  LimitEditByRule(dialog, ctx, kString, limit);
  FillList(dialog, ctx);
  if (const std::vector<PageFaceName> *faces = PageFaceNames(ctx))
    for (const PageFaceName &f : *faces)
      SendDlgItemMessageW(dialog, kFont, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  SetUpSpin(dialog, kSize, kSizeSpin, 3, kSizeMin, kSizeMax);
  FillOptionCombo(dialog, kStyle, g_styles);
  SetUpSpin(dialog, kAngle, kAngleSpin, 4, kAngleMin, kAngleMax);
  const DWORD colour = DWORD(Current(*b).crColor);
  for (const OptionItem *r = g_colors; r->head.szKey[0]; ++r) {
    const LRESULT at = SendDlgItemMessageW(dialog, kColor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->szText));
    DWORD data = DWORD(r->head.nValue);
    // The Custom item starts with the block's colour if that carries the picked mark, otherwise
    // with -1, which draws no swatch.
    if (r->head.nValue == kColorSettingValue) data = colour >= 0x1000000u ? colour : DWORD(kColorSettingValue);
    if (at >= 0) SendDlgItemMessageW(dialog, kColor, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
  }
  FillOptionCombo(dialog, kFrame, g_boxes);
  SetUpSpin(dialog, kX, kXSpin, 4, kPosMin, kPosMax);
  SetUpSpin(dialog, kY, kYSpin, 4, kPosMin, kPosMax);
  SetUpSlider(dialog, kHSlider);
  SetUpSlider(dialog, kVSlider);
  // Needs the filled list, and may replace the block's record with that of the current entry. The
  // fields are therefore shown after it.
  SelectCurrent(dialog, ctx);
  ShowEdits(dialog, *b);
  ShowFields(dialog, *b);
  if (!IsSettingsEditable(ctx))
    for (int id : kListGroup) SetEnabled(dialog, id, false);
  // Runs the fields just shown through validation and stores them into the current entry. This way
  // a style or frame that was shown as its default also reaches the record.
  OnSelectionChange(dialog, ctx);
  RunDialogConstraints(dialog, kList);
  SubclassComboListTips(ctx, dialog, kFont);
}

void Destroy(HWND dialog) {
  // The list box has to be alive here, since the pointers to the items are kept nowhere else.
  FreeEntries(dialog);
  if (const SheetContext *ctx = DialogContext(dialog)) RestoreComboListSubclass(ctx, dialog);
  // The state is found through the window property, so it is deleted before the property is
  // removed.
  delete State(dialog);
  RemovePropW(dialog, reinterpret_cast<LPCWSTR>(kStateProperty));
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  switch (item->CtlID) {
    case kList: DrawListEntry(dialog, item); return TRUE;
    case kPreview: {
      const SheetContext *ctx = DialogContext(dialog);
      SheetUiState *ui = GetSheetUiState(ctx);
      if (ui && ui->preview.wmkPreview) DrawWatermarkPreview(ui->preview.wmkPreview, dialog, GetWorkOEMDev(ctx), ctx);
      return TRUE;
    }
    case kColor: DrawColorItem(item); return TRUE;
    case kStyle:
    case kFrame: return DrawOptionRowItem(item);
    case kVIcon: DrawMaskedPicture(item, 405, 406); return TRUE;
    case kHIcon: DrawMaskedPicture(item, 200, 201); return TRUE;
  }
  return FALSE;
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  // This message can arrive before the dialog is initialised, so the heights are constants and no
  // dialog state is used. The list's 18 pixels leave one above and one below its 16-pixel icon.
  switch (item->CtlID) {
    case kStyle: case kColor: case kFrame: item->itemHeight = 16; return TRUE;
    case kList: item->itemHeight = 18; return TRUE;
  }
  return FALSE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  return {row(kWatermarkSettingTemplate, "Dlg_Watermark"), row(kListLabel, "WMD_List"), row(kNameLabel, "WMD_Name"),
          row(kStringLabel, "WMD_String"), row(kNew, "WMD_Add"), row(kDelete, "WMD_Delete"), row(kUp, "WMD_Up"),
          row(kDown, "WMD_Down"), row(1685, "WMD_Font"), row(1686, "WMD_Style"), row(1687, "WMD_Color"),
          row(1688, "WMD_Size"), row(1691, "WMD_Box"), row(1441, "WMD_Position"), row(kCenter, "WMD_Center"),
          row(1383, "WMD_Angle"), row(1698, "WMD_Top"), row(1699, "WMD_Bottom"), row(1700, "WMD_Left"),
          row(1701, "WMD_Right"), row(kSharing, "WMD_Sharing"), row(kTransparent, "WMD_Transparent"),
          row(kFirstPage, "WMD_FirstPage"), row(kRepeat, "WMD_Repeat"), row(1385, "WMD_Density")};
}

constexpr HelpIdPair kHelpIds[] = {
    {1693, DWORD(-1)}, {1069, DWORD(-1)}, {1450, 5250}, {1681, 5250}, {1679, 5250}, {1680, 5250}, {1682, 5110},
    {1677, 5110},      {1683, 5120},      {1678, 5120}, {1602, 5260}, {1684, 5270}, {1439, 5190}, {1696, 5190},
    {1698, 5190},      {1699, 5190},      {1440, 5190}, {1697, 5190}, {1701, 5190}, {1700, 5190}, {1441, 5200},
    {1442, 5210},      {1443, 5210},      {1444, 5210}, {1445, 5210}, {1446, 5220}, {1447, 5220}, {1448, 5220},
    {1449, 5220},      {1342, 5230},      {1383, 5160}, {1344, 5160}, {1346, 5160}, {1384, 5160}, {1685, 5130},
    {1350, 5130},      {1686, 5150},      {1352, 5150}, {1687, 5170}, {1351, 5170}, {1688, 5140}, {1689, 5140},
    {1349, 5140},      {1690, 5140},      {1691, 5180}, {1692, 5180}, {1385, 5280}, {1451, 5280}, {1694, 5280},
    {1675, 5280},      {1695, 5280},      {1581, 5240}, {1056, 5030}, {1054, 5040}, {1234, 5050}, {1032, 9510},
    {0, 0}};

// The developer text-fit check's controls (Help with the check switched on).
constexpr ClipTestRow kClipRows[] = {
    {1450, 0}, {1679, 1}, {1680, 1}, {1682, 0}, {1683, 0}, {1602, 1}, {1684, 1}, {1698, 0}, {1699, 0}, {1700, 0},
    {1701, 0}, {1441, 0}, {1442, 0}, {1445, 0}, {1446, 0}, {1449, 0}, {1342, 1}, {1383, 0}, {1384, 0}, {1685, 0},
    {1686, 0}, {1687, 0}, {1688, 0}, {1690, 0}, {1691, 0}, {1385, 0}, {1694, 0}, {1695, 0}, {1581, 3}, {1056, 3},
    {1054, 3}, {1234, 3}, {1, 1},    {2, 1},    {1032, 1}, {9, 1},    {0, 0}};
constexpr int kClipCombos[] = {1350, 1352, 1351, 1692, 0};

const SettingDialog &Description() {
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kWatermarkSettingTemplate;
    s.section = "Dlg_Watermark";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 5000;
    s.clipRows = kClipRows;
    s.clipBanner = u"Edit Watermark Tab";
    s.clipCombos = kClipCombos;
    s.stopIcons = true;
    s.combos = true;
    s.fill = &Fill;
    s.command = &Command;
    s.notify = &Notify;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    s.destroy = &Destroy;
    return s;
  }();
  return d;
}

}  // namespace

// A red, regular Arial of size 72 without a frame, at the centre and unrotated. Title, string and
// key stay empty. Style and frame are set to 1 because their tables start at 1 and a 0 would match
// no row.
WatermarkRecord DefaultWatermarkRecord() {
  WatermarkRecord r{};
  SetFieldText(r.szFontName, u"Arial");
  r.nStyle = 1;
  r.wSize = 72;
  r.crColor = 0x0000FF;
  r.wFrame = 1;
  r.bBkGrnd = 1;
  return r;
}

// A null argument brings the default check back, so AdminRight can call the pointer without
// testing it.
void SetWatermarkAdminRight(WatermarkAdminRight right) { g_adminRight = right ? right : &DefaultAdminRight; }

BOOL WatermarkDlg_CheckTextFit(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  const ModelInfo *m = PageModel();
  WCHAR slot[290] = {};
  // The early returns mean that the check could not be made. They give FALSE, like a text that
  // fits, so OK goes on; TRUE is returned only after a warning was shown.
  if (!b || !m || !IsPluginHost(ctx)) return FALSE;
  qv::stores::GetMessageText(251, slot, 290);
  // Without a warning text there is nothing to tell the user, so the tries are not made.
  if (!slot[0]) return FALSE;
  FitContext c{};
  c.w = b->WmkInfo;
  c.text = FieldText(c.w.szWmkStr);
  c.resoH = b->nResoH;
  c.resoV = b->nResoV;
  // The printable area is the paper less both margins: a paper 2100 wide with margins of 50 on
  // either side leaves 2000. TrySize places the text relative to the centre of this area.
  c.width = b->sizPaper.cx - b->rcMargin.left - b->rcMargin.right;
  c.height = b->sizPaper.cy - b->rcMargin.top - b->rcMargin.bottom;
  c.dc = GetDC(nullptr);
  if (!c.dc) return FALSE;
  const std::u16string face = FieldText(c.w.szFontName);
  const BYTE italic = c.w.nStyle == 2 || c.w.nStyle == 4;
  const std::vector<WatermarkFitResolution> resolutions = ModelFitResolutions(m);
  WatermarkFitWarning warning;
  // A font that is not available leaves `warning` as it was constructed, and no size is tried.
  if (IsFontAvailable(c.dc, reinterpret_cast<const WCHAR *>(face.c_str()), italic, &c.face)) {
    const WatermarkFitWeight weight = DecideWatermarkWeight(c.dc, c.face, c.w.nStyle);
    c.weight = weight.weight;
    c.syntheticBold = weight.syntheticBold;
    warning = FindWatermarkFitWarning(resolutions.data(), resolutions.size(), c.w.wSize, c.resoV, &TrySize, &c);
  }
  ReleaseDC(nullptr, c.dc);
  if (!warning.warn) return FALSE;
  qv::stores::MessageBoxFromSlots(dialog, 7, 251, 0, MB_OK | MB_ICONWARNING, UINT(warning.ydpi), UINT(warning.size));
  FocusDialogControl(dialog, kSize);
  return TRUE;
}

int CountSharedWatermarks(HWND dialog) {
  int n = 0;
  for (int i = 0; i < EntryCount(dialog); ++i)
    if (const WatermarkListItem *item = Entry(dialog, i); item && item->bPublic) ++n;
  return n;
}
int CountPrivateWatermarks(HWND dialog) {
  int n = 0;
  for (int i = 0; i < EntryCount(dialog); ++i)
    if (const WatermarkListItem *item = Entry(dialog, i); item && !item->bPublic) ++n;
  return n;
}
const WatermarkListItem *WatermarkListEntry(HWND dialog, int index) { return Entry(dialog, index); }
// Gives 0, neither of the two sharing bits, while the dialog has no state.
BYTE WatermarkSharingBits(HWND dialog) { return State(dialog) ? State(dialog)->sharing : 0; }

void WatermarkDlg_UpdateEnable(HWND dialog, const SheetContext *ctx) {
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const int P = CountSharedWatermarks(dialog), Q = CountPrivateWatermarks(dialog), n = EntryCount(dialog);
  const bool R = AdminRight(ctx), pub = CurrentIsPublic(dialog), builtIn = CurrentIsBuiltIn(dialog, *b);
  const bool any = n > 0, editable = any && (!pub || R);
  // The order of the rules matters. This blanket enable comes first, so that the single rules
  // below can take controls out again; the two blanket disables come last and win over everything
  // before them.
  if (editable)
    for (int id : kFieldGroup) SetEnabled(dialog, id, true);
  // Switching needs room on the other side. A shared entry can become private while the private
  // list has room and it is not built-in; a private one can become shared while the shared list
  // has room. Both need the right.
  SetEnabled(dialog, kSharing, R && (pub ? Q < kPrivateWatermarkMax && !builtIn : P < kPublicWatermarkMax) && any);
  // With the right, room in either list is enough, since OnNew falls back to a private entry;
  // without it the private list has to have room.
  SetEnabled(dialog, kNew, R ? (P < kPublicWatermarkMax || Q < kPrivateWatermarkMax) : Q < kPrivateWatermarkMax);
  SetEnabled(dialog, kDelete, (pub ? R && !builtIn : true) && any);
  SetEnabled(dialog, kUp, ListPos(*b) > 0);
  // Off on the last entry: with three entries at position 2, 2 + 1 < 3 is false. The last argument
  // makes a focused button hand the focus backwards.
  SetEnabled(dialog, kDown, ListPos(*b) + 1 < P + Q, true);
  for (int id : {kTransparent, kFirstPage, kRepeat, kDefault}) SetEnabled(dialog, id, any);
  if (!editable)
    for (int id : kFieldGroup) SetEnabled(dialog, id, false);
  if (!IsSettingsEditable(ctx))
    for (int id : kListGroup) SetEnabled(dialog, id, false);
}

// Checks the fields in a fixed order and stops at the first bad one, which gets the focus. Name,
// string and font go into the block as they are read; size, style, angle, colour, frame, position
// and flags are gathered in `w` and stored together at the end, so a failure among them leaves
// their old values in the block.
BOOL WatermarkDlg_ValidateAll(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return FALSE;
  if (!ReadName(dialog, *b)) return FALSE;
  WatermarkRecord w = Current(*b);
  const std::u16string text = ItemText(dialog, kString, 128);
  SetFieldText(w.szWmkStr, text);
  SetCurrent(*b, w);
  ReloadPreview(dialog, ctx);
  if (text.empty()) {
    Warn(dialog, 3, 141, kString);
    return FALSE;
  }
  const LRESULT face = SendDlgItemMessageW(dialog, kFont, CB_GETCURSEL, 0, 0);
  if (face != CB_ERR) {
    WCHAR name[64] = {};
    SendDlgItemMessageW(dialog, kFont, CB_GETLBTEXT, WPARAM(face), reinterpret_cast<LPARAM>(name));
    SetFieldText(w.szFontName, name);
    SetCurrent(*b, w);
    ReloadPreview(dialog, ctx);
  }
  LONG v = 0;
  if (!ReadSigned(dialog, kSize, kSizeMin, kSizeMax, &v)) {
    Warn(dialog, 2, 70, kSize, kSizeMin, kSizeMax);
    return FALSE;
  }
  w.wSize = WORD(v);
  const OptionItem *style = SelectedOptionRow(dialog, kStyle);
  // A combo without a selection gets the focus without a warning text; the colour and frame combos
  // below are treated alike.
  if (!style) {
    FocusDialogControl(dialog, kStyle);
    return FALSE;
  }
  w.nStyle = SHORT(style->head.nValue);
  if (!ReadSigned(dialog, kAngle, kAngleMin, kAngleMax, &v)) {
    Warn(dialog, 2, 71, kAngle, kAngleMin, kAngleMax);
    return FALSE;
  }
  w.nAngle = SHORT(v);
  const LRESULT colour = SendDlgItemMessageW(dialog, kColor, CB_GETCURSEL, 0, 0);
  if (colour == CB_ERR) {
    FocusDialogControl(dialog, kColor);
    return FALSE;
  }
  // The colour is read from the item's data and not from the table, so a picked colour keeps the
  // mark in its high byte.
  w.crColor = LONG(DWORD(SendDlgItemMessageW(dialog, kColor, CB_GETITEMDATA, WPARAM(colour), 0)));
  const OptionItem *frame = SelectedOptionRow(dialog, kFrame);
  if (!frame) {
    FocusDialogControl(dialog, kFrame);
    return FALSE;
  }
  w.wFrame = WORD(frame->head.nValue);
  LONG x = 0, y = 0;
  if (!ReadSigned(dialog, kX, kPosMin, kPosMax, &x)) {
    Warn(dialog, 2, 72, kX, kPosMin, kPosMax);
    return FALSE;
  }
  if (!ReadSigned(dialog, kY, kPosMin, kPosMax, &y)) {
    Warn(dialog, 2, 72, kY, kPosMin, kPosMax);
    return FALSE;
  }
  w.ptWmkPos.x = x;
  w.ptWmkPos.y = y;
  // Without an entry the sharing box describes nothing, so the state is left alone.
  if (DialogState *s = State(dialog); s && EntryCount(dialog) > 0)
    s->sharing = CheckedBox(dialog, kSharing) ? kWatermarkSharedBit : kWatermarkPrivateBit;
  w.bBkGrnd = CheckedBox(dialog, kTransparent) ? 1 : 0;
  w.bFstPg = CheckedBox(dialog, kFirstPage) ? 1 : 0;
  w.bMultiStamp = CheckedBox(dialog, kRepeat) ? 1 : 0;
  SetCurrent(*b, w);
  return TRUE;
}

BOOL WatermarkDlg_CommitSelection(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b || EntryCount(dialog) == 0) return TRUE;
  // `sel` is the entry to move to, while the block's position still names the one being left.
  // FALSE is returned before either the entry or the position has changed.
  const int sel = Selection(dialog);
  if (sel < 0) return FALSE;
  if (!ReadName(dialog, *b) || !WatermarkDlg_ValidateAll(dialog, ctx)) return FALSE;
  // The entry being left keeps what its fields hold.
  if (WatermarkListItem *item = Entry(dialog, ListPos(*b))) {
    const WatermarkRecord w = Current(*b);
    std::memcpy(&item->record, &w, sizeof w);
    item->bPublic = CurrentIsPublic(dialog) ? 1 : 0;
  }
  if (const WatermarkListItem *next = Entry(dialog, sel)) {
    WatermarkRecord r;
    // Read after the store above. When both indexes name the same entry, as on OK, the fields just
    // stored come back and not an older record.
    std::memcpy(&r, &next->record, sizeof r);
    SetCurrent(*b, r);
    SetListPos(*b, sel);
    if (DialogState *s = State(dialog)) s->sharing = next->bPublic ? kWatermarkSharedBit : kWatermarkPrivateBit;
  }
  return TRUE;
}

INT_PTR CALLBACK WatermarkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The context can be missing; the selection and scroll messages are then swallowed without
  // effect. Messages other than these go to the shared procedure with this dialog's description.
  const SheetContext *ctx = DialogContext(dialog);
  switch (message) {
    case kWatermarkSelectionMessage:
      if (ctx) OnSelectionChange(dialog, ctx);
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (ctx) OnScroll(dialog, ctx, reinterpret_cast<HWND>(lParam));
      return TRUE;
  }
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
