/*
 * Turns a font into PCL XL soft font data, as a header followed by single characters, in bitmap or
 * TrueType form. The header must go out before any character that names the font, and the caller
 * keeps that order and remembers what was sent. Every writer has a measuring mode that returns the
 * same byte count as a real write but sends nothing, so estimates and output follow one
 * calculation. TrueType characters share a TrueTypeFontState that is loaded on first use.
 */
#include "text/soft_font.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "xl_text.h"

namespace qv::render {
namespace {

constexpr size_t kMaxChunk = 0xFFFF;

void SendChunks(XLWriterState &dev, std::span<const uint8_t> data) {
  for (size_t at = 0; at < data.size(); at += kMaxChunk)
    XLReadFontHeader(dev, data.subspan(at, std::min(kMaxChunk, data.size() - at)));
}

// Swaps the two bytes so that a little-endian machine stores the value high byte first: 0x1234
// becomes 0x3412, which lies in memory as 12 34.
uint16_t StoredBigEndian(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// One TrueType character; the bytes of its description.
uint32_t SendGlyph(XLWriterState &dev, const FontImage &image, const TrueTypeFontState &state, std::string_view name,
                   uint16_t code, uint16_t glyph, bool default_char, bool component, bool size_only) {
  // A glyph without a usable location entry costs nothing and sends nothing.
  auto where = GetLocaEntry(image, state, glyph);
  if (!where) return 0;
  if (size_only) return where->length;
  int16_t bearing = 0;
  uint16_t advance = 0;
  GetGlyphMetrics(image, state, glyph, component, bearing, advance);
  XLTrueTypeGlyph record;
  record.left_side_bearing_be = StoredBigEndian(static_cast<uint16_t>(bearing));
  record.advance_width_be = StoredBigEndian(advance);
  record.default_char = default_char ? 1 : 0;
  record.component = component ? 1 : 0;
  record.glyph_index = glyph;
  XLDownloadChar(dev, name, image.bytes(where->offset, where->length), where->length, code, &record, nullptr,
                 false);
  return where->length;
}

}  // namespace

// The segment is built whole even when measuring, since its length is the answer. Writing then
// hands it over in pieces.
uint32_t WriteGlobalTrueTypeSegment(XLWriterState &dev, const FontImage &image, bool size_only) {
  if (image.empty()) return 0;
  std::vector<uint8_t> segment = BuildGlobalTrueTypeSegment(image);
  if (!size_only) {
    std::span<const uint8_t> all = segment;
    XLReadFontHeader(dev, all.first(6));
    XLReadFontHeader(dev, all.subspan(6, 12));
    XLReadFontHeader(dev, all.subspan(18, 96));
    // The three fixed pieces take 6 + 12 + 96 = 114 bytes, so the first table starts here. The
    // walk relies on the segment holding the tables in the order of kSoftFontTables, with no room
    // for a table the font lacks.
    size_t at = 114;
    for (uint32_t tag : kSoftFontTables) {
      auto table = image.find(tag);
      if (!table) continue;
      // Tables are padded to a multiple of four bytes: a length of 54 takes 56. The offset has to
      // advance by the padded length to stay on the next table.
      size_t padded = (static_cast<size_t>(table->length) + 3) & ~size_t{3};
      SendChunks(dev, all.subspan(at, padded));
      at += padded;
    }
  }
  return static_cast<uint32_t>(segment.size());
}

uint32_t WriteSoftFontHeader(XLWriterState &dev, std::string_view name, const FontImage &image, bool bitmap_form,
                             bool size_only) {
  if (size_only) {
    return bitmap_form ? kBitmapFontHeaderSize
                       : WriteGlobalTrueTypeSegment(dev, image, true) + kTrueTypeFontHeaderBase;
  }
  XLBeginFontHeader(dev, name);
  // Byte 4 tells the two forms apart: 254 for bitmap, 1 for TrueType.
  const uint8_t descriptor[8] = {0, 0, 0, 0, static_cast<uint8_t>(bitmap_form ? 254 : 1), 0, 0x04, 0x00};
  XLReadFontHeader(dev, descriptor);
  uint32_t size = kBitmapFontHeaderSize;
  if (bitmap_form) {
    auto x = static_cast<uint16_t>(dev.settings.x_dpi), y = static_cast<uint16_t>(dev.settings.y_dpi);
    // Two letters, a four-byte length of 4, then both resolutions high byte first: 600 dpi is
    // written as 2, 88.
    const uint8_t resolution[10] = {'B', 'R', 0, 0, 0, 4, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
                                    static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)};
    XLReadFontHeader(dev, resolution);
  } else {
    size = WriteGlobalTrueTypeSegment(dev, image, false) + kTrueTypeFontHeaderBase;
    const uint8_t galley[12] = {'G', 'C', 0, 0, 0, 6, 0, 0, 0xFF, 0xFF, 0, 0};
    XLReadFontHeader(dev, galley);
  }
  // The closing segment has the tag 0xFFFF and a length of zero, so it must come last.
  const uint8_t end[6] = {0xFF, 0xFF, 0, 0, 0, 0};
  XLReadFontHeader(dev, end);
  XLEndFontHeader(dev);
  return size;
}

uint32_t DownloadTrueTypeGlyph(XLWriterState &dev, const FontImage &image, TrueTypeFontState &state,
                               std::string_view name, uint16_t code, HGLYPH glyph_handle, bool default_char,
                               bool glyph_index_mode, bool size_only) {
  if (image.empty()) return 0;
  if (!state.initialised && !LoadTrueTypeFontState(image, state)) return 0;
  uint32_t glyph = glyph_index_mode ? code : MapCharToGlyph(state, code);
  // Glyph 0 is the missing glyph, so the engine's handle is tried in its place.
  if (glyph == 0) glyph = static_cast<uint32_t>(glyph_handle);
  // The check is made on the 32-bit value, before the cast to 16 bits could turn a large handle
  // into another glyph's id.
  if (glyph >= state.glyph_count) return 0;
  auto id = static_cast<uint16_t>(glyph);
  uint32_t total = SendGlyph(dev, image, state, name, code, id, default_char, false, size_only);
  // Components travel under 0xFFFF with their own glyph ids, so that the printer finds them by id.
  for (uint16_t component : CompositeComponents(image, state, id))
    total += SendGlyph(dev, image, state, name, 0xFFFF, component, false, true, size_only);
  return total;
}

uint32_t DownloadBitmapGlyph(XLWriterState &dev, const GLYPHBITS *bits, std::string_view name, uint16_t code,
                             bool size_only) {
  // 0xFFE0 is 65,504, the largest multiple of 32 that fits 16 bits, so the padded width cannot
  // overflow its field.
  if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0 || bits->sizlBitmap.cx > 0xFFE0 ||
      bits->sizlBitmap.cy > 0xFFFF)
    return 0;
  uint32_t width = static_cast<uint32_t>(bits->sizlBitmap.cx), height = static_cast<uint32_t>(bits->sizlBitmap.cy);
  // Rows are counted in 32-bit words: a 33-pixel row takes 2 words or 8 bytes, and with 10 rows
  // the size is 80.
  uint32_t padded_words = (width + 31) / 32;
  uint32_t size = height * padded_words * 4;
  if (size_only) return size;
  XLBitmapGlyph glyph;
  glyph.left = static_cast<int16_t>(bits->ptlOrigin.x);
  // The engine's y grows downwards, so a top edge 20 pixels above the baseline arrives as -20 and
  // is stored as 20.
  glyph.top = static_cast<int16_t>(-bits->ptlOrigin.y);
  glyph.width = static_cast<uint16_t>(padded_words * 32);
  glyph.height = static_cast<uint16_t>(height);
  glyph.source_width = static_cast<uint16_t>(width);
  // The engine packs its rows to whole bytes, 5 for 33 pixels, while `size` counts the padded
  // rows; both are handed over with the two widths.
  std::span<const uint8_t> rows(bits->aj, static_cast<size_t>((width + 7) / 8) * height);
  XLDownloadChar(dev, name, rows, size, code, nullptr, &glyph, true);
  return size;
}

}  // namespace qv::render
