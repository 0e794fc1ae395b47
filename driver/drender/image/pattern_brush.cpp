/*
 * Turns a pattern surface into a self-contained brush record and later sends that record to the
 * printer as a delta-row coded raster pattern. Realizing lays out one GDI allocation as the
 * record, then top-down rows padded to four bytes, then an optional colour table. Writing reads
 * only that memory, so the two halves must agree on row padding, bitmap format, the row-order flag
 * and the table offset. The writer state's define_pattern_first flag decides whether the bitmap is
 * downloaded or merely selected by its id.
 */
#include "image/pattern_brush.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image/image_output.h"
#include "image/raster_coders.h"
#include "render_job.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

// Formats that a record never holds, such as 16 and 32 bits, give 0, which makes the writer send
// nothing.
int PatternBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_24BPP: return 24;
    default: return 0;
  }
}

// Rounds up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32 bytes. The
// multiplication is done in 64 bits so that a large width cannot wrap.
uint64_t PatternRowBytes(uint32_t width, int bits) { return (uint64_t{width} * bits + 31) / 32 * 4; }

}  // namespace

BOOL RealizeBitmapPattern(RenderPDEV *pdev, BRUSHOBJ *brush, SURFOBJ *pattern, XLATEOBJ *xlate) {
  RenderJob &job = JobOf(pdev);
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  ImageSource src = SourceOfSurface(pattern, xlate);
  std::vector<uint8_t> grey_bits;
  bool indexed = src.format == BMF_1BPP || src.format == BMF_4BPP || src.format == BMF_8BPP;
  // Only true-colour sources are converted here. Indexed ones keep their indices, and their
  // colours are turned into palette bytes when the pattern is written.
  if (job.xl.settings.color_mode == 1 && !indexed) {
    bool black = b.bPrintBlack && b.nPrintBlack == 1 && !pdev->bUiDrawing;
    ImageSource grey;
    if (!ConvertBitmapToGray(src, SIZEL{src.width, src.height}, POINTL{0, 0}, black, grey_bits, grey)) return FALSE;
    src = grey;
  }
  bool direct = !(src.format == BMF_1BPP || src.format == BMF_4BPP || src.format == BMF_8BPP);
  if (direct && src.format != BMF_16BPP && src.format != BMF_24BPP && src.format != BMF_32BPP) return FALSE;
  if (src.width < 1 || src.height < 1 || src.scan0 == nullptr) return FALSE;
  int out_bits = direct ? 24 : (src.format == BMF_1BPP ? 1 : src.format == BMF_4BPP ? 4 : 8);
  // The converted grey bitmap goes out as direct grey bytes; an indexed source carries the engine's table.
  bool table = !src.grey_ramp && xlate != nullptr && xlate->pulXlate != nullptr && xlate->cEntries > 0 && !direct;
  uint64_t row = PatternRowBytes(static_cast<uint32_t>(src.width), out_bits);
  uint64_t colours = table ? std::min<uint64_t>(xlate->cEntries, 256) : 0;
  // Summed in 64 bits and checked before the cast, since the allocator takes a 32-bit size and a
  // wrapped value would give too small a block.
  uint64_t size = sizeof(RealizedBrush) + row * static_cast<uint64_t>(src.height) + 4 * colours;
  // GDI owns this memory and frees it with the brush, so nothing here releases it.
  void *memory = size <= 0xFFFFFFFFu ? BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(size)) : nullptr;
  if (memory == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *rb = static_cast<RealizedBrush *>(memory);
  BrushDescription desc;
  desc.kind = 3;
  desc.color_a = xlate != nullptr && xlate->pulXlate != nullptr && xlate->cEntries > 0 ? xlate->pulXlate[0] : 0;
  desc.color_b = xlate != nullptr && xlate->pulXlate != nullptr && xlate->cEntries > 1 ? xlate->pulXlate[1] : 0;
  // Only the low 16 bits of iUniq are kept as the id; a surface whose iUniq is 0 gets -2.
  desc.pattern_id = pattern->iUniq != 0 ? static_cast<int16_t>(pattern->iUniq) : int16_t{-2};
  FillRealizedBrush(job.xl, job.draw, desc, rb);
  rb->bitmap_width = static_cast<uint32_t>(src.width);
  rb->bitmap_height = static_cast<uint32_t>(src.height);
  rb->bitmap_format = direct ? (src.grey_ramp ? BMF_8BPP : BMF_24BPP) : src.format;
  rb->bitmap_flags = 1;  // rows are stored top-down
  if (src.grey_ramp) rb->bitmap_format = BMF_8BPP;
  uint8_t *bits = reinterpret_cast<uint8_t *>(rb) + sizeof(RealizedBrush);
  // Clears the padding too: 10 pixels at 1 bit copy 2 bytes into a 4-byte row, and the other 2
  // stay zero.
  std::memset(bits, 0, static_cast<size_t>(row * src.height));
  size_t copy_bytes = static_cast<size_t>((uint64_t{static_cast<uint32_t>(src.width)} * out_bits + 7) / 8);
  for (LONG y = 0; y < src.height; ++y) {
    // A negative delta walks bottom-up memory from its top row, so the stored rows are top-down
    // either way.
    const uint8_t *in = src.scan0 + y * src.delta;
    uint8_t *out = bits + static_cast<size_t>(row) * y;
    if (!direct || src.grey_ramp) {
      std::memcpy(out, in, copy_bytes);
      continue;
    }
    // 16- and 32-bit pixels become R, G, B in the device's colours.
    size_t step = src.format == BMF_16BPP ? 2 : src.format == BMF_24BPP ? 3 : 4;
    for (LONG x = 0; x < src.width; ++x, in += step) {
      ULONG v = in[0] | in[1] << 8 | (step > 2 ? in[2] << 16 : 0) | (step > 3 ? ULONG{in[3]} << 24 : 0);
      // Without a translation, a 16-bit pixel is split into three 5-bit fields, each shifted to
      // the top of its own byte: 0x7FFF becomes 0xF8F8F8.
      if (xlate != nullptr && !(xlate->flXlate & XO_TRIVIAL)) v = XLATEOBJ_iXlate(xlate, v);
      else if (step == 2) v = ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19);
      out[3 * x] = static_cast<uint8_t>(v), out[3 * x + 1] = static_cast<uint8_t>(v >> 8),
      out[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    }
  }
  if (table) {
    rb->color_count = static_cast<uint32_t>(colours) | 0;
    // Stored as an offset from the record's start rather than a pointer; the writer takes a
    // nonzero offset on a bitmap of up to 8 bits as the sign of an indexed pattern.
    rb->color_table_offset = static_cast<uint32_t>(sizeof(RealizedBrush) + row * src.height);
    std::memcpy(reinterpret_cast<uint8_t *>(rb) + rb->color_table_offset, xlate->pulXlate,
                static_cast<size_t>(4 * colours));
  }
  return TRUE;
}

