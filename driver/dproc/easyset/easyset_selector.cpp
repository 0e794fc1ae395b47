/*
 * Runs the Easy Set strip of a page: the combo's content and selection, the button states, and
 * saving on apply. Each combo item carries a pointer to its list entry as item data, 0 standing
 * for "Untitled", so the combo must be refilled once entries have been freed. Initialisation comes
 * first, because the other strip functions look the sheet record up without creating it. A choice
 * becomes the list's current entry, is applied to the working settings and ends in a re-activation
 * of the page; a changed setting leads back to "Untitled".
 */
#include "easyset_selector.h"

#include "easyset_host_items.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>

#include "constraint_checks.h"
#include "device_refresh.h"
#include "sheet_device_state.h"
#include "settings_helpers.h"
#include "transfer_printer.h"

namespace {

// Without a usable printer handle the answer is no right, so the limit on private Easy Sets
// applies.
bool Administers(const SheetContext *ctx) {
  HANDLE printer = GetSheetPrinter(ctx);
  return printer && printer != INVALID_HANDLE_VALUE && HasPrinterAdminRight(printer);
}

// Inside My Tab the strip the user sees is My Tab's own, on the page's parent.
HWND StripWindow(HWND page, const SheetContext *ctx) {
  // myTabState counts only when it begins with the expected four bytes; otherwise the page carries
  // the strip itself.
  const SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (ui && ui->myTabState && std::memcmp(ui->myTabState, "VQMT", 4) == 0) return GetParent(page);
  return page;
}

// An Easy Set may turn on headers and footers or device overlays: a sheet whose start found its network device
// fetches the lists those need, as the sheet start would have.
void RefreshDeviceListsOfFoundDevice(HWND page, const SheetContext *ctx) {
  SheetUiState *ui = GetSheetUiState(ctx);
  const HANDLE printer = GetSheetPrinter(ctx);
  const qv::devlink::SheetDeviceState *d = qv::devlink::DeviceStateOf(ui);
  if (!d || !d->networkDeviceFound || !printer || printer == INVALID_HANDLE_VALUE) return;
  WCHAR name[260] = {};
  GetPrinterName(printer, name, 260);
  qv::devlink::RefreshDeviceListsForEasySet(page, printer, name,
                                            static_cast<qv::devlink::LinkApiCache *>(ui->linkApiCache),
                                            GetSheetDeviceOptions(ctx), GetWorkOEMDev(ctx), ui);
}

}  // namespace

bool MaySaveAnotherEasySet(bool administers, DWORD total, DWORD privateCount) {
  return administers ? total < kMaxEasySets : privateCount < kMaxPrivateEasySets;
}

bool IsEasySetIconAvailable(int icon, bool staple, bool punch) {
  if (icon == 6 || icon == 7 || (icon >= 32 && icon <= 43)) return staple;
  if ((icon >= 3 && icon <= 5) || (icon >= 44 && icon <= 55)) return punch;
  return icon >= 0;
}

BOOL IsEasySetIconAvailable(int icon) {
  const ModelInfo *model = qv::settingsio::ProcessModel();
  return IsEasySetIconAvailable(icon, model && model->Staple, model && model->HolePunch);
}

// Without Staple and HolePunch, icons 3 to 7 are missing from the combo, so icon 8 lies at index
// 3, after 0, 1 and 2. The count must leave out exactly what FillEasySetIconCombo leaves out, or
// the index points at another icon.
int GetEasySetIconComboIndex(int icon, int count, bool staple, bool punch) {
  if (count <= 0) return -1;
  if (icon < 0 || icon >= count || !IsEasySetIconAvailable(icon, staple, punch)) return count - 1;
  int index = 0;
  for (int i = 0; i < icon; ++i)
    if (IsEasySetIconAvailable(i, staple, punch)) ++index;
  return index;
}

