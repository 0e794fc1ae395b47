// PCL XL soft-font and text writers.
#include "xl_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "xl_encoder.h"
#include "xl_graphics.h"

namespace qv::render {
namespace {

// Writes the high byte first, so 0x1234 goes out as 12 34. The character header built in
// XLDownloadChar needs this order, while lengths such as those written with u32le go out low byte
// first.
XLBytes &BigEndian16(XLBytes &b, uint16_t v) { return b.u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }

// The value's bit pattern goes out unchanged behind a type tag, so no rounding or conversion takes
// place.
XLBytes &Real32(XLBytes &b, float v) { return b.u8(xl::kReal32).u32le(std::bit_cast<uint32_t>(v)); }

// A character's fixed cost besides its data: CharCode, CharDataSize and ReadChar (13 bytes), the data
// length prefix and the 10-byte character header.
uint32_t CharOverhead(bool long_prefix) { return 13 + (long_prefix ? 5 : 2) + 10; }

void OpenCharDownload(XLWriterState &dev, std::string_view name) {
  dev.fonts.bytes_sent += 3;
  // One BeginChar serves a whole run of characters, and XLEndChar closes it. While it is open
  // `name` is not looked at, so a caller that changes fonts has to end the run first.
  if (dev.fonts.char_download_open) return;
  XLBytes b;
  b.ubyte_array(name).attr(xl::kFontName).op(xl::kBeginChar);
  WriteStreamBytes(dev, b);
  dev.fonts.char_download_open = true;
}

// Bitmap rows widened to the glyph's width; never reads past the caller's rows and always yields
// exactly `length` bytes.
std::vector<uint8_t> WidenedRows(std::span<const uint8_t> rows, const XLBitmapGlyph &glyph, uint32_t length) {
  std::vector<uint8_t> out;
  out.reserve(length);
  // Rows take whole bytes: a source width of 9 pixels gives (9 - 1) / 8 + 1 = 2 bytes. Zero is
  // taken out first because 0 - 1u would wrap to a huge row.
  size_t source_row = glyph.source_width == 0 ? 0 : (glyph.source_width - 1u) / 8 + 1;
  size_t padding = glyph.width > glyph.source_width ? (glyph.width - glyph.source_width) / 8u : 0;
  if (source_row == 0) {
    // Without a source width there are no row bounds to work from, and a step of 0 would keep the
    // loop below from advancing. The bytes are copied as one block.
    out.assign(rows.begin(), rows.begin() + std::min<size_t>(rows.size(), length));
  } else {
    for (size_t at = 0; at < rows.size() && out.size() < length; at += source_row) {
      // The last row may be shorter than the others when the caller's data ends early; the min
      // keeps subspan within it.
      auto row = rows.subspan(at, std::min(source_row, rows.size() - at));
      out.insert(out.end(), row.begin(), row.end());
      out.insert(out.end(), padding, 0);
    }
  }
  // Cuts what the last row added beyond `length`, or fills up with zeros. The character size has
  // already been written to the stream by then, so the byte count must match it.
  out.resize(length, 0);
  return out;
}

}  // namespace

void XLBeginFontHeader(XLWriterState &dev, std::string_view name) {
  dev.fonts.bytes_sent += 7;
  XLBytes b;
  b.ubyte_array(name).attr(xl::kFontName).ubyte(0).attr(xl::kFontFormat).op(xl::kBeginFontHeader);
  WriteStreamBytes(dev, b);
}

void XLReadFontHeader(XLWriterState &dev, std::span<const uint8_t> data) {
  // The length attribute has 16 bits, so one call carries 65,535 bytes at most and drops the rest.
  // The same clamped value is used for the attribute, the data prefix, the payload and the byte
  // count, which keeps the four in step.
  auto length = static_cast<uint16_t>(std::min<size_t>(data.size(), 0xFFFF));
  XLBytes b;
  b.uint16(length).attr(xl::kFontHeaderLength).op(xl::kReadFontHeader).u8(xl::kDataLength).u32le(length);
  b.raw(data.first(length));
  WriteStreamBytes(dev, b);
  dev.fonts.bytes_sent += length;
}

void XLEndFontHeader(XLWriterState &dev) {
  dev.fonts.bytes_sent += 1;
  WriteStreamBytes(dev, XLBytes().op(xl::kEndFontHeader));
}

void XLDownloadChar(XLWriterState &dev, std::string_view name, std::span<const uint8_t> data, uint32_t data_length,
                    uint16_t code, const XLTrueTypeGlyph *truetype, const XLBitmapGlyph *bitmap, bool bitmap_form) {
  // Only the description for the chosen form has to be present. The test comes before
  // OpenCharDownload, so a refused character leaves no BeginChar behind and counts no bytes.
  if (bitmap_form ? bitmap == nullptr : truetype == nullptr) return;
  OpenCharDownload(dev, name);
  // The 10 bytes are the character header, which both forms fill exactly: 2 single bytes and 4
  // words. With 100 data bytes the size is 110.
  uint32_t size = data_length + 10;
  XLBytes b;
  if (bitmap_form) {
    b.uint16(code).attr(xl::kCharCode).uint32(size).attr(xl::kCharDataSize).op(xl::kReadChar);
    // A size up to 255 fits the one-byte prefix, so 245 data bytes still use it and 246 need the
    // four-byte one. The choice also goes into the byte count: 100 data bytes add 13 + 2 + 10 +
    // 100 = 125.
    bool long_prefix = size > 0xFF;
    if (long_prefix) b.u8(xl::kDataLength).u32le(size);
    else b.u8(xl::kDataLengthByte).u8(static_cast<uint8_t>(size));
    b.u8(0).u8(0);
    BigEndian16(b, static_cast<uint16_t>(bitmap->left));
    BigEndian16(b, static_cast<uint16_t>(bitmap->top));
    BigEndian16(b, bitmap->width);
    BigEndian16(b, bitmap->height);
    b.raw(WidenedRows(data, *bitmap, data_length));
    dev.fonts.bytes_sent += CharOverhead(long_prefix) + data_length;
  } else {
    bool under_ffff = truetype->default_char != 0 || truetype->component != 0;
    b.uint16(under_ffff ? 0xFFFF : code).attr(xl::kCharCode).uint32(size).attr(xl::kCharDataSize);
    b.op(xl::kReadChar).u8(xl::kDataLength).u32le(size);
    b.u8(1).u8(1);
    // This inner size counts its own 2 bytes and the three words after it, hence the 8: 100 data
    // bytes give 108, sent as 00 6C. It has 16 bits, so data_length may be 65,527 at most.
    BigEndian16(b, static_cast<uint16_t>(data_length + 8));
    // Bearing and advance come big-endian already: their bytes go out in memory order.
    b.u8(static_cast<uint8_t>(truetype->left_side_bearing_be)).u8(static_cast<uint8_t>(truetype->left_side_bearing_be >> 8));
    b.u8(static_cast<uint8_t>(truetype->advance_width_be)).u8(static_cast<uint8_t>(truetype->advance_width_be >> 8));
    // The default character and a composite's component share code 0xFFFF, but only the first
    // becomes glyph 0. A component keeps its own index, since composite glyphs refer to their
    // parts by index.
    BigEndian16(b, truetype->default_char != 0 ? 0 : truetype->glyph_index);
    std::vector<uint8_t> glyph(data.begin(), data.begin() + std::min<size_t>(data.size(), data_length));
    // Short data is filled with zeros and long data was cut above, because the size already
    // written promises exactly data_length bytes.
    glyph.resize(data_length, 0);
    b.raw(glyph);
    dev.fonts.bytes_sent += CharOverhead(true) + data_length;
  }
  WriteStreamBytes(dev, b);
}

void XLEndChar(XLWriterState &dev) {
  // Does nothing when no BeginChar is open, so callers may end a run without asking. Clearing the
  // flag makes the next download send the font name and BeginChar again.
  if (!dev.fonts.char_download_open) return;
  WriteStreamBytes(dev, XLBytes().op(xl::kEndChar));
  dev.fonts.char_download_open = false;
}

void XLRemoveFont(XLWriterState &dev, std::string_view name) {
  XLBytes b;
  b.ubyte_array(name).attr(xl::kFontName).op(xl::kRemoveFont);
  WriteStreamBytes(dev, b);
}

void XLSetFont(XLWriterState &dev, const XLFontSelection &font) {
  XLBytes b;
  // The length is bounded by the array, so a name that fills all 64 bytes without a terminator is
  // still read correctly.
  b.ubyte_array(std::string_view(font.name, strnlen(font.name, sizeof font.name))).attr(xl::kFontName);
  b.uint16(font.char_size).attr(xl::kCharSize).uint16(font.symbol_set).attr(xl::kSymbolSet).op(xl::kSetFont);
  WriteStreamBytes(dev, b);
}

void XLSetCharAngle(XLWriterState &dev, int16_t angle) {
  if (angle != dev.gs.char_angle) {
    XLBytes b;
    b.sint16(angle).attr(xl::kCharAngle).op(xl::kSetCharAngle);
    WriteStreamBytes(dev, b);
  }
  dev.gs.char_angle = angle;
}

// A cached pair of character attributes: written when it changed; true then.
static bool SetCharPair(XLWriterState &dev, float (&cached)[2], float x, float y, uint8_t attribute, uint8_t op) {
  // Both values are sent if either differs. A NaN is unequal to itself, so it is written on every
  // call.
  bool changed = x != cached[0] || y != cached[1];
  if (changed) {
    XLBytes b;
    b.real32_xy(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)).attr(attribute).op(op);
    WriteStreamBytes(dev, b);
  }
  cached[0] = x;
  cached[1] = y;
  return changed;
}

