// Application bitmaps as PCL XL images: clipping and scaling of the source, grey conversion of monochrome
// jobs, the coding choice (JPEG through the JPEG encoder library, delta row, run-length), the rows in blocks,
// and the image's ink for the blank-page check.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <vector>

#include "render_pdev.h"

namespace qv::render {

// A source bitmap: its top row and the step to the next row (negative for bottom-up memory).
struct ImageSource {
  const uint8_t *scan0 = nullptr;
  ptrdiff_t delta = 0;
  LONG width = 0, height = 0;
  ULONG format = 0;  // BMF_1BPP .. BMF_32BPP
  XLATEOBJ *xlate = nullptr;
  bool grey_ramp = false;  // indices are grey levels (a converted grey bitmap)
};
ImageSource SourceOfSurface(SURFOBJ *surface, XLATEOBJ *xlate);

// Coding kinds of CompressMode.
inline constexpr uint8_t kCodeNone = 0, kCodeRunLength = 1, kCodeJpeg = 2, kCodeDeltaRow = 3;

struct CodingInputs {
  LONG request = -1;   // the job's: 0 and 3 delta row, 1 run-length, 2 JPEG, else run-length
  LONG sampling = 0;   // JPEG sampling code
  bool delta_allowed = false;
  bool indexed = false;
  bool no_jpeg = false;
};
// The coding of an image of this size: JPEG only for wide enough true-colour images with enough rows, delta
// row only where the stream's protocol reads it.
uint8_t ChooseImageCoding(const CodingInputs &in, LONG width, LONG height);

// Converts the source rectangle into an 8-bit grey bitmap (black: every grey but white becomes black); false
// for a format it cannot read or an indexed source without a colour table.
bool ConvertBitmapToGray(const ImageSource &src, SIZEL size, POINTL origin, bool black, std::vector<uint8_t> &out,
                         ImageSource &grey);

// The image writer: 1 on success or when nothing is to be sent, 0 on failure.
int WriteImage(RenderPDEV *pdev, CLIPOBJ *clip, const ImageSource &src, SIZEL size, POINTL origin, RECTL dst,
               bool no_jpeg, bool gradient);
// Stretches, copies and gradients: clip, brush and raster operation, scaling down, grey conversion, image.
int WriteStretchedImage(RenderPDEV *pdev, CLIPOBJ *clip, SURFOBJ *src, SIZEL size, POINTL origin, RECTL dst,
                        XLATEOBJ *xlate, BRUSHOBJ *brush, ROP4 rop, bool no_clip, bool gradient,
                        bool white_transparent = false);
// Gradient fills: the gradient drawn by the engine into a bitmap of its extent and sent as an image through
// the clip. What lies under the rest of the box shows: around a triangle the bitmap stays white and goes
// with white transparent; several rectangles go through the clip intersected with their outline.
int WriteGradientImage(RenderPDEV *pdev, SURFOBJ *dst, CLIPOBJ *clip, const TRIVERTEX *vertices, ULONG count,
                       PVOID mesh, ULONG mesh_count, const RECTL *bounds, ULONG mode);
// Masked stretches: the engine composes the masked result in a white bitmap of the visible part of the
// destination; it goes with white transparent, so where the mask keeps the page what lies under it shows.
int WriteMaskedImage(RenderPDEV *pdev, SURFOBJ *dst, CLIPOBJ *clip, SURFOBJ *src, SURFOBJ *mask, XLATEOBJ *xlate,
                     COLORADJUSTMENT *adjust, const RECTL &to, const RECTL *from, const POINTL *mask_at,
                     BRUSHOBJ *brush, ROP4 rop);
// Block transfers: the raster operations without a source fill the rectangle, the others send the source.
int WriteBlockImage(RenderPDEV *pdev, CLIPOBJ *clip, SURFOBJ *src, RECTL dst, POINTL origin, XLATEOBJ *xlate,
                    BRUSHOBJ *brush, ROP4 rop);

// Releases the JPEG encoder library at the job's end.
struct JpegLibrary {
  HMODULE module = nullptr;
  bool tried = false;
  ~JpegLibrary();
};

}  // namespace qv::render
