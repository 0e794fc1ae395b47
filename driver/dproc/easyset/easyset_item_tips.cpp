/*
 * Shows a tracking tooltip beside the selected entry of a dropped combo list. The combo's
 * notifications start and stop a timer, and each tick works out afresh from the live windows
 * whether a tip belongs on screen, where, and with which text. The texts have to be added under
 * the indices the combo itself uses, and a state must be reset before it is freed, since the timer
 * and the pointer to the active state still lead to it.
 */
#include "easyset_item_tips.h"

#include <commctrl.h>

#include "combo_tips.h"
#include "page_hints.h"

namespace {

constexpr UINT kTipTick = 100;

// Only one list can be dropped at a time; the timer reaches its state here.
ItemTipState *g_active = nullptr;

HWND DroppedList(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(combo, &info) || !info.hwndList || !IsWindowVisible(info.hwndList)) return nullptr;
  return info.hwndList;
}

// hwnd and uId together name the tool in each message, so the pair must stay the same while the
// tooltip lives. The text points into state->shown, which has to be set before this is called.
TOOLINFOW Tool(ItemTipState *state) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = state->dialog;
  tool.uId = 1;
  tool.lpszText = state->shown.data();
  return tool;
}

void Deactivate(ItemTipState *state) {
  if (!state->tip) return;
  TOOLINFOW tool = Tool(state);
  SendMessageW(state->tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void StopTimer(ItemTipState *state) {
  if (state->timer && state->dialog) KillTimer(state->dialog, state->timer);
  state->timer = 0;
}

void DestroyTip(ItemTipState *state) {
  if (state->tip && IsWindow(state->tip)) DestroyWindow(state->tip);
  state->tip = nullptr;
  state->shown.clear();
}

}  // namespace

ItemTipState *ActiveItemTips() { return g_active; }

void AddItemTip(ItemTipState *state, LONG index, std::u16string text) {
  if (state) state->nodes.push_back({index, std::move(text)});
}

void ResetItemTips(ItemTipState *state) {
  if (!state) return;
  // Needs state->dialog to kill the timer, so it runs before the handles are cleared below.
  StopTimer(state);
  DestroyTip(state);
  if (g_active == state) g_active = nullptr;
  state->nodes.clear();
  state->dialog = state->combo = nullptr;
  state->lastSelection = -1;
}

void ItemTips_OnCommand(ItemTipState *state, HWND dialog, WPARAM wParam, LPARAM lParam) {
  if (!state) return;
  HWND sender = reinterpret_cast<HWND>(lParam);
  switch (HIWORD(wParam)) {
    case CBN_DROPDOWN:
      StopTimer(state);
      state->lastSelection = -1;
      state->dialog = dialog;
      state->combo = sender;
      state->timer = SetTimer(dialog, UINT_PTR(LOWORD(wParam)) + GetTickCount(), kTipTick, ItemTipTimerProc);
      g_active = state;
      break;
    case CBN_CLOSEUP:
      StopTimer(state);
      DestroyTip(state);
      state->combo = nullptr;
      if (g_active == state) g_active = nullptr;
      break;
    case CBN_SELCHANGE: MoveCursorToListSelection(dialog, LOWORD(wParam)); break;
  }
}

void CALLBACK ItemTipTimerProc(HWND, UINT, UINT_PTR timer, DWORD) { UpdateItemTip(g_active, timer); }

void UpdateItemTip(ItemTipState *state, UINT_PTR timer) {
  // A WM_TIMER queued before KillTimer can still arrive; its old id no longer matches and it is
  // dropped.
  if (!state || timer != state->timer || !state->combo || !IsWindow(state->combo)) return;
  const LRESULT selection = SendMessageW(state->combo, CB_GETCURSEL, 0, 0);
  const ItemTipNode *node = nullptr;
  for (const ItemTipNode &n : state->nodes)
    if (n.index == selection) node = &n;
  HWND list = DroppedList(state->combo);
  if (!node || node->text.empty() || !list) {
    Deactivate(state);
    return;
  }
  RECT r{};
  GetWindowRect(list, &r);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  // Adds the heights of the visible items above the selection: with the list's top at 200, item 3
  // shown first, item 5 selected and items 16 high, y becomes 232 and the list must reach down to
  // at least 248.
  LONG y = r.top;
  for (LRESULT i = top; i < selection; ++i) y += LONG(SendMessageW(list, LB_GETITEMHEIGHT, WPARAM(i), 0));
  const LONG height = LONG(SendMessageW(list, LB_GETITEMHEIGHT, WPARAM(selection), 0));
  // Only an item the list shows has a tip.
  if (selection < top || r.bottom < y + height) {
    Deactivate(state);
    return;
  }
  const bool changed = selection != state->lastSelection || node->text != state->shown;
  state->lastSelection = selection;
  if (!state->tip) {
    state->tip = CreateTooltipWindow(state->dialog);
    if (!state->tip) return;
    SendMessageW(state->tip, TTM_SETMAXTIPWIDTH, 0, 1024);
    state->shown = node->text;
    TOOLINFOW tool = Tool(state);
    SendMessageW(state->tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (changed) {
    // Hidden while the text changes, so the new text does not appear beside the old item.
    Deactivate(state);
    state->shown = node->text;
    TOOLINFOW tool = Tool(state);
    SendMessageW(state->tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  TOOLINFOW tool = Tool(state);
  SendMessageW(state->tip, TTM_TRACKPOSITION, 0, MAKELPARAM(r.right, y));
  SendMessageW(state->tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void MoveCursorToListSelection(HWND dialog, int controlId) { MoveCursorToComboSelection(dialog, controlId); }