// Returns 1 also when there is nothing to send, and 0 only when an allocation fails.
int WriteBitmapPatternBrush(XLWriterState &dev, DrawState &, const RealizedBrush &rb, uint32_t paint_bits) {
  int bits = PatternBits(rb.bitmap_format);
  if (bits == 0 || rb.bitmap_width == 0 || rb.bitmap_height == 0) return 1;
  uint8_t space = dev.settings.color_mode == 1 ? 1 : 2;
  bool indexed = bits <= 8 && rb.color_table_offset != 0;
  std::vector<uint8_t> palette;
  try {
    if (indexed) {
      const auto *table = reinterpret_cast<const ULONG *>(reinterpret_cast<const uint8_t *>(&rb) + rb.color_table_offset);
      // The palette covers every index the depth can hold: a 4-bit pattern with 10 table colours
      // gets 16 entries, the last 6 white.
      for (uint32_t i = 0; i < (1u << bits); ++i) {
        ULONG c = i < rb.color_count ? table[i] : 0xFFFFFF;  // entries beyond the brush's table are white
        uint8_t bytes[3];
        size_t n = ColorBytes(dev, c, paint_bits, bytes);
        palette.insert(palette.end(), bytes, bytes + n);
      }
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // A pattern that is in force only needs selecting.
  if (!dev.gs.define_pattern_first) {
    XLSetColorSpace(dev, space, indexed ? palette.data() : nullptr, palette.size());
    XLSelectPatternBrush(dev, static_cast<int16_t>(dev.gs.pattern_id));
    return 1;
  }
  // Direct patterns: 24-bit RGB rows in colour, 8-bit grey bytes (a converted bitmap) in a monochrome job.
  uint8_t pattern_space = indexed ? space : bits == 24 ? 2 : 1;
  XLSetColorSpace(dev, pattern_space, indexed ? palette.data() : nullptr, palette.size());
  uint64_t stored = PatternRowBytes(rb.bitmap_width, bits);
  size_t row_bytes = static_cast<size_t>((uint64_t{rb.bitmap_width} * bits + 7) / 8);
  // At least one row a block, however long a row is.
  size_t rows_per_block = std::max<size_t>(1, 65532 / std::max<size_t>(row_bytes, 1));
  std::vector<uint8_t> coded, block, seed;
  try {
    // Two bytes for the length prefix, plus room for a coded row that comes out longer than the
    // raw one.
    coded.resize(2 * row_bytes + 4);
    seed.assign(row_bytes, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  XLBeginScaledRastPattern(dev, static_cast<uint16_t>(std::min<uint32_t>(rb.bitmap_width, 0xFFFF)),
                           static_cast<uint16_t>(std::min<uint32_t>(rb.bitmap_height, 0xFFFF)),
                           static_cast<int>(rb.bitmap_format), indexed ? 1 : 0);
  const uint8_t *bits_start = reinterpret_cast<const uint8_t *>(&rb) + sizeof(RealizedBrush);
  bool ink = false;
  uint16_t start = 0, rows = 0;
  // The same cap as the height announced above, so the number of rows sent matches it.
  uint32_t height = std::min<uint32_t>(rb.bitmap_height, 0xFFFF);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t source_row = (rb.bitmap_flags & 1) ? y : height - 1 - y;
    const uint8_t *row = bits_start + stored * source_row;
    // Once one row has shown ink the remaining rows are not tested.
    if (dev.settings.stop_blank_paper && !ink) {
      ink = indexed ? IndexedRasterHasInk(row, row_bytes, space, palette.data(), palette.size(),
                                          static_cast<int>(rb.bitmap_format), rb.bitmap_width)
                    : RasterHasInk(row, row_bytes, bits, rb.bitmap_width);
    }
    size_t n = y == 0 ? DeltaRowEncodeFirst(row, coded.data() + 2, row_bytes)
                      : DeltaRowEncode(row, seed.data(), coded.data() + 2, row_bytes);
    // The coded length goes before the row, low byte first: 300 is stored as 0x2C, 0x01.
    coded[0] = static_cast<uint8_t>(n), coded[1] = static_cast<uint8_t>(n >> 8);
    // Must follow the coding, because the next row is coded as its difference from this one.
    std::memcpy(seed.data(), row, row_bytes);
    try {
      block.insert(block.end(), coded.begin(), coded.begin() + static_cast<ptrdiff_t>(n + 2));
    } catch (const std::bad_alloc &) {
      return 0;
    }
    // The last row flushes a partly filled block: 500 rows at 218 a block go out as 218, 218 and
    // 64, starting at 0, 218 and 436.
    if (++rows == rows_per_block || y + 1 == height) {
      XLReadRastPattern(dev, block.data(), start, rows, static_cast<uint32_t>(block.size()), 3);
      start = static_cast<uint16_t>(start + rows);
      rows = 0;
      block.clear();
    }
  }
  XLEndRastPattern(dev);
  // Later calls then only select the pattern, until the flag is set again.
  dev.gs.define_pattern_first = false;
  // A pattern in which no row had ink is reported as white under its id, for the blank-page check.
  if (dev.settings.stop_blank_paper) UpdateWhitePatternList(dev, dev.gs.pattern_id, !ink);
  return 1;
}

}  // namespace qv::render
