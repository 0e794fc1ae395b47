// The engine's block transfers, text and gradients on engine bitmaps: what a driver gets when it leaves a
// call to the engine or draws on a bitmap of its own. Surfaces the driver manages itself have no pixels here.
#include <algorithm>
#include <cmath>

#include "eng_pixels.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// Every ROP3 from its truth table: bit (p << 2 | s << 1 | d) of the code is the result.
ULONG rop3(BYTE code, ULONG p, ULONG s, ULONG d) {
  ULONG out = 0;
  // Each set bit of the code adds the pixels matching one p/s/d combination, worked on whole
  // values at once. For 0xCC bits 2, 3, 6 and 7 are set, and together they reduce to s.
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return out;
}

// Compares the table entries for s = 0 with those for s = 1; the source matters only if some pair
// differs. 0xCC gives 0x33, so it reads the source; 0xF0 gives 0, so it does not. The two tests
// below do the same for p and d.
bool uses_source(BYTE code) { return (((code >> 2) ^ code) & 0x33) != 0; }
bool uses_pattern(BYTE code) { return (((code >> 4) ^ code) & 0x0F) != 0; }
bool uses_dest(BYTE code) { return (((code >> 1) ^ code) & 0x55) != 0; }

RECTL ordered(const RECTL &r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

ULONG value_mask(const SURFOBJ &so) {
  ULONG bpp = format_bits(so.iBitmapFormat);
  // A shift by 32 would be undefined, hence the separate case; 4 bits per pixel give 15.
  return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
}

bool refuse() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// A 1-bit mask choosing per pixel between the foreground code (bit 1) and the background code (bit 0); `at`
// is the mask pixel of the source rectangle's top left, and the mask follows the source when stretched.
struct Mask {
  // NULL means no mask: the foreground code then applies to every pixel and `back` is not used.
  const SURFOBJ *so = nullptr;
  POINTL at{0, 0};
  BYTE back = 0;
};

// The mask of a ROP4 whose two codes differ; none when they agree or no usable mask is given.
Mask mask_of(SURFOBJ *pso, const POINTL *at, DWORD rop4) {
  // The low byte is the foreground code, the next one the background code: 0xAACC copies the
  // source where the mask is 1 and keeps the target where it is 0.
  BYTE fore = static_cast<BYTE>(rop4 & 0xFF), back = static_cast<BYTE>((rop4 >> 8) & 0xFF);
  if (fore == back || !pso || pso->iBitmapFormat != BMF_1BPP || !pso->pvScan0) return Mask{};
  return Mask{pso, at ? *at : POINTL{0, 0}, back};
}

bool mask_bit(const Mask &m, LONG x, LONG y) {
  // Pixels beyond the edge of the mask count as foreground, which also keeps the read inside the
  // bitmap.
  if (x < 0 || y < 0 || x >= m.so->sizlBitmap.cx || y >= m.so->sizlBitmap.cy) return true;
  return read_pixel(*m.so, x, y) != 0;
}

// dst: target rectangle, may be inverted (mirroring); src: the source rectangle it maps from.
bool transfer(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL d, RECTL s, BRUSHOBJ *pbo, BYTE code,
              const Mask &mask = Mask{}) {
  // Without a mask both codes are the same, so the checks below can test the pair without a
  // special case.
  BYTE back = mask.so ? mask.back : code;
  if (device_managed(dst)) {
    // What is on the device cannot be read back: only operations that do not read it are composed.
    if (uses_dest(code) || uses_dest(back)) return refuse();
    RECTL box = ordered(d);
    return copy_through_bitmap(dst, pco, box, [&](SURFOBJ *temp) {
      // Moves the target to the temporary bitmap's origin but keeps inverted edges inverted, so
      // the inner call still mirrors: left 110, right 10 becomes left 100, right 0. The clip stays
      // in device coordinates, so it goes to the outer copy and the inner call gets none.
      RECTL local{d.left - box.left, d.top - box.top, d.right - box.left, d.bottom - box.top};
      return transfer(temp, src, nullptr, pxlo, local, s, pbo, code, mask);
    });
  }
  bool need_src = uses_source(code) || uses_source(back), need_pat = uses_pattern(code) || uses_pattern(back);
  // The source is checked only when one of the codes reads it, so fills may pass NULL for it.
  if (!engine_drawable(dst) || (need_src && !engine_drawable(src))) return refuse();
  ULONG pat = 0;
  if (need_pat) {
    // Pattern brushes are the driver's own realizations: the engine paints solid brushes only.
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return refuse();
    pat = pbo->iSolidColor;
  }
  bool flip_x = d.right < d.left, flip_y = d.bottom < d.top;
  RECTL box = ordered(d);
  // Source pixels per target pixel. The box is ordered, so mirroring is left to flip_x and flip_y;
  // `s` is expected with its edges in order. Fills pass an empty `s` and get 0, which is harmless
  // as they read no source.
  double sx = double(s.right - s.left) / double(box.right - box.left);
  double sy = double(s.bottom - s.top) / double(box.bottom - box.top);
  ULONG keep = value_mask(*dst);
  for (const RECTL &r : visible_parts(*dst, pco, box)) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        ULONG sv = 0;
        LONG ux = flip_x ? box.right - 1 - x : x - box.left, uy = flip_y ? box.bottom - 1 - y : y - box.top;
        // Samples at the centre of the target pixel. Shrinking 4 pixels to 2 (sx = 2) takes source
        // columns 1 and 3; growing 2 to 4 (sx = 0.5) takes 0, 0, 1, 1.
        LONG px = s.left + LONG(std::floor((ux + 0.5) * sx)), py = s.top + LONG(std::floor((uy + 0.5) * sy));
        // The mask is looked up by the source pixel's offset within `s`, not by the target
        // position, so it stretches and mirrors along with the source.
        BYTE here = mask.so && !mask_bit(mask, mask.at.x + px - s.left, mask.at.y + py - s.top) ? back : code;
        if (uses_source(here)) {
          // Target pixels whose source lies outside the bitmap are left as they were.
          if (px < 0 || py < 0 || px >= src->sizlBitmap.cx || py >= src->sizlBitmap.cy) continue;
          // Colours are translated before the ROP, so source, pattern and target are combined as
          // values of the target's format.
          sv = XLATEOBJ_iXlate(pxlo, read_pixel(*src, px, py));
        }
        ULONG dv = read_pixel(*dst, x, y);
        // Inverting sets bits above the pixel depth; `keep` drops them. On a 1-bit target, ~1 is
        // 0xFFFFFFFE and becomes 0.
        write_pixel(*dst, x, y, rop3(here, pat, sv, dv) & keep);
      }
    }
  }
  return true;
}

