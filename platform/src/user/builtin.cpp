// The built-in classes, registered once the window system is first used.
#include "user/controls.h"
#include "user/dialog.h"

namespace qv::user {

void register_builtin_classes() {
  register_dialog_class();
  register_button_class();
  register_edit_class();
  register_static_class();
  register_listbox_classes();
  register_combobox_class();
  register_scrollbar_class();
}

void send_draw_item(HWND control, UINT type, UINT item, UINT action, UINT state, RECT rc, ULONG_PTR data,
                    HWND owner) {
  if (!owner) owner = notify_target(control);
  if (!owner) return;
  DRAWITEMSTRUCT dis{type, UINT(GetDlgCtrlID(control)), item, action, state, control, window_dc(control), rc, data};
  // The owner draws with the control's font, as it would on the control's own DC.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dis.hDC, font) : nullptr;
  // What the owner draws stays inside the item, as Windows clips it for controls (a long text never runs
  // under a combo's drop button or past the control).
  const int saved = SaveDC(dis.hDC);
  IntersectClipRect(dis.hDC, rc.left, rc.top, rc.right, rc.bottom);
  SendMessageW(owner, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
  if (saved) RestoreDC(dis.hDC, saved);
  if (old) SelectObject(dis.hDC, old);
  release_window_dc(control, dis.hDC);
}

UINT send_measure_item(HWND control, UINT type, UINT item, UINT height, ULONG_PTR data, HWND owner) {
  if (!owner) owner = notify_target(control);
  RECT r{};
  GetClientRect(control, &r);
  MEASUREITEMSTRUCT mis{type, UINT(GetDlgCtrlID(control)), item, UINT(r.right), height, data};
  if (owner) SendMessageW(owner, WM_MEASUREITEM, WPARAM(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  return mis.itemHeight;
}

}  // namespace qv::user
