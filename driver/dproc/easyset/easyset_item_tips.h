// Tooltips on the items of a dropped list whose texts the caller keeps by item index (the Easy Set combo shows
// each entry's comment): a 100 ms timer follows the selected item while the list is dropped.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ItemTipNode {
  LONG index;
  std::u16string text;
};

struct ItemTipState {
  std::vector<ItemTipNode> nodes;
  HWND dialog = nullptr;
  HWND combo = nullptr;
  HWND tip = nullptr;
  UINT_PTR timer = 0;
  LRESULT lastSelection = -1;
  std::u16string shown;
};

void AddItemTip(ItemTipState *state, LONG index, std::u16string text);
// Frees the nodes, kills the timer, destroys the tooltip and clears the state.
void ResetItemTips(ItemTipState *state);
// CBN_DROPDOWN starts following the list, CBN_CLOSEUP stops, CBN_SELCHANGE moves the cursor on old systems.
void ItemTips_OnCommand(ItemTipState *state, HWND dialog, WPARAM wParam, LPARAM lParam);
void CALLBACK ItemTipTimerProc(HWND dialog, UINT message, UINT_PTR timer, DWORD time);
// The tip of the selected item while it is visible in the dropped list; deactivated otherwise.
void UpdateItemTip(ItemTipState *state, UINT_PTR timer);
void MoveCursorToListSelection(HWND dialog, int controlId);
// The state whose list is dropped (one at a time), none otherwise.
ItemTipState *ActiveItemTips();
