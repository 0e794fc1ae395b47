// The printer view: the record the device-data library draws the printer from, and the pane's dispatch between
// the paper, quality and printer views.
#include <cstring>

#include "device_data_library.h"
#include "device_options.h"
#include "preview_internal.h"

namespace {

DrawPrinterViewFn g_drawPrinterView = nullptr;

// The record is packed, so its flag arrays may sit at any address.
void SetFlag(void *flags, const int *codes, int count, LONG code) {
  const LONG one = 1;
  for (int i = 0; i < count; ++i)
    if (codes[i] == code) std::memcpy(static_cast<BYTE *>(flags) + size_t(i) * sizeof one, &one, sizeof one);
}

// A tray name in the ANSI code page, at most 31 bytes and never a character cut in two.
void AnsiTrayName(const WCHAR (&name)[32], char (&out)[32]) {
  std::memset(out, 0, sizeof out);
  int used = 0;
  for (int i = 0; i < 32 && name[i];) {
    // A surrogate pair is one character.
    const int units = (name[i] >= 0xD800 && name[i] < 0xDC00 && i + 1 < 32 && name[i + 1] >= 0xDC00 &&
                       name[i + 1] < 0xE000) ? 2 : 1;
    char one[8];
    const int n = WideCharToMultiByte(CP_ACP, 0, &name[i], units, one, sizeof one, nullptr, nullptr);
    if (n <= 0 || used + n > 31) break;
    std::memcpy(out + used, one, size_t(n));
    used += n;
    i += units;
  }
}

LONG Held(const PreviewUiState *state, int index, LONG value) {
  return state && state->holds[index].bSet ? state->holds[index].value : value;
}

}  // namespace

void SetDrawPrinterView(DrawPrinterViewFn fn) { g_drawPrinterView = fn; }

namespace preview {
// A painter set for the process wins; otherwise the device-data library's, while the settings library has it.
DrawPrinterViewFn PrinterPainter() {
  if (g_drawPrinterView) return g_drawPrinterView;
  return DeviceDataFunction<DrawPrinterViewFn>(DeviceDataEntry::DrawPrinterView);
}
}  // namespace preview

void FillPrinterViewInfo(BYTE settingsFlag, const SheetContext *ctx, PrinterViewInfo *out) {
  if (!out) return;
  DeviceOptionBlock *options = ctx ? GetSheetDeviceOptions(ctx) : nullptr;
  if (!options) return;
  out->bSettings = settingsFlag;
  out->deviceOptionTable = ProcessDeviceOptionList();
  out->deviceOptionState = options;
  if (settingsFlag == 0) return;
  const OEMDEV *b = GetWorkOEMDev(ctx);
  if (!b) return;
  const SheetUiState *ui = GetSheetUiState(ctx);
  const PreviewUiState *holds = ui ? &ui->preview : nullptr;
  const LONG tray = Held(holds, kHoldDefaultSource, b->nDefaultSource);
  if (const ModelInfo *m = preview::Model(); m && m->pInTray) {
    for (const TrayItem *t = m->pInTray; t->head.szKey[0]; ++t) {
      if (t->head.nValue != tray) continue;
      AnsiTrayName(t->szText, out->szInTray);
      break;
    }
  }
  static constexpr int kBins[12] = {258, 271, 272, 274, 276, 273, 275, 277, 278, 279, 280, 281};
  SetFlag(out->abOutBin, kBins, 12, Held(holds, kHoldOutBin, b->nOutBin));
  out->bCenterStapleFold = Held(holds, kHoldCenterStapleFold, b->bCenterStapleFold) ? 1 : 0;
  out->bTrim = b->bTrim ? 1 : 0;
  const LONG folding = Held(holds, kHoldFoldingOn, b->bFolding);
  out->bFolding = folding;
  if (!folding) return;
  const LONG mode = Held(holds, kHoldFoldingMode, b->nFoldingMode);
  static constexpr int kModes[4] = {3, 4, 5, 6};
  static constexpr int kModes2[11] = {15, 13, 14, 1, 2, 7, 8, 9, 10, 11, 12};
  SetFlag(out->abFoldingMode, kModes, 4, mode);
  SetFlag(out->abFoldingMode2, kModes2, 11, mode);
}

void PaintPreviewPane(int pageId, HWND dialog, HDC dc, const RECT *pane, const SheetContext *ctx, DWORD selector) {
  if (!dc || !pane || !ctx) return;
  const bool printerPage = pageId == kPagePrinterA || pageId == kPagePrinterB;
  const SheetUiState *ui = GetSheetUiState(ctx);
  const bool printerView = ui && ui->preview.bPrinterView;
  if (!printerPage && !printerView) {
    const BOOL snapshot = selector == kPreviewSnapshot;
    if (pageId == kPageQuality) DrawQualityView(dc, pane, ctx, snapshot);
    else DrawPaperView(dc, pane, ctx, snapshot);
    return;
  }
  const DrawPrinterViewFn painter = preview::PrinterPainter();
  if (!painter) return;
  PrinterViewInfo info{};
  if (HWND scroll = GetPreviewScrollWindow(pageId, dialog))
    SetViewportOrgEx(dc, -GetScrollPos(scroll, SB_HORZ), -GetScrollPos(scroll, SB_VERT), nullptr);
  FillPrinterViewInfo(printerPage ? 0 : 1, ctx, &info);
  RECT picture{pane->left + 2, pane->top + 2, pane->right - 2, pane->bottom - 2};
  painter(dc, &picture, &info);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  DrawPreviewFrame(dc, pane);
}
