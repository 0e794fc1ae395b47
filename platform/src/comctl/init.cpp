// InitCommonControls(Ex): registers the common control classes as system classes.
#include <mutex>

#include <windows.h>

#include "comctl/classes.h"
#include "qv/window_classes.h"
#include "win/commctrl.h"

namespace qv::comctl {

// Gives a control class double clicks and room for one state pointer, and registers the area's
// classes together, once, whichever entry point is called first. Later or simultaneous calls wait
// on the once flag and do nothing more.
void register_control_class(LPCWSTR name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  // The window procedures keep their state pointer at offset 0 of these bytes.
  wc.cbWndExtra = sizeof(void *);
  wc.lpszClassName = name;
  qv::user::register_system_class(wc);
}

void register_classes() {
  static std::once_flag once;
  std::call_once(once, [] { 
    register_tab_class();
    register_updown_class();
    register_trackbar_class();
    register_progress_class();
    register_header_class();
    register_listview_class();
    register_tooltip_class();
    register_animate_class();
  });
}

}  // namespace qv::comctl

void WINAPI InitCommonControls(void) { qv::comctl::register_classes(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  // The size is checked but the requested class bits are not read: the full set is registered.
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qv::comctl::register_classes();
  return TRUE;
}
