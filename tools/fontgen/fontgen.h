// The font generator's stages: read the font list, lay out each face's resources, build the glyph set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontgen {

enum class Family : uint8_t { roman = 0x10, swiss = 0x20, modern = 0x30, script = 0x40, decorative = 0x50 };

struct FontDescription {
  std::string name;
  std::string printer_name;
  Family family = Family::roman;
  uint8_t charset = 0;
  uint16_t symbol_set = 0;
  bool fixed_pitch = false;
  int weight = 400;
  int ascent = 0, descent = 0, average = 0, maximum = 0, cap_height = 0, x_height = 0;
  bool simulate_bold = false, simulate_italic = false;
};

using Bytes = std::vector<uint8_t>;

// Throws std::runtime_error naming the line of the first fault.
std::vector<FontDescription> ReadFontList(const std::string &path);
// PCL designation ("19U") to the symbol-set value; 0 for a malformed designation.
uint16_t SymbolSetValue(const std::string &designation);

// The resources of face `style` (0 regular .. 3 bold italic) of a font, resource id `id`.
Bytes BuildDeviceFontRecord(const FontDescription &font, int style, uint16_t id);
Bytes BuildMetricsResource(const FontDescription &font, int style);

// Every Unicode character of code page 932 and its Shift-JIS code, as runs of consecutive characters.
Bytes BuildGlyphSet();

}  // namespace fontgen
