// The drawing, font and escape entry points. Path drawing and brush-only fills print as PCL XL paths,
// bitmaps as PCL XL images, text through the text output. A record that fails its check goes to the engine.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <new>

#include "draw/path_output.h"
#include "draw/pens_brushes.h"
#include "escape/private_escapes.h"
#include "image/image_output.h"
#include "image/pattern_brush.h"
#include "entry_points.h"
#include "render_job.h"
#include "text/text_output.h"

namespace qv::render {
namespace {

// The common start of a drawing call: the page has drawing; false when the call is to write nothing (the
// band holds no data, or output is suppressed).
bool Prologue(RenderPDEV *pdev) {
  // Set ahead of both early returns, so a call that writes nothing still marks the page as drawn.
  // DrvBitBlt therefore has to read the old value before it comes here.
  pdev->bPageHasDrawing = 1;
  if (pdev->bOutputSuppressed) return false;
  // The band's flags are looked at just when iBand lies below nBands. With nBands at 0, or an
  // index at or past the count, drawing goes ahead; inside the array a clear bit 0 skips the call.
  if (pdev->nBands > 0 && pdev->iBand < pdev->nBands && (pdev->aBands[pdev->iBand].flags & 1) == 0) return false;
  // Reached when the call is really going to write, so a skipped band costs no settings work. The
  // writers below the entry points run after it.
  SyncDrawSettings(pdev);
  return true;
}

// Older presentation programs paint each slide's background white first; the user may drop that fill.
bool IsPresentationWhiteFill(const RenderPDEV *pdev, BRUSHOBJ *brush, ROP4 rop) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  static constexpr char16_t kHost[] = u"POWERPNT.EXE";
  // Both sides are upper-cased, so "powerpnt.exe" matches too. The name has 12 characters, and at
  // index 12 both sides are the terminator and the loop ends; a longer name such as
  // "POWERPNT.EXE2" differs there and fails.
  for (size_t i = 0; i < 15; ++i) {
    char16_t c = i < 16 ? b.szHostExeName[i] : u'\0';
    char16_t want = i < std::size(kHost) ? kHost[i] : u'\0';
    if (std::towupper(c) != std::towupper(want)) return false;
    if (c == u'\0') break;
  }
  // 0xFFFFFFFF in iSolidColor marks a brush that is not a solid colour, so there is no colour to
  // compare and the fill is kept. Hosts of version 12 and above keep their fill whatever the
  // user's switch says.
  if (b.dwHostExeVersion >= 12 || !b.bPPTRmvWhiteBkg || brush == nullptr || brush->iSolidColor == 0xFFFFFFFF)
    return false;
  // The low byte is the foreground raster operation. White comes out in three ways: copying a
  // white brush (0xF0), copying the inverse of a black one (0x0F), or whiteness (0xFF), which
  // ignores the colour. With rop 0xF0F0 and colour 0xFFFFFF the first test holds and the fill is
  // dropped.
  uint8_t code = rop & 0xFF;
  ULONG color = brush->iSolidColor & 0xFFFFFF;
  return (code == 0xF0 && color == 0xFFFFFF) || (code == 0x0F && color == 0) || code == 0xFF;
}

}  // namespace

BOOL WINAPI DrvBitBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                      POINTL *srcPoint, POINTL *maskPoint, BRUSHOBJ *brush, POINTL *brushOrigin, ROP4 rop) {
  RenderPDEV *pdev = RecordOfSurface(dst);
  if (!CheckRenderPDEV(pdev)) {
    return EngBitBlt(dst, src, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush, brushOrigin, rop);
  }
  // Read before Prologue sets the flag; one line later it would be 1 for every call and no fill
  // would ever count as the first.
  bool first = pdev->bPageHasDrawing == 0;
  // Skipped output is reported as TRUE, since a failure here would tell the engine that the
  // drawing went wrong.
  if (!Prologue(pdev)) return TRUE;
  // The page is already marked by now, so dropping this fill uses up its one chance: a second
  // white fill on the same page is printed.
  if (first && IsPresentationWhiteFill(pdev, brush, rop)) return TRUE;
  if (dstRect == nullptr) return TRUE;
  return WriteBlockImage(pdev, clip, src, *dstRect, srcPoint != nullptr ? *srcPoint : POINTL{0, 0}, xlate, brush,
                         rop) != 0;
}