void XLSetCharScale(XLWriterState &dev, float x, float y) {
  // The printer applies scale and angle together: a new scale needs the angle again.
  if (SetCharPair(dev, dev.gs.char_scale, x, y, xl::kCharScale, xl::kSetCharScale)) dev.gs.char_angle = -1;
}

void XLSetCharShear(XLWriterState &dev, float x, float y) {
  SetCharPair(dev, dev.gs.char_shear, x, y, xl::kCharShear, xl::kSetCharShear);
}

void XLSetCharBoldValue(XLWriterState &dev, float value) {
  if (value != dev.gs.char_bold) {
    XLBytes b;
    Real32(b, value).attr(xl::kCharBoldValue).op(xl::kSetCharBoldValue);
    WriteStreamBytes(dev, b);
  }
  dev.gs.char_bold = value;
}

void XLText(XLWriterState &dev, bool wide, bool force, bool double_byte, const void *text, const int16_t *x_advances,
            const int16_t *y_advances, uint32_t count) {
  // A null text becomes an empty run: the Text operator still goes out, with an empty array and no
  // advances.
  if (text == nullptr) count = 0;
  // The text is scanned only until the ink mark is set; later runs skip the test. A brush without
  // ink never sets it.
  if (!(dev.gs.ink_marks & kInkText) && !dev.gs.brush_no_ink && TextHasInk(wide, force, double_byte, text, count))
    MarkInk(dev, kInkText);
  XLBytes b;
  if (wide) b.uint16_array(xl::kUInt16Array, std::span(static_cast<const uint16_t *>(text), count));
  else b.ubyte_array(std::span(static_cast<const uint8_t *>(text), count));
  b.attr(xl::kTextData);
  const auto spacing = [&](const int16_t *advances, uint8_t attribute) {
    if (advances == nullptr || !std::any_of(advances, advances + count, [](int16_t v) { return v != 0; })) return;
    // The cast keeps the bit pattern, so -1 travels as 0xFFFF, and the signed array tag makes it
    // -1 again at the reader.
    std::vector<uint16_t> raw(advances, advances + count);
    b.uint16_array(xl::kSInt16Array, raw).attr(attribute);
  };
  if (count > 1) {
    spacing(x_advances, xl::kXSpacingData);
    spacing(y_advances, xl::kYSpacingData);
  }
  // The operator comes last because PCL XL attributes precede the operator they belong to.
  b.op(xl::kText);
  WriteStreamBytes(dev, b);
}

}  // namespace qv::render
