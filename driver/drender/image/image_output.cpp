/*
 * Turns bitmaps, stretches, gradients and masked copies into image operators of the XL stream. The
 * callers' entry points set the clip, raster modes and brush, undo reversed rectangles and let the
 * engine compose what the stream cannot express. They then pass an ImageSource down to WriteImage,
 * which cuts it to the bitmap, picks a coding and sends the rows in blocks. The writer state, ink
 * marks and JPEG library sit in the job and carry over from image to image. A result of 1 means
 * written or nothing to paint, 0 means refused.
 */
#include "image/image_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "../../ljpeg/encoder/jpeg_params.h"
#include "draw/drawn_area.h"
#include "image/context_load.h"
#include "draw/path_output.h"
#include "draw/pens_brushes.h"
#include "sibling_path.h"
#include "image/raster_coders.h"
#include "image/xl_image.h"
#include "model_hold.h"
#include "render_job.h"
#include "xl_graphics.h"
#include "xl_path.h"

namespace qv::render {
namespace {

// Zero stands for formats without plain pixel rows, such as BMF_8RLE or BMF_JPEG. The functions
// that read pixels test for it first, because the result also serves as a divisor of positions and
// a row size.
int BitsOfFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// How direct pixels become R, G, B bytes.
enum class RowConversion { kCopy, kSwap, kTake3, kTranslate, kFive55 };

// The result says how ConvertRowToRgb reaches R, G, B order. kCopy and kTake3 move the same three
// bytes and differ only in the source's pixel size. A 16-bit source is not probed: it is either
// taken as 5-5-5 or translated pixel by pixel.
RowConversion ClassifyColorTranslation(XLATEOBJ *xlate, int bits, bool gradient) {
  if (bits == 16) return xlate == nullptr || (xlate->flXlate & XO_TRIVIAL) ? RowConversion::kFive55
                                                                         : RowConversion::kTranslate;
  if (xlate == nullptr || (xlate->flXlate & XO_TRIVIAL)) return bits == 24 ? RowConversion::kCopy : RowConversion::kTake3;
  // Probing the three pure channels reveals a plain byte order without translating the image. If
  // 0xFF comes back as 0xFF0000, the first byte in memory is the last one of the output, so the
  // row needs only a swap. Anything else costs an engine call per pixel.
  ULONG r = XLATEOBJ_iXlate(xlate, 0xFF), g = XLATEOBJ_iXlate(xlate, 0xFF00), b = XLATEOBJ_iXlate(xlate, 0xFF0000);
  if (r == 0xFF && g == 0xFF00 && b == 0xFF0000) return bits == 24 ? RowConversion::kCopy : RowConversion::kTake3;
  if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return RowConversion::kSwap;
  if (bits == 32 && gradient) return RowConversion::kTake3;
  return RowConversion::kTranslate;
}

// The step is whole bytes, so bits must be 16, 24 or 32. The output is packed at three bytes a
// pixel and left unpadded: any alignment of the row is the caller's.
void ConvertRowToRgb(const uint8_t *in, uint8_t *out, XLATEOBJ *xlate, RowConversion kind, int bits, LONG count) {
  size_t step = bits / 8;
  for (LONG i = 0; i < count; ++i, in += step, out += 3) {
    ULONG v;
    switch (kind) {
      case RowConversion::kCopy:
      case RowConversion::kTake3: out[0] = in[0], out[1] = in[1], out[2] = in[2]; continue;
      case RowConversion::kSwap: out[0] = in[2], out[1] = in[1], out[2] = in[0]; continue;
      case RowConversion::kFive55: {
        unsigned p = in[0] | in[1] << 8;
        out[0] = static_cast<uint8_t>((p & 0x1F) << 3), out[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3),
        out[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
        continue;
      }
      case RowConversion::kTranslate:
        // The pixel is assembled low byte first, and bytes past its size are not touched. A 16-bit
        // row's last pixel would otherwise be read beyond the row.
        v = in[0] | in[1] << 8 | (step > 2 ? in[2] << 16 : 0) | (step > 3 ? ULONG{in[3]} << 24 : 0);
        v = XLATEOBJ_iXlate(xlate, v);
        out[0] = static_cast<uint8_t>(v), out[1] = static_cast<uint8_t>(v >> 8), out[2] = static_cast<uint8_t>(v >> 16);
        continue;
    }
  }
}

// A row of 1- or 4-bit pixels moved left so that its first pixel starts the first byte.
void ShiftBitRow(const uint8_t *in, uint8_t *out, size_t out_bytes, unsigned bit_offset) {
  for (size_t i = 0; i < out_bytes; ++i) {
    // With an offset, each output byte borrows its low bits from the next input byte, so the input
    // must hold out_bytes + 1 bytes. Offset 3 with 0x16, 0xA0 gives 0xB0 | 0x05 = 0xB5. Offset 0
    // needs its own case, which also leaves the extra byte unread.
    unsigned hi = in[i] << bit_offset, lo = bit_offset ? in[i + 1] >> (8 - bit_offset) : 0;
    out[i] = static_cast<uint8_t>(hi | lo);
  }
}

// The colour of an indexed source's entry i as 0x00BBGGRR.
ULONG PaletteEntry(const ImageSource &src, ULONG i, bool &known) {
  known = true;
  // Without a translation the index is itself the grey level: 0x40 gives 0x404040. The grey copies
  // made by ConvertBitmapToGray rely on this.
  if (src.grey_ramp || src.xlate == nullptr) return i | i << 8 | i << 16;
  if (src.xlate->pulXlate != nullptr && i < src.xlate->cEntries) return src.xlate->pulXlate[i] & 0xFFFFFF;
  // An index beyond the table is answered with white and reported as unknown, so a caller can
  // choose another colour. BuildPalette keeps the white as its padding.
  known = false;
  return 0xFFFFFF;
}

// When this is false, WriteImage sends the indexed image without a palette and ConvertBitmapToGray
// refuses it, since its indices cannot be turned into colours.
bool HasColorTable(const ImageSource &src) {
  return src.grey_ramp || src.xlate == nullptr || (src.xlate->pulXlate != nullptr && src.xlate->cEntries > 0);
}

// The palette of an indexed image in the job's colour space, padded with white.
std::vector<uint8_t> BuildPalette(const XLWriterState &xl, const ImageSource &src, int bits) {
  // The palette holds 2^bits entries even when the translation has fewer, so every index a pixel
  // can hold has a colour. An entry takes one byte in grey and three in colour: a 4-bit image gets
  // 16 or 48 bytes.
  std::vector<uint8_t> palette;
  ULONG entries = 1u << bits;
  bool grey = xl.settings.color_mode == 1;
  bool black = grey && xl.settings.print_black == 1 && !xl.settings.ui_drawing;
  for (ULONG i = 0; i < entries; ++i) {
    bool known;
    ULONG c = PaletteEntry(src, i, known);
    if (grey) {
      uint8_t g = GreyOfColor(c);
      // Printing in black keeps pure white and turns every other level into 0, so even a level of
      // 254 prints solid.
      palette.push_back(black && g != 255 ? uint8_t{0} : g);
    } else {
      palette.push_back(static_cast<uint8_t>(c));
      palette.push_back(static_cast<uint8_t>(c >> 8));
      palette.push_back(static_cast<uint8_t>(c >> 16));
    }
  }
  return palette;
}

// Class 2 revision 0 has to do without delta row; class 2 revision 1 and class 3 have it. Where it
// is refused, run length takes its place.
bool DeltaRowAllowed(const XLWriterState &xl) {
  return xl.settings.protocol_class > 2 || xl.settings.protocol_revision >= 1;
}

// The first rectangle is overwritten even when the answer is false, and may then be inverted, so
// it must not be used after a failure. Right and bottom are exclusive: rectangles that merely
// touch do not intersect.
bool IntersectRect(RECTL &a, const RECTL &b) {
  a = RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return a.left < a.right && a.top < a.bottom;
}

// A complex clip counts by its bounding box alone, so the recorded area may be larger than what is
// really painted. The rectangle is taken by value, which keeps the cut from reaching the caller's
// destination.
void RecordImageArea(RenderPDEV *pdev, RECTL dst, CLIPOBJ *clip) {
  if (!DrawnAreaRecordingOn(pdev)) return;
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL && !IntersectRect(dst, clip->rclBounds)) return;
  AddDrawnRect(pdev, &dst);
}

// The cursor at the destination's corner, or at the clip's when the clip reaches outside the destination.
void PlaceImage(XLWriterState &xl, CLIPOBJ *clip, const RECTL &dst) {
  LONG x = dst.left, y = dst.top;
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL &&
      (clip->rclBounds.left < dst.left || clip->rclBounds.top < dst.top)) {
    x = clip->rclBounds.left, y = clip->rclBounds.top;
  }
  XLSetCursor(xl, x, y);
}

using JpegEncodeStart = WORD(WINAPI *)(JpegEncodeParams *, BYTE);

JpegEncodeStart JpegEntry(RenderJob &job) {
  if (!job.jpeg.tried) {
    // The flag goes up before the load is tried. A missing library is thus looked for once in the
    // job, and later images fall back at once.
    job.jpeg.tried = true;
    std::u16string path = ModuleSiblingPath(RenderModule(), u"QVPDRJ1J.DLL");
    if (!path.empty()) job.jpeg.module = LoadLibraryInContextOf(RenderModule(), path.c_str());
  }
  if (job.jpeg.module == nullptr) return nullptr;
  return reinterpret_cast<JpegEncodeStart>(
      reinterpret_cast<void (*)()>(GetProcAddress(job.jpeg.module, "Jpeg_EncodeStart")));
}

bool ImageHasInk(const uint8_t *bottom_up, size_t stride, LONG width, LONG height, int bits) {
  for (LONG y = 0; y < height; ++y) {
    if (RasterHasInk(bottom_up + y * stride, stride, bits, static_cast<size_t>(width))) return true;
  }
  return false;
}

// One JPEG image of the area (true-colour, bottom-up memory); false when the library is missing or a pass
// fails, for the caller to fall back.
bool WriteJpegImage(RenderPDEV *pdev, CLIPOBJ *clip, const ImageSource &src, POINTL origin, SIZEL size,
                    RowConversion conversion, const RECTL &dst) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  JpegEncodeStart encode = JpegEntry(job);
  if (encode == nullptr) return false;
  int bits = BitsOfFormat(src.format);
  // These layouts go to the encoder as they are. Only pixels that need the engine's translation
  // are expanded to 24-bit R, G, B first.
  bool direct = conversion == RowConversion::kCopy || conversion == RowConversion::kSwap ||
                conversion == RowConversion::kTake3 || (bits == 16 && conversion == RowConversion::kFive55);
  int pass_bits = direct ? bits : 24;
  // Rows are padded to four bytes: 1283 pixels at 24 bits take 3849 bytes and get a stride of
  // 3852. The sum is done in 64 bits, so the limit on the total below is tested on the true size
  // before it is narrowed to the encoder's 32-bit fields.
  uint64_t row_bytes = (uint64_t{static_cast<ULONG>(size.cx)} * pass_bits + 31) / 32 * 4;
  uint64_t total = row_bytes * static_cast<ULONG>(size.cy);
  if (total == 0 || total > 0x7FFFFFFFu) return false;
  std::vector<uint8_t> copy;
  const uint8_t *input;
  bool whole = origin.x == 0 && origin.y == 0 && size.cx == src.width && size.cy == src.height;
  // The source's own memory can serve only if the whole bitmap is sent, unconverted, bottom-up and
  // with exactly the stride computed above. Any other case is copied into that layout.
  if (direct && whole && src.delta < 0 && static_cast<uint64_t>(-src.delta) == row_bytes) {
    // With a negative delta scan0 is the highest row in memory. For 100 rows of 3852 bytes the
    // start lies 381348 bytes before it.
    input = src.scan0 + (src.height - 1) * src.delta;  // the bottom row comes first in memory
  } else {
    try {
      // Zeroing also gives the padding at the row ends a defined value.
      copy.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc &) {
      return false;
    }
    size_t pixel_bytes = static_cast<size_t>(bits / 8);
    for (LONG y = 0; y < size.cy; ++y) {
      const uint8_t *in = src.scan0 + (origin.y + y) * src.delta + origin.x * pixel_bytes;
      // The copy is stored bottom-up as well: row 0 of the area goes to the end of the buffer, the
      // last row to its start.
      uint8_t *out = copy.data() + (size.cy - 1 - y) * row_bytes;
      if (direct) {
        std::memcpy(out, in, static_cast<size_t>(size.cx) * pixel_bytes);
      } else {
        ConvertRowToRgb(in, out, src.xlate, conversion, bits, size.cx);
      }
    }
    input = copy.data();
  }
  JpegEncodeParams p{};
  p.input = input;
  p.input_size = static_cast<uint32_t>(total);
  p.width = static_cast<uint32_t>(size.cx);
  p.height = static_cast<uint32_t>(size.cy);
  p.stride = static_cast<uint32_t>(row_bytes);
  p.bits_per_pixel = static_cast<uint16_t>(pass_bits);
  p.quality = static_cast<uint8_t>(pdev->nJpegRatio);
  p.subsampling = static_cast<uint8_t>(pdev->nJpegSampling);
  // Set where the encoder is handed blue-first pixels, as Windows stores them. Rows already
  // converted by ConvertRowToRgb are red-first and must not be swapped again.
  p.windows_order = direct && (pass_bits == 16 || conversion == RowConversion::kSwap) ? 1 : 0;
  // The encoder runs twice over the same parameters: this pass has no output buffer and yields the
  // size to allocate, the next one fills the buffer. Every failure returns before the cursor, the
  // ink mark or the image is touched, which lets WriteImage carry on with another coding.
  if (encode(&p, 0) != 0 || p.output_size == 0) return false;
  std::vector<uint8_t> jpeg;
  try {
    jpeg.resize(p.output_size);
  } catch (const std::bad_alloc &) {
    return false;
  }
  p.output = jpeg.data();
  if (encode(&p, 1) != 0 || p.output_size == 0) return false;
  // Ink is looked for in the encoder's input, since the coded data no longer shows which pixels
  // are white. The depth must be that of the pass, which is 24 when the rows were expanded.
  if (ImageHasInk(input, static_cast<size_t>(row_bytes), size.cx, size.cy, pass_bits)) {
    MarkInk(xl, kInkImage);
    RecordImageArea(pdev, dst, clip);
  }
  PlaceImage(xl, clip, dst);
  // The image is declared as 24-bit whatever depth the encoder was given, and all its rows go in
  // one block starting at row 0.
  XLBeginImage(xl, static_cast<uint16_t>(size.cx), static_cast<uint16_t>(size.cy), BMF_24BPP, 0, dst);
  XLReadImage(xl, jpeg.data(), 0, static_cast<uint16_t>(size.cy), p.output_size, kCodeJpeg);
  XLEndImage(xl);
  return true;
}

