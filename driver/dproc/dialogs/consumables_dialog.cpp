/*
 * Shows the printer's supplies as rows of label, status, bar and percentage, and opens a web shop
 * for ordering. Fill labels the controls from the model's display strings and then calls Refresh,
 * which asks the device-data library for the rows and shows or hides their controls by the kind of
 * answer. Status texts come from the same string table, looked up by key. Table reads that table
 * through Description, so Description must not depend on Table in turn.
 */
#include "consumables_dialog.h"

#include <commctrl.h>
#include <htmlhelp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device_data_library.h"
#include "dialog_functions.h"
#include "model_texts.h"
#include "setting_dialog.h"
#include "settings_helpers.h"

namespace {

constexpr int kFirstRow = 1784, kOrder = 1783, kRefresh = 1782;
// The built-in web shop when the model names none.
constexpr const char16_t *kBuiltInShop = u"https://supplies.example.com/";

using ItemListFn = const SupplyItemRow *(WINAPI *)();
using ModelOkFn = BOOL(WINAPI *)(LPCSTR);
using SupplyFn = BOOL(WINAPI *)(LPCSTR, int, SupplyResult *);

// Four consecutive ids per row: row 0 has 1784 to 1787, and row 11 ends at 1784 + 44 + 3 = 1831.
int RowControl(int row, int part) { return kFirstRow + 4 * row + part; }  // part 0 label, 1 status, 2 bar, 3 %

bool IsSubItem(const char *key) {
  const auto items = DeviceDataFunction<ItemListFn>(DeviceDataEntry::GET_MrkSupItemList);
  const SupplyItemRow *list = items ? items() : nullptr;
  // The walk ends at the row of kind 999 or after 64 rows, whichever comes first.
  for (int i = 0; list && i < 64 && list[i].kind != 999; ++i) {
    // The name may fill its 32 bytes without a terminator, so it is copied into 33 zeroed ones
    // before the comparison.
    char name[33] = {};
    std::memcpy(name, list[i].name, 32);
    if (_stricmp(name, key) == 0) return list[i].subItem != 0;
  }
  return false;
}

const std::vector<DisplayStringRow> &Table();
const SettingDialog &Description();

std::u16string TableText(const char *key) {
  for (const DisplayStringRow &r : Table())
    if (!EndsDisplayStringTable(r) && _stricmp(r.szKey, key) == 0) return r.szText;
  return {};
}

void SetLabels(HWND dialog) {
  for (const DisplayStringRow &r : Table()) {
    // A first id of 0 is the end row; -1 marks a text that belongs to no control, such as the
    // status texts.
    if (r.anControlId[0] == 0) break;
    if (!r.szText[0]) continue;
    std::u16string text = r.szText;
    if (IsSubItem(r.szKey)) text = u"    " + text;
    for (int i = 0; i < 15; ++i) {
      const LONG id = r.anControlId[i];
      if (id == 0) break;
      if (id == -1) continue;
      // The template's own id stands for the dialog window, so its caption is set instead of a
      // control's text.
      if (id == kConsumablesTemplate)
        SetWindowTextW(dialog, reinterpret_cast<LPCWSTR>(text.c_str()));
      else
        SetDlgItemTextW(dialog, int(id), reinterpret_cast<LPCWSTR>(text.c_str()));
    }
  }
}

void Show(HWND dialog, int id, bool shown) {
  HWND c = GetDlgItem(dialog, id);
  ShowWindow(c, shown ? SW_SHOW : SW_HIDE);
  EnableWindow(c, shown);
}

void Refresh(HWND dialog, const SheetContext *ctx) {
  const SheetUiState *ui = GetSheetUiState(ctx);
  // One byte more than is copied, so the host name is terminated even if the field is full.
  char host[65] = {};
  if (ui) std::memcpy(host, ui->szPrinterHost, 64);
  if (!host[0]) return;
  const auto modelOk = DeviceDataFunction<ModelOkFn>(DeviceDataEntry::MIB_IsModelOK);
  const auto request = DeviceDataFunction<SupplyFn>(DeviceDataEntry::MIB_MrkSupRequest);
  if (!modelOk || !request) return;
  // The model is checked before the supplies are requested, so an unsupported printer gives one
  // message and the rows stay as they were.
  if (!modelOk(host)) {
    WCHAR name[MAX_PATH] = {};
    GetPrinterName(GetSheetPrinter(ctx), name, MAX_PATH);
    std::u16string text = MessageText(153);
    if (text.empty()) text = u"Printer is not support.";
    MessageBoxW(dialog, reinterpret_cast<LPCWSTR>(text.c_str()), name, MB_OK | MB_ICONWARNING);
    return;
  }
  std::vector<SupplyResult> records(kConsumableRows);
  // The request names its records Consumable1 to Consumable12 in row order; the loop below relies
  // on record r answering for row r.
  for (int r = 0; r < kConsumableRows; ++r) std::snprintf(records[r].name, sizeof records[r].name, "Consumable%d", r + 1);
  if (!request(host, kConsumableRows, records.data())) return;
  for (int r = 0; r < kConsumableRows; ++r) {
    const SupplyResult s = records[r];
    switch (s.kind) {
      case 0:
        // The label stays in view without an answer; kind 3 hides it as well.
        for (int part : {1, 2, 3}) Show(dialog, RowControl(r, part), false);
        break;
      case 1: {
        Show(dialog, RowControl(r, 1), false);
        Show(dialog, RowControl(r, 2), true);
        Show(dialog, RowControl(r, 3), true);
        HWND bar = GetDlgItem(dialog, RowControl(r, 2));
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageW(bar, PBM_SETBARCOLOR, 0, LPARAM(COLORREF(s.colour)));
        SendMessageW(bar, PBM_SETPOS, WPARAM(s.value), 0);
        WCHAR percent[16] = {};
        const std::u16string text = qv::format_or_verbatim(u"%d%%", {int(s.value)});
        // At most 15 characters are copied, which leaves the last element of the zeroed buffer as
        // terminator.
        std::memcpy(percent, text.c_str(), std::min<size_t>(text.size(), 15) * 2);
        SetDlgItemTextW(dialog, RowControl(r, 3), percent);
        break;
      }
      case 2: {
        Show(dialog, RowControl(r, 1), true);
        Show(dialog, RowControl(r, 2), false);
        Show(dialog, RowControl(r, 3), false);
        const char *key = ConsumableStatusKey(s.value);
        const std::u16string text = key[0] ? TableText(key) : std::u16string();
        SetDlgItemTextW(dialog, RowControl(r, 1), reinterpret_cast<LPCWSTR>(text.c_str()));
        break;
      }
      case 3:
        for (int part : {0, 1, 2, 3}) Show(dialog, RowControl(r, part), false);
        break;
      default: break;
    }
  }
}

void Fill(HWND dialog, const SheetContext *ctx) {
  SetLabels(dialog);
  Refresh(dialog, ctx);
  RunDialogConstraints(dialog, 0);
  RefreshDialogHint(dialog);
  if (!GetModelTexts().consumablesShop) {
    // Without SWP_NOSIZE and SWP_NOMOVE this shrinks the button to nothing in the corner;
    // disabling it takes it out of the keyboard's reach too.
    SetWindowPos(GetDlgItem(dialog, kOrder), nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(GetDlgItem(dialog, kOrder), FALSE);
  }
}

INT_PTR Command(HWND dialog, const SheetContext *ctx, WORD id, WORD code) {
  switch (id) {
    case kRefresh:
      if (code == BN_CLICKED) Refresh(dialog, ctx);
      return TRUE;
    case kOrder:
      if (code == BN_CLICKED) {
        std::u16string url = ConsumablesShopAddress(GetModelTexts().consumablesUrl);
        // Also reached when the model's address has a scheme other than http or https.
        if (url.empty()) url = kBuiltInShop;
        OpenWithShell(dialog, reinterpret_cast<LPCWSTR>(url.c_str()));
      }
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDOK: return TRUE;  // no OK button: Enter does not close it
  }
  return -1;
}

std::vector<DisplayStringRow> Strings() {
  auto row = &DialogStringRow;
  std::vector<DisplayStringRow> rows = {row(kConsumablesTemplate, "Dlg_Consumables")};
  char key[32];
  for (int r = 0; r < kConsumableRows; ++r) {
    std::snprintf(key, sizeof key, "Consumable%d", r + 1);
    rows.push_back(row(RowControl(r, 0), key));
  }
  for (const char *k : {"ConsumReady", "ConsumNearFull", "ConsumFull", "ConsumNearEmpty", "ConsumEmpty"})
    rows.push_back(row(-1, k));
  rows.push_back(row(kOrder, "CnsShop"));
  rows.push_back(row(kRefresh, "RefreshConsum"));
  rows.push_back(row(IDCANCEL, "CloseConsumDlg"));
  return rows;
}

const std::vector<DisplayStringRow> &Table() {
  // The frame's table for this dialog, read from the model once.
  static const std::vector<DisplayStringRow> rows = [] {
    std::vector<DisplayStringRow> out;
    for (const DisplayStringRow *r = DialogDisplayStrings(Description()); r && !EndsDisplayStringTable(*r); ++r)
      out.push_back(*r);
    // The copy gets its own end row, at which SetLabels stops.
    out.push_back(DisplayStringRow{});
    return out;
  }();
  return rows;
}

std::vector<HelpIdPair> HelpIds() {
  static const DWORD kRowHelp[kConsumableRows] = {7150, 7160, 7170, 7180, 7190, 7191,
                                                  7192, 7193, 7194, 7195, 7200, 7196};
  std::vector<HelpIdPair> ids;
  for (int r = 0; r < kConsumableRows; ++r)
    for (int part = 0; part < 4; ++part) ids.push_back({DWORD(RowControl(r, part)), kRowHelp[r]});
  for (DWORD id : {1015u, 1016u, 1069u}) ids.push_back({id, DWORD(-1)});
  ids.push_back({DWORD(kOrder), 7240});
  ids.push_back({DWORD(kRefresh), 7250});
  ids.push_back({0, 0});
  return ids;
}

const SettingDialog &Description() {
  // Kept in a static of its own, because the description stores just the pointer from data().
  static const std::vector<HelpIdPair> helpIds = HelpIds();
  static const SettingDialog d = [] {
    SettingDialog s;
    s.templateId = s.hookId = s.hintId = kConsumablesTemplate;
    s.section = "Dlg_Consumables";
    s.strings = &Strings;
    s.helpIds = helpIds.data();
    s.initConstraints = false;
    s.fill = &Fill;
    s.command = &Command;
    return s;
  }();
  return d;
}

}  // namespace

// The keys must match those in Strings, since Refresh looks the text up by them.
const char *ConsumableStatusKey(int32_t value) {
  switch (value) {
    case 1: return "ConsumEmpty";
    case 2: return "ConsumNearEmpty";
    case 3: return "ConsumNearFull";
    case 4: return "ConsumFull";
    case 5: return "ConsumReady";
  }
  return "";
}

std::u16string ConsumablesShopAddress(const char *modelUrl) {
  if (!modelUrl) return {};
  char url[256] = {};
  // Copies at most 255 bytes into a zeroed buffer, so a longer address is cut but still
  // terminated.
  std::strncpy(url, modelUrl, 255);
  WCHAR wide[256] = {};
  if (!url[0] || !MultiByteToWideChar(CP_ACP, 0, url, -1, wide, 256)) return {};
  std::u16string text = wide;
  auto starts = [&](const char16_t *scheme) {
    const size_t n = std::char_traits<char16_t>::length(scheme);
    // The scheme is compared without regard to case, and something must follow it; a bare scheme
    // counts as no address.
    return text.size() > n && _wcsnicmp(reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(scheme), n) == 0;
  };
  return starts(u"https://") || starts(u"http://") ? text : std::u16string();
}

INT_PTR CALLBACK ConsumablesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SettingDialogProc(Description(), dialog, message, wParam, lParam);
}
