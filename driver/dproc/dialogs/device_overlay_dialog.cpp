/*
 * Edits which stored overlay is printed on the front and on the back of the paper, with its
 * colour, density, placement and pages, and shows a table describing both chosen overlays. Most
 * edits go straight into DevOvlInfo of the work block, while the back density is taken from its
 * edit at OK. While the back takes the surface's settings, surface changes are copied over to it.
 * Fill must build the rows and the table before ShowAll puts values into them, and UpdateEnable
 * closes each path that changes the settings, since it works from the check boxes. Accept reads
 * the controls once more and refuses OK when neither side is printed.
 */
#include "device_overlay_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "constraint_table.h"
#include "device_overlay_file_dialog.h"
#include "device_overlay_list.h"
#include "dialog_functions.h"
#include "header_footer_dialog.h"
#include "message_texts.h"
#include "mono_driver.h"
#include "number_texts.h"
#include "option_rows.h"
#include "page_common.h"
#include "setting_dialog.h"

namespace {

constexpr int kTable = 3110, kGetInfo = 3111, kSameSurface = 3138, kPagesLabel = 3139, kPages = 3140,
              kDefaultButton = 1032;
constexpr LONG kDensityMin = 20, kDensityMax = 100;

// The controls of one side.
struct SideIds {
  // The order matters: EnableSide runs through the ids from numberLabel to placement, so they must
  // stay consecutive. The print box lies before that range and is left alone.
  int print, numberLabel, number, list, colorLabel, color, densityLabel, density, spin, range, placementLabel,
      placement;
};
constexpr SideIds kSurface{3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 3123, 3124, 3125};
constexpr SideIds kBack{3126, 3127, 3128, 3129, 3130, 3131, 3132, 3133, 3134, 3135, 3136, 3137};

// Pins the block's layout: four bytes a side (number, colour, density, placement), twice, plus the
// two print flags, the same-surface flag and the pages make 12.
static_assert(sizeof(OEMDevOverlaySide) == 4 && sizeof(OEMDevDeviceOverlay) == 12);
OEMDevDeviceOverlay &Info(OEMDEV &b) { return b.DevOvlInfo; }
OEMDevOverlaySide &SideOf(OEMDEV &b, bool back) { return back ? b.DevOvlInfo.DevOvlBack : b.DevOvlInfo.DevOvlSurface; }
BYTE &PrintedOf(OEMDEV &b, bool back) { return back ? b.DevOvlInfo.bDevOvlBackPrint : b.DevOvlInfo.bDevOvlSurfacePrint; }
// Takes over number, colour, density and placement; the back's print flag stays its own.
void CopySurfaceToBack(OEMDEV &b) { b.DevOvlInfo.DevOvlBack = b.DevOvlInfo.DevOvlSurface; }

// ---- Option rows ----

OptionItem g_numbers[101], g_surfaceColors[10], g_backColors[10], g_surfacePlacements[4], g_backPlacements[4],
    g_pages[3];

// Builds the shared rows once, however often the dialog opens. Item data in the combos points into
// these tables, so they must not be rebuilt or moved.
void Load() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The specs hold bare pointers into these strings, so they live in fixed arrays where no
    // growth can move them.
    static std::array<std::string, 100> keys;
    static std::array<std::u16string, 100> names;
    std::vector<OptionRowSpec> numbers;
    for (int n = 1; n <= 100; ++n) {
      char key[32];
      // At least two digits: number 1 gives "DevOvlDevSetting01" and number 100 gives
      // "DevOvlDevSetting100".
      std::snprintf(key, sizeof key, "DevOvlDevSetting%02d", n);
      keys[size_t(n - 1)] = key;
      const std::string name = "No." + std::to_string(n);
      names[size_t(n - 1)] = std::u16string(name.begin(), name.end());
      numbers.push_back({keys[size_t(n - 1)].c_str(), n, names[size_t(n - 1)].c_str()});
    }
    BuildOptionRows(g_numbers, numbers.data(), numbers.size());
    const char16_t *colours[] = {u"Device Setting", u"Full Color", u"Black", u"Red", u"Green",
                                 u"Blue", u"Yellow", u"Magenta", u"Cyan"};
    const char *surfaceKeys[] = {"DevOvlSurfaceDevSetting", "DevOvlSurfaceFull",   "DevOvlSurfaceBlack",
                                 "DevOvlSurfaceRed",        "DevOvlSurfaceGreen",  "DevOvlSurfaceBlue",
                                 "DevOvlSurfaceYellow",     "DevOvlSurfaceMagenta", "DevOvlSurfaceCyan"};
    const char *backKeys[] = {"DevOvlBackDevSetting", "DevOvlBackFull",   "DevOvlBackBlack",
                              "DevOvlBackRed",        "DevOvlBackGreen",  "DevOvlBackBlue",
                              "DevOvlBackYellow",     "DevOvlBackMagenta", "DevOvlBackCyan"};
    std::vector<OptionRowSpec> surface, back;
    for (int i = 0; i < 9; ++i) {
      // The index is the stored value, so the key lists and the colours must keep the same order:
      // 3 is Red in all three.
      surface.push_back({surfaceKeys[i], i, colours[i]});
      back.push_back({backKeys[i], i, colours[i]});
    }
    BuildOptionRows(g_surfaceColors, surface.data(), surface.size());
    BuildOptionRows(g_backColors, back.data(), back.size());
    const OptionRowSpec surfacePlacements[] = {
        {"DevOvlSurfacePlacement", 0, u"Device Setting"}, {"DevOvlSurfaceBack", 1, u"Back"}, {"DevOvlSurfaceFront", 2, u"Front"}};
    const OptionRowSpec backPlacements[] = {
        {"DevOvlBackPlacement", 0, u"Device Setting"}, {"DevOvlBackBack", 1, u"Back"}, {"DevOvlBackFront", 2, u"Front"}};
    const OptionRowSpec pages[] = {{"DevOvlAllPage", 0, u"All Pages"}, {"DevOvlFirstPage", 1, u"First Page"}};
    BuildOptionRows(g_surfacePlacements, surfacePlacements, 3);
    BuildOptionRows(g_backPlacements, backPlacements, 3);
    BuildOptionRows(g_pages, pages, 2);
    LoadOptionRowTexts({{"DevOvlSurfaceSelName", g_numbers},
                        {"DevOvlSurfaceSelColor", g_surfaceColors},
                        {"DevOvlSurfaceSelPlacement", g_surfacePlacements},
                        {"DevOvlBackSelColor", g_backColors},
                        {"DevOvlBackSelPlacement", g_backPlacements},
                        {"DevOvlPages", g_pages}});
  });
}