BOOL WINAPI DrvTextOut(SURFOBJ *so, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                       BRUSHOBJ *fore, BRUSHOBJ *back, POINTL *origin, MIX mix) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return EngTextOut(so, str, font, clip, extra, opaque, fore, back, origin, mix);
  if (!Prologue(pdev)) return TRUE;
  return RenderTextOut(pdev, str, font, clip, extra, opaque, fore, back, mix);
}

namespace {

// A stretch without a mask: a reversed rectangle mirrors, the raster operation goes with the image; one that
// does not read the source fills the destination.
BOOL StretchSource(RenderPDEV *pdev, CLIPOBJ *clip, SURFOBJ *src, XLATEOBJ *xlate, const RECTL *dstRect,
                   const RECTL *srcRect, BRUSHOBJ *brush, ROP4 rop) {
  if (dstRect == nullptr) return TRUE;
  // The test uses the low byte alone. 0xF0 (pattern copy) takes this branch and 0xCC (source copy)
  // goes on to the image code.
  if (!RopUsesSource(static_cast<uint8_t>(rop & 0xFF))) {
    // The edges are put in order because a fill without a source has nothing to mirror.
    RECTL box{std::min(dstRect->left, dstRect->right), std::min(dstRect->top, dstRect->bottom),
              std::max(dstRect->left, dstRect->right), std::max(dstRect->top, dstRect->bottom)};
    return WriteBlockImage(pdev, clip, nullptr, box, POINTL{0, 0}, nullptr, brush, rop) != 0;
  }
  // Checked after the branch for operations without a source, so a brush fill that arrives with no
  // source surface is still drawn.
  if (srcRect == nullptr || src == nullptr) return TRUE;
  // Working copies: the swaps below must not change the caller's rectangles.
  RECTL from = *srcRect;
  RECTL to = *dstRect;
  // A reversed source rectangle mirrors as a reversed destination does.
  if (from.right < from.left) std::swap(from.left, from.right), std::swap(to.left, to.right);
  // Two reversals cancel out. A source running 10 to 0 onto a destination running 100 to 0 becomes
  // 0 to 10 onto 0 to 100, an upright image; with just one of them reversed, the destination ends
  // up reversed and the image is mirrored.
  if (from.bottom < from.top) std::swap(from.top, from.bottom), std::swap(to.top, to.bottom);
  // Taken after the swaps, when right is no longer below left nor bottom below top. The
  // destination may still be reversed, and WriteStretchedImage gets it that way.
  SIZEL size{from.right - from.left, from.bottom - from.top};
  return WriteStretchedImage(pdev, clip, src, size, POINTL{from.left, from.top}, to, xlate, brush, rop, false,
                             false) != 0;
}

}  // namespace

BOOL WINAPI DrvStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                          COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                          POINTL *maskPoint, ULONG mode) {
  RenderPDEV *pdev = RecordOfSurface(dst);
  if (!CheckRenderPDEV(pdev)) {
    return EngStretchBlt(dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect, maskPoint, mode);
  }
  if (!Prologue(pdev)) return TRUE;
  // 0xCCCC is a source copy in both the foreground and the background byte. It reads the source,
  // so StretchSource takes its image path and the null brush is not needed for a fill.
  return StretchSource(pdev, clip, src, xlate, dstRect, srcRect, nullptr, 0xCCCC);
}

