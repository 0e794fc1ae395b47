// The preview pane's part of a sheet's UI state: the printer-view flag every page shares, the holds a page sets
// while a constraint check may still undo a change (the pane draws the held value), the preview controls whose
// scrolling the pages subclass, and the Watermark Setting preview's record.
#pragma once

#include <windows.h>

#pragma pack(push, 1)

// One hold: the value the pane draws in place of the block's while `bSet` is non-zero.
struct PreviewHold {
  BYTE bSet;
  LONG value;
};

// The fields a page may hold, in this order (PreviewHoldFields in the preview ties each to its block field).
enum PreviewHoldIndex {
  kHoldOrientation, kHoldPaperSize, kHoldOutPaperSize, kHoldNupOn, kHoldNup, kHoldLayoutOn, kHoldLayoutMode,
  kHoldDuplex, kHoldBinding, kHoldStapleOn, kHoldStapleMode, kHoldPunchOn, kHoldPunchNum,
  kHoldInUserMmCx, kHoldInUserMmCy, kHoldInUserInCx, kHoldInUserInCy,
  kHoldOutUserMmCx, kHoldOutUserMmCy, kHoldOutUserInCx, kHoldOutUserInCy, kHoldPageLayout,
  kHoldDefaultSource, kHoldOutBin, kHoldCenterStapleFold, kHoldFoldingOn, kHoldFoldingMode,
  kPreviewHoldCount
};

struct PreviewSubclassEntry {
  HWND dialog;
  HWND control;
  WNDPROC previous;
};

constexpr LONG kPreviewSubclassMax = 31;

struct WatermarkPreviewRecord;

struct PreviewUiState {
  LONG bPrinterView;  // 0 paper (or quality) view, 1 printer view
  PreviewHold holds[kPreviewHoldCount];
  LONG nSubclassed;
  PreviewSubclassEntry subclassed[kPreviewSubclassMax];
  WatermarkPreviewRecord *wmkPreview;  // allocated by the Watermarks/Forms page
};

#pragma pack(pop)

static_assert(sizeof(PreviewHold) == 5 && sizeof(PreviewSubclassEntry) == 24);
