// The preview pane under every document page: the paper view (a picture of the printed sheet built from the
// image library's pictures), the quality view, the printer view the device-data library draws, the paper
// label, the settings icon panel, the shared page command with its view toggle and preview scrolling, and the
// Watermark Setting preview. The one header the pages include.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <vector>

#include "preview_ui_state.h"
#include "sheet_context.h"

// PaintPreviewPane's selector for the snapshot copy of the settings block.
constexpr DWORD kPreviewSnapshot = 0x10000;

// Page and control ids the pane knows.
constexpr int kPagePrinterA = 102, kPagePrinterB = 107, kPageQuality = 105;
constexpr int kIdViewToggle = 1130, kIdPrinterInfo = 1201, kIdIconPanel = 1123, kIdWatermarkPreview = 1693;

#pragma pack(push, 1)
// What the device-data library draws the printer from; all zero unless set.
struct PrinterViewInfo {
  BYTE bSettings;               // 1 on document pages, 0 on the printer pages
  const void *deviceOptionTable;   // the model's device-option table
  const void *deviceOptionState;   // the sheet's installed device options
  char szInTray[32];
  LONG abOutBin[12];            // bins 258, 271, 272, 274, 276, 273, 275, 277, 278, 279, 280, 281
  LONG bCenterStapleFold;
  BYTE reserved101[8];
  LONG abFoldingMode[4];        // modes 3, 4, 5, 6
  LONG bTrim;
  LONG abFoldingMode2[11];      // modes 15, 13, 14, 1, 2, 7, 8, 9, 10, 11, 12
  LONG bFolding;
};
#pragma pack(pop)
static_assert(sizeof(PrinterViewInfo) == 177);
static_assert(offsetof(PrinterViewInfo, szInTray) == 17 && offsetof(PrinterViewInfo, abOutBin) == 49 &&
              offsetof(PrinterViewInfo, bCenterStapleFold) == 97 && offsetof(PrinterViewInfo, abFoldingMode) == 109 &&
              offsetof(PrinterViewInfo, bTrim) == 125 && offsetof(PrinterViewInfo, abFoldingMode2) == 129 &&
              offsetof(PrinterViewInfo, bFolding) == 173);

using DrawPrinterViewFn = BOOL(WINAPI *)(HDC dc, const RECT *picture, PrinterViewInfo *info);
// The printer painter: by default the device-data library's DrawPrinterView, as the settings library's start-up
// bound it (unbound: no printer view); a painter set here takes its place (tests), null gives the default back.
void SetDrawPrinterView(DrawPrinterViewFn fn);

// ---- The pane ----

void PaintPreviewPane(int pageId, HWND dialog, HDC dc, const RECT *pane, const SheetContext *ctx, DWORD selector);
void DrawPaperView(HDC dc, const RECT *pane, const SheetContext *ctx, BOOL snapshot);
// The sunken frame on the rectangle.
void DrawPreviewFrame(HDC dc, const RECT *rect);
void DrawQualityView(HDC dc, const RECT *pane, const SheetContext *ctx, BOOL snapshot);
void FillPrinterViewInfo(BYTE settingsFlag, const SheetContext *ctx, PrinterViewInfo *out);

// Frame `frame` of an image/mask picture strip (vertical cells as wide as the picture; a picture taller than
// wide holds several) centred on the rectangle: mask with AND, image with XOR. FALSE when a picture is
// missing or the frame lies past the strip.
BOOL DrawPictureFrame(HDC dc, const RECT *rect, int image, int mask, int frame);

// ---- The paper label ----

void FormatPaperLabel(HDC dc, const RECT *inner, const SheetContext *ctx, const LOGFONTW *font, BOOL snapshot);
// The name of a paper: kind 0/1 the input list's display/label name, 2/3 the output list's. *inches gets the
// paper's unit flag.
void GetPaperSizeText(LONG code, const SheetContext *ctx, WCHAR *text260, int kind, BYTE *inches);
BOOL GetSidePaperSize(const SheetContext *ctx, const OEMDEV *block, LONG code, int side, SIZE *size, RECT *margins,
                      SIZE *fine);
void FormatFixedPoint(LONG value, LONG divisor, WCHAR *text64);
void FitTextWithEllipsis(HDC dc, WCHAR *text, int count, int width, int available);

// ---- The icon panel ----

void DrawSettingsIconPanel(HDC dc, const RECT *item, HWND dialog, HWND tooltip);

// ---- The page command, toggle and scrolling ----

LRESULT HandleCommonPageCommand(int pageId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SetViewToggleCaption(int pageId, HWND dialog, LONG printerView);
void EnablePrinterInfoButton(HWND dialog, const SheetContext *ctx);
HWND GetPreviewScrollWindow(int pageId, HWND dialog);
void SubclassPreviewScroll(int pageId, HWND dialog, const SheetContext *ctx);
void ResetPreviewScroll(int pageId, HWND dialog, ULONG_PTR ignored, const SheetContext *ctx);
LRESULT CALLBACK PreviewScrollWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Copying the device's (or middle server's) header/footer stamp items into a page: the setting dialogs'
// ApplyServerStampItems, bound at the library's attach; unbound, nothing is copied. The shared page command
// calls it at a page's start on models whose header/footer kind is "HeaderFooter".
using ServerStampItemsFn = void (*)(HWND window, const SheetContext *ctx);
void SetServerStampItems(ServerStampItemsFn fn);
void CopyServerStampItems(HWND window, const SheetContext *ctx);
// The URL the printer-information button opens for a device address, or false for an address that is no host
// name, IPv4 or IPv6 literal.
bool PrinterPageUrl(const char *address, WCHAR *url, int capacity);

