// The render core's device record: one zero-initialised block of 30,648 bytes per printer device context.
// The UI driver reads a whole copy of it through a private escape, so its head, its second check word, the
// trailing authentication record and the offsets pinned below are a protocol; everything else is the render
// core's. Both drivers read this one layout.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstddef>
#include <cstdint>

#include "devmode.h"

namespace qv::render {

inline constexpr WORD kPdevCheckWord = 0x8940;
inline constexpr DWORD kPdevSize = 30648;
inline constexpr DWORD kOutputCapacity = 512;
inline constexpr DWORD kMaxBands = 128;
inline constexpr DWORD kWorkBlockSize = 458752;
inline constexpr DWORD kInterimRecordSize = 4472;
inline constexpr DWORD kCustomPaperDataSize = 682;

// Output state bits.
inline constexpr DWORD kOutJobBegun = 1;
inline constexpr DWORD kOutPageBegun = 2;
inline constexpr DWORD kOutWritten = 4;
inline constexpr DWORD kOutWriteFailed = 8;
inline constexpr DWORD kOutPageEnded = 0x10;

struct RenderJob;  // the job's C++ state (output buffer, stream writers), owned by the record

}  // namespace qv::render

struct ColorModeCommands;  // the model's colour-setting command sets (model/color_separator_texts.h)

namespace qv::render {

#pragma pack(push, 1)
// Ten 32-bit values: sizes for the page's orientation.
struct PageGeometry {
  LONG paperWidth, paperHeight;          // 0.1 mm
  LONG printableWidth, printableHeight;  // 0.1 mm
  LONG paperWidthPx, paperHeightPx;
  LONG printableWidthPx, printableHeightPx;
  LONG leftMarginPx, topMarginPx;
};
static_assert(sizeof(PageGeometry) == 40);

struct BandRecord {
  LONG left, top, width, height;
  LONG extent;  // along the band direction
  DWORD flags;  // bit 0: the band carries bitmap data
  BYTE reserved[8];
};
static_assert(sizeof(BandRecord) == 32);

struct RenderPDEV {
  WORD wCheck;
  BYTE reserved2[2];
  DWORD dwSize;
  FullDevMode fullDevMode;
  FullDevMode *pDevMode;
  // Job values.
  LONG nOrientation, nResoH, nResoV, nResoHV, nCopies;
  DWORD cbOutputCapacity;
  // Names.
  WCHAR szPrinterName[260];
  WCHAR szPortName[260];
  WCHAR szDocName[520];
  // Banding parameters.
  LONG nMinBands, nMaxBands, nBandAlignX, nBandAlignY, nBandOrder, nBandReserved;
  LOGFONTW lfDefault, lfAnsiVar, lfAnsiFixed;
  // Engine handles.
  HANDLE hPrinter;
  HDEV hdev;
  HPALETTE hpalDefault;
  HSURF hsurf;
  HANDLE hFontModule;
  RenderPDEV *pSelf;
  // Page counters.
  LONG nOrientationCopy, nDocPage, nPhysicalPage, nPageCount3;
  // Band state.
  DWORD nBands, iBand;
  LONG xBandOrigin, yBandOrigin;
  DWORD bBanding;
  LONG nEnableResoH;
  LONG cxSurface, cySurface, cbScanLine;
  // Work block.
  BYTE *pWorkBlock;
  BYTE *apRegion[11];
  DWORD acbRegion[11];
  DWORD cbOutputUse;
  DWORD dwOutputState;
  BYTE area11556[14040 - 11556];
  DWORD dwJobId;
  PageGeometry geometry;
  PageGeometry bandGeometry;
  PageGeometry referenceGeometry;
  RECTL rcCleared;
  BandRecord aBands[kMaxBands];
  // Dither data.
  LONG nMatrixKind;
  BYTE abThresholds[1024];
  DEVHTINFO devHalftone;
  // Per-job values of the framing.
  RenderJob *pJob;
  DWORD dwFallbackJobId;
  DWORD bStreamOpened, bRecording, bSelfContained, bSheetBegun, bSettingsChanged;
  DWORD bPageHasMarks, bPageHasDrawing, bUiDrawing;
  WORD wForcedPageCopies;
  DWORD cbFontBytes, cbFontMemoryLimit;
  LONG nImageCompression, nJpegSampling, nJpegRatio;  // -1: no compression of images
  BYTE abCustomPaperData[kCustomPaperDataSize];                        // printer data "CustomPaperData"
  BYTE area20184[23296 - 20184];
  WORD wSheetCells;
  BYTE area23298[23544 - 23298];
  LONG nPageRecords;  // the UI driver reads the stored page count here
  BYTE area23548[23564 - 23548];
  LONG nSideCounter;
  BYTE area23568[23670 - 23568];
  CHAR szDriverJobId[27];
  BYTE area23697[23704 - 23697];
  LONG bOutputSuppressed;
  BYTE area23708[4];
  HANDLE hOverlayForm;
  CHAR szJobDate[9];
  BYTE area23729[24464 - 23729];
  DWORD bReplayCancelled;
  BYTE area24468[25488 - 24468];
  WORD wCheck2;
  BYTE area25490[25496 - 25490];
  // The model's colour-setting command sets, read at enable and owned by the record (freed with it).
  ColorModeCommands *pColorModeCommands;
  BYTE area25504[26176 - 25504];
  BYTE interimRecord[kInterimRecordSize];
};
#pragma pack(pop)

static_assert(offsetof(RenderPDEV, dwSize) == 4);
static_assert(offsetof(RenderPDEV, fullDevMode) == 8);
static_assert(offsetof(RenderPDEV, fullDevMode) + offsetof(FullDevMode, devmode.block) == 232);
static_assert(offsetof(RenderPDEV, fullDevMode) + offsetof(FullDevMode, settings) == 7648);
static_assert(offsetof(RenderPDEV, pDevMode) == 8896);
static_assert(offsetof(RenderPDEV, area11556) == 11556);
static_assert(offsetof(RenderPDEV, dwJobId) == 14040);
static_assert(offsetof(RenderPDEV, geometry) == 14044);
static_assert(offsetof(RenderPDEV, bandGeometry) == 14084);
static_assert(offsetof(RenderPDEV, referenceGeometry) == 14124);
static_assert(offsetof(RenderPDEV, referenceGeometry) + offsetof(PageGeometry, printableWidthPx) == 14148);
static_assert(offsetof(RenderPDEV, aBands) == 14180 && offsetof(RenderPDEV, area20184) == 20184);
static_assert(offsetof(RenderPDEV, wSheetCells) == 23296);
static_assert(offsetof(RenderPDEV, nPageRecords) == 23544 && offsetof(RenderPDEV, nSideCounter) == 23564);
static_assert(offsetof(RenderPDEV, szDriverJobId) == 23670);
static_assert(offsetof(RenderPDEV, bOutputSuppressed) == 23704);
static_assert(offsetof(RenderPDEV, hOverlayForm) == 23712);
static_assert(offsetof(RenderPDEV, szJobDate) == 23720);
static_assert(offsetof(RenderPDEV, bReplayCancelled) == 24464);
static_assert(offsetof(RenderPDEV, wCheck2) == 25488);
static_assert(offsetof(RenderPDEV, pColorModeCommands) % alignof(void *) == 0);
static_assert(offsetof(RenderPDEV, interimRecord) == 26176);
static_assert(sizeof(RenderPDEV) == kPdevSize);

}  // namespace qv::render
