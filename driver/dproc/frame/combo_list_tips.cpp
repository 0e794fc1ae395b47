/*
 * Hooks the window procedures of chosen combos and shows a tracking tooltip when the selected item
 * is too wide for the dropped list. The hook records and the single tooltip window live in the
 * sheet's UI state, which the procedure finds again through the combo's parent. Each list-colour
 * message triggers a fresh check and then goes on to the combo's former procedure.
 * RestoreComboListSubclass undoes the hooks while the dialog's combos still exist.
 */
#include "combo_list_tips.h"

#include <commctrl.h>

#include "page_hints.h"
#include "sheet_ui_state.h"

namespace {

struct Subclassed {
  LONG controlId;  // -1 ends the record
  WNDPROC previous;
};
constexpr int kMaxSubclassed = 16;

SheetUiState *UiOf(HWND combo) {
  const SheetContext *ctx = GetSheetContext(GetParent(combo));
  return ctx ? GetSheetUiState(ctx) : nullptr;
}

Subclassed *Record(SheetUiState *ui) { return ui ? static_cast<Subclassed *>(ui->comboListTipCombos) : nullptr; }

WNDPROC PreviousProc(HWND combo) {
  const LONG id = GetDlgCtrlID(combo);
  for (const Subclassed *s = Record(UiOf(combo)); s && s->controlId != -1; ++s)
    if (s->controlId == id) return s->previous;
  return nullptr;
}

// The tooltip knows a tool by its window and id, so every message has to carry the same pair as
// the one that added it.
TOOLINFOW Tool(HWND combo, WCHAR *text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = combo;
  tool.uId = 1;
  tool.lpszText = text;
  return tool;
}

}  // namespace

BOOL SubclassComboListTips(const SheetContext *ctx, HWND dialog, int controlId) {
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  HWND combo = GetDlgItem(dialog, controlId);
  if (!ui || !combo) return FALSE;
  Subclassed *record = Record(ui);
  if (!record) {
    record = static_cast<Subclassed *>(LocalAlloc(LPTR, sizeof(Subclassed) * (kMaxSubclassed + 1)));
    if (!record) return FALSE;
    // The array has one entry more than can be used, so a -1 still ends it when all 16 are taken.
    // Zeroed memory alone would not do, as 0 does not end the record.
    for (int i = 0; i <= kMaxSubclassed; ++i) record[i] = {-1, nullptr};
    ui->comboListTipCombos = record;
  }
  int at = 0;
  while (at < kMaxSubclassed && record[at].controlId != -1 && record[at].controlId != controlId) ++at;
  // Hooking a combo twice would record ComboListTipWndProc as its own predecessor, and the first
  // message would then recurse without end.
  if (at == kMaxSubclassed || record[at].controlId == controlId) return FALSE;
  record[at] = {controlId, reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                               combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboListTipWndProc)))};
  return TRUE;
}

BOOL ComboItemFitsList(HWND combo, HWND list, const WCHAR *text) {
  if (!combo || !list || !text) return TRUE;
  int margin;
  switch (GetDlgCtrlID(combo)) {
    case 1053: margin = LOWORD(GetDialogBaseUnits()) + 32; break;
    case 1144: case 1179: margin = 20; break;
    case 1350: margin = 0; break;
    default: return TRUE;
  }
  // With a scroll bar 23 pixels are reserved; without one its system width is given back, so a
  // 17-pixel bar leaves 6 reserved.
  const int scroll = (GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) ? 23 : 23 - GetSystemMetrics(SM_CXVSCROLL);
  RECT r{};
  GetWindowRect(list, &r);
  const int available = int(r.right - r.left) - scroll - margin;
  // For combo 1144 a 200-pixel list with a scroll bar leaves 200 - 23 - 20 = 157 pixels, of which
  // 149 are usable.
  int usable = available * 95 / 100;
  if (available - usable < 4) usable = available - 4;
  HDC dc = GetDC(combo);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, int(std::char_traits<char16_t>::length(text)), &extent);
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  return extent.cx <= usable;
}

void UpdateComboListTip(HWND combo, HWND list, HWND tooltip) {
  if (!combo || !list || !tooltip) return;
  RECT comboRect{}, listRect{};
  GetWindowRect(combo, &comboRect);
  GetWindowRect(list, &listRect);
  WCHAR text[257] = {};
  TOOLINFOW tool = Tool(combo, text);
  // Hidden first, so every early return below leaves no stale tip on the screen.
  SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  // Only a dropped list lies outside the combo.
  const bool dropped = listRect.top >= comboRect.bottom || listRect.bottom <= comboRect.top;
  if (!dropped) return;
  const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  const LONG itemHeight = LONG(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  // The top of the selected row: with the list at 300, rows of 16, top index 2 and selection 5, y
  // is 348.
  const LONG y = listRect.top + itemHeight * LONG(selection - top);
  // The row must lie wholly inside the list; a selection scrolled out of view gets no tip.
  if (selection < 0 || y < 0 || y < listRect.top || y > listRect.bottom - itemHeight) return;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(selection), 0);
  // The buffer holds 256 characters and the terminator, so a longer item is skipped, not cut.
  if (length < 0 || length > 256) return;
  // The tool already points at this buffer, so the text read here is what the update message below
  // passes on.
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(selection), reinterpret_cast<LPARAM>(text));
  if (ComboItemFitsList(combo, list, text)) return;
  SendMessageW(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(comboRect.right, y));
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK ComboListTipWndProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  // The combo receives this message when its list is about to be drawn, with the list's handle in
  // lParam, so the check runs again as the highlight moves.
  if (message == WM_CTLCOLORLISTBOX) {
    if (SheetUiState *ui = UiOf(combo)) {
      if (!ui->comboListTipWindow || !IsWindow(ui->comboListTipWindow)) {
        ui->comboListTipWindow = CreateTooltipWindow(combo);
        if (ui->comboListTipWindow) {
          WCHAR empty[1] = {};
          TOOLINFOW tool = Tool(combo, empty);
          SendMessageW(ui->comboListTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
      }
      UpdateComboListTip(combo, reinterpret_cast<HWND>(lParam), ui->comboListTipWindow);
    }
  }
  WNDPROC previous = PreviousProc(combo);
  return previous ? CallWindowProcW(previous, combo, message, wParam, lParam) : 0;
}

void RestoreComboListSubclass(const SheetContext *ctx, HWND dialog) {
  SheetUiState *ui = ctx ? GetSheetUiState(ctx) : nullptr;
  if (!ui) return;
  if (ui->comboListTipWindow && IsWindow(ui->comboListTipWindow)) DestroyWindow(ui->comboListTipWindow);
  ui->comboListTipWindow = nullptr;
  Subclassed *record = Record(ui);
  // The former procedures are put back before the record is freed, because a hooked combo without
  // its record would answer every message with 0.
  for (Subclassed *s = record; s && s->controlId != -1; ++s)
    if (HWND combo = GetDlgItem(dialog, s->controlId))
      SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->previous));
  if (record) LocalFree(record);
  ui->comboListTipCombos = nullptr;
}