// Engine bitmaps taken for a call and let go at its end.
struct TempBitmap {
  HSURF surface = nullptr;
  SURFOBJ *locked = nullptr;
  TempBitmap() = default;
  TempBitmap(const TempBitmap &) = delete;
  TempBitmap &operator=(const TempBitmap &) = delete;
  ~TempBitmap() {
    // The lock has to go before the surface it belongs to is deleted. If locking failed, the
    // surface alone is released.
    if (locked != nullptr) EngUnlockSurface(locked);
    if (surface != nullptr) EngDeleteSurface(surface);
  }
  // Meant for one call per object: a second would overwrite the handles without releasing the
  // first bitmap. The width of 0 and the null bits leave stride and memory to the engine.
  bool create(LONG width, LONG height, ULONG format) {
    surface = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    if (surface != nullptr) locked = EngLockSurface(surface);
    return locked != nullptr;
  }
  // A 24-bit bitmap painted white, for the engine to compose on.
  bool create_white(LONG width, LONG height) {
    if (!create(width, height, BMF_24BPP)) return false;
    auto *rows = static_cast<uint8_t *>(locked->pvScan0);
    for (LONG y = 0; y < height; ++y) {
      std::memset(rows + ptrdiff_t{y} * locked->lDelta, 0xFF, static_cast<size_t>(width) * 3);
    }
    return true;
  }
};

