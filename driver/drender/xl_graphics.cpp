// PCL XL graphics-state writers. The cache keeps the stream short: a setting equal to the one in force is
// skipped, and a pattern already defined on the page is selected by id.
#include "xl_graphics.h"

#include <algorithm>
#include <array>
#include <new>

#include "xl_encoder.h"

namespace qv::render {

namespace {

// What a brush or pen cache holds, next to kCacheUnknown. The pen uses the first three. Selected
// and defined patterns are kept apart, so selecting an id just defined does not count as cached
// and is written once more.
enum BrushKind : uint8_t { kNull = 1, kGrey = 2, kRGB = 3, kPatternSelected = 4, kPatternDefined = 5 };

// The copy is finished before the swap, so when memory runs out the target keeps its old content
// and the caller learns of it by false.
template <typename T>
bool CopyInto(std::vector<T> &target, std::span<const T> value) {
  try {
    std::vector<T> copy(value.begin(), value.end());
    target.swap(copy);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// The kind changes only when the value was copied, so the two always belong together.
void SetCachedValue(XLCachedValue &cache, uint8_t kind, std::span<const uint8_t> value) {
  if (CopyInto(cache.value, value)) cache.kind = kind;
}

bool IsValueCached(const XLCachedValue &cache, uint8_t kind, std::span<const uint8_t> value) {
  if (cache.kind != kind) return false;
  // The null source has no value, so the kind alone decides.
  if (kind == kNull) return true;
  return std::ranges::equal(cache.value, value);
}

// The span refers to the caller's variable, so it must not outlive it. The bytes are in host
// order, which is enough because they are used for comparison in the cache and not written to the
// stream.
std::span<const uint8_t> IdBytes(const int16_t &id) {
  return std::span(reinterpret_cast<const uint8_t *>(&id), sizeof id);
}

}  // namespace

void SetBrushCache(XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value) {
  SetCachedValue(dev.gs.brush, kind, value);
}
bool IsBrushCached(const XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value) {
  return IsValueCached(dev.gs.brush, kind, value);
}
void SetPenCache(XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value) {
  SetCachedValue(dev.gs.pen, kind, value);
}
bool IsPenCached(const XLWriterState &dev, uint8_t kind, std::span<const uint8_t> value) {
  return IsValueCached(dev.gs.pen, kind, value);
}

// The palette is copied first; if that fails, kind and space stay as they were and still match the
// old palette. Kind 1 is a colour space without a palette, kind 2 one with a palette.
void SetColorSpaceCache(XLWriterState &dev, uint8_t kind, uint8_t space, std::span<const uint8_t> palette) {
  if (!CopyInto(dev.gs.palette, palette)) return;
  dev.gs.color_space_kind = kind;
  dev.gs.color_space = space;
}
bool IsColorSpaceCached(const XLWriterState &dev, uint8_t kind, uint8_t space, std::span<const uint8_t> palette) {
  if (dev.gs.color_space_kind != kind || dev.gs.color_space != space) return false;
  return kind == 1 || std::ranges::equal(dev.gs.palette, palette);
}
// The unknown kind is enough to make the next XLSetColorSpace write again, because the comparison
// looks at the kind first. The space can therefore keep its old value.
void ClearColorSpaceCache(XLWriterState &dev) {
  dev.gs.color_space_kind = kCacheUnknown;
  dev.gs.palette.clear();
  dev.gs.palette.shrink_to_fit();
}

// Kind 1 is the solid line, which has no lengths to compare, and kind 2 a dash array.
void SetLineDashCache(XLWriterState &dev, uint8_t kind, std::span<const uint16_t> dash) {
  if (CopyInto(dev.gs.dash, dash)) dev.gs.dash_kind = kind;
}
bool IsLineDashCached(const XLWriterState &dev, uint8_t kind, std::span<const uint16_t> dash) {
  if (dev.gs.dash_kind != kind) return false;
  return kind == 1 || std::ranges::equal(dev.gs.dash, dash);
}

// The cache is replaced as a whole, so a field added to XLGraphicsCache falls back to its initial
// value here. One that must survive the reset has to be saved first and put back, as ink_marks and
// brush_no_ink are.
void ResetXLGraphicsCache(XLWriterState &dev, bool nup) {
  XLGraphicsCache &gs = dev.gs;
  uint32_t marks = gs.ink_marks;
  bool brush_no_ink = gs.brush_no_ink;
  gs = XLGraphicsCache{};  // unknown kinds, copies freed, ROP3 and pen width -1, both transfer modes marked
  gs.ink_marks = marks;  // read by the blank-page measure after the page
  gs.brush_no_ink = brush_no_ink;
  float attribute = nup ? -1.0f : 0.0f;
  gs.char_angle = nup ? -1 : 0;
  gs.char_scale[0] = gs.char_scale[1] = gs.char_shear[0] = gs.char_shear[1] = gs.char_bold = attribute;
}

// An entry is three bytes in space 2 and one byte otherwise; an incomplete entry at the end is
// ignored. Any byte other than 0xFF counts, so black is a colour here too: FF FF FF 00 00 00 in
// space 2 gives true, an all-white or empty palette false.
bool PaletteHasColor(uint8_t space, std::span<const uint8_t> palette) {
  size_t entry = space == 2 ? 3 : 1;
  for (size_t i = 0; i + entry <= palette.size(); i += entry) {
    for (size_t k = 0; k < entry; ++k) {
      if (palette[i + k] != 0xFF) return true;
    }
  }
  return false;
}

void XLSetColorSpace(XLWriterState &dev, uint8_t space, const uint8_t *palette, size_t palette_length) {
  if (palette != nullptr) {
    // This is the limit ubyte_array applies as well, so the cache holds exactly the entries that
    // were sent.
    std::span<const uint8_t> entries(palette, std::min<size_t>(palette_length, 0xFFFF));
    // The early return leaves palette_has_color alone, since it was computed from this same
    // palette when that was written.
    if (IsColorSpaceCached(dev, 2, space, entries)) return;
    XLBytes b;
    b.ubyte(space).attr(xl::kColorSpace).ubyte(2).attr(xl::kPaletteDepth);  // 8 bits an entry
    b.ubyte_array(entries).attr(xl::kPaletteData).op(xl::kSetColorSpace);
    WriteStreamBytes(dev, b);
    SetColorSpaceCache(dev, 2, space, entries);
    dev.gs.palette_has_color = PaletteHasColor(space, entries);
    return;
  }
  if (IsColorSpaceCached(dev, 1, space, {})) return;
  WriteStreamBytes(dev, XLBytes().ubyte(space).attr(xl::kColorSpace).op(xl::kSetColorSpace));
  SetColorSpaceCache(dev, 1, space, {});
  dev.gs.palette_has_color = false;
}

// A grey or RGB colour, or the null source, for the brush or the pen. The job's colour mode says how many
// bytes a colour has; a shorter one is refused rather than read past.
static bool WriteColorSource(XLWriterState &dev, XLCachedValue &cache, std::span<const uint8_t> color,
                             bool null_source, uint8_t null_attribute, uint8_t op, bool &no_ink) {
  // An empty colour counts as the null source. The result says whether bytes were written, so
  // false also means that the setting was already in force.
  if (null_source || color.empty()) {
    if (cache.kind == kNull) return false;
    WriteStreamBytes(dev, XLBytes().ubyte(0).attr(null_attribute).op(op));
    SetCachedValue(cache, kNull, {});
    // The null source is recognised by its kind in DrawingLeavesInk; this flag stands for a white
    // colour only.
    no_ink = false;
    return true;
  }
  if (dev.settings.color_mode == 1) {
    std::span<const uint8_t> grey = color.first(1);
    // On a hit no_ink stays as it is, because it was derived from the same colour.
    if (IsValueCached(cache, kGrey, grey)) return false;
    WriteStreamBytes(dev, XLBytes().ubyte(grey[0]).attr(xl::kGrayLevel).op(op));
    SetCachedValue(cache, kGrey, grey);
    no_ink = grey[0] == 0xFF;
    return true;
  }
  if (color.size() < 3) return false;
  std::span<const uint8_t> rgb = color.first(3);
  if (IsValueCached(cache, kRGB, rgb)) return false;
  WriteStreamBytes(dev, XLBytes().ubyte_array(rgb).attr(xl::kRGBColor).op(op));
  SetCachedValue(cache, kRGB, rgb);
  // White in all three channels leaves no ink; a single channel below 0xFF does. In grey mode 0xFF
  // alone decides.
  no_ink = rgb[0] == 0xFF && rgb[1] == 0xFF && rgb[2] == 0xFF;
  return true;
}

// A pattern is meant when there is pattern data, or when there is no colour and the null brush was
// not asked for. For a pattern, `color` carries the cells instead of a colour, and data_length
// says how many bytes of it to use.
void XLSetBrush(XLWriterState &dev, std::span<const uint8_t> color, uint16_t pattern_width, uint16_t pattern_height,
                size_t data_length, int16_t pattern_id, bool null_brush) {
  bool pattern = !null_brush && (data_length != 0 || color.empty());
  if (!pattern) {
    WriteColorSource(dev, dev.gs.brush, color, null_brush, xl::kNullBrush, xl::kSetBrushSource,
                     dev.gs.brush_no_ink);
    return;
  }
  // With the definition already made, the pattern is selected by the id in the graphics state; the
  // pattern_id argument and the cells are not used on this path.
  if (!dev.gs.define_pattern_first) {
    XLSelectPatternBrush(dev, static_cast<int16_t>(dev.gs.pattern_id));
    dev.gs.brush_no_ink = false;
    return;
  }
  // The cells are read through a bare pointer from here on, so a length beyond the span is refused
  // first.
  if (data_length > color.size()) return;
  XLDefineIndexedPattern(dev, pattern_id, color.data(), data_length, pattern_width, pattern_height);
  WriteStreamBytes(dev, XLBytes().sint16(pattern_id).attr(xl::kPatternSelectID).op(xl::kSetBrushSource));
  // From now on pattern brushes take the short path above, until the flag is set again.
  dev.gs.define_pattern_first = false;
  SetBrushCache(dev, kPatternDefined, IdBytes(pattern_id));
  // A palette with an entry that is not white can leave ink, so the brush may not be taken for blank.
  if (dev.gs.palette_has_color) dev.gs.brush_no_ink = false;
}

void XLSetPen(XLWriterState &dev, std::span<const uint8_t> color, bool null_pen) {
  WriteColorSource(dev, dev.gs.pen, color, null_pen, xl::kNullPen, xl::kSetPenSource, dev.gs.pen_no_ink);
}

void XLSelectPatternBrush(XLWriterState &dev, int16_t id) {
  // The cache kind compared is kPatternSelected, so a colour or null brush set in between forces
  // the selection to be written again.
  if (IsBrushCached(dev, kPatternSelected, IdBytes(id))) return;
  WriteStreamBytes(dev, XLBytes().sint16(id).attr(xl::kPatternSelectID).op(xl::kSetBrushSource));
  SetBrushCache(dev, kPatternSelected, IdBytes(id));
}

// Sends a complete 1-bit pattern, from begin to end, in one call. It does not touch the brush
// cache or select the pattern; XLSetBrush does both afterwards.
void XLDefineIndexedPattern(XLWriterState &dev, int16_t id, const uint8_t *cells, size_t byte_count,
                            uint16_t width, uint16_t height) {
  // The height is the divisor for the row length below, so zero must leave here. Null cells are
  // accepted only with a byte count of zero.
  if (height == 0 || (cells == nullptr && byte_count != 0)) return;
  uint16_t destination = dev.settings.color_pattern ? 32 : 8;
  XLBytes b;
  b.ubyte(1).attr(xl::kColorMapping).ubyte(0).attr(xl::kColorDepth);  // indexed, 1 bit
  b.uint16(width).attr(xl::kSourceWidth).uint16(height).attr(xl::kSourceHeight);
  b.uint16_xy(destination, destination).attr(xl::kDestinationSize);
  b.sint16(id).attr(xl::kPatternDefineID).ubyte(1).attr(xl::kPatternPersistence).op(xl::kBeginRastPattern);
  b.uint16(0).attr(xl::kStartLine).uint16(height).attr(xl::kBlockHeight);
  b.ubyte(0).attr(xl::kCompressMode).op(xl::kReadRastPattern);
  // The source rows are packed without padding. Eight bytes at height 8 give 1 byte a row, padded
  // to 4, and a data length of 32. Bytes left over by the division are not sent.
  size_t row = byte_count / height;
  size_t padded = (row + 3) / 4 * 4;  // rows end on a 32-bit boundary
  b.data_length(padded * height);
  for (uint16_t y = 0; y < height; ++y) {
    b.raw(std::span(cells + y * row, row));
    for (size_t k = row; k < padded; ++k) b.u8(0);
  }
  b.op(xl::kEndRastPattern);
  WriteStreamBytes(dev, b);
}

// Writes only the opening of a definition: XLReadRastPattern must follow for the rows and
// XLEndRastPattern to close it. The brush is already cached as this pattern, because
// XLEndRastPattern selects it without updating the cache.
void XLBeginRastPattern(XLWriterState &dev, int16_t id, uint16_t source_width, uint16_t source_height,
                        uint16_t destination_width, uint16_t destination_height, int bitmap_format,
                        uint8_t color_mapping) {
  uint8_t depth = bitmap_format == 1 ? 0 : bitmap_format == 2 ? 1 : 2;  // 1, 4 or 8 bits
  XLBytes b;
  b.ubyte(color_mapping).attr(xl::kColorMapping).ubyte(depth).attr(xl::kColorDepth);
  b.uint16(source_width).attr(xl::kSourceWidth).uint16(source_height).attr(xl::kSourceHeight);
  b.uint16_xy(destination_width, destination_height).attr(xl::kDestinationSize);
  b.sint16(id).attr(xl::kPatternDefineID).ubyte(1).attr(xl::kPatternPersistence).op(xl::kBeginRastPattern);
  WriteStreamBytes(dev, b);
  SetBrushCache(dev, kPatternDefined, IdBytes(id));
}

// Uses the id from the graphics state, the same one XLEndRastPattern selects. With colour patterns
// an 8 x 8 source is drawn as 32 x 32, otherwise at its own size.
void XLBeginScaledRastPattern(XLWriterState &dev, uint16_t width, uint16_t height, int bitmap_format,
                              uint8_t color_mapping) {
  int scale = dev.settings.color_pattern ? 4 : 1;
  XLBeginRastPattern(dev, static_cast<int16_t>(dev.gs.pattern_id), width, height,
                     static_cast<uint16_t>(width * scale), static_cast<uint16_t>(height * scale), bitmap_format,
                     color_mapping);
}

void XLReadRastPattern(XLWriterState &dev, const uint8_t *data, uint16_t start_line, uint16_t block_height,
                       uint32_t data_length, int compression) {
  // Null data still writes the block's attributes and operator, with a length of zero, so the span
  // below is built from a null pointer and no elements.
  if (data == nullptr) data_length = 0;
  // Other compression values go out as they are, so 3 can also be passed directly, as the
  // watermark does.
  uint8_t mode = compression == -2 ? 3 : static_cast<uint8_t>(compression);  // -2 is delta row
  XLBytes b;
  b.uint16(start_line).attr(xl::kStartLine).uint16(block_height).attr(xl::kBlockHeight);
  b.ubyte(mode).attr(xl::kCompressMode).op(xl::kReadRastPattern);
  b.data_length(data_length);
  b.raw(std::span(data, data_length));
  WriteStreamBytes(dev, b);
}

// Closes the definition and selects gs.pattern_id at once. XLBeginRastPattern must therefore have
// been given that same id, or another pattern would become the brush.
void XLEndRastPattern(XLWriterState &dev) {
  WriteStreamBytes(dev, XLBytes()
                            .op(xl::kEndRastPattern)
                            .sint16(static_cast<int16_t>(dev.gs.pattern_id))
                            .attr(xl::kPatternSelectID)
                            .op(xl::kSetBrushSource));
}

// Written on each call, without a cache check. The flag remembers a mode other than opaque, so
// that XLResetRasterModes knows whether there is something to undo; the source mode works the same
// way.
void XLSetPaintTxMode(XLWriterState &dev, uint8_t mode) {
  WriteStreamBytes(dev, XLBytes().ubyte(mode).attr(xl::kTxMode).op(xl::kSetPaintTxMode));
  dev.gs.paint_tx_set = mode != 0;
}

void XLSetSourceTxMode(XLWriterState &dev, uint8_t mode) {
  WriteStreamBytes(dev, XLBytes().ubyte(mode).attr(xl::kTxMode).op(xl::kSetSourceTxMode));
  dev.gs.source_tx_set = mode != 0;
}

// Does not record the code in gs.rop3; XLResetRasterModes does that itself. A direct call
// therefore leaves the cached value behind the stream.
void XLSetROP(XLWriterState &dev, uint8_t rop) {
  WriteStreamBytes(dev, XLBytes().ubyte(rop).attr(xl::kROP3).op(xl::kSetROP));
}

void XLResetRasterModes(XLWriterState &dev, int32_t rop) {
  if (dev.gs.paint_tx_set) XLSetPaintTxMode(dev, 0);  // opaque
  if (dev.gs.source_tx_set) XLSetSourceTxMode(dev, 0);
  // The whole value is compared but only its low byte is sent. After a cache reset rop3 is -1, so
  // the first code from 0 to 255 is always written.
  if (rop != dev.gs.rop3) {
    XLSetROP(dev, static_cast<uint8_t>(rop));
    dev.gs.rop3 = rop;
  }
}

void XLSetPenWidth(XLWriterState &dev, uint16_t width) {
  // The reset value -1 lies outside uint16_t, so even a width of 0 is written the first time.
  if (dev.gs.pen_width == width) return;
  WriteStreamBytes(dev, XLBytes().uint16(width).attr(xl::kPenWidth).op(xl::kSetPenWidth));
  dev.gs.pen_width = width;
}

void XLSetLineDash(XLWriterState &dev, const uint16_t *dash, int count) {
  // A null array or a negative count asks for the solid line. A count of 0 with an array does not:
  // it goes on and writes an empty dash array.
  if (count < 0 || dash == nullptr) {
    if (dev.gs.dash_kind == 1) return;
    WriteStreamBytes(dev, XLBytes().ubyte(0).attr(xl::kSolidLine).op(xl::kSetLineDash));
    SetLineDashCache(dev, 1, {});
    return;
  }
  // Cut to what uint16_array can send, so that the cache and the stream hold the same lengths. The
  // offset is always 0 here and needs no place in the cache.
  std::span<const uint16_t> lengths(dash, static_cast<size_t>(std::min(count, 0xFFFF)));
  if (IsLineDashCached(dev, 2, lengths)) return;
  XLBytes b;
  b.uint16_array(xl::kUInt16Array, lengths).attr(xl::kLineDashStyle);
  b.uint16(0).attr(xl::kDashOffset).op(xl::kSetLineDash);
  WriteStreamBytes(dev, b);
  SetLineDashCache(dev, 2, lengths);
}

void XLSetPenStyle(XLWriterState &dev, int style, const uint16_t *dash, int count) {
  // A dash array from the caller wins over the style. A null array with a positive count comes
  // here too and ends as a solid line.
  if (dash != nullptr || count > 0) {
    XLSetLineDash(dev, dash, count);
    return;
  }
  // Dash lengths in 600-dpi units.
  static constexpr std::array<std::array<uint16_t, 6>, 4> kDashes{{
      {60, 30}, {15, 30}, {15, 30, 60, 30}, {60, 30, 15, 30, 15, 30},
  }};
  // Rows of kDashes shorter than six are filled with zeros, so the count says how many lengths are
  // real.
  static constexpr std::array<int, 4> kCounts{2, 2, 4, 6};
  if (style < 1 || style > 4) {
    XLSetLineDash(dev, nullptr, -1);
    return;
  }
  // The factor is kept in hundredths to stay in integers. At 1200 dpi it is 200 and a 60 becomes
  // 120; at 300 dpi it is 50 and a 15 becomes 7, the fraction being dropped.
  int per_hundred = dev.settings.x_dpi * 100 / 600;
  std::array<uint16_t, 6> scaled{};
  int n = kCounts[static_cast<size_t>(style - 1)];
  for (int i = 0; i < n; ++i) {
    scaled[static_cast<size_t>(i)] =
        static_cast<uint16_t>(per_hundred * kDashes[static_cast<size_t>(style - 1)][static_cast<size_t>(i)] / 100);
  }
  XLSetLineDash(dev, scaled.data(), n);
}

void XLSetFillMode(XLWriterState &dev, uint8_t mode) {
  if (dev.gs.fill_mode == mode) return;
  WriteStreamBytes(dev, XLBytes().ubyte(mode).attr(xl::kFillMode).op(xl::kSetFillMode));
  dev.gs.fill_mode = mode;
}

void XLSetClipMode(XLWriterState &dev, uint8_t mode) {
  if (dev.gs.clip_mode == mode) return;
  WriteStreamBytes(dev, XLBytes().ubyte(mode).attr(xl::kClipMode).op(xl::kSetClipMode));
  dev.gs.clip_mode = mode;
}

// Coordinates are sint16 in the stream. For x = -40000 and y = 100 the first move goes to (-32768,
// 0) and the relative one adds (-7232, 100). An axis within the limit starts at 0 and moves fully
// in the second step, and two steps reach down to -65536.
void XLSetCursor(XLWriterState &dev, int32_t x, int32_t y) {
  auto cut = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
  XLBytes b;
  if (x < -32768 || y < -32768) {
    // Reach the point in two steps: the sint16 limit first, the rest as a relative move.
    b.sint16_xy(x < -32768 ? -32768 : 0, y < -32768 ? -32768 : 0).attr(xl::kPoint).op(xl::kSetCursor);
    b.sint16_xy(x < -32768 ? cut(x + 32768) : cut(x), y < -32768 ? cut(y + 32768) : cut(y))
        .attr(xl::kPoint)
        .op(xl::kSetCursorRel);
  } else {
    b.sint16_xy(cut(x), cut(y)).attr(xl::kPoint).op(xl::kSetCursor);
  }
  WriteStreamBytes(dev, b);
}

// The calls depend on their order: the palette first, as the pattern holds indices into it, then
// begin, rows and end, and the transparency modes last. The pattern takes gs.pattern_id, which
// XLEndRastPattern selects.
int XLSetWatermarkScreenBrush(XLWriterState &dev) {
  uint32_t c = dev.settings.watermark_color;
  // Red is in the low byte, then green, then blue.
  uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (dev.settings.color_mode == 1) {
    // Index 0 is the watermark colour and index 1 white. Grey weighs the channels 30, 59 and 11 in
    // a hundred, so pure red, 255, becomes 76.
    const uint8_t palette[] = {static_cast<uint8_t>((g * 59 + b * 11 + r * 30) / 100), 0xFF};
    XLSetColorSpace(dev, 1, palette, sizeof palette);
  } else {
    const uint8_t palette[] = {r, g, b, 0xFF, 0xFF, 0xFF};
    XLSetColorSpace(dev, 2, palette, sizeof palette);
  }
  XLBeginRastPattern(dev, static_cast<int16_t>(dev.gs.pattern_id), 16, 16, 16, 16, 1, 1);
  if (dev.settings.watermark_solid) {
    // 16 rows of 16 one-bit pixels, each row padded from 2 to 4 bytes, make the 64 bytes.
    const std::array<uint8_t, 64> colour{};  // every pixel index 0, the watermark colour
    XLReadRastPattern(dev, colour.data(), 0, 16, colour.size(), 0);
  } else {
    // Delta rows: each group sets a row and repeats it three times, a checkerboard of 4 x 4 cells.
    std::array<uint8_t, 44> rows{};
    // Four groups of four rows make the 16 rows, at 11 bytes a group. The halves swap from group
    // to group, which shifts the filled cells by four pixels; bytes not set here stay zero.
    const uint8_t halves[] = {0xF0, 0x0F, 0xF0, 0x0F};
    for (size_t i = 0; i < 4; ++i) {
      uint8_t *group = rows.data() + i * 11;
      group[0] = 0x03;
      group[2] = 0x20;
      group[3] = group[4] = halves[i];
    }
    XLReadRastPattern(dev, rows.data(), 0, 16, rows.size(), 3);
  }
  XLEndRastPattern(dev);
  // Both calls set their flags, so the next XLResetRasterModes returns to opaque.
  XLSetPaintTxMode(dev, 1);
  XLSetSourceTxMode(dev, 1);
  return 1;
}

// Marks are only ever added here, and only while blank pages are being suppressed. They survive
// ResetXLGraphicsCache, so they can still be read after the page.
void MarkInk(XLWriterState &dev, uint32_t marks) {
  if (dev.settings.stop_blank_paper && !dev.settings.ui_drawing) dev.gs.ink_marks |= marks;
}

// Judges from the cached brush and pen alone. An unknown brush or pen cannot prove ink, so the
// other one must be visible. A null brush with a black pen gives true; a white brush with a null
// pen gives false.
bool DrawingLeavesInk(const XLWriterState &dev) {
  const XLGraphicsCache &gs = dev.gs;
  if (dev.settings.ui_drawing) return false;
  bool brush_unknown = gs.brush.kind == kCacheUnknown;
  bool pen_unknown = gs.pen.kind == kCacheUnknown;
  bool brush_invisible = gs.brush.kind == kNull || gs.brush_no_ink;
  bool pen_invisible = gs.pen.kind == kNull || gs.pen_no_ink;
  if (brush_unknown && (pen_unknown || pen_invisible)) return false;
  if (pen_unknown && brush_invisible) return false;
  if (brush_invisible && pen_invisible) return false;
  bool pattern = gs.brush.kind == kPatternSelected || gs.brush.kind == kPatternDefined;
  // A visible pen decides at once. With an invisible pen and a pattern brush, only the pattern's
  // own colour counts, and a pattern listed as white leaves no ink.
  if (!pattern || !pen_invisible) return true;
  return std::ranges::find(gs.white_patterns, gs.pattern_id) == gs.white_patterns.end();
}

// The count is in characters of the given width, not in bytes, and a count of 0 gives false. With
// `force` the text is not looked at, so it may be null then.
bool TextHasInk(bool wide, bool force, bool double_byte, const void *text, size_t count) {
  if (force) return true;
  if (text == nullptr) return false;
  if (wide) {
    const auto *units = static_cast<const uint16_t *>(text);
    for (size_t i = 0; i < count; ++i) {
      uint16_t u = units[i];
      // Wide text has a shorter list of blanks than byte text: a tab, 9, counts as ink here but
      // not below. The two extra codes are blanks only for double-byte text.
      bool blank = u == 13 || u == 32 || (double_byte && (u == 0x8140 || u == 0x0D0A));
      if (!blank) return true;
    }
    return false;
  }
  const auto *bytes = static_cast<const uint8_t *>(text);
  for (size_t i = 0; i < count; ++i) {
    if (!((bytes[i] >= 9 && bytes[i] <= 13) || bytes[i] == 32)) return true;
  }
  return false;
}

// Keeps the list that DrawingLeavesInk consults, with an id in it at most once. Id 0 is not
// accepted and returns 0, as does running out of memory.
int UpdateWhitePatternList(XLWriterState &dev, uint16_t id, bool add) {
  if (id == 0) return 0;
  std::vector<uint16_t> &list = dev.gs.white_patterns;
  auto found = std::ranges::find(list, id);
  // Nothing to do when the id is already in the wanted state: adding a listed one or removing an
  // unlisted one. Past this line a removal has found its id, so the list is not empty and size() -
  // 1 cannot wrap.
  if (add == (found != list.end())) return 1;
  try {
    std::vector<uint16_t> rebuilt;
    rebuilt.reserve(add ? list.size() + 1 : list.size() - 1);
    for (uint16_t listed : list) {
      if (listed != id) rebuilt.push_back(listed);
    }
    if (add) rebuilt.push_back(id);
    // The new list is complete before the swap, so a failed allocation leaves the old one
    // untouched.
    list.swap(rebuilt);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return 1;
}

// The modes count from 1, hence the index minus one: 13, R2_COPYPEN, gives 0x00F00021, whose
// operation code F0 sits in bits 16 to 23. A mode outside 1 to 16 gives -1, which none of the
// table's codes equals.
int32_t MixModeToRop(int mix_mode) {
  // R2_BLACK .. R2_WHITE as the ternary codes with the same pattern/destination truth table.
  static constexpr std::array<int32_t, 16> kRops{
      0x00000042, 0x000500A9, 0x000A0329, 0x000F0001, 0x00500325, 0x00550009, 0x005A0049, 0x005F00E9,
      0x00A000C9, 0x00A50065, 0x00AA0029, 0x00AF0229, 0x00F00021, 0x00F50225, 0x00FA0089, 0x00FF0062,
  };
  static_assert(kRops.size() == 16);
  if (mix_mode < 1 || mix_mode > 16) return -1;
  return kRops[static_cast<size_t>(mix_mode - 1)];
}

}  // namespace qv::render