BOOL WINAPI DrvCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlate, RECTL *dstRect,
                        POINTL *srcPoint) {
  if (src != nullptr && src->iType != STYPE_BITMAP) {
    // Out of the device surface: what the device holds is not kept, the engine gets white.
    RECTL all{0, 0, dst != nullptr ? dst->sizlBitmap.cx : 0, dst != nullptr ? dst->sizlBitmap.cy : 0};
    // White is given as RGB and goes through the translation into the target's own colour values;
    // without a translation it is used as it is.
    ULONG white = xlate != nullptr ? XLATEOBJ_iXlate(xlate, 0xFFFFFF) : 0xFFFFFF;
    return EngEraseSurface(dst, dstRect != nullptr ? dstRect : &all, white);
  }
  // The null test has to come before RecordOfSurface(dst) and the access to iType. By now the
  // source is a bitmap or null, so a bitmap target would be a copy from memory to memory, which is
  // refused.
  if (dst == nullptr || dst->iType == STYPE_BITMAP) return FALSE;
  RenderPDEV *pdev = RecordOfSurface(dst);
  if (!CheckRenderPDEV(pdev)) return EngCopyBits(dst, src, clip, xlate, dstRect, srcPoint);
  if (!Prologue(pdev)) return TRUE;
  if (dstRect == nullptr || srcPoint == nullptr || src == nullptr) return TRUE;
  // Ordered edges keep the size below from turning negative. The same size serves as source extent
  // and destination extent, so the copy is one to one and is not mirrored.
  RECTL to{std::min(dstRect->left, dstRect->right), std::min(dstRect->top, dstRect->bottom),
           std::max(dstRect->left, dstRect->right), std::max(dstRect->top, dstRect->bottom)};
  SIZEL size{to.right - to.left, to.bottom - to.top};
  return WriteStretchedImage(pdev, clip, src, size, *srcPoint, to, xlate, nullptr, 0xCCCC, false, false) != 0;
}

BOOL WINAPI DrvGradientFill(SURFOBJ *dst, CLIPOBJ *clip, XLATEOBJ *xlate, TRIVERTEX *vertices, ULONG nVertices,
                            PVOID mesh, ULONG nMesh, RECTL *bounds, POINTL *ditherOrigin, ULONG mode) {
  RenderPDEV *pdev = RecordOfSurface(dst);
  if (!CheckRenderPDEV(pdev)) {
    return EngGradientFill(dst, clip, xlate, vertices, nVertices, mesh, nMesh, bounds, ditherOrigin, mode);
  }
  if (!Prologue(pdev)) return TRUE;
  return WriteGradientImage(pdev, dst, clip, vertices, nVertices, mesh, nMesh, bounds, mode) != 0;
}

BOOL WINAPI DrvStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlate,
                             COLORADJUSTMENT *colorAdjust, POINTL *halftoneOrigin, RECTL *dstRect, RECTL *srcRect,
                             POINTL *maskPoint, ULONG mode, BRUSHOBJ *brush, DWORD rop4) {
  RenderPDEV *pdev = RecordOfSurface(dst);
  if (!CheckRenderPDEV(pdev)) {
    return EngStretchBltROP(dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect, maskPoint,
                            mode, brush, rop4);
  }
  if (!Prologue(pdev)) return TRUE;
  // Two raster operations are left: the low byte applies where the mask is 1, the high byte where
  // it is 0.
  ROP4 rop = static_cast<ROP4>(rop4 & 0xFFFF);
  // With equal bytes the mask makes no difference, so the plain stretch does the job. 0xCCCC goes
  // that way even with a mask, while 0xAACC with a mask copies the source where the mask is 1 and
  // leaves the destination where it is 0, which needs WriteMaskedImage. The comparison relies on
  // the cut to 16 bits above, which keeps rop >> 8 within a byte.
  if (mask == nullptr || (rop & 0xFF) == (rop >> 8)) {
    return StretchSource(pdev, clip, src, xlate, dstRect, srcRect, brush, rop);
  }
  if (dstRect == nullptr) return TRUE;
  return WriteMaskedImage(pdev, dst, clip, src, mask, xlate, colorAdjust, *dstRect, srcRect, maskPoint, brush,
                          rop) != 0;
}

