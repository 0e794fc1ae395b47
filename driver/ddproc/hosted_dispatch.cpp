// The hook's routing: the hook id names the page or dialog that calls; the colour setting members and the
// Configure page's media type button are handled here, everything else is returned unhandled.
#include "hosted_dialogs.h"

namespace ddproc {

LRESULT DispatchDeviceDialog(const HostedDialogTable &table, LONG colourClass, int hookId, HWND dialog, UINT message,
                             WPARAM wParam, LPARAM lParam, BOOL *handled) {
  if (hookId == kHookConfigurePage) {
    // Only the click itself, and only on a page that carries its sheet.
    if (message == WM_COMMAND && wParam == kMediaTypeButton && GetWindowLongPtrW(dialog, DWLP_USER) &&
        table.openMediaDialog)
      table.openMediaDialog(dialog);
    return 0;
  }
  HostedDialogProc proc = nullptr;
  for (size_t i = 0; i < table.count; ++i)
    if (table.rows[i].hookId == hookId) proc = table.rows[i].proc;
  if (hookId == 123 && colourClass == 3) proc = table.class3Of123;
  return proc ? proc(dialog, message, wParam, lParam, handled) : 0;
}

}  // namespace ddproc