// Cuts the area to the clip and the surface, within the 16-bit sizes of the image operators; false when
// nothing is left.
bool VisiblePart(const SURFOBJ *dst, CLIPOBJ *clip, RECTL &area) {
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL && !IntersectRect(area, clip->rclBounds)) return false;
  // A surface that states no size puts no limit on the area; only the clip does.
  if (dst->sizlBitmap.cx > 0 && dst->sizlBitmap.cy > 0 &&
      !IntersectRect(area, RECTL{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy})) {
    return false;
  }
  if (area.right <= area.left || area.bottom <= area.top) return false;
  // The excess is cut off at the right and bottom, not scaled: an area from 10 to 70010 ends at
  // 65545. The difference is taken in 64 bits because the two edges may lie further apart than a
  // LONG can hold.
  area.right = static_cast<LONG>(area.left + std::min<int64_t>(int64_t{area.right} - area.left, 0xFFFF));
  area.bottom = static_cast<LONG>(area.top + std::min<int64_t>(int64_t{area.bottom} - area.top, 0xFFFF));
  return true;
}

// A coordinate moved to a bitmap's origin, held within 32 bits.
LONG ShiftedBy(LONG v, LONG by) {
  // The wide subtraction keeps far-off coordinates from wrapping to the other side of the bitmap:
  // 0x7FFFFFFF shifted by -10 stays at 0x7FFFFFFF.
  return static_cast<LONG>(std::clamp<int64_t>(int64_t{v} - by, -0x7FFFFFFF, 0x7FFFFFFF));
}

