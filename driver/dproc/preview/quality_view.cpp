// The quality view: a picture standing for the colour-matching choice, colour or grey, with the two-colour badge.
// The pictures are palette DIBs drawn from their resource data with their own palettes.
#include "dialog_functions.h"
#include "preview_internal.h"

namespace preview {
namespace {

// A packed DIB straight from the image library: header, colour table, bits.
struct PackedDib {
  // Both pointers stay null unless each check in the constructor passes, so a non-null info means
  // that header, colour table and bits lie inside the resource. They point into the loaded
  // resource, which this struct does not free.
  const BITMAPINFO *info = nullptr;
  const BYTE *bits = nullptr;
  explicit PackedDib(int id) {
    HRSRC r = FindResourceW(PictureLibrary(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    HGLOBAL g = r ? LoadResource(PictureLibrary(), r) : nullptr;
    const auto *p = static_cast<const BYTE *>(g ? LockResource(g) : nullptr);
    const DWORD size = r ? SizeofResource(PictureLibrary(), r) : 0;
    if (!p || size < sizeof(BITMAPINFOHEADER)) return;
    const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size || h->biBitCount > 32 || h->biWidth <= 0) return;
    // A zero biClrUsed means a full table at up to 8 bits per pixel, so an 8-bit picture counts
    // 256 entries of 4 bytes; deeper pictures count none.
    const DWORD colours = h->biClrUsed ? h->biClrUsed : (h->biBitCount <= 8 ? 1u << h->biBitCount : 0);
    if (colours > 256) return;
    const DWORD offset = h->biSize + colours * 4;
    const DWORD height = static_cast<DWORD>(h->biHeight < 0 ? -h->biHeight : h->biHeight);
    // Rows are padded to 32 bits: 101 pixels at 8 bits give (808 + 31) / 32 = 26 units, or 104
    // bytes.
    const DWORD stride = ((static_cast<DWORD>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
    if (offset > size || static_cast<unsigned long long>(stride) * height > size - offset) return;
    info = reinterpret_cast<const BITMAPINFO *>(p);
    bits = p + offset;
  }
  int width() const { return info ? info->bmiHeader.biWidth : 0; }
  int height() const { return info ? (info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight) : 0; }
};

// nColorMatch to the quality picture's index.
int QualityIndex(BYTE match) {
  // The result is a row of the two picture tables. A match of 2 gives row 5, so 387 with mask 388
  // in colour and 389 with mask 390 in grey; values from 10 up fall back to row 0.
  static constexpr int kIndex[10] = {0, 7, 5, 6, 3, 8, 1, 4, 2, 9};
  return match < 10 ? kIndex[match] : 0;
}

constexpr int kColourPictures[10][2] = {{369, 370}, {373, 374}, {377, 378}, {381, 382}, {385, 386},
                                        {387, 388}, {391, 392}, {395, 396}, {399, 400}, {1082, 1083}};
constexpr int kGreyPictures[10][2] = {{371, 372}, {375, 376}, {379, 380}, {383, 384}, {371, 372},
                                      {389, 390}, {393, 394}, {397, 398}, {401, 402}, {1084, 1085}};

// The caller must have checked dib.info. The old palette goes back into the DC before the new one
// is deleted, since a palette must not be deleted while selected.
void DrawDib(HDC dc, int x, int y, const PackedDib &dib, DWORD rop) {
  HPALETTE palette = CreateBitmapPalette(dib.info);
  HPALETTE old = palette ? SelectPalette(dc, palette, TRUE) : nullptr;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, x, y, dib.width(), dib.height(), 0, 0, dib.width(), dib.height(), dib.bits, dib.info,
                DIB_RGB_COLORS, rop);
  if (palette) {
    SelectPalette(dc, old, TRUE);
    DeleteObject(palette);
  }
}

}  // namespace

// The quality picture pair of a block.
void QualityPicture(const OEMDEV &b, int *image, int *mask) {
  const auto &pair = (UsesColourPictures(b) ? kColourPictures : kGreyPictures)[QualityIndex(b.nColorMatch)];
  *image = pair[0];
  *mask = pair[1];
}

}  // namespace preview

void DrawQualityView(HDC dc, const RECT *pane, const SheetContext *ctx, BOOL snapshot) {
  using namespace preview;
  if (!dc || !pane || !ctx) return;
  PaintBlock block(ctx, snapshot);
  if (!block.get()) return;
  const OEMDEV &b = *block.get();
  const int w = pane->right - pane->left, h = pane->bottom - pane->top;
  MemoryCanvas canvas(dc, w, h);
  if (!canvas.dc()) return;
  HDC m = canvas.dc();
  RECT all{0, 0, w, h};
  FillRect(m, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawPreviewFrame(m, pane);
  int imageId, maskId;
  QualityPicture(b, &imageId, &maskId);
  const PackedDib image(imageId), mask(maskId);
  const int cx = (pane->left + pane->right) / 2, cy = (pane->top + pane->bottom) / 2;
  if (image.info && mask.info) {
    // The mask goes first: its black pixels clear the ground for the picture, its white ones keep
    // it. The XOR then adds the picture, so swapping the two calls would spoil the result.
    DrawDib(m, cx - image.width() / 2, cy - image.height() / 2, mask, SRCAND);
    DrawDib(m, cx - image.width() / 2, cy - image.height() / 2, image, SRCINVERT);
    TracePicture(imageId, cx - image.width() / 2, cy - image.height() / 2);
  }
  int badge, badgeMask;
  if (b.nColorMode == 2 && TwoColourBadge(b, &badge, &badgeMask)) {
    // The badge is placed from the picture's top edge. With a pane of 120 from top 0 and a picture
    // 80 high it sits at 60 - 40 + 3 = 23, or at 37 for matches 3 and 6.
    const int extra = (b.nColorMatch == 3 || b.nColorMatch == 6) ? 17 : 3;
    DrawPair(m, 15, pane->top + (h < 0 ? -h : h) / 2 - image.height() / 2 + extra, badge, badgeMask);
  }
  DrawPreviewFrame(m, pane);
  // On a palette display the target needs the picture's own colours realized before the copy, or
  // the blit would be matched to whatever palette was there.
  HPALETTE palette = image.info ? CreateBitmapPalette(image.info) : nullptr;
  HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  BitBlt(dc, 0, 0, w, h, m, 0, 0, SRCCOPY);
  if (palette) {
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
  }
}
