/*
 * Follows the highlighted item of a dropped combo with a tooltip, and puts the old selection back
 * when a drop is cancelled or interrupted. ComboTipPreProc has to see the dialog's messages:
 * WM_INITDIALOG switches the combos to the extended interface, CBN_DROPDOWN starts a timer and
 * CBN_CLOSEUP stops it. Each tick looks up the selected item's text and creates, updates or
 * removes the tip. g_drop serves the tip and g_guard the selection; both are process-wide and hold
 * one dropped combo at a time.
 */
#include "combo_tips.h"

#include <commctrl.h>

#include <string>

#include "constraint_checks.h"
#include "constraint_hints.h"
#include "page_hints.h"

namespace {

constexpr UINT kTipTick = 100;

// One combo at a time can be dropped.
struct DropState {
  HWND combo = nullptr;
  HWND tip = nullptr;
  UINT_PTR timer = 0;
  LRESULT lastSelection = -1;
  // The tool structures point into this string, so it has to stay unchanged while a message that
  // uses them runs.
  std::u16string text;
};
DropState g_drop;

// The combo that dropped down and its selection at that moment.
struct GuardState {
  int controlId = 0;
  LRESULT selection = -1;
};
GuardState g_guard;

// The constraint pass's item-tip list unless a test sets another source.
ComboItemTipLookup g_lookup = OptionTooltipText;

struct PrintTypeRow {
  const char *key;
  LONG value;
};
constexpr PrintTypeRow kPrintTypeItems[] = {{"Simplex", 1}, {"Duplex", 2}, {"Booklet", 3}, {"Booklet_Noreduction", 4}};

bool IsComboClass(HWND window) {
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  return _wcsicmp(name, u"COMBOBOX") == 0;
}

void DestroyTip() {
  if (g_drop.tip && IsWindow(g_drop.tip)) DestroyWindow(g_drop.tip);
  g_drop.tip = nullptr;
  g_drop.text.clear();
}

// The dropped list of the combo, or null.
HWND DroppedList(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // A combo's list window exists even while closed; being visible is what tells that it is
  // dropped.
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList || !IsWindowVisible(info.hwndList)) return nullptr;
  return info.hwndList;
}

// Where the selected item starts: the list's top plus the heights from its top index to the selection.
POINT ItemPosition(HWND combo, LRESULT selection) {
  RECT r{};
  HWND list = DroppedList(combo);
  if (!list) {
    GetWindowRect(combo, &r);
    // With no dropped list the tip goes to the combo's lower right corner.
    return POINT{r.right, r.bottom};
  }
  GetWindowRect(list, &r);
  LONG y = r.top;
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  // Heights are added row by row, so rows may differ. From a top of 300 with top index 2 and
  // selection 5, three rows of 16 give 348; a selection above the top index stays at 300.
  for (LRESULT i = top; i < selection; ++i) y += LONG(SendMessageW(list, LB_GETITEMHEIGHT, WPARAM(i), 0));
  return POINT{r.right, y};
}

TOOLINFOW TipTool(WCHAR *text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = GetParent(g_drop.combo);
  tool.uId = 1;
  tool.lpszText = text;
  return tool;
}

}  // namespace

void SetComboItemTipLookup(ComboItemTipLookup lookup) { g_lookup = lookup ? lookup : OptionTooltipText; }

HWND ComboItemTipWindow() { return g_drop.tip; }

// Passes on a value listed in the table and turns any other into -1: 2 stays 2, 7 becomes -1.
LONG PrintTypeOption(LONG itemData) {
  for (const PrintTypeRow &row : kPrintTypeItems)
    if (row.value == itemData) return row.value;
  return -1;
}