// Cuts the area at origin/size to the part inside the source bitmap (it may come out empty).
void ClipToSource(const ImageSource &src, POINTL &origin, SIZEL &size) {
  // A negative origin takes its overhang off the size: origin -5 with width 20 becomes origin 0
  // with width 15. An origin past the bitmap leaves a size of zero or less, hence the callers'
  // tests for less than 1.
  if (origin.x < 0) size.cx += origin.x, origin.x = 0;
  if (origin.y < 0) size.cy += origin.y, origin.y = 0;
  size.cx = std::min<LONG>(size.cx, src.width - origin.x);
  size.cy = std::min<LONG>(size.cy, src.height - origin.y);
}

// The source area copied with each row reversed, into a top-down bitmap of the area's size; false when the
// area lies outside the source or the bitmap cannot be had.
bool MirrorSource(const ImageSource &src, SIZEL &size, POINTL &origin, TempBitmap &out) {
  int bits = BitsOfFormat(src.format);
  if (bits == 0 || src.scan0 == nullptr) return false;
  // Size and origin are the caller's own variables. The cut size goes back even on failure, and
  // WriteStretchedImage uses it to tell an empty area from a bitmap that could not be made.
  ClipToSource(src, origin, size);
  if (size.cx < 1 || size.cy < 1 || !out.create(size.cx, size.cy, src.format)) return false;
  size_t pixel_bytes = static_cast<size_t>(bits / 8);
  for (LONG y = 0; y < size.cy; ++y) {
    const uint8_t *in = src.scan0 + (origin.y + y) * src.delta;
    auto *o = static_cast<uint8_t *>(out.locked->pvScan0) + ptrdiff_t{y} * out.locked->lDelta;
    for (LONG x = 0; x < size.cx; ++x) {
      // Counts from the right end of the area: with origin 10 and width 4, column 0 takes pixel 13
      // and column 3 takes pixel 10.
      LONG from = origin.x + size.cx - 1 - x;
      if (bits >= 8) {
        std::memcpy(o + x * pixel_bytes, in + from * pixel_bytes, pixel_bytes);
      } else if (bits == 4) {
        // The left pixel of a pair is the high nibble, so an even column is shifted down by four
        // and an odd one by none.
        uint8_t v = (in[from / 2] >> (from % 2 ? 0 : 4)) & 0xF;
        // Two pixels share the byte, so only one nibble is replaced. The 1-bit case below does the
        // same with a single bit.
        o[x / 2] = static_cast<uint8_t>(x % 2 ? (o[x / 2] & 0xF0) | v : (o[x / 2] & 0x0F) | v << 4);
      } else {
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        o[x / 8] = static_cast<uint8_t>((in[from / 8] >> (7 - from % 8)) & 1 ? o[x / 8] | bit : o[x / 8] & ~bit);
      }
    }
  }
  // The copy begins at the area's first pixel, so the old origin no longer applies to it.
  origin = POINTL{0, 0};
  return true;
}

}  // namespace

JpegLibrary::~JpegLibrary() {
  if (module != nullptr) FreeLibrary(module);
}

// The source only borrows the surface's bits and the translation: both must last until the image
// is written. pvScan0 is the top row in either direction, and a negative delta marks a bottom-up
// bitmap.
ImageSource SourceOfSurface(SURFOBJ *surface, XLATEOBJ *xlate) {
  ImageSource s;
  if (surface == nullptr) return s;
  s.scan0 = static_cast<const uint8_t *>(surface->pvScan0);
  s.delta = surface->lDelta;
  s.width = surface->sizlBitmap.cx;
  s.height = surface->sizlBitmap.cy;
  s.format = surface->iBitmapFormat;
  s.xlate = xlate;
  return s;
}

// Picks by request, then by size. With request 2 and sampling 0, a direct image of 1280 by 16 gets
// JPEG. At 1279 wide it gets the fallback, and at 15 rows run length, even where delta row is
// allowed. An indexed image of sufficient size also gets the fallback.
uint8_t ChooseImageCoding(const CodingInputs &in, LONG width, LONG height) {
  uint8_t fallback = in.delta_allowed ? kCodeDeltaRow : kCodeRunLength;
  if (in.no_jpeg) return fallback;
  switch (in.request) {
    case 0:
    case 3: return fallback;
    case 2: {
      if (in.sampling < 0 || in.sampling > 2) return fallback;
      if (width < 1280) return fallback;
      LONG rows = in.sampling == 0 ? 16 : 8;
      if (height < rows) return kCodeRunLength;
      return in.indexed ? fallback : kCodeJpeg;
    }
    default: return kCodeRunLength;
  }
}

// The grey source points into the output vector, which must outlive it and stay unresized. Its
// width and height are the cut area's, so the caller has to take the size from there and start at
// origin 0.
bool ConvertBitmapToGray(const ImageSource &src, SIZEL size, POINTL origin, bool black, std::vector<uint8_t> &out,
                         ImageSource &grey) {
  int bits = BitsOfFormat(src.format);
  if (bits == 0 || src.scan0 == nullptr) return false;
  if (bits <= 8 && !HasColorTable(src)) return false;
  ClipToSource(src, origin, size);
  if (size.cx < 1 || size.cy < 1) return false;
  // Rows are aligned to four bytes: 5 pixels take 8.
  size_t stride = (static_cast<size_t>(size.cx) + 3) / 4 * 4;
  try {
    out.assign(stride * static_cast<size_t>(size.cy), 0xFF);
  } catch (const std::bad_alloc &) {
    return false;
  }
  RowConversion conv = bits > 8 ? ClassifyColorTranslation(src.xlate, bits, false) : RowConversion::kCopy;
  std::vector<uint8_t> rgb(static_cast<size_t>(size.cx) * 3);
  for (LONG y = 0; y < size.cy; ++y) {
    const uint8_t *row = src.scan0 + (origin.y + y) * src.delta;
    uint8_t *o = out.data() + y * stride;
    for (LONG x = 0; x < size.cx; ++x) {
      ULONG c;
      LONG px = origin.x + x;
      if (bits <= 8) {
        ULONG index = bits == 8 ? row[px] : bits == 4 ? (row[px / 2] >> (px % 2 ? 0 : 4)) & 0xF
                                                       : (row[px / 8] >> (7 - px % 8)) & 1;
        bool known;
        c = PaletteEntry(src, index, known);
        if (!known) c = 0;
      } else {
        ConvertRowToRgb(row + px * (bits / 8), rgb.data(), src.xlate, conv, bits, 1);
        c = rgb[0] | rgb[1] << 8 | ULONG{rgb[2]} << 16;
      }
      uint8_t g = GreyOfColor(c);
      o[x] = black && g != 255 ? uint8_t{0} : g;
    }
  }
  // The translation is dropped and the ramp flag set, because the bytes are now levels. Passing
  // the old translation on would colour them a second time.
  grey = ImageSource{out.data(), static_cast<ptrdiff_t>(stride), size.cx, size.cy, BMF_8BPP, nullptr, true};
  return true;
}