BOOL WINAPI DrvRealizeBrush(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *, XLATEOBJ *xlate,
                            ULONG hatch) {
  // Prologue is not called here: realizing a brush draws nothing, so it must not mark the page,
  // and it goes ahead even while output is suppressed.
  RenderPDEV *pdev = RecordOfSurface(target);
  if (!CheckRenderPDEV(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool table = xlate != nullptr && xlate->pulXlate != nullptr && xlate->cEntries > 0;
  // Reads one colour of the translation table and gives the fallback when there is no table or the
  // index is past its end, so a table with a single entry can still be asked for entry 1.
  auto entry = [&](ULONG i, ULONG fallback) { return table && i < xlate->cEntries ? xlate->pulXlate[i] : fallback; };
  BrushDescription desc;
  uint64_t size = sizeof(RealizedBrush);
  // Hatches are tested first. A hatched brush may bring a pattern surface as well, which then
  // supplies nothing but its id.
  if (hatch < HS_DDI_MAX) {
    desc.kind = 2;
    desc.hatch = hatch;
    // The order is the reverse of the plain case below: for a hatch entry 1 is color_a and entry 0
    // is color_b.
    desc.color_a = entry(1, 0);
    desc.color_b = entry(0, 0);
    // An iUniq of 0 identifies no particular surface, so -2 takes its place. Other values keep
    // their low 16 bits: 0x12345 becomes 0x2345.
    desc.pattern_id = pattern != nullptr && pattern->iUniq != 0 ? static_cast<int16_t>(pattern->iUniq) : int16_t{-2};
    if (table) size += uint64_t{4} * xlate->cEntries;  // 64 bits: the engine's count may be anything
  } else if (pattern != nullptr) {
    // Bitmap patterns leave here, before the allocation below, and their result is returned as it
    // is.
    return RealizeBitmapPattern(pdev, brush, pattern, xlate);
  } else {
    desc.color_a = entry(0, 0);
    // Without any translation the second colour is white; with one that has no entry 1 it is 0.
    desc.color_b = entry(1, xlate != nullptr ? 0 : 0xFFFFFF);
  }
  // The cast to 32 bits would wrap a larger size into a small block that the copy below then
  // overruns. 0x40000000 entries need 4 GiB plus the header, so that request fails instead. The
  // memory belongs to the engine once allocated, so nothing here frees it.
  void *memory = size <= 0xFFFFFFFFu ? BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(size)) : nullptr;
  if (memory == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *rb = static_cast<RealizedBrush *>(memory);
  RenderJob &job = JobOf(pdev);
  FillRealizedBrush(job.xl, job.draw, desc, rb);
  // The same condition under which the table was added to size, so the room is there. The table
  // lies right behind the structure, with its offset counted from the start of rb; two entries
  // copy 8 bytes.
  if (desc.kind == 2 && table) {
    // Written after FillRealizedBrush, so that the count and the offset given here are the ones
    // that stand.
    rb->color_count = xlate->cEntries;
    rb->color_table_offset = sizeof(RealizedBrush);
    std::memcpy(reinterpret_cast<BYTE *>(rb) + sizeof(RealizedBrush), xlate->pulXlate,
                static_cast<size_t>(size - sizeof(RealizedBrush)));
  }
  return TRUE;
}

BOOL WINAPI DrvPaint(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *brushOrigin, MIX mix) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return FALSE;
  (void)brushOrigin;
  if (!Prologue(pdev)) return TRUE;
  // No path is given: the area to paint is described by the clip.
  return PaintPathObject(pdev, {.kind = PaintKind::kArea, .clip = clip, .brush = brush, .mix = mix});
}

BOOL WINAPI DrvFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, BRUSHOBJ *brush, POINTL *, MIX mix,
                        FLONG options) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return FALSE;
  if (!Prologue(pdev)) return TRUE;
  // The designated fields have to follow the order in which the structure declares them, or this
  // does not compile. Fields left out keep their defaults.
  return PaintPathObject(pdev, {.kind = PaintKind::kFill, .path = path, .clip = clip, .brush = brush, .mix = mix,
                                .fill_options = options});
}

BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *stroke,
                                 LINEATTRS *line, BRUSHOBJ *fill, POINTL *brushOrigin, MIX mix, FLONG options) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) {
    return EngStrokeAndFillPath(so, path, clip, xform, stroke, line, fill, brushOrigin, mix, options);
  }
  if (!Prologue(pdev)) return TRUE;
  // The stroke brush travels as .pen and the fill brush as .brush; swapping them would compile, as
  // both are BRUSHOBJ pointers.
  return PaintPathObject(pdev, {.kind = PaintKind::kStrokeAndFill, .path = path, .clip = clip, .xform = xform,
                                .pen = stroke, .line = line, .brush = fill, .mix = mix, .fill_options = options});
}

BOOL WINAPI DrvLineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL *bounds, MIX mix) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return FALSE;
  if (!Prologue(pdev)) return TRUE;
  // A line is stroked, so its brush goes in as the pen.
  return PaintPathObject(pdev, {.kind = PaintKind::kLine, .clip = clip, .pen = brush, .mix = mix, .x1 = x1, .y1 = y1,
                                .x2 = x2, .y2 = y2, .bounds = bounds});
}

BOOL WINAPI DrvStrokePath(SURFOBJ *so, PATHOBJ *path, CLIPOBJ *clip, XFORMOBJ *xform, BRUSHOBJ *brush,
                          POINTL *, LINEATTRS *line, MIX mix) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) return FALSE;
  if (!Prologue(pdev)) return TRUE;
  return PaintPathObject(pdev, {.kind = PaintKind::kStroke, .path = path, .clip = clip, .xform = xform, .pen = brush,
                                .line = line, .mix = mix});
}

// The printer's resident fonts, from the table the device record built.
PIFIMETRICS WINAPI DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG_PTR *id) {
  // Cleared before the check, so the caller finds 0 in it on each way out, failures included.
  if (id) *id = 0;
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  const DeviceFontTable &table = JobOf(pdev).text.device_fonts;
  // Face 0 asks how many there are, as the engine does when the device information gives no count.
  if (face == 0) return reinterpret_cast<PIFIMETRICS>(static_cast<ULONG_PTR>(table.entries.size()));
  // The cast just meets the DDI's return type; the table is const and its metrics are not to be
  // written through this pointer.
  return const_cast<PIFIMETRICS>(DeviceFontMetricsOf(table, face));
}

PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR *id) {
  if (id) *id = 0;
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Glyph sets are the one kind of tree offered. Another mode gets null without an error code,
  // unlike a bad record.
  if (mode != QFT_GLYPHSET) return nullptr;
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  return const_cast<FD_GLYPHSET *>(DeviceFontGlyphSetOf(JobOf(pdev).text.device_fonts, face));
}

LONG WINAPI DrvQueryFontData(DHPDEV dhpdev, FONTOBJ *font, ULONG mode, HGLYPH hg, GLYPHDATA *data, PVOID out,
                             ULONG) {
  if (!CheckRenderPDEV(dhpdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // The failure value has to be -1, because 0 or more would read as a byte count.
    return -1;
  }
  auto *pdev = reinterpret_cast<RenderPDEV *>(dhpdev);
  return QueryDeviceFontData(JobOf(pdev).text.device_fonts, pdev->pDevMode->devmode.block.nResoV, font, mode, hg,
                             data, out);
}
// Nothing to release, but the function has to exist, since the function table holds its address.
VOID WINAPI DrvDestroyFont(FONTOBJ *) {}
BOOL WINAPI DrvQueryTrueTypeOutline(DHPDEV, FONTOBJ *, HGLYPH, BOOL, GLYPHDATA *, ULONG, TTPOLYGONHEADER *) {
  return FALSE;
}

ULONG WINAPI DrvEscape(SURFOBJ *so, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  RenderPDEV *pdev = RecordOfSurface(so);
  if (!CheckRenderPDEV(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Escapes skip Prologue, so calling one does not by itself mark the page as drawn, and
  // suppressed output does not stop it here.
  return HandlePrivateEscape(pdev, escape, cjIn, in, cjOut, out);
}

}  // namespace qv::render
