// Reading a TrueType file image that GDI hands out: table access, the collection font of a face, the
// format-4 character map, "loca", metrics and the components of composite glyphs. The image is outside
// input: every read is bounded by it, and a font whose structures do not fit the image reads as absent, so
// that text falls back to bitmaps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::render {

// A table tag as the file stores it and as GetFontData takes it: the first character in the lowest byte.
constexpr uint32_t FontTag(const char (&t)[5]) {
  return static_cast<uint8_t>(t[0]) | static_cast<uint8_t>(t[1]) << 8 | static_cast<uint8_t>(t[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// The tables a TrueType soft font carries, in the order it sends them.
inline constexpr uint32_t kSoftFontTables[6] = {FontTag("cvt "), FontTag("fpgm"), FontTag("gdir"),
                                                FontTag("head"), FontTag("maxp"), FontTag("prep")};

uint32_t SwapBytes32(uint32_t value);

// Big-endian reads of a file image; the font itself starts at `base` (its offset in a collection).
class FontImage {
 public:
  FontImage() = default;
  FontImage(std::span<const uint8_t> file, uint32_t base = 0) : file_(file), base_(base) {}

  bool empty() const { return file_.empty(); }
  std::span<const uint8_t> file() const { return file_; }
  uint32_t base() const { return base_; }
  std::optional<uint16_t> u16(size_t at) const;
  std::optional<int16_t> s16(size_t at) const;
  std::optional<uint32_t> u32(size_t at) const;
  // `count` bytes at `at` of the file, or an empty span when they are not all inside it.
  std::span<const uint8_t> bytes(size_t at, size_t count) const;

  struct Table {
    uint32_t offset = 0, length = 0;  // offset from the start of the file
  };
  // A table of the font's directory that lies wholly inside the file.
  std::optional<Table> find(uint32_t tag) const;

 private:
  std::span<const uint8_t> file_;
  uint32_t base_ = 0;
};

// Table data, as GetFontData gives it: with a device context and no image, GetFontData itself. With an
// image: tag 0 copies `length` bytes from the font's start + `offset` and returns `length`; a found table
// copies `length` bytes from its data + `offset` (when a buffer is given) and returns the table's length. 0
// for a missing table, a range outside the image, or neither context nor image; nothing is copied then.
uint32_t GetFontTableData(HDC dc, const FontImage &image, uint32_t tag, uint32_t offset, void *buffer,
                          uint32_t length);
// The lengths of the soft-font tables present in the image, each rounded up to a multiple of 4.
uint32_t GetFontTablesSize(HDC dc, const FontImage &image);

// The offset of the font in a collection ("ttcf") whose family name (platform 3, encoding 1, name 1, a
// language accepted for the character set) equals `family`; the first font when none does, 0 for a file
// that is no collection or when no family is given. At most the first six fonts are searched.
uint32_t FindCollectionFont(std::span<const uint8_t> file, std::u16string_view family, uint8_t charset);

// What a soft-font download needs of one font, read once.
struct TrueTypeFontState {
  bool initialised = false;
  std::vector<uint8_t> cmap;  // the chosen format-4 subtable, bounded by its own length
  uint16_t segment_count = 0;
  uint16_t encoding = 0;
  int16_t index_to_loc_format = 0;
  uint16_t glyph_count = 0;
  uint16_t h_metric_count = 0;
  FontImage::Table loca, glyf, hmtx;
};

// Reads the state; false when the font does not hold together (then nothing is sent from it as outlines).
bool LoadTrueTypeFontState(const FontImage &image, TrueTypeFontState &state);
// The glyph of a character through the format-4 map; 0 when none. Shift-JIS and Big5-style maps (encodings
// 2 and 5) are indexed by the character's bytes in code page 932 or the ANSI code page.
uint16_t MapCharToGlyph(const TrueTypeFontState &state, uint32_t character);
// The glyph's description in "glyf" (offset from the start of the file, length); nullopt when its "loca"
// entry lies outside the tables.
struct GlyphSpan {
  uint32_t offset = 0, length = 0;
};
std::optional<GlyphSpan> GetLocaEntry(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph);
// Bearing and advance from "hmtx", else from the description's xMin and xMax (always so for components).
void GetGlyphMetrics(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph, bool component,
                     int16_t &left_side_bearing, uint16_t &advance);
// The glyphs a composite description uses, components of components included (depth at most 8), each
// once, in the order first met; not the glyph itself. Empty for a simple glyph.
std::vector<uint16_t> CompositeComponents(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph);

// The "GT" segment of a TrueType soft-font header: the offset table, the six-entry directory and the
// tables, each padded to a multiple of 4. Empty without an image.
std::vector<uint8_t> BuildGlobalTrueTypeSegment(const FontImage &image);

}  // namespace qv::render