int WriteImage(RenderPDEV *pdev, CLIPOBJ *clip, const ImageSource &src, SIZEL size, POINTL origin, RECTL dst,
               bool no_jpeg, bool gradient) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  int bits = BitsOfFormat(src.format);
  if (bits == 0 || src.scan0 == nullptr) return 0;
  ClipToSource(src, origin, size);
  // An empty area counts as done, so the caller does not go on to try another way of drawing it.
  if (size.cx < 1 || size.cy < 1 || dst.right <= dst.left || dst.bottom <= dst.top) return 1;
  if (size.cx > 0xFFFF || size.cy > 0xFFFF || dst.right - dst.left > 0xFFFF || dst.bottom - dst.top > 0xFFFF) {
    return 0;  // the callers scale such a source down first
  }
  bool indexed = bits <= 8;
  bool delta_allowed = DeltaRowAllowed(xl);
  uint8_t coding = ChooseImageCoding({.request = pdev->nImageCompression, .sampling = pdev->nJpegSampling,
                                      .delta_allowed = delta_allowed, .indexed = indexed, .no_jpeg = no_jpeg},
                                     size.cx, size.cy);
  uint8_t space = xl.settings.color_mode == 1 ? 1 : 2;
  std::vector<uint8_t> palette;
  bool with_palette = indexed && HasColorTable(src);
  RowConversion conv = indexed ? RowConversion::kCopy : ClassifyColorTranslation(src.xlate, bits, gradient);
  try {
    if (with_palette) palette = BuildPalette(xl, src, bits);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (indexed) {
    // The palette has to match the space: one byte an entry for grey, three for colour, as
    // BuildPalette wrote it. Direct pixels are sent as colour below; in a monochrome job
    // WriteSourceImage has already made them an indexed grey image.
    XLSetColorSpace(xl, space, with_palette ? palette.data() : nullptr, palette.size());
  } else {
    XLSetColorSpace(xl, 2, nullptr, 0);
    if (coding == kCodeJpeg) {
      // A positive delta keeps an image out of JPEG. That includes the copies held in a
      // TempBitmap, which are created top-down.
      if (src.delta < 0 && WriteJpegImage(pdev, clip, src, origin, size, conv, dst)) return 1;
    }
  }
  if (coding == kCodeJpeg) coding = delta_allowed ? kCodeDeltaRow : kCodeRunLength;

  // Work buffers, sized in 64 bits and taken before BeginImage: a refusal writes nothing.
  uint64_t raw_bytes = indexed ? (uint64_t{static_cast<ULONG>(size.cx)} * bits + 7) / 8 : uint64_t{3} * size.cx;
  // Run length works on rows padded to four bytes, delta row on the bare ones. Ten pixels at 24
  // bits are 30 bytes raw and 32 padded.
  uint64_t padded = (raw_bytes + 3) / 4 * 4;
  uint64_t row_bytes = coding == kCodeDeltaRow ? raw_bytes : padded;
  // Half of what fits into 65532 bytes leaves room for coded rows of double size: 300-byte rows go
  // 109 to a block (65532 / 300 = 218, halved). A row above 32766 bytes travels alone. At most
  // 32766 rows result, which the 16-bit row counter can hold.
  uint64_t rows_per_block = row_bytes > 32766 ? 1 : std::max<uint64_t>(1, (65532 / row_bytes) / 2);
  uint64_t coded_max = 2 * padded + 4;
  std::vector<uint8_t> row, seed, coded, block;
  try {
    row.assign(static_cast<size_t>(padded + 1), 0);
    seed.assign(static_cast<size_t>(padded), 0);
    coded.assign(static_cast<size_t>(coded_max), 0);
    // This is only a reservation, with a ceiling of 64 MB; the block still grows if its rows need
    // more.
    block.reserve(static_cast<size_t>(std::min<uint64_t>(rows_per_block * coded_max, uint64_t{1} << 26)));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  bool check_blank = xl.settings.stop_blank_paper && !xl.settings.ui_drawing;
  bool check_area = DrawnAreaRecordingOn(pdev);
  bool area_ink = false;

  PlaceImage(xl, clip, dst);
  XLBeginImage(xl, static_cast<uint16_t>(size.cx), static_cast<uint16_t>(size.cy), indexed ? src.format : BMF_24BPP,
               with_palette ? 1 : 0, dst);
  uint16_t block_start = 0, block_rows = 0;
  uint8_t block_coding = kCodeNone;
  // Sends the collected rows and moves the start on by their number, so consecutive blocks cover
  // the image without a gap. The row count must be read before it is cleared.
  auto flush = [&] {
    if (block_rows == 0) return;
    XLReadImage(xl, block.data(), block_start, block_rows, static_cast<uint32_t>(block.size()), block_coding);
    block_start = static_cast<uint16_t>(block_start + block_rows);
    block_rows = 0;
    block.clear();
  };
  size_t pixel_bytes = static_cast<size_t>(bits / 8);
  // A packed row may begin inside a byte. At 1 bit, origin 13 means byte 1 and offset 5; at 4
  // bits, origin 3 means byte 1 and offset 4.
  unsigned bit_offset = indexed ? static_cast<unsigned>((uint64_t{static_cast<ULONG>(origin.x)} * bits) % 8) : 0;
  for (LONG y = 0; y < size.cy; ++y) {
    const uint8_t *in = src.scan0 + (origin.y + y) * src.delta;
    // Clears what the previous row left, so the padding that run length encodes stays zero.
    std::fill(row.begin(), row.end(), 0);
    if (indexed) {
      const uint8_t *first = in + uint64_t{static_cast<ULONG>(origin.x)} * bits / 8;
      if (bit_offset != 0) {
        // The last source byte may be the bitmap's last: read only what the row holds.
        uint64_t pixel_bits = uint64_t{static_cast<ULONG>(size.cx)} * static_cast<unsigned>(bits);
        size_t src_bytes = static_cast<size_t>((bit_offset + pixel_bits + 7) / 8);
        std::vector<uint8_t> tmp(first, first + std::min(src_bytes, static_cast<size_t>(raw_bytes) + 1));
        // The shift looks one byte ahead, so a zero is added where the source has none. Ten 1-bit
        // pixels at offset 5 span two source bytes; the buffer gets three.
        tmp.resize(static_cast<size_t>(raw_bytes) + 1, 0);
        ShiftBitRow(tmp.data(), row.data(), static_cast<size_t>(raw_bytes), bit_offset);
      } else {
        std::memcpy(row.data(), first, static_cast<size_t>(raw_bytes));
      }
    } else {
      ConvertRowToRgb(in + origin.x * pixel_bytes, row.data(), src.xlate, conv, bits, size.cx);
    }
    // The rows are searched only while an answer is still open: the blank-page check ends with the
    // first image ink marked, the area check with the first inked row of this image. An indexed
    // row is judged by its palette colours when it has one, otherwise by its raw bits.
    if ((check_blank && (xl.gs.ink_marks & kInkImage) == 0) || (check_area && !area_ink)) {
      bool ink = with_palette ? IndexedRasterHasInk(row.data(), static_cast<size_t>(raw_bytes), space, palette.data(),
                                                    palette.size(), static_cast<int>(src.format),
                                                    static_cast<size_t>(size.cx))
                              : RasterHasInk(row.data(), static_cast<size_t>(raw_bytes), indexed ? bits : 24,
                                             static_cast<size_t>(size.cx));
      if (ink) {
        MarkInk(xl, kInkImage);
        area_ink = true;
      }
    }
    uint8_t row_coding;
    size_t n;
    if (coding == kCodeDeltaRow) {
      size_t len = static_cast<size_t>(raw_bytes);
      // The first row has no predecessor and is coded by itself. Each later one is coded against
      // the row before, which is why the raw row is kept as the seed afterwards.
      size_t c = y == 0 ? DeltaRowEncodeFirst(row.data(), coded.data() + 2, len)
                        : DeltaRowEncode(row.data(), seed.data(), coded.data() + 2, len);
      // Each delta row is led by its length, low byte first: 300 bytes are announced as 0x2C,
      // 0x01. The encoder was therefore given the buffer from its third byte on.
      coded[0] = static_cast<uint8_t>(c), coded[1] = static_cast<uint8_t>(c >> 8);
      n = c + 2;
      row_coding = kCodeDeltaRow;
      std::memcpy(seed.data(), row.data(), len);
    } else {
      n = RunLengthEncode(coded.data(), row.data(), static_cast<size_t>(padded));
      row_coding = kCodeRunLength;
      // A row that run length would enlarge is sent as it is and marked uncoded, so noisy rows do
      // not swell the stream.
      if (n > padded) {
        std::memcpy(coded.data(), row.data(), static_cast<size_t>(padded));
        n = static_cast<size_t>(padded);
        row_coding = kCodeNone;
      }
    }
    // A block carries a single coding, so a change of coding closes it as surely as a full one
    // does. The test must come before the new row is added.
    if (block_rows > 0 && (row_coding != block_coding || block_rows >= rows_per_block)) flush();
    block_coding = row_coding;
    block.insert(block.end(), coded.begin(), coded.begin() + static_cast<ptrdiff_t>(n));
    ++block_rows;
  }
  flush();
  XLEndImage(xl);
  if (area_ink) RecordImageArea(pdev, dst, clip);
  return 1;
}

namespace {

bool PrintInBlackForImages(const RenderPDEV *pdev) {
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  return b.bPrintBlack && b.nPrintBlack == 1 && !pdev->bUiDrawing;
}

// The source as sent: grey in a monochrome job when it has more than 8 bits a pixel.
int WriteSourceImage(RenderPDEV *pdev, CLIPOBJ *clip, const ImageSource &src, SIZEL size, POINTL origin,
                     const RECTL &dst, bool no_jpeg, bool gradient, bool black) {
  // The grey pixels belong to the local vector, which lasts until WriteImage has returned. Sources
  // of 8 bits or less need no copy, as their palette is turned grey instead.
  if (JobOf(pdev).xl.settings.color_mode == 1 && BitsOfFormat(src.format) > 8) {
    std::vector<uint8_t> bits;
    ImageSource grey;
    if (!ConvertBitmapToGray(src, size, origin, black, bits, grey)) return 0;
    return WriteImage(pdev, clip, grey, SIZEL{grey.width, grey.height}, POINTL{0, 0}, dst, no_jpeg, gradient);
  }
  return WriteImage(pdev, clip, src, size, origin, dst, no_jpeg, gradient);
}

}  // namespace

int WriteStretchedImage(RenderPDEV *pdev, CLIPOBJ *clip, SURFOBJ *src, SIZEL size, POINTL origin, RECTL dst,
                        XLATEOBJ *xlate, BRUSHOBJ *brush, ROP4 rop, bool no_clip, bool gradient,
                        bool white_transparent) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  const OEMDEV &b = pdev->pDevMode->devmode.block;
  // For a gradient the setting counts whatever nPrintBlack says, but creating a form or an overlay
  // switches it off.
  bool black = gradient ? b.bPrintBlack && !b.bCreateForm && b.nOverlay_Switch_op == 0 && !pdev->bUiDrawing
                        : PrintInBlackForImages(pdev);
  if (src == nullptr || BitsOfFormat(src->iBitmapFormat) == 0) return 0;
  // With no_clip the caller has set up a narrower clip itself, and setting the region here would
  // replace it.
  if (!no_clip && !SetClipRegion(pdev, clip)) return 0;
  WriteBrushSource(xl, job.draw, brush, 0);
  XLResetRasterModes(xl, static_cast<uint8_t>(rop & 0xFF));
  if (white_transparent) XLSetSourceTxMode(xl, 1);  // reset by the next image's raster modes
  XLSetPen(xl, {}, true);
  XLSetFillMode(xl, 0);
  ImageSource source = SourceOfSurface(src, xlate);
  bool flipped = false;
  bool mirrored = dst.right < dst.left;
  if (mirrored) std::swap(dst.left, dst.right);
  if (dst.bottom < dst.top) {
    std::swap(dst.top, dst.bottom);
    // Read the rows from the other end.
    source.scan0 += (source.height - 1) * source.delta;
    source.delta = -source.delta;
    origin.y = source.height - origin.y - size.cy;
    flipped = true;
  }
  // A mirrored image goes as a copy with its rows reversed; a flip is already read into it.
  TempBitmap mirror;
  SURFOBJ *base = src;
  if (mirrored) {
    // An area that was cut to nothing is a success; any other failure to mirror refuses the image.
    if (!MirrorSource(source, size, origin, mirror)) return size.cx < 1 || size.cy < 1 ? 1 : 0;
    base = mirror.locked;
    source = SourceOfSurface(base, xlate);
  }
  LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // The areas are compared in 64 bits, since the product of two large sides exceeds a LONG.
  bool smaller = int64_t{dw} * dh < int64_t{size.cx} * size.cy;
  bool too_large = size.cx > 0xFFFF || size.cy > 0xFFFF;
  if ((smaller && !flipped) || too_large) {
    // Scaled down to the destination first (within the 16-bit sizes of the image operators).
    LONG tw = std::clamp<LONG>(std::min(dw, size.cx), 1, 0xFFFF), th = std::clamp<LONG>(std::min(dh, size.cy), 1, 0xFFFF);
    TempBitmap temp;
    if (!temp.create(tw, th, src->iBitmapFormat)) return 0;
    RECTL to{0, 0, tw, th};
    RECTL from{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    // A copied surface header lets the engine read the rows in flipped order while the real
    // surface stays unchanged.
    SURFOBJ flipped_view = *base;
    if (flipped) {
      flipped_view.pvScan0 = const_cast<uint8_t *>(source.scan0);
      flipped_view.lDelta = static_cast<LONG>(source.delta);
    }
    // No translation is given, so the pixels keep the source's own values and the write below
    // translates them once. COLORONCOLOR drops pixels instead of mixing them, which keeps the
    // indices of a palette image valid.
    if (!EngStretchBlt(temp.locked, &flipped_view, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                       COLORONCOLOR)) {
      return 0;
    }
    ImageSource scaled = SourceOfSurface(temp.locked, xlate);
    return WriteSourceImage(pdev, clip, scaled, SIZEL{tw, th}, POINTL{0, 0}, dst, false, gradient, black);
  }
  return WriteSourceImage(pdev, clip, source, size, origin, dst, false, gradient, black);
}

namespace {

// Path coordinates are signed 16-bit numbers. One outside is held at the edge, 70000 becoming
// 32767, where a bare cast would wrap it around.
int16_t PathCoordinate(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, -0x7FFF, 0x7FFF)); }