RECTL source_rect(const RECTL &d, const POINTL *from) {
  // The source rectangle has the target's size, so the scale in transfer is 1. The absolute values
  // keep it ordered when the target is inverted.
  POINTL p = from ? *from : POINTL{0, 0};
  return RECTL{p.x, p.y, p.x + std::abs(d.right - d.left), p.y + std::abs(d.bottom - d.top)};
}

// Calls `f(at, bits)` for each glyph of the run that has bits, `at` being where its top-left pixel goes.
template <class F>
void each_glyph(STROBJ *pstro, FONTOBJ *pfo, F f) {
  // Restarting the enumeration lets a caller walk the same run more than once, as glyphs_on_device
  // does.
  STROBJ_vEnumStart(pstro);
  ULONG count = 0;
  GLYPHPOS *pos = nullptr;
  BOOL more;
  do {
    // The return value only says whether another batch follows; the batch just delivered still has
    // to be drawn, hence the do loop.
    more = STROBJ_bEnumPositionsOnly(pstro, &count, &pos);
    for (ULONG i = 0; i < count && pos; ++i) {
      HGLYPH hg = pos[i].hg;
      GLYPHDATA *gd = nullptr;
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&gd)) != 1 || !gd || !gd->gdf.pgb)
        continue;
      const GLYPHBITS &gb = *gd->gdf.pgb;
      // ptlOrigin leads from the glyph's position to its bitmap: position (100, 200) with origin
      // (1, -12) puts the top left at (101, 188).
      f(POINTL{pos[i].ptl.x + gb.ptlOrigin.x, pos[i].ptl.y + gb.ptlOrigin.y}, gb);
    }
  } while (more);
}

void plot_glyph(const SURFOBJ &so, CLIPOBJ *pco, POINTL at, const GLYPHBITS &gb, ULONG color) {
  // Rows are padded to whole bytes, so a glyph 10 pixels wide takes 2 bytes a row.
  LONG row_bytes = (gb.sizlBitmap.cx + 7) / 8;
  RECTL cell{at.x, at.y, at.x + gb.sizlBitmap.cx, at.y + gb.sizlBitmap.cy};
  for (const RECTL &r : visible_parts(so, pco, cell))
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        LONG u = x - at.x, v = y - at.y;
        // The leftmost pixel is the high bit: u = 10 tests 0x20 in the row's second byte.
        if (gb.aj[v * row_bytes + u / 8] & (0x80 >> (u & 7))) write_pixel(so, x, y, color);
      }
}