void CALLBACK ComboItemTipTimerProc(HWND dialog, UINT, UINT_PTR, DWORD) {
  HWND combo = g_drop.combo;
  if (!combo || !IsWindow(combo)) return;
  const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The first tick after a drop finds -1 here, so a selected item counts as changed.
  bool changed = selection != g_drop.lastSelection;
  g_drop.lastSelection = selection;
  const WCHAR *found = nullptr;
  if (selection >= 0 && g_lookup) {
    LONG value = LONG(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selection), 0));
    // Combo 1286 has its item data checked against the print-type table before the lookup.
    if (GetDlgCtrlID(combo) == 1286) value = PrintTypeOption(value);
    found = g_lookup(GetDlgCtrlID(combo), value);
  }
  if (!found || !found[0]) {
    // An item without text removes the window altogether; the next item with text creates a new
    // one.
    DestroyTip();
    return;
  }
  std::u16string text(found);
  std::u16string expanded = text;
  // The expansion writes in place, so it works on a copy and leaves the lookup's own text alone.
  ExpandNewlineEscapes(expanded.data());
  changed = changed || expanded != g_drop.text;
  const POINT at = ItemPosition(combo, selection);
  if (!g_drop.tip) {
    g_drop.tip = CreateTooltipWindow(dialog);
    if (!g_drop.tip) return;
    // A tooltip breaks lines only once a maximum width is set; without this the expanded newlines
    // would not show as separate lines.
    SendMessageW(g_drop.tip, TTM_SETMAXTIPWIDTH, 0, 1024);
    g_drop.text = expanded;
    TOOLINFOW tool = TipTool(g_drop.text.data());
    SendMessageW(g_drop.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (changed) {
    g_drop.text = expanded;
    TOOLINFOW tool = TipTool(g_drop.text.data());
    // The tip is hidden while its text changes; the activation at the end shows it again at the
    // new item's position.
    SendMessageW(g_drop.tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(g_drop.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  TOOLINFOW tool = TipTool(g_drop.text.data());
  SendMessageW(g_drop.tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(g_drop.tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void MoveCursorToComboSelection(HWND dialog, int controlId) {
  // Only the old systems whose dropped lists did not follow the keyboard with the cursor need this.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v) || (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion > 4)) return;
  HWND combo = GetDlgItem(dialog, controlId);
  if (!combo || !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return;
  const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selection < 0) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND list = DroppedList(combo);
  POINT at = ItemPosition(combo, selection);
  if (list) {
    RECT r{};
    GetWindowRect(list, &r);
    // The cursor is moved only when it is already over the list, so a pointer resting elsewhere
    // stays put.
    if (!PtInRect(&r, cursor)) return;
    // A quarter of the row's height puts the cursor inside the item and not on its edge: 4 pixels
    // down in a row of 16.
    at.y += LONG(SendMessageW(list, LB_GETITEMHEIGHT, WPARAM(selection), 0)) / 4;
  }
  SetCursorPos(cursor.x, at.y);
}

void ComboSelectionGuard(HWND dialog, WPARAM wParam, LPARAM lParam) {
  HWND sender = reinterpret_cast<HWND>(lParam);
  const int id = LOWORD(wParam);
  if (sender && IsComboClass(sender) && SendMessageW(sender, CB_GETEXTENDEDUI, 0, 0)) {
    switch (HIWORD(wParam)) {
      case CBN_DROPDOWN:
        g_guard.controlId = id;
        g_guard.selection = SendMessageW(sender, CB_GETCURSEL, 0, 0);
        break;
      case CBN_SELENDCANCEL:
        // Posted, so the old selection is set after the combo has finished its own handling of the
        // cancel.
        if (g_guard.selection >= 0) PostMessageW(sender, CB_SETCURSEL, WPARAM(g_guard.selection), 0);
        g_guard.selection = -1;
        break;
      case CBN_SELENDOK: g_guard.selection = -1; break;
      case CBN_CLOSEUP: g_guard.controlId = 0; break;
    }
    return;
  }
  // Another control, a menu or an accelerator took over while a list was dropped.
  HWND combo = g_guard.controlId ? GetDlgItem(dialog, g_guard.controlId) : nullptr;
  if (!combo || combo == sender || g_guard.selection < 0) return;
  const LRESULT selection = g_guard.selection;
  // Closing the list makes the combo send notifications that come back into this function. With
  // the state emptied first they find nothing to restore; the selection was copied above for the
  // last message.
  g_guard = {};
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
}

void ComboTipPreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Only direct children are visited. The low two style bits hold the combo's type.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsComboClass(child) && (GetWindowLongW(child, GWL_STYLE) & 3)) SendMessageW(child, CB_SETEXTENDEDUI, TRUE, 0);
    return;
  }
  if (message != WM_COMMAND) return;
  HWND sender = reinterpret_cast<HWND>(lParam);
  const int id = LOWORD(wParam);
  switch (HIWORD(wParam)) {
    case CBN_SELCHANGE:
      // Notification codes are shared: an accelerator also has 1 in the high word, but its null
      // sender keeps it out.
      if (sender) MoveCursorToComboSelection(dialog, id);
      break;
    case CBN_DROPDOWN:
      if (sender && IsComboClass(sender)) {
        g_drop.combo = sender;
        g_drop.lastSelection = -1;
        // The control id doubles as the timer id, which is how CBN_CLOSEUP finds the timer to
        // kill.
        g_drop.timer = SetTimer(dialog, UINT_PTR(id), kTipTick, ComboItemTipTimerProc);
      }
      break;
    case CBN_CLOSEUP:
      if (sender && sender == g_drop.combo) {
        g_drop.combo = nullptr;
        DestroyTip();
        KillTimer(dialog, UINT_PTR(id));
        g_drop.timer = 0;
      }
      break;
  }
  // The guard gets every WM_COMMAND, not just those of combos, since a command from elsewhere is
  // its sign that a drop was interrupted.
  ComboSelectionGuard(dialog, wParam, lParam);
}
