/*
 * Runs the Easy Set strip that the document pages share and draws Easy Set items in combos and
 * lists. CommonPageProc stores the sheet context in the page's DWLP_USER at WM_INITDIALOG; apart
 * from row measuring, later messages are handled only once it is there. Save and Edit run modal
 * dialogs and, after OK, copy the list's current entry into the sheet's work block and refill the
 * strip. The drawing functions take everything from the DRAWITEMSTRUCT, so dialogs with other item
 * data can use them through a mode number.
 */
#include "easyset_strip.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <string>

#include "constraint_checks.h"
#include "dialog_functions.h"
#include "easyset_dialogs.h"
#include "easyset_hooks.h"
#include "page_frame.h"
#include "settings_fixups.h"
#include "settings_helpers.h"

namespace {

// Fallback asked by EasySetTemplateLibrary when GetDialogTemplateLibrary gives nothing; null until
// a source is set.
HINSTANCE (*g_templateSource)() = nullptr;

// Half the average character width of the system font, used as the gap around icons and text: a
// width of 8 gives 4 pixels.
int HalfBaseUnit() { return LOWORD(GetDialogBaseUnits()) / 2; }


void DrawFocusIfDue(const DRAWITEMSTRUCT *item) {
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item);
}

bool IsListBox(HWND window) {
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  return _wcsicmp(name, u"LISTBOX") == 0;
}

// Reads the item's text from the control itself. List boxes and combos use different messages, so
// the window class decides; item -1 (no item) and a failed or zero length give an empty text.
std::u16string ItemText(const DRAWITEMSTRUCT *item) {
  if (item->itemID == UINT(-1)) return {};
  const bool list = IsListBox(item->hwndItem);
  const LRESULT n = SendMessageW(item->hwndItem, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, item->itemID, 0);
  if (n <= 0) return {};
  // The control writes a terminating null as well, so the buffer has one character more, which the
  // resize below drops.
  std::u16string text(size_t(n) + 1, u'\0');
  SendMessageW(item->hwndItem, list ? LB_GETTEXT : CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

void MarkUntitledHook(HWND page, const SheetContext *ctx) { MarkEasySetUntitled(page, ctx); }

bool CurrentRestoresFirst(const SheetContext *ctx) {
  const EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  const EasySetEntry *current = sheet && sheet->list ? sheet->list->current : nullptr;
  return current && current->head.header.restoreFlags[0];
}

// The combo is filled before the current entry is selected in it.
void RefreshStrip(HWND page, const SheetContext *ctx) {
  FillEasySetCombo(page, ctx);
  SelectEasySetInCombo(page, ctx);
  UpdateEasySetButtons(page, ctx);
}

}  // namespace

// Blits cell `cell` (16 x 16, cells stacked) of an image/mask pair: the mask ANDed, the image XORed on top.
void DrawStripCell(HDC dc, int x, int y, UINT image, UINT mask, int cell) {
  HINSTANCE library = GetImgResInst();
  HBITMAP picture = library ? LoadBitmapW(library, MAKEINTRESOURCEW(image)) : nullptr;
  HBITMAP cover = library ? LoadBitmapW(library, MAKEINTRESOURCEW(mask)) : nullptr;
  // A cell outside the picture draws nothing: a strip 160 pixels high holds cells 0 to 9, and cell
  // 10 would need 176.
  if (picture && cover && (cell + 1) * 16 <= GetBitmapSize(picture).cy) {
    HDC work = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(work, cover);
    // The mask goes first: its black pixels clear the target and its white ones keep it. The XOR
    // that follows then puts the picture on the cleared pixels.
    BitBlt(dc, x, y, 16, 16, work, 0, cell * 16, SRCAND);
    SelectObject(work, picture);
    BitBlt(dc, x, y, 16, 16, work, 0, cell * 16, SRCINVERT);
    // Puts the first bitmap back, because a bitmap cannot be deleted while it is selected into a
    // device context.
    SelectObject(work, old);
    DeleteDC(work);
  }
  // Runs also when only one of the two bitmaps loaded, so a missing partner leaks nothing.
  if (picture) DeleteObject(picture);
  if (cover) DeleteObject(cover);
}

void SetEasySetTemplateSource(HINSTANCE (*source)()) { g_templateSource = source; }

HINSTANCE EasySetTemplateLibrary() {
  if (HINSTANCE given = GetDialogTemplateLibrary()) return given;
  return g_templateSource ? g_templateSource() : nullptr;
}

void BindEasySetFrameHooks() {
  EasySetFrameHooks &hooks = EasySetHooks();
  hooks.markUntitled = MarkUntitledHook;
  hooks.currentRestoresFirst = CurrentRestoresFirst;
  hooks.editSituation = EditEasySetSituation;
}

void CommonPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    BindEasySetFrameHooks();
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    EasySetCombo_OnInit(page, reinterpret_cast<const SheetContext *>(lParam));
    return;
  }
  // The rows are measured while the dialog is made, before it has its context.
  if (message == WM_MEASUREITEM) {
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    // Item -1 stands for the combo's closed field, which keeps its own height; only the list rows
    // get the fixed one.
    if (m && m->CtlID == UINT(kEasySetCombo) && m->itemID != UINT(-1)) m->itemHeight = kEasySetItemHeight;
    return;
  }
  // Messages that arrive before WM_INITDIALOG has stored the context stop here.
  if (!GetWindowLongPtrW(page, DWLP_USER)) return;
  const SheetContext *ctx = GetSheetContext(page);
  switch (message) {
    case WM_DESTROY: EasySetCombo_OnDestroy(ctx); return;
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (item && item->CtlID == UINT(kEasySetCombo)) DrawEasySetComboItem(page, item, 1);
      return;
    }
    case WM_NOTIFY:
      if (!lParam) return;
      switch (reinterpret_cast<const NMHDR *>(lParam)->code) {
        case UINT(PSN_APPLY): EasySetCombo_OnApply(page, ctx); return;
        case UINT(PSN_SETACTIVE):
          // A page without the strip's combo has nothing to refresh, and the punch setting is then
          // left alone too.
          if (!GetDlgItem(page, kEasySetCombo)) return;
          RefreshStrip(page, ctx);
          if (OEMDEV *block = GetWorkOEMDev(ctx))
            if (const ModelInfo *model = GetDevModeModel().info) FixPunchSetting(model, block);
          return;
      }
      return;
    case WM_COMMAND: EasySetCombo_OnCommand(page, ctx, wParam, lParam); return;
  }
}