// ---- The Watermark Setting preview ----

#pragma pack(push, 1)
struct WatermarkPreviewRecord {
  LONG paperTenthMm[4];  // {0, 0, width, length}, exchanged for a landscape document
  LONG zero[2];
  LONG widthHundredthIn, lengthHundredthIn;
  LONG paperPoints[4];   // {0, 0, width, length}
  WCHAR text[64];
  LOGFONTW font;
  COLORREF colour;
  LONG posX, posY;       // percent, y positive upward
  LONG frameKind;        // 1 none, 2 circle, 3 square
  RECT frame;            // in control pixels
};
#pragma pack(pop)
static_assert(sizeof(WatermarkPreviewRecord) == 300 && offsetof(WatermarkPreviewRecord, text) == 48 &&
              offsetof(WatermarkPreviewRecord, font) == 176 && offsetof(WatermarkPreviewRecord, colour) == 268 &&
              offsetof(WatermarkPreviewRecord, frame) == 284);

// ---- The sheet's paper lists the label reads custom and server papers from ----

namespace qv::stores {
struct PaperListRow;
}
// The sheet's input (side 0) or output (1) paper list and its row count; null while the list is not built. By
// default the lists the sheet's first page built in its UI state; a function set here takes their place (tests),
// null gives the default back.
using SheetPaperListFn = const qv::stores::PaperListRow *(*)(const SheetContext *ctx, int side, int *count);
void SetSheetPaperLists(SheetPaperListFn fn);
// A custom or server paper's dimension v (tenths of mm, fine in micrometres or 0) in the model's inch unit:
// taken upward at the range's minimum and downward at its maximum, so the label never shows a value outside it.
// The output paper's size in tenths of mm as the job maps it (358: the document paper's length by twice its
// width); FALSE when a model paper is unknown.
BOOL GetMappedOutPaperSize(const ModelInfo *model, const OEMDEV *block, SIZE *size);
LONG HeldPaperInches(LONG v, LONG fine, bool server, LONG minimum, LONG maximum, bool mfp);

// The page-independent display-string table the toggle's caption comes from: by default the model's "Property_0"
// rows the start-up loaded; a table set here takes its place (tests), null gives the default back.
struct DisplayStringRow;
void SetCommonDisplayStrings(const DisplayStringRow *rows);

// ---- For tests: which pictures a paint drew, and the memory canvas each view draws on ----

struct PreviewPictureDraw {
  int id;  // the image of a pair, or the single picture
  int x, y;
  int mask = 0;   // the pair's mask; 0 for a single picture
  DWORD rop = 0;  // a single picture's raster operation
};
void SetPreviewPictureTrace(std::vector<PreviewPictureDraw> *trace);
// Called with each view's memory canvas when it is made (finished false) and just before it goes (true).
void SetPreviewCanvasHook(void (*hook)(HDC canvas, bool finished));

void ResolveDisplayFontFace(WatermarkPreviewRecord *record, const OEMDEV *block);
void SetPreviewFontStyle(WatermarkPreviewRecord *record, LONG style);
// The enumerated font of the family on the DC (compared exactly), else the stock GUI font; the DC is deleted.
void FindFontOnDc(const WCHAR *face, LOGFONTW *out, HDC dc);
void ComputeWatermarkPreviewFrame(WatermarkPreviewRecord *record, HWND control);
void DrawWatermarkPreview(WatermarkPreviewRecord *record, HWND dialog, const OEMDEV *block, const SheetContext *ctx);
void DrawWatermarkText(const WatermarkPreviewRecord *record, HDC dc, const RECT *paper, const OEMDEV *block);
void DrawRotatedText(HDC dc, int cx, int cy, const TEXTMETRICW *tm, COLORREF colour, const WCHAR *text, LONG angle,
                     LONG frameKind, LONG size, SIZE extent, int framePen);
void DrawRotatedEllipse(HDC dc, int cx, int cy, int rx, int ry, LONG angle, COLORREF colour);
void DrawRotatedRectangle(HDC dc, int cx, int cy, int dx, int dy, LONG angle, COLORREF colour, int pen);
void DrawRepeatedWatermark(HDC dc, const TEXTMETRICW *tm, SIZE extent, COLORREF colour, const WCHAR *text, LONG angle,
                           LONG frameKind, LONG size, LONG posX, LONG posY, LONG pageWidth, LONG pageLength,
                           int framePen);
void DrawOverlayCornerMarks(HDC dc, const OEMDEV *block, const RECT *frame);
// The palette the preview is shown through on a palette display: entries 0 to 252 the display's system palette,
// 253 white, 254 the stamp's colour, 255 that colour lightened as a background stamp is.
void BuildWatermarkPalette(HDC display, COLORREF colour, PALETTEENTRY entries[256]);