// The combos and the fields they show.
struct ComboField {
  int combo;
  const OptionItem *rows;
  // A function and not a pointer, because the table is constant while the block is known only at
  // the call.
  BYTE &(*field)(OEMDEV &);
  bool surface;  // a surface field the back copies while it takes the surface's settings
};
BYTE &SurfaceNumber(OEMDEV &b) { return b.DevOvlInfo.DevOvlSurface.nDevOvlNo; }
BYTE &SurfaceColor(OEMDEV &b) { return b.DevOvlInfo.DevOvlSurface.nDevOvlColor; }
BYTE &SurfacePlacement(OEMDEV &b) { return b.DevOvlInfo.DevOvlSurface.nDevOvlPlacement; }
BYTE &BackNumber(OEMDEV &b) { return b.DevOvlInfo.DevOvlBack.nDevOvlNo; }
BYTE &BackColor(OEMDEV &b) { return b.DevOvlInfo.DevOvlBack.nDevOvlColor; }
BYTE &BackPlacement(OEMDEV &b) { return b.DevOvlInfo.DevOvlBack.nDevOvlPlacement; }
BYTE &Pages(OEMDEV &b) { return b.DevOvlInfo.nDevOvlPages; }
// Filling, showing, command routing, drawing and measuring all go through this table, so a new
// combo needs its entry here.
const ComboField kCombos[] = {{kSurface.number, g_numbers, &SurfaceNumber, true},
                              {kSurface.color, g_surfaceColors, &SurfaceColor, true},
                              {kSurface.placement, g_surfacePlacements, &SurfacePlacement, true},
                              {kBack.number, g_numbers, &BackNumber, false},
                              {kBack.color, g_backColors, &BackColor, false},
                              {kBack.placement, g_backPlacements, &BackPlacement, false},
                              {kPages, g_pages, &Pages, false}};

const ComboField *ComboOf(int id) {
  for (const ComboField &c : kCombos)
    if (c.combo == id) return &c;
  return nullptr;
}
bool IsNumberCombo(int id) { return id == kSurface.number || id == kBack.number; }

// Declared early because Text needs the description, and the description names callbacks defined
// further down that lead back to Text.
const SettingDialog &DevOverlayDialog();

// Looks a text up by key, ignoring case, for the table heads and row labels, which have no control
// to carry it. An unknown key gives an empty text.
std::u16string Text(const char *key) {
  for (const DisplayStringRow *r = DialogDisplayStrings(DevOverlayDialog()); !EndsDisplayStringTable(*r); ++r)
    if (_stricmp(r->szKey, key) == 0) return r->szText;
  return {};
}