void EasySetCombo_OnCommand(HWND page, const SheetContext *ctx, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == kEasySetCombo) {
    if (EasySetSheet *sheet = GetEasySetSheet(ctx, false)) ItemTips_OnCommand(&sheet->tips, page, wParam, lParam);
    // CBN_SELENDOK comes when the user settles on an entry, whereas CBN_SELCHANGE also comes while
    // moving through the open list.
    if (code == CBN_SELENDOK) EasySetCombo_OnSelect(page, ctx);
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == kEasySetSaveButton) EasySetSave_OnClick(page, ctx);
  else if (id == kEasySetEditButton) EasySetEdit_OnClick(page, ctx);
}

void SetEasySetStateFromEntry(HWND page, const EasySetList *list, OEMDEV *block) {
  // The two-argument overload does the copying and reports whether the block changed; only then is
  // the property sheet told, so that an unchanged block does not enable Apply.
  if (!block || !SetEasySetStateFromEntry(list, block)) return;
  if (HWND frame = GetParent(page)) SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void EasySetSave_OnClick(HWND page, const SheetContext *ctx) {
  // The page checks its fields first; a refusal keeps it as it is. Inside My Tab this validation is no
  // leaving of the page: the keep-marker bit of My Tab's flags tells My Tab to keep hosting it.
  SheetUiState *ui = GetSheetUiState(ctx);
  auto *myTab = ui ? static_cast<MyTabStateHead *>(ui->myTabState) : nullptr;
  if (myTab) myTab->flags |= kMyTabKeepMarkerWhileSaving;
  NMHDR leave{page, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  // The result is cleared before the hand-made PSN_KILLACTIVE is sent, so a value left by an
  // earlier message is not taken for a refusal. Non-zero afterwards means the page refused.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leave));
  // Cleared before the result is looked at, so the early return on a refusal does not leave the
  // bit set.
  if (myTab) myTab->flags &= ~kMyTabKeepMarkerWhileSaving;
  if (GetWindowLongPtrW(page, DWLP_MSGRESULT)) return;
  SetSheetChanged(ctx, 1);
  const INT_PTR r = MyDialogBox(EasySetTemplateLibrary(), page, kSaveEasySetTemplate, SaveEasySetDlgProc,
                                reinterpret_cast<LPARAM>(ctx));
  // Back to 0 whichever way the dialog ended; a cancelled Save then returns with block and strip
  // untouched.
  SetSheetChanged(ctx, 0);
  if (r != IDOK) return;
  EasySetSheet *sheet = GetEasySetSheet(ctx, false);
  SetEasySetStateFromEntry(page, sheet ? sheet->list : nullptr, GetWorkOEMDev(ctx));
  RefreshStrip(page, ctx);
  SetFocus(page);
}

void EasySetEdit_OnClick(HWND page, const SheetContext *ctx) {
  SetSheetChanged(ctx, 1);
  const INT_PTR r = MyDialogBox(EasySetTemplateLibrary(), page, kEditEasySetTemplate, EditEasySetDlgProc,
                                reinterpret_cast<LPARAM>(ctx));
  SetSheetChanged(ctx, 0);
  if (r == IDOK) {
    EasySetSheet *sheet = GetEasySetSheet(ctx, false);
    EasySetList *list = sheet ? sheet->list : nullptr;
    SetEasySetStateFromEntry(page, list, GetWorkOEMDev(ctx));
    if (list) SelectCurrentEasySet(ctx, list, FALSE);
    RefreshStrip(page, ctx);
  }
  // Repaints after Cancel too.
  InvalidateRect(page, nullptr, TRUE);
}

void DrawEasySetComboItem(HWND window, const DRAWITEMSTRUCT *item, int mode) {
  (void)window;
  if (!item) return;
  const EasySetEntry *entry = nullptr;
  // Empty item data and CB_ERR count as no entry; the text is then read from the control and no
  // icons are drawn.
  if (item->itemID != UINT(-1) && item->itemData && ULONG_PTR(item->itemData) != ULONG_PTR(CB_ERR)) {
    if (mode == 1) entry = reinterpret_cast<const EasySetEntry *>(item->itemData);
    else if (mode == 0) std::memcpy(&entry, reinterpret_cast<const void *>(item->itemData), sizeof entry);
  }
  FillItemBackground(item);
  const RECT &r = item->rcItem;
  const int half = HalfBaseUnit();
  int x = r.left + half;
  const int y = r.top + (r.bottom - r.top - 16) / 2;
  int textX = r.left + half;
  const std::u16string text = entry ? EasySetName(entry) : ItemText(item);
  if (entry) {
    // The strip is narrow: the name comes first, so the entry's own icon and then the sharing marker (shared,
    // the built-in entry too, in cell 0, private in cell 1) give way when the name would not fit beside them.
    SIZE extent{};
    GetTextExtentPoint32W(item->hDC, text.c_str(), int(text.size()), &extent);
    // With a gap of 4, a row 120 wide and a name of 70, room is 42: the marker needs 20 and the
    // marker with the own icon 38, so both are drawn. A name of 80 leaves 32 and only the marker;
    // a name of 100 leaves 12 and neither.
    const int room = int(r.right - r.left) - 2 * half - int(extent.cx);
    const bool ownIcon = entry->head.header.iconShown && room >= 16 + 18 + half;
    const bool marker = room >= 16 + half;
    // Starts one icon and one gap left of x, so that with no icon drawn textX below comes out as x
    // itself. With the marker the text starts at x + 20 for a gap of 4, with both icons at x + 38.
    int last = x - 16 - half;
    if (marker) {
      DrawStripCell(item->hDC, x, y, 482, 483, entry->isPrivate ? 1 : 0);
      last = x;
    }
    if (marker && ownIcon) {
      last = x + 18;
      DrawStripCell(item->hDC, last, y, 480, 481, entry->head.header.iconNumber);
    }
    textX = last + 16 + half;
  }
  COLORREF colour = GetSysColor(item->itemState & ODS_SELECTED   ? COLOR_HIGHLIGHTTEXT
                                : item->itemState & ODS_DISABLED ? COLOR_GRAYTEXT
                                                                 : COLOR_WINDOWTEXT);
  const COLORREF oldColour = SetTextColor(item->hDC, colour);
  const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
  RECT box{textX, r.top, r.right, r.bottom};
  DrawTextW(item->hDC, text.c_str(), int(text.size()), &box,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The device context belongs to the control, so its mode and colour are put back as they were.
  SetBkMode(item->hDC, oldMode);
  SetTextColor(item->hDC, oldColour);
  DrawFocusIfDue(item);
}

void DrawEasySetIconItem(HWND window, const DRAWITEMSTRUCT *item) {
  (void)window;
  if (!item) return;
  FillItemBackground(item);
  const std::u16string text = ItemText(item);
  if (!text.empty()) {
    int number = 0;
    // Collects the digits and passes over other characters: "12" gives 1, then 12. A text without
    // digits draws cell 0.
    for (char16_t c : text) number = c >= u'0' && c <= u'9' ? number * 10 + (c - u'0') : number;
    const RECT &r = item->rcItem;
    DrawStripCell(item->hDC, r.left + (r.right - r.left - 16) / 2, r.top + (r.bottom - r.top - 16) / 2, 480, 481,
                  number);
  }
  DrawFocusIfDue(item);
}
