// PCL XL soft-font and text writers: font headers, character downloads (bitmap and TrueType forms), font
// removal and selection, the character attributes with their cache, and the Text operator. Every byte of a
// soft font is counted in the job's font bytes so that text output can keep within the printer's memory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "xl_state.h"

namespace qv::render {

namespace xl {
enum TextOp : uint8_t {
  kBeginFontHeader = 0x4F, kReadFontHeader = 0x50, kEndFontHeader = 0x51, kBeginChar = 0x52, kReadChar = 0x53,
  kEndChar = 0x54, kRemoveFont = 0x55, kSetCharAngle = 0x64, kSetCharScale = 0x65, kSetCharShear = 0x66,
  kSetFont = 0x6F, kSetCharBoldValue = 0x7D, kText = 0xA8,
};
enum TextAttr : uint8_t {
  kCharAngle = 161, kCharCode = 162, kCharDataSize = 163, kCharScale = 164, kCharShear = 165, kCharSize = 166,
  kFontHeaderLength = 167, kFontName = 168, kFontFormat = 169, kSymbolSet = 170, kTextData = 171,
  kXSpacingData = 175, kYSpacingData = 176, kCharBoldValue = 177,
};
}  // namespace xl

// A bitmap glyph: offsets and size in device pixels, and the width of the caller's rows in pixels.
struct XLBitmapGlyph {
  int16_t left = 0, top = 0;
  uint16_t width = 0, height = 0;
  uint16_t source_width = 0;
};

// A TrueType glyph. Bearing and advance are already big-endian. The font's default character and the
// glyphs sent only as components of composites go under code 0xFFFF; the default character as glyph 0.
struct XLTrueTypeGlyph {
  uint16_t left_side_bearing_be = 0, advance_width_be = 0;
  uint16_t default_char = 0;
  uint32_t component = 0;
  uint16_t glyph_index = 0;
};

// What SetFont selects: a resident face by its printer name, or a soft font by its download name.
struct XLFontSelection {
  char name[64] = {};
  uint16_t char_size = 0;
  uint16_t symbol_set = 0;
};

// FontName, FontFormat 0, BeginFontHeader.
void XLBeginFontHeader(XLWriterState &dev, std::string_view name);
// One chunk of a font header (at most 65,535 bytes; longer data is the caller's to split).
void XLReadFontHeader(XLWriterState &dev, std::span<const uint8_t> data);
void XLEndFontHeader(XLWriterState &dev);
// One character of the soft font `name`; opens the font's BeginChar first when none is open. `data` holds
// the glyph description, or for bitmaps the caller's rows, which go out widened to the glyph's width;
// exactly `data_length` bytes follow the character header.
void XLDownloadChar(XLWriterState &dev, std::string_view name, std::span<const uint8_t> data, uint32_t data_length,
                    uint16_t code, const XLTrueTypeGlyph *truetype, const XLBitmapGlyph *bitmap, bool bitmap_form);
// Closes an open BeginChar.
void XLEndChar(XLWriterState &dev);
void XLRemoveFont(XLWriterState &dev, std::string_view name);
void XLSetFont(XLWriterState &dev, const XLFontSelection &font);
void XLSetCharAngle(XLWriterState &dev, int16_t angle);
void XLSetCharScale(XLWriterState &dev, float x, float y);
void XLSetCharShear(XLWriterState &dev, float x, float y);
void XLSetCharBoldValue(XLWriterState &dev, float value);
// The codes (16-bit when `wide`, else bytes) with their advances; `force` counts the run as ink (glyph
// indexes cannot be tested for blanks). The advances are sent only for more than one code, and each array
// only when one of its values is not 0.
void XLText(XLWriterState &dev, bool wide, bool force, bool double_byte, const void *text, const int16_t *x_advances,
            const int16_t *y_advances, uint32_t count);

}  // namespace qv::render
