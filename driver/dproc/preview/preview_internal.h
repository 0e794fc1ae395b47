// What the preview's files share: the picture blits, the settings block a paint draws (with the holds put in
// for the paint's length), and the model.
#pragma once

#include <windows.h>

#include "model_info.h"
#include "oemdev.h"
#include "preview.h"

namespace preview {

HINSTANCE PictureLibrary();
const ModelInfo *Model();

// A picture's size; {0, 0} when it cannot be loaded.
SIZE PictureSize(int id);
// Mask with AND, then image with XOR, at (x, y); FALSE when either picture is missing.
BOOL DrawPair(HDC dc, int x, int y, int image, int mask);
// One picture with the raster operation (SRCAND, SRCCOPY).
BOOL DrawSingle(HDC dc, int x, int y, int id, DWORD rop);
// Notes a picture drawn some other way (the quality view's DIBs) for the tests' trace.
void TracePicture(int id, int x, int y);
BOOL DrawStripFrame(HDC dc, const RECT *rect, int image, int mask, int frame);
// The quality picture pair of a block.
void QualityPicture(const OEMDEV &b, int *image, int *mask);
// The pair centred on the rectangle.
void DrawPairCentred(HDC dc, const RECT &r, int image, int mask);

// The settings block a paint draws: the snapshot or the working copy. With a UI state the preview holds are
// written into the block for the object's life and the block is put back whole when it ends, whichever way the
// paint leaves.
class PaintBlock {
 public:
  PaintBlock(const SheetContext *ctx, BOOL snapshot);
  ~PaintBlock();
  PaintBlock(const PaintBlock &) = delete;
  PaintBlock &operator=(const PaintBlock &) = delete;
  const OEMDEV *get() const { return block_; }

 private:
  OEMDEV *block_ = nullptr;
  OEMDEV *saved_ = nullptr;
};

// Writes every set hold into the block.
void ApplyPreviewHolds(const PreviewUiState &state, OEMDEV &block);

// Colour pictures for nColorMode 0, 2 and 3.
inline bool UsesColourPictures(const OEMDEV &b) {
  return b.nColorMode == 0 || b.nColorMode == 2 || b.nColorMode == 3;
}
// The two-colour badge pair by nSelectTwoColors; false for other values.
bool TwoColourBadge(const OEMDEV &b, int *image, int *mask);
// Whether the overlay mark shows (model kind 0/1 with bOverlay, kind 2 with switch 2 or 3).
bool OverlayOn(const OEMDEV &b);
// Whether the sheet is hosted by the UI driver (not a plug-in host).
bool HostedByUiDriver(const SheetContext *ctx);

// A memory DC with a compatible bitmap of the size, selected; null dc() when either cannot be made.
class MemoryCanvas {
 public:
  MemoryCanvas(HDC target, int width, int height);
  ~MemoryCanvas();
  MemoryCanvas(const MemoryCanvas &) = delete;
  MemoryCanvas &operator=(const MemoryCanvas &) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Hands a canvas made some other way (the watermark preview's DIB) to the tests' canvas hook.
void NotifyCanvas(HDC canvas, bool finished);

void DrawPaperLabelLayer(HDC dc, HDC target, const RECT &inner, const SheetContext *ctx, BOOL snapshot);

}  // namespace preview
