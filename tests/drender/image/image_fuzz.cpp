// Random bitmaps through the block-transfer, stretch and copy entries into a memory sink: any format, size,
// stride of either sign, palette, source point, destination, clip and raster operation. Every stream must
// decode whole and every image block must decode.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "draw_record.h"
#include "entry_points.h"
#include "pclxl_images.h"
#include "qv/ddi.h"

namespace {
using qv::ddi::BrushObject;
using qv::ddi::ClipObject;
namespace r = qv::render;

struct Input {
  const uint8_t *p;
  size_t n;
  // Input that has run out reads as 0, so a short input still gives a full set of parameters, each
  // at its zero choice.
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  int32_t s16() { return static_cast<int16_t>(u8() << 8 | u8()); }
};

void Check(const std::vector<uint8_t> &bytes) {
  // Calls that drew nothing leave an empty stream, which is accepted. A stream that fails to
  // decode aborts, which the fuzzer records as a crash.
  if (bytes.empty()) return;
  qv::pclxl::Job job = drawtest::DecodedOrAbort(bytes);
  auto images = qv::pclxl::decoded_images(job);
  if (!images) {
    std::fprintf(stderr, "bad image: %s\n", images.error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  drawtest::DrawRecord d;
  d.so.iType = STYPE_DEVICE;
  d.block().nColorMode = in.u8() % 2 ? 1 : 2;
  d.block().bPrintBlack = in.u8() & 1;
  d.block().nPrintBlack = in.u8() % 3;
  d.block().bStopBlankPaper = in.u8() & 1;
  d.block().bChkBlankRatio = in.u8() & 1;
  // Gives -1 to 3, so values on both sides of the usual modes are tried.
  d.pdev->nImageCompression = static_cast<LONG>(in.u8() % 5) - 1;
  d.job.xl.settings.protocol_class = in.u8() % 2 ? 2 : 3;
  d.job.xl.settings.protocol_revision = 0;
  // Paired by index with kBits. The last two formats are not among the six plain bitmap depths;
  // they get 8 bits per pixel so that their buffer still has a size.
  static constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP, 0, 9};
  static constexpr int kBits[] = {1, 4, 8, 16, 24, 32, 8, 8};
  int calls = in.u8() % 4 + 1;
  for (int i = 0; i < calls && in.n > 0; ++i) {
    int f = in.u8() % 8;
    LONG w = in.u8() % 200 + 1, h = in.u8() % 60 + 1;
    // Rows are rounded up to 32 bits, then widened by 0 to 3 further DWORDs. For 5 pixels at 24
    // bits, (120 + 31) / 32 * 4 = 16 bytes, so the stride is 16, 20, 24 or 28.
    LONG stride = static_cast<LONG>((w * kBits[f] + 31) / 32 * 4) + (in.u8() % 4) * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
    for (auto &b : bits) b = in.u8();
    bool bottom_up = in.u8() & 1;
    SURFOBJ src{};
    src.sizlBitmap = SIZEL{w, h};
    src.iBitmapFormat = kFormats[f];
    src.iType = STYPE_BITMAP;
    src.lDelta = bottom_up ? -stride : stride;
    src.pvBits = bits.data();
    // pvScan0 is the top row of the picture. With a negative stride that is the last row in
    // memory, and stepping by lDelta walks back to pvBits.
    src.pvScan0 = bottom_up ? bits.data() + static_cast<size_t>(stride) * (h - 1) : bits.data();
    // At most 19 entries, so the pixels of an 8-bit source can index far past the table.
    std::vector<ULONG> table(in.u8() % 20);
    for (auto &t : table) t = static_cast<ULONG>(in.s16()) & 0xFFFFFF;
    XLATEOBJ xlo{};
    xlo.cEntries = static_cast<ULONG>(table.size());
    xlo.pulXlate = table.empty() ? nullptr : table.data();
    if (table.empty() && in.u8() % 2) xlo.flXlate = XO_TRIVIAL;
    XLATEOBJ *pxlo = in.u8() % 4 == 0 ? nullptr : &xlo;
    std::vector<RECTL> rects;
    // Coordinates run from -2999 to 2999 in no order, so rectangles can be reversed, empty or off
    // the page. Without one the clip object gets an empty list.
    if (in.u8() % 2) rects.push_back(RECTL{in.s16() % 3000, in.s16() % 3000, in.s16() % 3000, in.s16() % 3000});
    ClipObject clip(std::move(rects));
    RECTL dst{in.s16() % 3000, in.s16() % 3000, in.s16() % 3000, in.s16() % 3000};
    RECTL from{in.s16() % 300, in.s16() % 100, in.s16() % 300, in.s16() % 100};
    POINTL at{in.s16() % 300, in.s16() % 100};
    BrushObject brush = BrushObject::solid(0x123456, 0x123456);
    // A mask of the source's size (1 bit, top down) for the masked stretch.
    LONG mask_stride = (w + 31) / 32 * 4;
    std::vector<uint8_t> mask_bits(static_cast<size_t>(mask_stride) * h);
    for (auto &b : mask_bits) b = in.u8();
    SURFOBJ mask{};
    mask.sizlBitmap = SIZEL{w, h};
    mask.iBitmapFormat = BMF_1BPP;
    mask.iType = STYPE_BITMAP;
    mask.lDelta = mask_stride;
    mask.pvBits = mask.pvScan0 = mask_bits.data();
    switch (in.u8() % 4) {
      case 3:
        // The mask goes along in three of four values; the fourth takes the path without one.
        r::DrvStretchBltROP(&d.so, &src, in.u8() % 4 ? &mask : nullptr, &clip, pxlo, nullptr, nullptr, &dst, &from,
                            &at, COLORONCOLOR, &brush, in.u8() | in.u8() << 8);
        break;
      case 0:
        r::DrvBitBlt(&d.so, &src, nullptr, &clip, pxlo, &dst, &at, nullptr, &brush, nullptr, in.u8() | in.u8() << 8);
        break;
      case 1:
        r::DrvStretchBlt(&d.so, &src, nullptr, &clip, pxlo, nullptr, nullptr, &dst, &from, nullptr, COLORONCOLOR);
        break;
      default: r::DrvCopyBits(&d.so, &src, &clip, pxlo, &dst, &at); break;
    }
  }
  // The calls share one record, so what is checked is their joint stream, including state that one
  // drawing leaves for the next.
  Check(d.take());
  return 0;
}
