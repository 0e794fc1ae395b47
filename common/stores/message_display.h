// Small display helpers used with the settings library's messages: the stop-icon image strip, the redraw
// guard of controls on hosted pages, and the wait cursor.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace qv::stores {

inline constexpr int kStopIconBitmap = 10034;      // three 15 x 15 icons side by side
inline constexpr int kStopIconMaskBitmap = 10035;  // their mask

// A masked image list of the three stop icons from the image and string library; empty (but made) when the
// library or its bitmaps are missing. The caller destroys it with ImageList_Destroy.
HIMAGELIST BuildStopIconStrip(HMODULE imageLibrary);

// Takes the control's rectangle out of the update region of the window that paints it: the dialog, or its
// root window when the page is hosted (the sheet's state record begins with "VQMT"). `sheetState` may be none.
void ValidateControlRect(const void *sheetState, HWND dialog, int controlId);

// The wait cursor over nested steps: the first step saves the cursor that was shown, the last one that ends
// puts it back.
struct WaitCursorState {
  HCURSOR wait = nullptr;
  HCURSOR saved = nullptr;
  int depth = 0;
};
inline constexpr int kWaitCursorMaxDepth = 16;
WaitCursorState *WaitCursor();
void WaitCursorShow(WaitCursorState *state);
// Ends one step; at the outermost the saved cursor is shown again.
void WaitCursorRestore(WaitCursorState *state);
// Puts the saved cursor back when a step is still open, then frees the object (none is fine).
void WaitCursorDelete(WaitCursorState *state);

}  // namespace qv::stores