std::u16string SlotText(const WCHAR (&text)[48]) {
  // Stops at 47, so a slot text that fills its array without a terminator is still read within
  // bounds.
  size_t n = 0;
  while (n < 47 && text[n]) ++n;
  return std::u16string(text, n);
}

// A number's name: its slot's (the device's, marked "*", or the model's default), else the number's row text.
std::u16string SlotName(const SheetContext *ctx, int n) {
  // Number n lies at index n - 1 in the slots and in the rows. No range check is made here, so the
  // caller must pass 1 to 100.
  const std::u16string name = SlotText(SheetDeviceOverlays(ctx).slots[n - 1].szName);
  if (!name.empty()) return name;
  const OptionItem &row = g_numbers[n - 1];
  size_t len = 0;
  while (len < std::size(row.szText) && row.szText[len]) ++len;
  return std::u16string(row.szText, len);
}

// The overlay numbers in the stored order, each shown by its slot's name.
void FillNumbers(HWND dialog, const SheetContext *ctx, int id) {
  HWND combo = GetDlgItem(dialog, id);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int n : StoredDeviceOverlayOrder(ctx)) {
    const std::u16string name = SlotName(ctx, n);
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The item carries its number's row, not its position, so selecting by value works in any
    // stored order: with 5 first, item 0 points to g_numbers[4]. The index comes from
    // CB_ADDSTRING, which gives a negative result on failure.
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), reinterpret_cast<LPARAM>(&g_numbers[n - 1]));
  }
}

void ShowCombo(HWND dialog, OEMDEV &b, const ComboField &c) { SelectOptionValue(dialog, c.combo, c.field(b)); }

void ShowDensity(HWND dialog, const SideIds &side, BYTE density) {
  // Writing the text makes the edit send EN_CHANGE just as typing does. The spin gets the same
  // position, so that the next arrow click goes on from the shown value.
  SetDlgItemInt(dialog, side.density, density, FALSE);
  SendDlgItemMessageW(dialog, side.spin, UDM_SETPOS32, 0, LPARAM(density));
}

// ---- The information table ----

constexpr const char *kRowKeys[6] = {"DevOvlName",  "DevOvlPaper",      "DevOvlOrientation",
                                     "DevOvlColor", "DevOvlResolution", "DevOvlDate"};

void BuildTable(HWND dialog) {
  HWND table = GetDlgItem(dialog, kTable);
  // Rows already present mean the table was built before; a second run would insert the columns
  // again.
  if (!table || SendMessageW(table, LVM_GETITEMCOUNT, 0, 0) > 0) return;
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(table, LVM_GETHEADER, 0, 0)))
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) & ~LONG(HDS_BUTTONS));
  RECT window{};
  GetWindowRect(table, &window);
  // Three equal columns after 3 pixels are taken off: a table 303 wide gives 100 each. The lower
  // bound keeps a tiny window from giving a negative width.
  const int width = std::max<int>((int(window.right - window.left) - 3) / 3, 0);
  const std::u16string heads[3] = {u"", Text("DevOvlSurface"), Text("DevOvlBack")};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_CENTER;
    column.cx = width;
    column.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(heads[c].c_str()));
    SendMessageW(table, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
  // Puts the row labels into column 0, in the order that ShowInformation's texts must follow.
  for (int r = 0; r < 6; ++r) SetListViewCell(table, r, 0, Text(kRowKeys[r]));
}

// The chosen numbers' slots into their columns; a number outside 1 to 100 leaves its column as it was.
void ShowInformation(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  HWND table = GetDlgItem(dialog, kTable);
  if (!table) return;
  const DeviceOverlayState &slots = SheetDeviceOverlays(ctx);
  for (const bool back : {false, true}) {
    const int n = SideOf(b, back).nDevOvlNo;
    // The stored number is a byte that may lie outside the slots, so it is tested before it is
    // used as an index.
    if (n < 1 || n > kDeviceOverlaySlots) continue;
    const DeviceOverlaySlot &s = slots.slots[n - 1];
    const WCHAR(*texts[6])[48] = {&s.szName, &s.szPaper, &s.szOrientation, &s.szColor, &s.szResolution, &s.szDate};
    // Column 1 is the surface and column 2 the back. The name row goes through SlotName, so an
    // unnamed slot still shows its number's text, while the other rows stay blank when the slot
    // has nothing.
    for (int r = 0; r < 6; ++r) SetListViewCell(table, r, back ? 2 : 1, r == 0 ? SlotName(ctx, n) : SlotText(*texts[r]));
  }
  InvalidateRect(table, nullptr, TRUE);
}

// ---- Enable states ----