// Intersects the clip with the mesh's rectangles (the non-zero rule joins overlapping ones); false when no
// rectangle has an area (nothing to paint).
bool ClipToGradientRectangles(XLWriterState &xl, const TRIVERTEX *v, ULONG count, PVOID mesh, ULONG mesh_count) {
  bool any = false;
  XLNewPath(xl);
  for (ULONG i = 0; i < mesh_count; ++i) {
    const GRADIENT_RECT &r = static_cast<const GRADIENT_RECT *>(mesh)[i];
    // A mesh entry that names a vertex beyond the array is left out, and the other rectangles are
    // still used.
    if (r.UpperLeft >= count || r.LowerRight >= count) continue;
    const TRIVERTEX &a = v[r.UpperLeft], &b = v[r.LowerRight];
    XLBox box{PathCoordinate(std::min(a.x, b.x)), PathCoordinate(std::min(a.y, b.y)),
              PathCoordinate(std::max(a.x, b.x)), PathCoordinate(std::max(a.y, b.y))};
    // Tested after the coordinates are held in range, so a rectangle wholly outside that range
    // collapses and is skipped too.
    if (box.left == box.right || box.top == box.bottom) continue;
    XLRectanglePath(xl, &box);
    any = true;
  }
  if (!any) return false;
  XLSetClipMode(xl, 0);
  XLSetClipIntersect(xl);
  return true;
}

}  // namespace