void FillEasySetIconCombo(HWND dialog, int control, int count) {
  HWND combo = GetDlgItem(dialog, control);
  if (!combo) return;
  for (int i = 0; i < count; ++i) {
    if (!IsEasySetIconAvailable(i)) continue;
    WCHAR text[16];
    char ascii[16];
    std::snprintf(ascii, sizeof ascii, "%03d", i);
    for (int k = 0; k < 16; ++k) text[k] = static_cast<WCHAR>(ascii[k]);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

void EasySetCombo_OnInit(HWND page, const SheetContext *ctx) {
  (void)page;
  // The stored lists come before the Easy Sets: loading those may apply the current entry, which
  // replaces lists of the sheet. In the other order the stored watermarks would be read over the
  // entry's.
  LoadSheetLists(ctx);
  EasySetSheet *sheet = GetEasySetSheet(ctx, true);
  if (!sheet) return;
  GetSheetEasySetList(ctx);
  HANDLE printer = GetSheetPrinter(ctx);
  sheet->canEditEasySet = CanEditEasySet(ctx);
  sheet->isConnection = printer && printer != INVALID_HANDLE_VALUE && IsPrinterConnection(printer);
}

void EasySetCombo_OnDestroy(const SheetContext *ctx) { FreeEasySetSheet(ctx); }

void EasySetCombo_OnApply(HWND page, const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!sheet) return;
  // The first page to apply is remembered, so one Apply across several pages writes once, while a
  // later Apply on that same page writes again.
  if (!sheet->savingPage) sheet->savingPage = page;
  if (sheet->savingPage != page) return;
  WCHAR name[260] = {}, driver[260] = {};
  HANDLE printer = GetSheetPrinter(ctx);
  if (printer && printer != INVALID_HANDLE_VALUE) {
    GetPrinterName(printer, name, 260);
    GetDriverName(printer, driver);
  }
  if (sheet->list) SaveEasySetOrder(sheet->list, name, driver);
  SaveSheetLists(ctx);
}

void FillEasySetCombo(HWND page, const SheetContext *ctx) {
  HWND combo = GetDlgItem(page, kEasySetCombo);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!combo) return;
  // The tips are indexed by the items about to be removed, so they go with them.
  if (sheet) ResetItemTips(&sheet->tips);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (!sheet || !sheet->list) return;
  for (EasySetEntry *e = sheet->list->head; e; e = e->next) {
    std::u16string name = EasySetName(e);
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(e));
    AddItemTip(&sheet->tips, LONG(at), EasySetComment(e));
  }
}

void SelectEasySetInCombo(HWND page, const SheetContext *ctx) {
  HWND combo = GetDlgItem(page, kEasySetCombo);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!combo) return;
  const EasySetEntry *current = sheet && sheet->list ? sheet->list->current : nullptr;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; current && i < count; ++i) {
    if (reinterpret_cast<const EasySetEntry *>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == current) {
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      return;
    }
  }
  // No current entry: "Untitled", added once at the end.
  for (LRESULT i = 0; i < count; ++i) {
    // No entry pointer is 0, so item data 0 identifies "Untitled" and keeps it from being added
    // twice.
    if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == 0) {
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      return;
    }
  }
  LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Untitled"));
  if (at >= 0) {
    SendMessageW(combo, CB_SETITEMDATA, at, 0);
    SendMessageW(combo, CB_SETCURSEL, at, 0);
  }
}

void UpdateEasySetButtons(HWND page, const SheetContext *ctx) {
  HWND combo = GetDlgItem(page, kEasySetCombo);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!combo || !sheet) return;
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // Saving is offered only for "Untitled"; a chosen entry or an empty selection leaves the button
  // disabled.
  const bool untitled = selected >= 0 && SendMessageW(combo, CB_GETITEMDATA, selected, 0) == 0;
  bool save = untitled && MaySaveAnotherEasySet(Administers(ctx), CountEasySets(sheet->list, -1),
                                                CountEasySets(sheet->list, 1));
  bool edit = true;
  // On a printer connection with canEditEasySet set, both buttons are disabled whatever the counts
  // allow.
  if (sheet->canEditEasySet && sheet->isConnection) save = edit = false;
  if (HWND b = GetDlgItem(page, kEasySetSaveButton)) EnableWindow(b, save);
  if (HWND b = GetDlgItem(page, kEasySetEditButton)) EnableWindow(b, edit);
}

void MarkEasySetUntitled(HWND page, const SheetContext *ctx) {
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  OEMDEV *block = GetWorkOEMDev(ctx);
  if (!sheet || !sheet->list || !block) return;
  MarkBlockUntitled(block);
  // Cleared before the combo is touched, because SelectEasySetInCombo follows the current entry.
  sheet->list->current = nullptr;
  HWND strip = StripWindow(page, ctx);
  SelectEasySetInCombo(strip, ctx);
  UpdateEasySetButtons(strip, ctx);
}

void EasySetCombo_OnSelect(HWND page, const SheetContext *ctx) {
  HWND combo = GetDlgItem(page, kEasySetCombo);
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  if (!combo || !sheet || !sheet->list) return;
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  auto *entry = selected >= 0 ? reinterpret_cast<EasySetEntry *>(SendMessageW(combo, CB_GETITEMDATA, selected, 0))
                              : nullptr;
  // CB_GETITEMDATA reports failure as CB_ERR, -1, which would otherwise be used as a pointer.
  if (selected >= 0 && reinterpret_cast<LRESULT>(entry) == CB_ERR) entry = nullptr;
  sheet->list->current = entry;
  // "Untitled" and an entry that fails to apply change no settings, so the host items stay and the
  // page is not reported as changed.
  if (entry && ApplyEasySetLists(entry, ctx)) {
    SyncHostCommonItems(page, ctx);
    if (HWND frame = GetParent(page)) SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    RefreshDeviceListsOfFoundDevice(page, ctx);
  }
  // Sent for "Untitled" and after a failed apply too, so the page treats each choice as if it had
  // just been activated.
  NMHDR activate{page, 0, static_cast<UINT>(PSN_SETACTIVE)};
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&activate));
  InvalidateRect(page, nullptr, TRUE);
}