constexpr int kReadOnly[] = {3109, 3110, 3111, 3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 3123, 3124,
                             3125, 3126, 3127, 3128, 3129, 3130, 3131, 3132, 3133, 3134, 3135, 3136, 3137, 3138,
                             3139, 3140, 1032, 0};
constexpr int kColorList[] = {3118, 3119, 3130, 3131};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A control restricted by the rules stays off even when its side is on.
void EnableSide(HWND dialog, const SideIds &s, bool on) {
  for (int id = s.numberLabel; id <= s.placement; ++id)
    EnableShownControl(dialog, id, on && !IsControlRestricted(kDevOverlayInfoTemplate, id));
}

// Works from the check boxes, not the block. The first part switches controls on and off, and the
// read-only and mono parts after it only disable, so their order must stay. The back's own
// controls need a printed back that doesn't take the surface's settings; the pages need either
// side.
void UpdateEnable(HWND dialog, const SheetContext *ctx) {
  const bool surface = Checked(dialog, kSurface.print), back = Checked(dialog, kBack.print),
             same = Checked(dialog, kSameSurface);
  EnableSide(dialog, kSurface, surface);
  EnableShownControl(dialog, kSameSurface, back && !IsControlRestricted(kDevOverlayInfoTemplate, kSameSurface));
  EnableSide(dialog, kBack, back && !same);
  for (int id : {kPagesLabel, kPages})
    EnableShownControl(dialog, id, (surface || back) && !IsControlRestricted(kDevOverlayInfoTemplate, id));
  if (!IsSettingsEditable(ctx))
    for (const int *id = kReadOnly; *id; ++id)
      if (HWND c = GetDlgItem(dialog, *id)) EnableWindow(c, FALSE);
  // A mono driver has no use for the colour choice, so both sides' colour labels and lists go off
  // whatever was decided above.
  if (IsMonoDriver(GetSheetPrinter(ctx), nullptr))
    for (int id : kColorList)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// ---- Start-up and showing ----

void ShowAll(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  ShowInformation(dialog, ctx, b);
  // Surface before back: the surface's EN_CHANGE can put its text into the back's edit while the
  // same-surface box is checked, and the second call then restores the back's own value.
  ShowDensity(dialog, kSurface, b.DevOvlInfo.DevOvlSurface.nDevOvlDensity);
  ShowDensity(dialog, kBack, b.DevOvlInfo.DevOvlBack.nDevOvlDensity);
  CheckDlgButton(dialog, kSurface.print, b.DevOvlInfo.bDevOvlSurfacePrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kBack.print, b.DevOvlInfo.bDevOvlBackPrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSameSurface, b.DevOvlInfo.bDevOvlSameSurface ? BST_CHECKED : BST_UNCHECKED);
  for (const ComboField &c : kCombos) ShowCombo(dialog, b, c);
}

void Fill(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  // Must come before the combos are filled, which take their rows from these tables.
  Load();
  for (const SideIds *s : {&kSurface, &kBack}) {
    SendDlgItemMessageW(dialog, s->density, EM_LIMITTEXT, WPARAM(GetWiderNumberLength(kDensityMin, kDensityMax)), 0);
    // Set before ShowAll, because a spin control brings a position outside its range to the
    // nearest limit.
    SendDlgItemMessageW(dialog, s->spin, UDM_SETRANGE32, WPARAM(kDensityMin), LPARAM(kDensityMax));
  }
  BuildTable(dialog);
  // The number combos are filled apart from the rest, since they follow the stored order and show
  // slot names instead of row texts.
  FillNumbers(dialog, ctx, kSurface.number);
  FillNumbers(dialog, ctx, kBack.number);
  for (const ComboField &c : kCombos)
    if (!IsNumberCombo(c.combo)) FillOptionCombo(dialog, c.combo, c.rows);
  ShowAll(dialog, ctx, *b);
  RunDialogConstraints(dialog, 0);
  // After the rules' pass, because it asks which controls are restricted.
  UpdateEnable(dialog, ctx);
  // The button stays hidden and disabled; neither Command nor UpdateEnable deals with it.
  ShowDlgItem(dialog, kGetInfo, FALSE);
  EnableWindow(GetDlgItem(dialog, kGetInfo), FALSE);
}

// ---- Changes ----

void ChangeCheck(HWND dialog, const SheetContext *ctx, OEMDEV &b, int id, BYTE &field) {
  const BYTE before = field;
  // The new value goes into the block first, so that the rules judge the state the user asked for.
  // If they decline or warn, both the field and the box go back.
  field = Checked(dialog, id) ? 1 : 0;
  const int r = RunDialogConstraintsUntipped(dialog, id);
  if (r == kConstraintDeclined || r == kConstraintWarned) {
    field = before;
    CheckDlgButton(dialog, id, field ? BST_CHECKED : BST_UNCHECKED);
  }
  RefreshDialogHint(dialog);
  if (field != before) {
    // Checking the box overwrites the back's settings at once, and its controls and table column
    // are shown anew. Clearing it leaves the copied values in place as a start for separate ones.
    if (id == kSameSurface && field) {
      CopySurfaceToBack(b);
      for (const ComboField &c : kCombos)
        if (c.combo == kBack.number || c.combo == kBack.color || c.combo == kBack.placement) ShowCombo(dialog, b, c);
      ShowDensity(dialog, kBack, b.DevOvlInfo.DevOvlBack.nDevOvlDensity);
      ShowInformation(dialog, ctx, b);
    }
    SendChangeToOwner(dialog);
  }
  UpdateEnable(dialog, ctx);
}

void ChangeCombo(HWND dialog, const SheetContext *ctx, OEMDEV &b, const ComboField &c) {
  BYTE &field = c.field(b);
  const BYTE before = field;
  const OptionItem *row = SelectedOptionRow(dialog, c.combo);
  // Without a selected row the field's own value is passed, which asks for no change. The
  // reference is compared again afterwards, because the change may not have been kept.
  RunDialogChange(dialog, c.combo, Field(field), row ? row->head.nValue : field, [&] { ShowCombo(dialog, b, c); });
  if (field != before) {
    // The back's twin is found by the distance between the sides, 3128 - 3116 = 12: a change in
    // the surface colour 3119 refreshes 3131. Both id sets must therefore keep the same layout.
    if (c.surface && b.DevOvlInfo.bDevOvlSameSurface) {
      CopySurfaceToBack(b);
      for (const ComboField &other : kCombos)
        if (other.combo == c.combo + (kBack.number - kSurface.number)) ShowCombo(dialog, b, other);
    }
    MarkOwnerUntitled(dialog);
    // The table describes the chosen overlays, so just a new number changes it.
    if (IsNumberCombo(c.combo)) ShowInformation(dialog, ctx, b);
  }
  UpdateEnable(dialog, ctx);
}

// The density text as a number from 20 to 100; none for anything else.
bool ReadDensity(HWND dialog, int id, BYTE *value) {
  WCHAR text[8] = {};
  GetDlgItemTextW(dialog, id, text, 8);
  LONG v = 0;
  size_t n = 0;
  // At most four digits are read, so v can't overflow. "0100" passes as 100, while "00100" fails
  // because a fifth character is left over.
  for (; text[n] && n < 4; ++n) {
    if (text[n] < u'0' || text[n] > u'9') return false;
    v = v * 10 + (text[n] - u'0');
  }
  // Refuses an empty text, leftover characters and values such as 19 or 101, and then leaves
  // *value untouched.
  if (!n || text[n] || v < kDensityMin || v > kDensityMax) return false;
  *value = BYTE(v);
  return true;
}

void OpenFileList(HWND dialog, const SheetContext *ctx, OEMDEV &b, bool back) {
  // The sheet carries the number to the file dialog and the user's choice back from it.
  SetChosenDeviceOverlay(ctx, SideOf(b, back).nDevOvlNo);
  // The list is synchronised only while none is loaded, under a wait cursor that is put back
  // afterwards.
  if (!SheetDeviceOverlays(ctx).overlayLoaded) {
    HCURSOR kept = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    SyncDevOverlayList(dialog, ctx, FALSE);
    SetCursor(kept);
  }
  if (OpenDialogOver(dialog, kDevOvlFileTemplate, DevOvlDevFileDlgProc) == IDOK) {
    // Clamped before it is narrowed to a byte: 300 becomes 255, where a bare cast would give 44.
    SideOf(b, back).nDevOvlNo = BYTE(std::clamp(ChosenDeviceOverlay(ctx), 0, 255));
    if (!back && b.DevOvlInfo.bDevOvlSameSurface) CopySurfaceToBack(b);
    // The list may have stored another order.
    FillNumbers(dialog, ctx, kSurface.number);
    FillNumbers(dialog, ctx, kBack.number);
    // Refilling emptied both lists and dropped their selection, so the stored numbers are selected
    // again.
    for (const ComboField &c : kCombos)
      if (IsNumberCombo(c.combo)) ShowCombo(dialog, b, c);
    ShowInformation(dialog, ctx, b);
    MarkOwnerUntitled(dialog);
  }
  UpdateEnable(dialog, ctx);
}

void TakeDefault(HWND dialog, const SheetContext *ctx, OEMDEV &b) {
  // Focus leaving a density edit raises EN_KILLFOCUS, which runs the rules; moving it first lets
  // that happen before the block changes.
  FocusDlgItem(dialog, kDefaultButton);
  b.DevOvlInfo = DialogDefaultBlock(ctx).DevOvlInfo;
  // The defaults may ask for the same settings and still carry other back values, so the two sides
  // are brought in line before they are shown.
  if (b.DevOvlInfo.bDevOvlSameSurface) CopySurfaceToBack(b);
  ShowAll(dialog, ctx, b);
  RunDialogConstraints(dialog, 0);
  RefreshDialogHint(dialog);
  UpdateEnable(dialog, ctx);
}

// Gives -1 for ids that aren't handled here and without a work block; for its own controls it
// gives TRUE, also when the notification calls for nothing.
INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return -1;
  const bool clicked = code == BN_CLICKED;
  if (const ComboField *c = ComboOf(id)) {
    if (code == CBN_SELENDOK) ChangeCombo(dialog, ctx, *b, *c);
    return TRUE;
  }
  switch (id) {
    case kSurface.print:
      if (clicked) ChangeCheck(dialog, ctx, *b, id, b->DevOvlInfo.bDevOvlSurfacePrint);
      return TRUE;
    case kBack.print:
      if (clicked) ChangeCheck(dialog, ctx, *b, id, b->DevOvlInfo.bDevOvlBackPrint);
      return TRUE;
    case kSameSurface:
      if (clicked) ChangeCheck(dialog, ctx, *b, id, b->DevOvlInfo.bDevOvlSameSurface);
      return TRUE;
    case kSurface.density:
    case kBack.density: {
      if (code == EN_CHANGE) {
        const std::u16string text = KeepNumericChars(dialog, id, false, false);
        BYTE v = 0;
        // Half-typed values aren't stored: on the way to "100", "1" and "10" lie below 20, so the
        // block keeps its last density until the third digit. A back edit stores nothing here;
        // Accept reads it.
        if (id == kSurface.density && ReadDensity(dialog, id, &v)) {
          b->DevOvlInfo.DevOvlSurface.nDevOvlDensity = v;
          if (Checked(dialog, kSameSurface)) SetEditText(dialog, kBack.density, text);
        }
        UpdateEnable(dialog, ctx);
      } else if (code == EN_KILLFOCUS) {
        // When the rules decline the value, focus goes back to the edit and the message result is
        // set to 1; otherwise just the hint is refreshed.
        if (RunDialogConstraintsUntipped(dialog, id) == kConstraintDeclined) {
          FocusDialogControl(dialog, id);
          SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
        } else {
          RefreshDialogHint(dialog);
        }
      }
      return TRUE;
    }
    case kSurface.list:
    case kBack.list:
      if (clicked) OpenFileList(dialog, ctx, *b, id == kBack.list);
      return TRUE;
    case kDefaultButton:
      if (clicked) TakeDefault(dialog, ctx, *b);
      return TRUE;
  }
  return -1;
}

