// Owner-drawn list items and bitmap buttons: a system icon or a bitmap strip frame of the image library, then the
// item's text in the owner-draw colours of its state.
#include <string>

#include "dialog_functions.h"

namespace {

// Draws the contents of owner-drawn list items and buttons: a picture at the left, then text
// coloured by the item's state. Button bitmaps come from this one process-wide library handle, so
// it has to be set before the first button is painted; until then only the text appears. They are
// loaded and freed within the call, with nothing cached between paints. The background fill covers
// the whole item and therefore has to come before picture and text.
HINSTANCE g_imageLibrary = nullptr;

// Selection is tested first, so an item both selected and disabled takes the highlight text
// colour.
COLORREF TextColour(UINT state) {
  if (state & ODS_SELECTED) return GetSysColor(COLOR_HIGHLIGHTTEXT);
  if (state & ODS_DISABLED) return GetSysColor(COLOR_GRAYTEXT);
  return GetSysColor(COLOR_WINDOWTEXT);
}

void DrawItemText(const DRAWITEMSTRUCT &item, int x, int y, LPCWSTR text) {
  // Colour and background mode are put back afterwards, because the device context belongs to the
  // caller and later drawing would inherit them.
  COLORREF oldColour = SetTextColor(item.hDC, TextColour(item.itemState));
  int oldMode = SetBkMode(item.hDC, TRANSPARENT);
  TextOutW(item.hDC, x, y, text, static_cast<int>(wcslen(text)));
  SetBkMode(item.hDC, oldMode);
  SetTextColor(item.hDC, oldColour);
}

// The text beside a picture, vertically centred on the font's height.
void DrawCentredText(const DRAWITEMSTRUCT &item, int x, LPCWSTR text) {
  if (!text) return;
  TEXTMETRICW metrics{};
  GetTextMetricsW(item.hDC, &metrics);
  // A text 14 high in an item 20 high starts 3 pixels below the top.
  int height = item.rcItem.bottom - item.rcItem.top;
  DrawItemText(item, x, item.rcItem.top + (height - metrics.tmHeight) / 2, text);
}

int DialogBaseUnitX() { return LOWORD(GetDialogBaseUnits()); }

// Owns the loaded bitmap for one scope; an id of 0, an unset library or a failed load leaves the
// handle null. Pass it by reference, since a copy would delete the same handle twice.
struct Bitmap {
  HBITMAP handle = nullptr;
  explicit Bitmap(UINT id) {
    if (id && g_imageLibrary) handle = LoadBitmapW(g_imageLibrary, MAKEINTRESOURCEW(id));
  }
  ~Bitmap() {
    if (handle) DeleteObject(handle);
  }
};

// Stretches the frame at (0, sourceY) of `source` (sourceWidth x sourceHeight) onto the destination square.
void Blit(const DRAWITEMSTRUCT &item, HDC memory, const Bitmap &source, int x, int y, int size, int sourceY,
          int sourceWidth, int sourceHeight, DWORD rop) {
  // The old object goes back before returning: GDI does not delete a bitmap that is still selected
  // into a device context.
  HGDIOBJ old = SelectObject(memory, source.handle);
  StretchBlt(item.hDC, x, y, size, size, memory, 0, sourceY, sourceWidth, sourceHeight, rop);
  SelectObject(memory, old);
}

}  // namespace

void SetDialogImageLibrary(HINSTANCE library) { g_imageLibrary = library; }
HINSTANCE GetDialogImageLibrary() { return g_imageLibrary; }

BOOL DrawIconText2(const DRAWITEMSTRUCT *item, UINT iconId, LPCWSTR text) {
  if (!item || !item->hDC) return FALSE;
  const RECT &r = item->rcItem;
  if (iconId) {
    int size = r.bottom - r.top;
    // A null instance asks for one of the system's predefined icons, which are shared and must not
    // be destroyed.
    if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(iconId)))
      DrawIconEx(item->hDC, r.left, r.top, icon, size, size, 0, nullptr, DI_NORMAL);
  }
  if (!text) return TRUE;
  // Text starts 20 pixels in even without an icon, so that list rows line up; only the icon-less
  // edit field of a combo box moves it to 4.
  int x = !iconId && (item->itemState & ODS_COMBOBOXEDIT) ? r.left + 4 : r.left + 20;
  DrawItemText(*item, x, r.top + 1, text);
  return TRUE;
}

