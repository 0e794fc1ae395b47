// The display-string exports that the device-data library binds by name for the dialogs it hosts. In a file of
// their own so that only a library that links them exports them.
#include "dialog_functions.h"

QV_EXPORT int WINAPI ReplaceDlgDispString(HWND window, const DisplayStringRow *rows) {
  return ReplaceDlgDispStringRows(window, rows);
}

QV_EXPORT int WINAPI ReplaceDlgDispStringCmnItem(HWND window, const DisplayStringRow *rows) {
  return SetCommonItemTexts(window, rows);
}
