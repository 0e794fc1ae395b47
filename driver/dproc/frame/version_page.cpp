/*
 * Fills, paints and serves help for a property page and a pop-up that show the same version texts.
 * Two static objects hold the shared state, the component versions and the label tables; both
 * start with built-in texts, and the Load functions overwrite only what they find. The filling
 * functions read that state when a dialog initialises, so a load that comes later does not show in
 * a dialog already open. Both dialog procedures offer a message to the device hook first and
 * handle it themselves only when the hook declines.
 */
#include "version_page.h"

#include <htmlhelp.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "device_data_hooks.h"
#include "dialog_functions.h"
#include "display_strings.h"
#include "section_items.h"
#include "settings_helpers.h"
#include "sheet_context.h"

namespace {

constexpr int kLogoPlaceholder = 1224, kDriverName = 1225, kEmptyText = 1226, kVersionLine = 1170;
constexpr int kComponents = 2227, kNotice1 = 1171, kNotice2 = 1172, kNotice3 = 1174, kClose = 2265;
// These controls are centred again on each paint. The logo placeholder and the Close button are
// left where the template puts them.
constexpr int kCentred[] = {kDriverName, kVersionLine, kComponents, kNotice1, kNotice2, kNotice3};
constexpr DWORD kVersionHelpId = 9000;
constexpr const char *kNoticeKeys[3] = {"VersionInfo_Notice1", "VersionInfo_Notice2", "VersionInfo_Notice3"};

DisplayStringRow Row(LONG id, const char16_t *text, const char *key) { return MakeDisplayRow(id, text, key); }

// Each table closes with a row of id 0 and empty text. FindRow walks until it meets the end row,
// so a new row goes before it and the array size grows with it.
struct Tables {
  DisplayStringRow page[7];
  DisplayStringRow popup[8];
};

Tables MakeTables() {
  return Tables{{Row(106, u"Version", "Prop_Version"), Row(-1, u"Version", "Version"),
                 Row(-1, u"Driver Core", "Version_Core"), Row(-1, u"Sub Module", "Version_Sub"),
                 Row(-1, u"Model Data", "Version_VMD"), Row(1176, u"Driver Information", "DriverInfo"), Row(0, u"", "")},
                {Row(186, u"Version", "Dlg_VersionInfo"), Row(-1, u"Version", "Version_Driver"),
                 Row(-1, u"Driver Core", "Version_Core"), Row(-1, u"Sub Module", "Version_Sub"),
                 Row(-1, u"Model Data", "Version_VMD"), Row(1176, u"Driver Information", "DriverInfo"),
                 Row(2265, u"Close", "VersionInfo_Close"), Row(0, u"", "")}};
}

// Returns the live tables, not a copy: LoadRows writes the model's texts into them and
// ResetComponentVersions assigns fresh ones.
Tables &GetTables() {
  static Tables tables = MakeTables();
  return tables;
}

template <typename Visit>
void ForEachItem(VmdFile *file, DWORD entry, bool commandFile, Visit visit) {
  ForEachSectionItem(file, entry, commandFile, visit);
}

void LoadRows(VmdFile *file, const char *section, DisplayStringRow *rows) { LoadDisplayRows(file, section, rows); }

// The limit counts UTF-16 units without a terminator, and shorter text comes back whole. A raw
// pointer passed here is read up to its terminator, so it must not be null.
std::u16string Cut(std::u16string_view text, size_t chars) { return std::u16string(text.substr(0, chars)); }

// Compares without regard to case and over the first 31 characters only. Null means the table has
// no such row, which callers must test.
const DisplayStringRow *FindRow(const DisplayStringRow *rows, const char *key) {
  for (; !EndsDisplayStringTable(*rows); ++rows)
    if (_strnicmp(rows->szKey, key, 31) == 0) return rows;
  return nullptr;
}

// Keeps the trailing slash so that a file name can be appended directly. When the module path
// cannot be read the result is empty, and the callers then open the bare file name.
std::u16string FolderOf(HINSTANCE module) {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::u16string p(path, n);
  const size_t slash = p.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1);
}

// Leaves `out` as it was when the file does not open or the key is absent, so the built-in version
// survives. If the key is repeated, the later text replaces the earlier one.
void ReadVersionKey(const std::u16string &path, bool commandFile, const char *key, std::u16string &out) {
  VmdFile *file = VmdOpenFile(path.c_str());
  if (!file) return;
  // The command file has its own section lookup. The same flag goes on to ForEachItem so that the
  // lookup and the walk agree on the kind of file.
  const DWORD entry = commandFile ? VmdFindCommandSection(file, "Version") : VmdFindSection(file, "Version");
  ForEachItem(file, entry, commandFile, [&](const char *k, const WCHAR *text) {
    if (_stricmp(k, key) == 0) out = Cut(text, 31);
  });
  VmdCloseFile(file);
}

