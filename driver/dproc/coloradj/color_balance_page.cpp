// The colour balance page (148): cyan, magenta, yellow and black toner balance of the object slot in force,
// each row beside its toner swatch. Only the UI driver's sheets show it.
#include <commctrl.h>

#include "color_page_procs.h"
#include "color_pages.h"
#include "dialog_functions.h"
#include "page_common.h"
#include "page_frame.h"
#include "page_hints.h"

namespace {

// One row per toner: its control ids, its field in the slot and its resource numbers. Filling,
// storing, checking and drawing loop over the table, so the steps exist once for four toners.
struct Toner {
  int swatch, label;
  StepRow row;
  // A pointer to member, applied to whatever SlotBalance returns at that moment, so the constant
  // table serves every object slot.
  int8_t OEMDevBalance::*field;
  int warning;
  UINT picture;
};
// In the order the check runs: cyan, magenta, yellow, black.
const Toner kToners[4] = {
    {1778, 1754, {1755, 1774, 1775, 1756, 1757}, &OEMDevBalance::nCyan, 85, 457},
    {1593, 1759, {1760, 1764, 1765, 1761, 1762}, &OEMDevBalance::nMagenta, 84, 459},
    {1596, 1766, {1767, 1768, 1770, 1771, 1772}, &OEMDevBalance::nYellow, 83, 461},
    {1598, 1481, {1483, 1484, 1485, 1487, 1488}, &OEMDevBalance::nBlack, 86, 455},
};

const HelpIdPair kHelp[] = {
    {1778, 6220}, {1754, 6220}, {1755, 6220}, {1774, 6220}, {1775, 6220}, {1756, 6220}, {1757, 6220}, {1758, 6220},
    {1593, 6230}, {1759, 6230}, {1760, 6230}, {1764, 6230}, {1765, 6230}, {1761, 6230}, {1762, 6230}, {1763, 6230},
    {1596, 6240}, {1766, 6240}, {1767, 6240}, {1768, 6240}, {1770, 6240}, {1771, 6240}, {1772, 6240}, {1773, 6240},
    {1598, 6250}, {1481, 6250}, {1483, 6250}, {1484, 6250}, {1485, 6250}, {1487, 6250}, {1488, 6250}, {1489, 6250},
    {1032, 9510}, {0, 0}};

// Built on the first call and kept for the life of the module; later calls return the same table.
const SettingDialog &Strings() {
  static const SettingDialog d = PageStringTable(kColorBalanceTemplate, "ColAdj_ColBalance", [] {
    return std::vector<DisplayStringRow>{
        DialogStringRow(kColorBalanceTemplate, "ColAdj_ColBalance"), DialogStringRow(1754, "ColAdj_Cyan"),
        DialogStringRow(1759, "ColAdj_Magenta"), DialogStringRow(1766, "ColAdj_Yellow"),
        DialogStringRow(1481, "ColAdj_Black")};
  });
  return d;
}

// Looked up again on each use because the slot in force can change while the page is open. Null
// without a work block, so callers test it before touching a field.
OEMDevBalance *SlotBalance(HWND page) {
  OEMDEV *b = GetWorkOEMDev(PageContext(page));
  return b ? BalanceFields(*b, SlotInForce(PageContext(page))) : nullptr;
}

void ShowValues(HWND page) {
  if (OEMDevBalance *b = SlotBalance(page))
    for (const Toner &t : kToners) ShowStepValue(page, t.row, (*b).*t.field);
}

// Edit to block to slider. The PageFilling test comes first: setting an edit's text from code also
// raises EN_CHANGE, and without it the filling would be stored as user input.
void StoreEdit(HWND page, const Toner &t) {
  LONG v = 0;
  if (PageFilling() || !ReadStepEdit(page, t.row.edit, &v)) return;
  OEMDevBalance *b = SlotBalance(page);
  if (!b) return;
  // Compared in shown form: a field whose exact value differs from its displayed step is not
  // overwritten merely because the edit was read back.
  if (v != ShownStep((*b).*t.field)) (*b).*t.field = int8_t(v);
  // TBM_SETPOS raises no WM_HSCROLL, so moving the slider here does not start another store.
  SendDlgItemMessageW(page, t.row.slider, TBM_SETPOS, TRUE, v);
}

// Two passes: all four edits are read first, and storing begins after the last one passed. The
// first unreadable edit in table order gets the warning and the focus.
bool Check(HWND page) {
  // Nothing to read without a slot (the edits were never filled) or on the plug-in's sheets, which never show it.
  if (!SlotBalance(page) || IsPluginHost(PageContext(page))) return true;
  for (const Toner &t : kToners) {
    LONG v = 0;
    if (!ReadStepEdit(page, t.row.edit, &v)) {
      ShowRangeWarning(page, t.warning, {-kColorStepLimit, kColorStepLimit});
      FocusDialogControl(page, t.row.edit);
      return false;
    }
  }
  for (const Toner &t : kToners) StoreEdit(page, t);
  return true;
}

// The copy is an argument, so it is finished before FinishPageDefault starts; its result is handed
// on along with the function that refills the rows.
void OnDefault(HWND page) {
  FinishPageDefault(page, CopySlotDefaults(page, &BalanceFields), kColorBalanceTemplate, &ShowValues);
}

// The swatch at its own size, centred across the item and at its top.
void DrawSwatch(const DRAWITEMSTRUCT *item, UINT picture) {
  HBITMAP bitmap = LoadBitmapW(GetImgResInst(), MAKEINTRESOURCEW(picture));
  if (!bitmap) return;
  BITMAP size{};
  GetObjectW(bitmap, sizeof size, &size);
  HDC memory = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // For an item from 10 to 70 and a bitmap 40 wide, x is 10 + (60 - 40) / 2 = 20. A bitmap wider
  // than the item starts left of it.
  const int x = item->rcItem.left + (item->rcItem.right - item->rcItem.left - size.bmWidth) / 2;
  BitBlt(item->hDC, x, item->rcItem.top, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before it is deleted, as GDI does not delete one that is
  // still selected.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

}  // namespace

INT_PTR CALLBACK ColAdjColBalancePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR r = 0; PageCommonMessage(page, message, wParam, lParam, kHelp, &ColorPageSlots::balance, &r)) return r;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      ColorSlots(PageContext(page)).balance = page;
      StoreStopIconRects(page);
      RecreateStopIconTooltip(page, 2226);
      return TRUE;
    case kColorPageRefresh:
      // The plug-in's sheets skip the filling but still get the answer 1.
      if (!IsPluginHost(PageContext(page))) {
        SetPageTexts(page, Strings());
        ShowPageHint(page, kColorBalanceTemplate);
        for (const Toner &t : kToners) SetUpStepRow(page, t.row);
        ShowValues(page);
      }
      return PageAnswer(page, 1);
    case kColorPageCheck: return PageAnswer(page, Check(page) ? 1 : 0);
    // StoreEdit reads the edit and not the slider, so FollowSlider has to run first for the row
    // that moved.
    case WM_HSCROLL:
      for (const Toner &t : kToners)
        if (FollowSlider(page, reinterpret_cast<HWND>(lParam), t.row)) StoreEdit(page, t);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kPageDefault && code == BN_CLICKED) OnDefault(page);
      if (code == EN_CHANGE)
        for (const Toner &t : kToners)
          if (t.row.edit == id) StoreEdit(page, t);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (!item) return FALSE;
      // Swatches are matched first; any other owner-drawn id is passed on as a stop icon.
      for (const Toner &t : kToners)
        if (item->CtlID == UINT(t.swatch)) {
          DrawSwatch(item, t.picture);
          return TRUE;
        }
      DrawDialogStopIcon(page, int(item->CtlID), item);
      return TRUE;
    }
  }
  return FALSE;
}