int WriteGradientImage(RenderPDEV *pdev, SURFOBJ *dst, CLIPOBJ *clip, const TRIVERTEX *vertices, ULONG count,
                       PVOID mesh, ULONG mesh_count, const RECTL *bounds, ULONG mode) {
  if (vertices == nullptr || count == 0 || mesh == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The box around all the vertices is the most the gradient can cover. It is then cut to the
  // bounds, clip and surface, so the temporary bitmap holds only what can show.
  RECTL area{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
  for (ULONG i = 1; i < count; ++i) {
    area = RECTL{std::min(area.left, vertices[i].x), std::min(area.top, vertices[i].y),
                 std::max(area.right, vertices[i].x), std::max(area.bottom, vertices[i].y)};
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {  // a triangle covers its corner pixels, a rectangle stops short
    area.right = static_cast<LONG>(std::min<int64_t>(int64_t{area.right} + 1, 0x7FFFFFFF));
    area.bottom = static_cast<LONG>(std::min<int64_t>(int64_t{area.bottom} + 1, 0x7FFFFFFF));
  }
  if (bounds != nullptr && !IntersectRect(area, *bounds)) return 1;
  if (!VisiblePart(dst, clip, area)) return 1;
  LONG width = area.right - area.left, height = area.bottom - area.top;
  std::vector<TRIVERTEX> moved;
  try {
    moved.assign(vertices, vertices + count);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // The vertices move with the bitmap's origin but are not cut to it, so the colours at the
  // visible part stay those of the full gradient.
  for (TRIVERTEX &v : moved) v.x = ShiftedBy(v.x, area.left), v.y = ShiftedBy(v.y, area.top);
  TempBitmap temp;
  if (!temp.create_white(width, height)) return 0;
  RECTL all{0, 0, width, height};
  POINTL dither{0, 0};
  if (!EngGradientFill(temp.locked, nullptr, nullptr, moved.data(), count, mesh, mesh_count, &all, &dither, mode)) {
    return 0;
  }
  RECTL to{area.left, area.top, area.left + width, area.top + height};
  if (mode == GRADIENT_FILL_TRIANGLE || mesh_count < 2) {
    // A triangle's image is white around it and goes with white transparent: an outline clip would leave a
    // white hairline where the printer's edge pixels and the engine's differ.
    return WriteStretchedImage(pdev, clip, temp.locked, SIZEL{width, height}, POINTL{0, 0}, to, nullptr, nullptr,
                               0xCCCC, false, true, mode == GRADIENT_FILL_TRIANGLE);
  }
  // Rectangles apart leave white between them: the image goes through the engine's clip and the
  // rectangles' outline (their edges are the engine's pixel edges).
  if (!SetClipRegion(pdev, clip)) return 0;
  if (!ClipToGradientRectangles(JobOf(pdev).xl, vertices, count, mesh, mesh_count)) {
    // The clip in the stream may no longer be what the driver remembers, so the memory of it is
    // dropped on this way out as well.
    ForgetClipRegion(pdev);
    return 1;
  }
  int result = WriteStretchedImage(pdev, clip, temp.locked, SIZEL{width, height}, POINTL{0, 0}, to, nullptr, nullptr,
                                   0xCCCC, true, true);
  ForgetClipRegion(pdev);  // the next drawing sets its clip again
  return result;
}

int WriteMaskedImage(RenderPDEV *pdev, SURFOBJ *dst, CLIPOBJ *clip, SURFOBJ *src, SURFOBJ *mask, XLATEOBJ *xlate,
                     COLORADJUSTMENT *adjust, const RECTL &to, const RECTL *from, const POINTL *mask_at,
                     BRUSHOBJ *brush, ROP4 rop) {
  // The area is put in order for cutting, while the engine below gets the rectangle in its
  // original direction. Any mirroring is thus done during composing, and the finished bitmap is
  // placed upright.
  RECTL area{std::min(to.left, to.right), std::min(to.top, to.bottom), std::max(to.left, to.right),
             std::max(to.top, to.bottom)};
  // Only the part that can show is composed: a page-sized rectangle needs no page-sized bitmap.
  if (!VisiblePart(dst, clip, area)) return 1;
  LONG width = area.right - area.left, height = area.bottom - area.top;
  TempBitmap temp;
  if (!temp.create_white(width, height)) return 0;
  RECTL moved{ShiftedBy(to.left, area.left), ShiftedBy(to.top, area.top), ShiftedBy(to.right, area.left),
              ShiftedBy(to.bottom, area.top)};
  RECTL source = from != nullptr ? *from : RECTL{0, 0, 0, 0};
  // The engine applies mask, brush, translation and raster operation on white paper, so an
  // operation that reads the destination sees white and not the page. The result already has its
  // final colours and goes on without a translation.
  if (!EngStretchBltROP(temp.locked, src, mask, nullptr, xlate, adjust, nullptr, &moved,
                        from != nullptr ? &source : nullptr, const_cast<POINTL *>(mask_at), HALFTONE, brush, rop)) {
    return 0;
  }
  RECTL placed{area.left, area.top, area.left + width, area.top + height};
  return WriteStretchedImage(pdev, clip, temp.locked, SIZEL{width, height}, POINTL{0, 0}, placed, nullptr, nullptr,
                             0xCCCC, false, false, true);
}

int WriteBlockImage(RenderPDEV *pdev, CLIPOBJ *clip, SURFOBJ *src, RECTL dst, POINTL origin, XLATEOBJ *xlate,
                    BRUSHOBJ *brush, ROP4 rop) {
  uint8_t rop3 = static_cast<uint8_t>(rop & 0xFF);
  // An operation that ignores the source is a plain fill, and needs no bitmap at all.
  if (!RopUsesSource(rop3) || src == nullptr) return WriteBlockFill(pdev, clip, brush, dst, rop3);
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  if (!SetClipRegion(pdev, clip)) return 0;
  WriteBrushSource(xl, job.draw, brush, 0);
  XLResetRasterModes(xl, rop3);
  XLSetPen(xl, {}, true);
  XLSetFillMode(xl, 0);
  if (dst.right < dst.left) std::swap(dst.left, dst.right);
  if (dst.bottom < dst.top) std::swap(dst.top, dst.bottom);
  // The size is the destination's own, so source pixels go out one to one. JPEG is ruled out for
  // these copies by the no_jpeg argument below.
  SIZEL size{dst.right - dst.left, dst.bottom - dst.top};
  return WriteSourceImage(pdev, clip, SourceOfSurface(src, xlate), size, origin, dst, true, false,
                          PrintInBlackForImages(pdev));
}

}  // namespace qv::render