// The two windows use the same control ids, so one function serves both; `popup` only selects the
// label table for the component text.
void FillTexts(HWND window, bool popup) {
  const SheetContext *ctx = GetSheetContext(window);
  WCHAR driver[MAX_PATH] = {};
  // Without a printer the buffer stays empty, and the control is then cleared instead of keeping
  // its template text.
  if (HANDLE printer = GetSheetPrinter(ctx)) GetDriverName(printer, driver);
  SetDlgItemTextW(window, kDriverName, driver);
  SetDlgItemTextW(window, kEmptyText, u"");
  const ComponentVersions &v = GetComponentVersions();
  std::u16string line = Cut(v.label, 259);
  // The built-in values give "Version 1.2.6". A label that already fills 259 characters is shown
  // without the driver version.
  if (line.size() < 259) line = Cut(line + u" " + v.driver, 259);
  SetDlgItemTextW(window, kVersionLine, line.c_str());
  int tabStop = 0;
  const std::u16string components = ComponentVersionText(popup, &tabStop);
  // The stop is set before the text so that the edit control lays out the tabs with it from the
  // start. One value makes stops at each multiple of it, in dialog units.
  SendDlgItemMessageW(window, kComponents, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  SetDlgItemTextW(window, kComponents, components.c_str());
  const int notices[3] = {kNotice1, kNotice2, kNotice3};
  for (int i = 0; i < 3; ++i) SetDlgItemTextW(window, notices[i], v.notices[i].c_str());
}

void PaintVersion(HWND window) {
  ShowDlgItem(window, kLogoPlaceholder, FALSE);
  RECT client{};
  GetClientRect(window, &client);
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint run even when there is no logo hook, because they validate the window;
  // otherwise WM_PAINT would keep coming.
  HDC dc = BeginPaint(window, &ps);
  if (DrawLogoVersionTabFn draw = GetDeviceDataHooks().drawLogoVersionTab) {
    RECT name{};
    GetWindowRect(GetDlgItem(window, kDriverName), &name);
    // GetWindowRect answers in screen coordinates. Mapping two points turns the whole rectangle
    // into client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&name), 2);
    // The hook gets the middle of the client width and half the height above the driver name: a
    // client 400 wide with the name at 120 gives (200, 60).
    draw(dc, window, (client.right - client.left) / 2, name.top / 2);
  }
  EndPaint(window, &ps);
  for (int id : kCentred) {
    HWND control = GetDlgItem(window, id);
    if (!control) continue;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    const int width = r.right - r.left;
    // Only the left edge changes: a control 300 wide in a client of 400 goes to 50. Repeated
    // paints give the same place, and FALSE keeps the move from asking for another paint.
    MoveWindow(control, (client.right - client.left - width) / 2, r.top, width, r.bottom - r.top, FALSE);
  }
}

// Pairs of control id and help id, closed by a pair of zeros.
const DWORD kHelpIds[] = {kDriverName, kVersionHelpId, kVersionLine, kVersionHelpId, kComponents, kVersionHelpId, 0, 0};

// WM_HELP names the control in its HELPINFO, WM_CONTEXTMENU in wParam; both lead to the same id
// table.
bool OnHelp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HELP) {
    const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
    ShowContextHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kHelpIds));
    return true;
  }
  if (message == WM_CONTEXTMENU) {
    ShowContextHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpIds));
    return true;
  }
  (void)window;
  return false;
}

}  // namespace

ComponentVersions &GetComponentVersions() {
  static ComponentVersions versions;
  return versions;
}

// The tables are rebuilt as well, since loading overwrites their texts in place.
void ResetComponentVersions() {
  GetComponentVersions() = ComponentVersions{};
  GetTables() = MakeTables();
}