// ---- OK ----

bool Fails(HWND dialog, int id) {
  // Gives false so that a failing check can return it directly, with the focus on the control to
  // correct.
  FocusDialogControl(dialog, id);
  return false;
}

bool ReadCombo(HWND dialog, int id, BYTE &field) {
  // No selection fails and leaves the field as it was.
  const OptionItem *row = SelectedOptionRow(dialog, id);
  if (!row) return Fails(dialog, id);
  field = BYTE(row->head.nValue);
  return true;
}

// A printed side needs a density from 20 to 100; a side not printed keeps its last one, brought into range.
bool ReadSideDensity(HWND dialog, OEMDEV &b, bool back) {
  const SideIds &ids = back ? kBack : kSurface;
  BYTE &density = SideOf(b, back).nDevOvlDensity;
  BYTE v = 0;
  // A valid text is taken even for a side that isn't printed.
  if (ReadDensity(dialog, ids.density, &v)) {
    density = v;
    return true;
  }
  if (!PrintedOf(b, back)) {
    // Here the text was unusable, so the stored value is kept within limits: 0 becomes 20 and 130
    // becomes 100.
    density = BYTE(std::clamp<LONG>(density, kDensityMin, kDensityMax));
    return true;
  }
  // The message depends on its text being there, but OK is refused either way.
  if (qv::stores::HasMessageText96()) qv::stores::MessageBoxFromSlots(dialog, 1, 2, 96, MB_OK | MB_ICONWARNING, 0, 0);
  return Fails(dialog, ids.density);
}