// Glyphs on a device: their pixels become a mask that clips a fill with the foreground brush.
bool glyphs_on_device(SURFOBJ *dev, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, BRUSHOBJ *fore, POINTL *org, MIX mix) {
  // The first pass only finds the rectangle enclosing all glyph cells, which sizes the mask for
  // the second pass.
  bool any = false;
  RECTL box{0, 0, 0, 0};
  each_glyph(pstro, pfo, [&](POINTL at, const GLYPHBITS &gb) {
    RECTL cell{at.x, at.y, at.x + gb.sizlBitmap.cx, at.y + gb.sizlBitmap.cy};
    box = any ? RECTL{std::min(box.left, cell.left), std::min(box.top, cell.top), std::max(box.right, cell.right),
                      std::max(box.bottom, cell.bottom)}
              : cell;
    any = true;
  });
  // A run without any bits, such as one of blanks, has nothing to draw and counts as success.
  if (!any || box.right <= box.left || box.bottom <= box.top) return true;
  TempBitmap mask(box.right - box.left, box.bottom - box.top, BMF_1BPP);
  if (!mask.get()) return false;
  each_glyph(pstro, pfo, [&](POINTL at, const GLYPHBITS &gb) {
    plot_glyph(*mask.get(), nullptr, POINTL{at.x - box.left, at.y - box.top}, gb, 1);
  });
  BYTE code = rop3_of_mix(mix);
  // Overlapping glyphs have merged in the mask, so a mix that reads the target is applied once per
  // pixel. Both ROP4 bytes carry the same code: R2_COPYPEN gives 0xF0 and so 0xF0F0.
  return fill_mask_on_device(dev, pco, *mask.get(), POINTL{box.left, box.top}, fore, org, ROP4(code) << 8 | code);
}

// A gradient on a device: composed in a bitmap of the device's format and copied in through the clip and the
// pixels the gradient covers (it reads nothing of what is under it).
bool gradient_on_device(SURFOBJ *dev, CLIPOBJ *pco, XLATEOBJ *pxlo, const TRIVERTEX *v, ULONG n, PVOID mesh,
                        ULONG mesh_count, ULONG mode) {
  RECTL box{v[0].x, v[0].y, v[0].x, v[0].y};
  // Right and bottom are exclusive, so one is added to keep the outermost vertices inside the box.
  for (ULONG i = 0; i < n; ++i)
    box = RECTL{std::min(box.left, v[i].x), std::min(box.top, v[i].y), std::max(box.right, v[i].x + 1),
                std::max(box.bottom, v[i].y + 1)};
  // Limiting the box to the surface also bounds the size of the two bitmaps below.
  box = RECTL{std::max(box.left, LONG{0}), std::max(box.top, LONG{0}), std::min(box.right, dev->sizlBitmap.cx),
              std::min(box.bottom, dev->sizlBitmap.cy)};
  if (box.right <= box.left || box.bottom <= box.top) return true;
  LONG w = box.right - box.left, h = box.bottom - box.top;
  TempBitmap image(w, h, dev->iBitmapFormat), covered(w, h, BMF_1BPP);
  if (!image.get() || !covered.get()) return false;
  // The caller's vertices stay untouched. The order is kept, so the indices in the mesh still fit;
  // vertices outside the surface may get negative coordinates.
  std::vector<TRIVERTEX> moved(v, v + n);
  for (TRIVERTEX &t : moved) t.x -= box.left, t.y -= box.top;
  bool ok = qv::gdi::gradient_pixels(moved.data(), n, mesh, mesh_count, mode, RECT{0, 0, w, h},
                                     [&](int x, int y, COLORREF c) {
                                       write_pixel(*image.get(), x, y, XLATEOBJ_iXlate(pxlo, c));
                                       // Records which pixels the gradient wrote, as the rest of
                                       // `image` must not reach the device.
                                       write_pixel(*covered.get(), x, y, 1);
                                     });
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<RECTL> parts;
  // Turns the covered pixels back into device coordinates and cuts them by the caller's clip; the
  // result replaces that clip in the copy.
  for (const RECTL &r : mask_rects(*covered.get(), POINTL{box.left, box.top}))
    for (const RECTL &p : visible_parts(*dev, pco, r)) parts.push_back(p);
  if (parts.empty()) return true;
  ClipObject clip(std::move(parts));
  return copy_bitmap_to_device(dev, &clip, box, image.get());
}

}  // namespace
}  // namespace qv::ddi

using namespace qv::ddi;

QVAPI BOOL WINAPI EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                            RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *, ROP4 rop4) {
  if (!prclTrg) return FALSE;
  BYTE code = static_cast<BYTE>(rop4 & 0xFF);
  return transfer(psoTrg, psoSrc, pco, pxlo, *prclTrg, source_rect(*prclTrg, pptlSrc), pbo, code,
                  mask_of(psoMask, pptlMask, rop4));
}

QVAPI BOOL WINAPI EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                              POINTL *pptlSrc) {
  if (!prclDest || !psoSrc) return FALSE;
  // 0xCC reads neither pattern nor target, so no brush is needed and a device target is not
  // refused for reading back.
  return transfer(psoDest, psoSrc, pco, pxlo, *prclDest, source_rect(*prclDest, pptlSrc), nullptr, 0xCC);
}

