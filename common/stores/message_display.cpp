/*
 * Builds an image list from bitmap resources, drops a control's area from pending painting, and
 * shows a wait cursor over nested steps. The first two are self-contained calls. The cursor
 * functions share a WaitCursorState made by WaitCursor, which counts the open steps and is freed
 * by WaitCursorDelete.
 */
#include "message_display.h"

#include <cstring>
#include <new>

namespace qv::stores {
namespace {

constexpr int kIconSize = 15;
constexpr int kIconCount = 3;

// Band `index` of a strip that holds kIconCount equal bands side by side, as a bitmap of its own.
HBITMAP CutBand(HDC screen, HBITMAP strip, const BITMAP &info, int index) {
  int width = info.bmWidth / kIconCount;
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC is monochrome and would give a monochrome
  // bitmap.
  HBITMAP band = CreateCompatibleBitmap(screen, width, info.bmHeight);
  HGDIOBJ old_from = SelectObject(from, strip), old_to = SelectObject(to, band);
  BitBlt(to, 0, 0, width, info.bmHeight, from, index * width, 0, SRCCOPY);
  // Both bitmaps must leave the DCs here: a bitmap selected into one DC cannot be selected into
  // another or deleted.
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  return band;
}

}  // namespace

HIMAGELIST BuildStopIconStrip(HMODULE imageLibrary) {
  HIMAGELIST list = ImageList_Create(kIconSize, kIconSize, ILC_MASK | ILC_COLOR24, kIconCount, 0);
  if (!list || !imageLibrary) return list;
  HBITMAP icons = LoadBitmapW(imageLibrary, MAKEINTRESOURCEW(kStopIconBitmap));
  HBITMAP masks = LoadBitmapW(imageLibrary, MAKEINTRESOURCEW(kStopIconMaskBitmap));
  BITMAP icon_info{}, mask_info{};
  if (icons && masks && GetObjectW(icons, sizeof icon_info, &icon_info) &&
      GetObjectW(masks, sizeof mask_info, &mask_info) && icon_info.bmWidth >= kIconCount &&
      mask_info.bmWidth >= kIconCount) {
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < kIconCount; ++i) {
      HBITMAP icon = CutBand(screen, icons, icon_info, i), mask = CutBand(screen, masks, mask_info, i);
      ImageList_Add(list, icon, mask);
      // ImageList_Add copies the pixels, so the bands are freed at once.
      DeleteObject(icon);
      DeleteObject(mask);
    }
    ReleaseDC(nullptr, screen);
  }
  if (icons) DeleteObject(icons);
  if (masks) DeleteObject(masks);
  return list;
}

void ValidateControlRect(const void *sheetState, HWND dialog, int controlId) {
  HWND painter = dialog;
  if (sheetState && std::memcmp(sheetState, "VQMT", 4) == 0) painter = GetAncestor(dialog, GA_ROOT);
  HWND control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
  // ValidateRect with no window would redraw every window, hence the test of `painter`.
  if (!painter || !control) return;
  RECT r;
  if (!GetWindowRect(control, &r)) return;
  MapWindowPoints(HWND_DESKTOP, painter, reinterpret_cast<POINT *>(&r), 2);
  ValidateRect(painter, &r);
}

WaitCursorState *WaitCursor() {
  auto *state = new (std::nothrow) WaitCursorState;
  if (state) state->wait = LoadCursorW(nullptr, IDC_WAIT);
  return state;
}

void WaitCursorShow(WaitCursorState *state) {
  if (!state || state->depth >= kWaitCursorMaxDepth) return;
  HCURSOR previous = SetCursor(state->wait);
  // Saved only at depth 0: in a nested step SetCursor normally returns the wait cursor itself,
  // which would replace the one to put back.
  if (state->depth == 0) state->saved = previous;
  ++state->depth;
}

void WaitCursorRestore(WaitCursorState *state) {
  if (!state || state->depth == 0) return;
  if (--state->depth == 0) SetCursor(state->saved);
}

void WaitCursorDelete(WaitCursorState *state) {
  if (!state) return;
  if (state->depth > 0) SetCursor(state->saved);
  delete state;
}

}  // namespace qv::stores
