// PCL XL soft fonts made from the fonts GDI prints with: the font header in bitmap form or in TrueType form
// (the font's global tables, so that the printer rasterises the outlines), and the characters as bitmaps or
// as the font's own glyph descriptions with the components of composites. Each function can measure
// instead of write: the text output estimates the printer's font memory with it.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <string_view>

#include "text/truetype_file.h"
#include "xl_state.h"

namespace qv::render {

inline constexpr uint32_t kBitmapFontHeaderSize = 32;
inline constexpr uint32_t kTrueTypeFontHeaderBase = 34;

// The "GT" segment's size (0 without an image); written in chunks of at most 65,535 bytes unless measuring.
uint32_t WriteGlobalTrueTypeSegment(XLWriterState &dev, const FontImage &image, bool size_only);
// The whole header: 32 for the bitmap form, the "GT" segment + 34 for the TrueType form.
uint32_t WriteSoftFontHeader(XLWriterState &dev, std::string_view name, const FontImage &image, bool bitmap_form,
                             bool size_only);
// One character in TrueType form with the components of a composite (under code 0xFFFF); the glyph is the
// code itself in glyph-index mode, else the font's map of it, else `glyph_handle`. The bytes of glyph data
// sent (or that would be). 0 without an image or a font that does not hold together.
uint32_t DownloadTrueTypeGlyph(XLWriterState &dev, const FontImage &image, TrueTypeFontState &state,
                               std::string_view name, uint16_t code, HGLYPH glyph_handle, bool default_char,
                               bool glyph_index_mode, bool size_only);
// One character in bitmap form from the engine's glyph bitmap: the image bytes (0 without a bitmap).
uint32_t DownloadBitmapGlyph(XLWriterState &dev, const GLYPHBITS *bits, std::string_view name, uint16_t code,
                             bool size_only);

}  // namespace qv::render
