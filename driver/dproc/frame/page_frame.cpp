/*
 * Opens modal dialogs from resource templates, prepares template copies with another font, and
 * holds the handles of the image and template libraries. MyDialogBox switches off the My Tab
 * marker of the sheet for as long as the dialog runs and puts it back afterwards. The library
 * handles are process-wide values stored by their setters; nothing here loads or frees them.
 */
#include "page_frame.h"

#include <cstring>
#include <vector>

#include "dialog_functions.h"
#include "dialog_template.h"
#include "settings_helpers.h"
#include "sheet_context.h"

namespace {

HINSTANCE g_imageLibrary = nullptr;
HINSTANCE g_templateLibrary = nullptr;

// An extended dialog template carries this value in its second word, where a plain one has the
// upper half of its style.
constexpr WORD kExSignature = 0xFFFF;

// The context whose My Tab marker a dialog suspends: none for the templates opened without a sheet; for 170 the
// record's first member.
const SheetContext *MarkerContext(int templateId, LPARAM context) {
  if (!context) return nullptr;
  switch (templateId) {
    case 199:
    case 2171:
    case 2178:
    case 3229:
      return nullptr;
    case 170:
      return *reinterpret_cast<SheetContext *const *>(context);
    default:
      return reinterpret_cast<const SheetContext *>(context);
  }
}

}  // namespace

UINT LoadDialogTemplate(HINSTANCE library, UINT templateId, void *buffer, UINT size) {
  HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!found) return 0;
  const DWORD bytes = SizeofResource(library, found);
  const void *data = LockResource(LoadResource(library, found));
  // The doubled size leaves room for a longer face name: a 600-byte resource asks for 1200. A null
  // or short buffer is not written to, so a first call can ask for the size.
  const UINT needed = bytes * 2;
  if (!data || !buffer || size < needed) return needed;
  std::memcpy(buffer, data, bytes);
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  WORD points = 8;
  if (dc) {
    // A twip is a twentieth of a point: at 96 dpi a height of -12 pixels is 180 twips, hence 9
    // points. The sign depends on the axis direction, so it is dropped.
    SetMapMode(dc, MM_TWIPS);
    POINT p{0, font.lfHeight};
    DPtoLP(dc, &p, 1);
    points = static_cast<WORD>((p.y < 0 ? -p.y : p.y) / 20);
    DeleteDC(dc);
  }
  font.lfFaceName[31] = 0;
  if (!RewriteDialogTemplateFont(static_cast<BYTE *>(buffer), bytes, size, font.lfFaceName, points,
                                 static_cast<WORD>(font.lfWeight), font.lfItalic, font.lfCharSet))
    std::memcpy(buffer, data, bytes);  // a template that cannot be rewritten is used as it stands
  return needed;
}

INT_PTR WINAPI MyDialogBox(HINSTANCE library, HWND owner, int templateId, DLGPROC procedure, LPARAM context) {
  DWORD *marker = nullptr;
  DWORD savedMarker = 0;
  if (const SheetContext *ctx = MarkerContext(templateId, context)) {
    SheetUiState *ui = GetSheetUiState(ctx);
    if (ui && ui->myTabState) {
      // The first DWORD of the state is the marker ShowDialogHint checks; while it is set, a
      // dialog opened from My Tab would show no hints.
      marker = static_cast<DWORD *>(ui->myTabState);
      savedMarker = *marker;
      *marker = 0;
    }
  }
  INT_PTR result = 0;
  bool shown = false;
  if (IsVistaOrLater()) {
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    const DWORD bytes = found ? SizeofResource(library, found) : 0;
    const void *data = found ? LockResource(LoadResource(library, found)) : nullptr;
    if (data && bytes >= 18) {
      // Resource memory is read-only, so the style is changed in a copy.
      std::vector<BYTE> copy(bytes * 2);
      std::memcpy(copy.data(), data, bytes);
      WORD signature;
      std::memcpy(&signature, copy.data() + 2, 2);
      // Only a plain template starts with its style; in an extended one these four bytes are
      // version and signature and must stay.
      if (signature != kExSignature) {
        DWORD style;
        std::memcpy(&style, copy.data(), 4);
        style &= ~static_cast<DWORD>(DS_CONTEXTHELP);
        std::memcpy(copy.data(), &style, 4);
      }
      result = DialogBoxIndirectParamW(library, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), owner, procedure,
                                       context);
      shown = true;
    }
  }
  // Also reached when the template is missing or shorter than the 18-byte fixed header.
  if (!shown) result = DialogBoxParamW(library, MAKEINTRESOURCEW(templateId), owner, procedure, context);
  if (marker) *marker = savedMarker;
  return result;
}

void SetImgResInst(HINSTANCE library) {
  g_imageLibrary = library;
  SetDialogImageLibrary(library);
}

void SetDialogTemplateLibrary(HINSTANCE library) { g_templateLibrary = library; }
HINSTANCE GetDialogTemplateLibrary() { return g_templateLibrary; }

HINSTANCE WINAPI GetImgResInst() { return g_imageLibrary; }
INT_PTR WINAPI FaxCoverSheet_PopupDialog() { return -1; }
INT_PTR WINAPI Popup_FaxSendToDlg() { return 2; }