void LoadModelDataVersions(VmdFile *file) {
  if (!file) return;
  ComponentVersions &v = GetComponentVersions();
  ForEachItem(file, VmdFindSection(file, "Version"), false, [&](const char *key, const WCHAR *text) {
    if (_stricmp(key, "Ver_Basic") == 0) v.basic = Cut(text, 31);
    else if (_stricmp(key, "Ver_UISetup") == 0) v.uiSetup = Cut(text, 31);
    else if (_stricmp(key, "Ver_Localize") == 0) v.localize = Cut(text, 31);
  });
  Tables &t = GetTables();
  LoadRows(file, "Prop_Version", t.page);
  LoadRows(file, "Dlg_VersionInfo", t.popup);
  // Must follow the loading of the pop-up rows, as the version label is taken from one of them. An
  // empty text keeps the earlier label.
  if (const DisplayStringRow *row = FindRow(t.popup, "Version_Driver"); row && row->szText[0]) v.label = row->szText;
  // The notices have no rows in the display tables, so the section is walked a second time for
  // them.
  ForEachItem(file, VmdFindSection(file, "Dlg_VersionInfo"), false, [&](const char *key, const WCHAR *text) {
    for (int i = 0; i < 3; ++i)
      if (_stricmp(key, kNoticeKeys[i]) == 0) v.notices[i] = Cut(text, 90);
  });
}

void LoadDriverVersion(HINSTANCE module) {
  ReadVersionKey(FolderOf(module) + u"QVPDRJ1_.VMD", false, "Ver_driver", GetComponentVersions().driver);
}

void LoadCommandVersion(HINSTANCE module) {
  ReadVersionKey(FolderOf(module) + u"QVPDRJ1M.VMD", true, "Ver_Command", GetComponentVersions().command);
}

void SetConstraintVersion(const char *key, const WCHAR *text) {
  if (key && text && _stricmp(key, "Ver_Cst") == 0) GetComponentVersions().constraint = Cut(text, 31);
}

// Builds label, tab, colon and value per line. With the built-in texts the model line ends in
// "6.6.6.6.5": basic, UI setup, localize, command, constraint.
std::u16string ComponentVersionText(bool popup, int *tabStop) {
  const DisplayStringRow *rows = popup ? GetTables().popup : GetTables().page;
  const ComponentVersions &v = GetComponentVersions();
  const std::u16string vmd = v.basic + u"." + v.uiSetup + u"." + v.localize + u"." + v.command + u"." + v.constraint;
  const struct {
    const char *key;
    std::u16string value;
  } lines[] = {{"Version_Core", u"2.04.14-0.07-0.01"}, {"Version_Sub", u"0.0.1.0"}, {"Version_VMD", vmd}};
  size_t longest = 0;
  std::u16string text;
  for (const auto &line : lines) {
    const DisplayStringRow *row = FindRow(rows, line.key);
    if (!row) continue;
    const std::u16string label(row->szText);
    longest = std::max(longest, label.size());
    if (!text.empty()) text += u"\r\n";
    text += label + u"\t: " + line.value;
  }
  // Four dialog units are about one average character, so the stop lies one character past the
  // longest label: "Driver Core" has 11 characters and gives 48.
  if (tabStop) *tabStop = static_cast<int>(4 * longest + 4);
  return Cut(text, 289);
}

void FillVersionTexts(HWND page) { FillTexts(page, false); }
void FillVersionInfoTexts(HWND dialog) { FillTexts(dialog, true); }

INT_PTR CALLBACK VersionInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(186, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      ReplaceDlgDispStringRows(dialog, GetTables().popup);
      FillVersionInfoTexts(dialog);
      return TRUE;
    case WM_PAINT:
      PaintVersion(dialog);
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      return OnHelp(dialog, message, wParam, lParam);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kClose:
          // Close and OK both end the dialog with IDOK; only IDCANCEL gives the other result.
          EndDialog(dialog, IDOK);
          return FALSE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR WINAPI Prc_DocVersionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferToDeviceDataHook(106, page, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      ReplaceDlgDispStringRows(page, GetTables().page);
      FillVersionTexts(page);
      return TRUE;
    case WM_PAINT:
      PaintVersion(page);
      return TRUE;
    case WM_NOTIFY: {
      const auto *header = reinterpret_cast<const NMHDR *>(lParam);
      if (header->code == static_cast<UINT>(PSN_HELP)) {
        ShowContextHelp(page, HELP_CONTEXT, kVersionHelpId);
      } else if (header->code == static_cast<UINT>(PSN_SETACTIVE)) {
        HWND sheet = GetParent(page);
        HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
        // Posted, not sent, so the focus moves to the tab control after the sheet has finished
        // activating the page. TRUE says that wParam is a window handle.
        PostMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tab), TRUE);
      }
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      return OnHelp(page, message, wParam, lParam);
  }
  return FALSE;
}