QVAPI BOOL WINAPI EngStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                   XLATEOBJ *pxlo, COLORADJUSTMENT *, POINTL *, RECTL *prclDest, RECTL *prclSrc,
                                   POINTL *pptlMask, ULONG, BRUSHOBJ *pbo, DWORD rop4) {
  if (!prclDest) return FALSE;
  BYTE code = static_cast<BYTE>(rop4 & 0xFF);
  Mask mask = mask_of(psoMask, pptlMask, rop4);
  // The source rectangle may be missing only when no code in use reads the source; a 1 by 1
  // rectangle then stands in for it.
  if ((uses_source(code) || (mask.so && uses_source(mask.back))) && !prclSrc) return FALSE;
  RECTL s = prclSrc ? *prclSrc : RECTL{0, 0, 1, 1};
  if (s.right < s.left || s.bottom < s.top) {  // a mirrored source mirrors the target instead
    RECTL d = *prclDest;
    // Source {40, 0, 0, 10} onto target {0, 0, 40, 10} becomes source {0, 0, 40, 10} onto {40, 0,
    // 0, 10}. If both were inverted, the swaps cancel out and nothing is mirrored.
    if (s.right < s.left) std::swap(s.left, s.right), std::swap(d.left, d.right);
    if (s.bottom < s.top) std::swap(s.top, s.bottom), std::swap(d.top, d.bottom);
    return transfer(psoDest, psoSrc, pco, pxlo, d, s, pbo, code, mask);
  }
  return transfer(psoDest, psoSrc, pco, pxlo, *prclDest, s, pbo, code, mask);
}

QVAPI BOOL WINAPI EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                                COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest, RECTL *prclSrc,
                                POINTL *pptlMask, ULONG iMode) {
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          nullptr, 0xCCCC);
}

QVAPI BOOL WINAPI EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                             BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  bool device = device_managed(pso);
  if ((!device && !engine_drawable(pso)) || !pstro || !pfo) return refuse();
  // The opaque rectangle goes first, as it would otherwise cover the text. What is already painted
  // stays if a later step fails.
  if (prclOpaque && pboOpaque) {
    bool filled = device ? fill_rects_on_device(pso, pco, {*prclOpaque}, pboOpaque, pptlOrg, 0xF0F0)
                         : transfer(pso, nullptr, pco, nullptr, *prclOpaque, RECTL{}, pboOpaque, 0xF0);
    if (!filled) return FALSE;
  }
  if (!pboFore) return FALSE;
  std::vector<RECTL> extra;
  // The list has no count: a rectangle with all four edges 0 ends it.
  for (RECTL *r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r) extra.push_back(*r);
  if (device) {
    if (!extra.empty() && !fill_rects_on_device(pso, pco, extra, pboFore, pptlOrg, 0xF0F0)) return FALSE;
    return glyphs_on_device(pso, pstro, pfo, pco, pboFore, pptlOrg, mix);
  }
  if (pboFore->iSolidColor == 0xFFFFFFFF) return refuse();
  for (const RECTL &r : extra)
    if (!transfer(pso, nullptr, pco, nullptr, r, RECTL{}, pboFore, 0xF0)) return FALSE;
  ULONG color = pboFore->iSolidColor;
  each_glyph(pstro, pfo, [&](POINTL at, const GLYPHBITS &gb) { plot_glyph(*pso, pco, at, gb, color); });
  return TRUE;
}

QVAPI BOOL WINAPI EngGradientFill(SURFOBJ *psoDest, CLIPOBJ *pco, XLATEOBJ *pxlo, TRIVERTEX *pVertex, ULONG nVertex,
                                  PVOID pMesh, ULONG nMesh, RECTL *, POINTL *, ULONG ulMode) {
  // gradient_on_device starts its box from the first vertex, so an empty vertex list has to be
  // turned away here.
  if (!pVertex || !pMesh || nVertex == 0) return FALSE;
  if (device_managed(psoDest)) return gradient_on_device(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, ulMode);
  if (!engine_drawable(psoDest)) return refuse();
  RECTL all{0, 0, psoDest->sizlBitmap.cx, psoDest->sizlBitmap.cy};
  // The whole gradient is run again for each visible part, limited to that rectangle; a failure
  // leaves the parts already drawn in place.
  for (const RECTL &r : visible_parts(*psoDest, pco, all)) {
    bool ok = qv::gdi::gradient_pixels(pVertex, nVertex, pMesh, nMesh, ulMode, RECT{r.left, r.top, r.right, r.bottom},
                                       [&](int x, int y, COLORREF c) {
                                         write_pixel(*psoDest, x, y, XLATEOBJ_iXlate(pxlo, c));
                                       });
    if (!ok) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  return TRUE;
}