bool Accept(HWND dialog, const SheetContext *ctx) {
  OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return true;
  OEMDevDeviceOverlay &i = Info(*b);
  // Done before the controls are read, so that an unprinted back with an unusable density text
  // falls back on the surface's density.
  if (i.bDevOvlSameSurface) CopySurfaceToBack(*b);
  // At least one side must be printed; otherwise a warning appears and the dialog stays open.
  if (!Checked(dialog, kSurface.print) && !Checked(dialog, kBack.print)) {
    qv::stores::MessageBoxFromSlots(dialog, 7, 296, 0, MB_OK | MB_ICONWARNING, 0, 0);
    return false;
  }
  i.bDevOvlSurfacePrint = Checked(dialog, kSurface.print) ? 1 : 0;
  // The chain stops at the first failure, which leaves the focus on that control; fields read
  // before it are already stored. The lists need a selection even on a side that isn't printed.
  if (!ReadCombo(dialog, kSurface.number, i.DevOvlSurface.nDevOvlNo) ||
      !ReadCombo(dialog, kSurface.color, i.DevOvlSurface.nDevOvlColor) || !ReadSideDensity(dialog, *b, false) ||
      !ReadCombo(dialog, kSurface.placement, i.DevOvlSurface.nDevOvlPlacement))
    return false;
  i.bDevOvlBackPrint = Checked(dialog, kBack.print) ? 1 : 0;
  if (!ReadCombo(dialog, kBack.number, i.DevOvlBack.nDevOvlNo) ||
      !ReadCombo(dialog, kBack.color, i.DevOvlBack.nDevOvlColor) || !ReadSideDensity(dialog, *b, true) ||
      !ReadCombo(dialog, kBack.placement, i.DevOvlBack.nDevOvlPlacement))
    return false;
  i.bDevOvlSameSurface = Checked(dialog, kSameSurface) ? 1 : 0;
  return ReadCombo(dialog, kPages, i.nDevOvlPages);
}