void DrawIconText(const DRAWITEMSTRUCT *item, UINT iconId, LPCWSTR text) { DrawIconText2(item, iconId, text); }

void DrawBitmapButton(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame, LPCWSTR text, int imageSize,
                      int sourceWidth) {
  if (!item || !item->hDC) return;
  const RECT &r = item->rcItem;
  int unit = DialogBaseUnitX();
  Bitmap image(imageId), mask(maskId);
  if (image.handle && imageSize > 0 && frame >= 0) {
    HDC memory = CreateCompatibleDC(item->hDC);
    int x = r.left + unit / 2, y = r.top + (r.bottom - r.top - imageSize) / 2;
    // Frames are stacked from top to bottom: frame 2 of a strip with size 16 starts at row 32.
    int sourceY = frame * imageSize;
    // The mask goes first: AND blackens the picture's shape and keeps the background where the
    // mask is white, then XOR puts the image into the black area. Without a mask the image itself
    // is ANDed, so its white parts let the background through.
    if (mask.handle) Blit(*item, memory, mask, x, y, imageSize, sourceY, sourceWidth, imageSize, SRCAND);
    Blit(*item, memory, image, x, y, imageSize, sourceY, sourceWidth, imageSize, mask.handle ? SRCINVERT : SRCAND);
    DeleteDC(memory);
  }
  // With a base unit of 8 and a 16-pixel picture, the picture covers 4 to 20 and the text starts
  // at 24. The text keeps that place when no bitmap loads.
  DrawCentredText(*item, r.left + unit + sourceWidth, text);
}

void DrawBitmapButton2(const DRAWITEMSTRUCT *item, UINT imageId, UINT maskId, int frame, LPCWSTR text,
                       UINT overlayImageId, UINT overlayMaskId) {
  if (!item || !item->hDC) return;
  constexpr int kSize = 32;
  const RECT &r = item->rcItem;
  int unit = DialogBaseUnitX();
  Bitmap image(imageId), mask(maskId);
  if (image.handle && mask.handle && frame >= 0) {
    HDC memory = CreateCompatibleDC(item->hDC);
    int x = r.left + unit / 2, y = r.top + (r.bottom - r.top - kSize) / 2;
    Blit(*item, memory, mask, x, y, kSize, frame * kSize, kSize, kSize, SRCAND);
    Blit(*item, memory, image, x, y, kSize, frame * kSize, kSize, kSize, SRCINVERT);
    // The overlay needs both its bitmaps, goes over the finished picture at the same place and
    // always uses its top frame.
    if (overlayImageId && overlayMaskId) {
      Bitmap overlay(overlayImageId), overlayMask(overlayMaskId);
      if (overlay.handle && overlayMask.handle) {
        Blit(*item, memory, overlayMask, x, y, kSize, 0, kSize, kSize, SRCAND);
        Blit(*item, memory, overlay, x, y, kSize, 0, kSize, kSize, SRCINVERT);
      }
    }
    DeleteDC(memory);
  }
  DrawCentredText(*item, r.left + unit + kSize, text);
}

SIZE GetBitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // GetObjectW returns the number of bytes stored, so a different size means the handle is no
  // bitmap.
  if (!bitmap || GetObjectW(bitmap, sizeof info, &info) != sizeof info) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

void FillItemBackground(const DRAWITEMSTRUCT *item) {
  if (!item) return;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool listBox = item->CtlType == ODT_LISTBOX;
  int colour;
  if (item->itemState & ODS_SELECTED) colour = disabled && !listBox ? COLOR_INACTIVECAPTION : COLOR_HIGHLIGHT;
  else colour = disabled && !listBox ? COLOR_BTNFACE : COLOR_WINDOW;
  HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
  FillRect(item->hDC, &item->rcItem, brush);
  DeleteObject(brush);
}

// DrawFocusRect works by XOR: a second call with the same rectangle removes the frame again.
void DrawItemFocusRect(const DRAWITEMSTRUCT *item) {
  if (item) DrawFocusRect(item->hDC, &item->rcItem);
}
