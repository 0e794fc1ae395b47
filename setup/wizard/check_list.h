// The step pages with report lists: made at the frame's left edge with the list-view class registered, and
// their check boxes (a row's state image: 1 unticked, 2 ticked).
#pragma once
#include "commctrl.h"
#include "windows.h"
#include "wizard/page_core.h"

inline BOOL CreateListPageAtLeftEdge(PageCore *page, HWND parent, const RECT &rect, bool list_view = true) {
  if (list_view) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
  }
  RECT r = rect;
  r.left = 0;
  return page->PageCore::CreatePage(parent, r);
}

inline int ListStateImage(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

inline bool AnyListRowTicked(HWND list) {
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rows; ++i)
    if (ListStateImage(static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK))) == 2)
      return true;
  return false;
}
