// Where a template child dialog and the standard controls of the file dialog go.
#include <algorithm>
#include <vector>

#include "commdlg/file.h"

namespace qv::commdlg {
namespace {

RECT rect_in(HWND parent, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Lists direct children only, gathered up front so that moving them does not happen inside the
// GetWindow walk.
std::vector<HWND> children(HWND parent, HWND except) {
  std::vector<HWND> out;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w != except) out.push_back(w);
  return out;
}

void move_by(HWND parent, HWND w, int dx, int dy) {
  RECT r = rect_in(parent, w);
  SetWindowPos(w, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// AdjustWindowRectEx adds caption and borders to the wanted client size; passing cx and cy
// straight to SetWindowPos would let the frame eat into the room for the controls.
void resize_client(HWND w, int cx, int cy) {
  RECT frame{0, 0, cx, cy};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(w, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(w, GWL_EXSTYLE)));
  SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void place_child(HWND dlg, HWND child) {
  std::vector<HWND> standard = children(dlg, child);
  RECT area{};
  for (HWND w : standard) {
    RECT r = rect_in(dlg, w);
    if (IsRectEmpty(&area)) area = r;
    else UnionRect(&area, &area, &r);
  }
  RECT client;
  GetClientRect(dlg, &client);
  area.right = std::max(area.right, client.right);  // keep the dialog's own margins with the controls
  area.bottom = std::max(area.bottom, client.bottom);
  // Measuring from the client origin keeps each control's own offset when the whole block is moved
  // later.
  area.left = area.top = 0;
  RECT own;
  GetClientRect(child, &own);
  int w = area.right, h = area.bottom;
  int cx, cy;
  if (HWND slot = GetDlgItem(child, stc32)) {
    RECT r = rect_in(child, slot);
    // How much the slot must grow, never negative: controls needing 400 in a 300 wide slot give dw
    // = 100, while a 500 wide slot gives 0.
    int dw = std::max(0, int(w - (r.right - r.left))), dh = std::max(0, int(h - (r.bottom - r.top)));
    // Compared with the slot's old edges: a control starting at or past its right edge moves by
    // dw, one at or below its bottom by dh.
    for (HWND c : children(child, slot)) {
      RECT cr = rect_in(child, c);
      move_by(child, c, cr.left >= r.right ? dw : 0, cr.top >= r.bottom ? dh : 0);
    }
    SetWindowPos(slot, nullptr, r.left, r.top, std::max(w, int(r.right - r.left)),
                 std::max(h, int(r.bottom - r.top)), SWP_NOZORDER | SWP_NOACTIVATE);
    // The child is put at 0,0 of the dialog, so the slot's position in the child also serves as
    // the offset in the dialog.
    for (HWND c : standard) move_by(dlg, c, r.left, r.top);
    cx = own.right + dw;
    cy = own.bottom + dh;
    // The standard controls are siblings of the child, so it goes to the bottom of the z-order to
    // stay behind them.
    SetWindowPos(child, HWND_BOTTOM, 0, 0, cx, cy, SWP_NOACTIVATE);
  } else {
    cx = std::max(w, int(own.right));
    cy = h + own.bottom;
    SetWindowPos(child, HWND_BOTTOM, 0, h, cx, own.bottom, SWP_NOACTIVATE);
  }
  resize_client(dlg, std::max(cx, w), std::max(cy, h));
}

}  // namespace qv::commdlg