// ---- Drawing ----

// A table row: column 0 button face, each side's column the window colour while that side is printed.
void DrawTableRow(HWND dialog, const DRAWITEMSTRUCT *item) {
  HWND table = item->hwndItem;
  // An item of -1 means an empty list, where there is just the focus to draw.
  if (item->itemID == UINT(-1)) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return;
  }
  const bool lit[3] = {false, Checked(dialog, kSurface.print), Checked(dialog, kBack.print)};
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, GetSysColor(COLOR_WINDOWTEXT));
  for (int c = 0; c < 3; ++c) {
    RECT cell{};
    // LVM_GETSUBITEMRECT takes the column in top and the wanted part in left, and then overwrites
    // both with the result.
    cell.top = c;
    // For column 0 LVIR_BOUNDS would give the whole row, so its label part is asked for and the
    // right edge is set from the column width below.
    cell.left = c == 0 ? LVIR_LABEL : LVIR_BOUNDS;
    SendMessageW(table, LVM_GETSUBITEMRECT, WPARAM(item->itemID), reinterpret_cast<LPARAM>(&cell));
    if (c == 0) cell.right = cell.left + LONG(SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0));
    FillRect(item->hDC, &cell, GetSysColorBrush(lit[c] ? COLOR_WINDOW : COLOR_BTNFACE));
    // Room for 63 characters, more than the 47 that a slot text can have.
    WCHAR text[64] = {};
    LVITEMW get{};
    get.iSubItem = c;
    get.pszText = text;
    get.cchTextMax = 64;
    SendMessageW(table, LVM_GETITEMTEXTW, WPARAM(item->itemID), reinterpret_cast<LPARAM>(&get));
    RECT at{cell.left + (c == 0 ? 1 : 3), item->rcItem.top + 2, cell.right, item->rcItem.bottom};
    DrawTextW(item->hDC, text, -1, &at, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // Past the last column the row takes the last column's colour.
  RECT last{};
  last.top = 2;
  last.left = LVIR_BOUNDS;
  SendMessageW(table, LVM_GETSUBITEMRECT, WPARAM(item->itemID), reinterpret_cast<LPARAM>(&last));
  const RECT rest{last.right, item->rcItem.top, item->rcItem.right, item->rcItem.bottom};
  // Nothing is left to fill when the columns reach or pass the row's right edge.
  if (rest.right > rest.left) FillRect(item->hDC, &rest, GetSysColorBrush(lit[2] ? COLOR_WINDOW : COLOR_BTNFACE));
}

BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT *item) {
  if (item->CtlID == UINT(kTable)) {
    DrawTableRow(dialog, item);
    return TRUE;
  }
  const ComboField *c = ComboOf(int(item->CtlID));
  // Must come before the item data is used: it is an OptionItem only for the combos in kCombos.
  if (!c) return FALSE;
  const auto *row = reinterpret_cast<const OptionItem *>(item->itemData);
  // The closed combo's empty field (-1), a missing row or a number without a slot is drawn
  // unchanged.
  if (IsNumberCombo(c->combo) && row && item->itemID != UINT(-1) && row->head.nValue >= 1 &&
      row->head.nValue <= kDeviceOverlaySlots) {
    // The number's row shows the slot's name as the printer reported it.
    OptionItem shown = *row;
    const std::u16string name = SlotName(DialogContext(dialog), int(row->head.nValue));
    std::fill(std::begin(shown.szText), std::end(shown.szText), 0);
    // One character less than the array, so that the zero fill leaves a terminator after a long
    // name.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), std::size(shown.szText) - 1), shown.szText);
    DRAWITEMSTRUCT copy = *item;
    copy.itemData = reinterpret_cast<ULONG_PTR>(&shown);
    return DrawOptionRowItem(&copy);
  }
  return DrawOptionRowItem(item);
}

BOOL MeasureItem(HWND, MEASUREITEMSTRUCT *item) {
  // Covers the table and the combos in kCombos, which DrawItem draws; for other controls FALSE
  // leaves the height alone.
  if (item->CtlID != UINT(kTable) && !ComboOf(int(item->CtlID))) return FALSE;
  item->itemHeight = 16;
  return TRUE;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {
      row(kDevOverlayInfoTemplate, "Dlg_DevOverlayInfo"), row(3109, "DevOverlayInfoList"),
      row(kGetInfo, "DevOvlGetDevInfo"),          row(3114, "DevOvlSurfacePrint"),
      row(3115, "DevOvlSurfaceSelName"),          row(3117, "DevOvlSurfaceDev"),
      row(3118, "DevOvlSurfaceSelColor"),         row(3120, "DevOvlSurfaceSelDensity"),
      row(3124, "DevOvlSurfaceSelPlacement"),     row(3126, "DevOvlBackPrint"),
      row(3127, "DevOvlBackSelName"),             row(3129, "DevOvlBackDev"),
      row(3130, "DevOvlBackSelColor"),            row(3132, "DevOvlBackSelDensity"),
      row(3136, "DevOvlBackSelPlacement"),        row(kSameSurface, "DevOvlSameSurface"),
      row(kPagesLabel, "DevOvlPages")};
  // The table's heads and row labels have no control; the built-in texts stand until the model gives its own.
  const std::pair<const char *, const char16_t *> heads[] = {
      {"DevOvlSurface", u"Front"},       {"DevOvlBack", u"Back"},          {"DevOvlName", u"Name"},
      {"DevOvlPaper", u"Paper"},         {"DevOvlOrientation", u"Orientation"}, {"DevOvlColor", u"Color"},
      {"DevOvlResolution", u"Resolution"}, {"DevOvlDate", u"Date"}};
  for (auto [key, text] : heads) {
    // The id -1 ties the row to no control; BuildTable finds it through Text by its key, so these
    // keys must match the ones used there.
    DisplayStringRow r = row(-1, key);
    std::copy_n(text, std::char_traits<char16_t>::length(text), r.szText);
    rows.push_back(r);
  }
  return rows;
}

// A label and the control it belongs to share one help topic; the pair of zeros ends the table.
constexpr HelpIdPair kHelpIds[] = {
    {3109, 13310}, {3110, 13310}, {3111, 13320}, {3114, 13330}, {3112, 13330}, {3115, 13340}, {3116, 13340},
    {3117, 13350}, {3118, 13360}, {3119, 13360}, {3120, 13370}, {3121, 13370}, {3122, 13370}, {3123, 13370},
    {3124, 13380}, {3125, 13380}, {3126, 13400}, {3113, 13400}, {3127, 13410}, {3128, 13410}, {3129, 13420},
    {3130, 13430}, {3131, 13430}, {3132, 13440}, {3133, 13440}, {3134, 13440}, {3135, 13440}, {3136, 13450},
    {3137, 13450}, {3138, 13460}, {3139, 13470}, {3140, 13470}, {1032, 9510},  {0, 0}};

const SettingDialog &DevOverlayDialog() {
  // Built on the first call and then shared by the dialog procedure and Text, so both see the same
  // description.
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kDevOverlayInfoTemplate;
    s.section = "Dlg_DevOverlayInfo";
    s.strings = &Strings;
    s.helpIds = kHelpIds;
    s.helpContext = 13300;
    s.readOnly = kReadOnly;
    s.stopIcons = true;
    // The start-up's pass runs once the controls show the block.
    s.initConstraints = false;
    s.fill = &Fill;
    s.accept = &Accept;
    s.command = &Command;
    s.drawItem = &DrawItem;
    s.measureItem = &MeasureItem;
    return s;
  }();
  return d;
}

}  // namespace

INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(DevOverlayDialog(), dialog, message, wParam, lParam);
}
