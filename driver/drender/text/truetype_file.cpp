/*
 * Parses big-endian TrueType files held in memory and builds the table segment of a soft font from
 * them. A caller wraps the file in a FontImage, with the base from FindCollectionFont when it is a
 * collection, and fills a TrueTypeFontState once through LoadTrueTypeFontState. Character mapping
 * then works on the state's own copy of the character map, while outline, metric and component
 * lookups combine the state's table positions with the image. Those lookups must therefore get the
 * same image the state was loaded from. Bounds are checked in FontImage, whose failed reads come
 * back as nullopt or an empty span.
 */
#include "truetype_file.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "pjl/pjl_text.h"

namespace qv::render {
namespace {

constexpr size_t kTableRecordSize = 16;
constexpr uint32_t kCollectionTag = FontTag("ttcf");
constexpr size_t kMaxCollectionFonts = 6;
// CompositeComponents starts at depth 1, so this bounds the recursion that font data can cause.
constexpr int kMaxComponentDepth = 8;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t Padded(uint32_t length) { return (length + 3u) & ~3u; }

void PutBE16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
  PutBE16(out, static_cast<uint16_t>(v >> 16));
  PutBE16(out, static_cast<uint16_t>(v));
}

// A read past the end gives 0 instead of failing, so callers check sizes themselves wherever 0
// would be a meaningful value.
uint16_t BE16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

// Languages whose family name identifies a face of the given character set.
bool LanguageAccepted(uint16_t language, uint8_t charset) {
  // These languages are accepted whatever the character set; the switch below adds those tied to
  // one set, such as Japanese (0x0411) for Shift-JIS (128).
  static constexpr uint16_t kAlways[] = {0x040C, 0x0407, 0x0410, 0x0C0A, 0x0405, 0x040E, 0x0415, 0x0816,
                                         0x041B, 0x0406, 0x041D, 0x040B, 0x0814, 0x0413, 0x0418};
  if (std::ranges::find(kAlways, language) != std::end(kAlways)) return true;
  switch (charset) {
    case 0: return language == 0x0409 || language == 0x0809;
    case 128: return language == 0x0411;
    case 134: return language == 0x0804 || language == 0x1004;
    case 136: return language == 0x0404 || language == 0x0C04 || language == 0x1404;
    case 129:
    case 130: return language == 0x0412;
    case 177: return language == 0x040D;
    case 204: return language == 0x0419;
    case 178: return language == 0x3801;
    default: return false;
  }
}

// Whether the font at `base` names `family` as its Windows Unicode family name.
bool FamilyMatches(std::span<const uint8_t> file, uint32_t base, std::u16string_view family, uint8_t charset) {
  FontImage image(file, base);
  auto name = image.find(FontTag("name"));
  if (!name) return false;
  auto count = image.u16(name->offset + 2);
  auto strings = image.u16(name->offset + 4);
  if (!count || !strings) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    size_t record = name->offset + 6 + i * 12;
    auto platform = image.u16(record), encoding = image.u16(record + 2), language = image.u16(record + 4),
         id = image.u16(record + 6), length = image.u16(record + 8), offset = image.u16(record + 10);
    // The offset is the last field of the 12-byte record, so once it can be read the five fields
    // before it are present too and can be dereferenced.
    if (!offset) return false;  // the record runs off the image
    if (*platform != 3 || *encoding != 1 || *id != 1 || !LanguageAccepted(*language, charset)) continue;
    if (*offset + static_cast<size_t>(*strings) + *length > name->length) return false;
    auto text = image.bytes(name->offset + *strings + *offset, *length);
    // The stored name is big-endian UTF-16, two bytes a unit, so the sizes must agree before the
    // units are compared one by one.
    if (text.size() != family.size() * 2) return false;
    for (size_t k = 0; k < family.size(); ++k) {
      if (BE16(text, k * 2) != family[k]) return false;
    }
    return true;
  }
  return false;
}

// Walks the component records depth first and appends each new glyph before descending into it.
// `seen` is shared by the whole walk, which drops duplicates and stops a glyph that refers back to
// one of its users.
void CollectComponents(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph, int depth,
                       std::set<uint16_t> &seen, std::vector<uint16_t> &out) {
  if (depth > kMaxComponentDepth) return;
  auto where = GetLocaEntry(image, state, glyph);
  if (!where || where->length < 10) return;
  auto description = image.bytes(where->offset, where->length);
  // The description opens with a 10-byte header, the contour count and the bounding box; only a
  // negative count marks a composite.
  if (static_cast<int16_t>(BE16(description, 0)) >= 0) return;
  size_t at = 10;
  uint16_t flags = 0;
  do {
    if (at + 4 > description.size()) return;
    flags = BE16(description, at);
    uint16_t component = BE16(description, at + 2);
    // Records vary in length: 4 bytes of flags and glyph index, arguments as two words or two
    // bytes, then an optional scale of 2, 4 or 8 bytes. Flags 0x0021 at 10 give 4 + 4, so the next
    // record is at 18. A wrong step here would misread all the records that follow.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    // An index beyond the font's glyphs is skipped, but the walk goes on to the next record.
    if (component < state.glyph_count && seen.insert(component).second) {
      out.push_back(component);
      CollectComponents(image, state, component, depth + 1, seen, out);
    }
  } while (flags & 0x0020);
}

}  // namespace

uint32_t SwapBytes32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

std::optional<uint16_t> FontImage::u16(size_t at) const {
  auto b = bytes(at, 2);
  if (b.empty()) return std::nullopt;
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

std::optional<int16_t> FontImage::s16(size_t at) const {
  auto v = u16(at);
  if (!v) return std::nullopt;
  return static_cast<int16_t>(*v);
}

std::optional<uint32_t> FontImage::u32(size_t at) const {
  auto b = bytes(at, 4);
  if (b.empty()) return std::nullopt;
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

std::span<const uint8_t> FontImage::bytes(size_t at, size_t count) const {
  // Comparing with the space left, rather than adding `at` and `count`, keeps a huge count from
  // wrapping around. A count of 0 also yields an empty span, so callers that allow empty data must
  // test the length first.
  if (at > file_.size() || count > file_.size() - at) return {};
  return file_.subspan(at, count);
}

std::optional<FontImage::Table> FontImage::find(uint32_t tag) const {
  // The table count is at 4 and the 16-byte records start at 12, both from the font's base. A
  // count of 0 ends in nullopt as well, since its span is empty.
  auto count = u16(static_cast<size_t>(base_) + 4);
  // A directory that claims more records than the image holds is no font.
  if (!count || bytes(static_cast<size_t>(base_) + 12, *count * kTableRecordSize).empty()) return std::nullopt;
  for (size_t i = 0; i < *count; ++i) {
    auto record = bytes(static_cast<size_t>(base_) + 12 + i * kTableRecordSize, kTableRecordSize);
    if (record.empty()) return std::nullopt;
    // Assembled lowest byte first to match FontTag; u32 would give the tag reversed.
    uint32_t stored = record[0] | record[1] << 8 | record[2] << 16 | static_cast<uint32_t>(record[3]) << 24;
    if (stored != tag) continue;
    Table t{*u32(base_ + 12 + i * kTableRecordSize + 8), *u32(base_ + 12 + i * kTableRecordSize + 12)};
    // A zero-length table counts as found, although its span is empty like that of a failed read.
    if (t.length != 0 && bytes(t.offset, t.length).empty()) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

uint32_t GetFontTableData(HDC dc, const FontImage &image, uint32_t tag, uint32_t offset, void *buffer,
                          uint32_t length) {
  if (image.empty()) {
    if (!dc) return 0;
    DWORD got = GetFontData(dc, tag, offset, buffer, length);
    return got == GDI_ERROR ? 0 : got;
  }
  if (tag == 0) {
    if (!buffer) return 0;
    auto b = image.bytes(static_cast<size_t>(image.base()) + offset, length);
    if (b.size() != length) return 0;
    std::memcpy(buffer, b.data(), length);
    return length;
  }
  // Without a buffer this is a size query, and `offset` and `length` are ignored.
  auto table = image.find(tag);
  if (!table) return 0;
  if (buffer) {
    if (offset > table->length || length > table->length - offset) return 0;
    std::memcpy(buffer, image.bytes(table->offset + offset, length).data(), length);
  }
  return table->length;
}

uint32_t GetFontTablesSize(HDC dc, const FontImage &image) {
  if (image.empty()) return 0;
  uint32_t total = 0;
  // A missing table adds 0. BuildGlobalTrueTypeSegment relies on this sum matching the padded data
  // it appends.
  for (uint32_t tag : kSoftFontTables) total += Padded(GetFontTableData(dc, image, tag, 0, nullptr, 0));
  return total;
}

uint32_t FindCollectionFont(std::span<const uint8_t> file, std::u16string_view family, uint8_t charset) {
  FontImage whole(file);
  if (family.empty() || file.size() < 4 || (file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24) != kCollectionTag)
    return 0;
  family = family.substr(0, 32);  // a metrics family name holds at most 64 bytes
  auto count = whole.u32(8);
  if (!count || *count == 0) return 0;
  // Kept as the answer when no family name matches. The collection header has the font count at 8
  // and the 4-byte font offsets from 12.
  auto first = whole.u32(12);
  if (!first) return 0;
  for (size_t i = 0; i < std::min<size_t>(*count, kMaxCollectionFonts); ++i) {
    auto offset = whole.u32(12 + i * 4);
    if (!offset) break;
    if (FamilyMatches(file, *offset, family, charset)) return *offset;
  }
  return *first;
}

// Needs "cmap", "head", "maxp", "loca" and "glyf"; "hhea" and "hmtx" are optional. `initialised`
// is set only at the very end, so it stays false after any failure.
bool LoadTrueTypeFontState(const FontImage &image, TrueTypeFontState &state) {
  state = TrueTypeFontState{};
  auto cmap = image.find(FontTag("cmap"));
  auto head = image.find(FontTag("head"));
  auto maxp = image.find(FontTag("maxp"));
  auto loca = image.find(FontTag("loca"));
  auto glyf = image.find(FontTag("glyf"));
  if (!cmap || !head || !maxp || !loca || !glyf) return false;
  auto format = image.s16(head->offset + 50);
  auto glyphs = image.u16(maxp->offset + 4);
  if (!format || !glyphs || head->length < 52 || maxp->length < 6) return false;
  auto records = image.u16(cmap->offset + 2);
  if (!records) return false;
  // The first format-4 subtable in directory order is taken, whatever its platform. Its encoding
  // is stored because MapCharToGlyph needs it to choose between Unicode and code page values.
  for (size_t i = 0; i < *records; ++i) {
    size_t record = cmap->offset + 4 + i * 8;
    if (record + 8 > cmap->offset + static_cast<size_t>(cmap->length)) return false;
    auto encoding = image.u16(record + 2);
    auto sub = image.u32(record + 4);
    if (!encoding || !sub || *sub >= cmap->length) continue;
    size_t at = cmap->offset + static_cast<size_t>(*sub);
    if (image.u16(at) != std::optional<uint16_t>(4)) continue;
    auto sub_length = image.u16(at + 2);
    auto seg_x2 = image.u16(at + 6);
    if (!sub_length || !seg_x2 || *sub > cmap->length - *sub_length) return false;
    uint16_t segments = *seg_x2 / 2;
    // A format-4 subtable needs 14 header bytes, a 2-byte pad and four 2-byte arrays with one
    // entry a segment: 40 segments take at least 336 bytes.
    if (segments == 0 || 16u + 8u * segments > *sub_length) return false;
    auto bytes = image.bytes(at, *sub_length);
    state.cmap.assign(bytes.begin(), bytes.end());
    state.segment_count = segments;
    state.encoding = *encoding;
    break;
  }
  if (state.cmap.empty()) return false;
  state.index_to_loc_format = *format;
  state.glyph_count = *glyphs;
  state.loca = *loca;
  state.glyf = *glyf;
  auto hhea = image.find(FontTag("hhea"));
  auto hmtx = image.find(FontTag("hmtx"));
  // Without both tables the metric count stays 0, and GetGlyphMetrics then works from the glyph's
  // bounding box.
  if (hhea && hmtx && hhea->length >= 36) {
    uint16_t metrics = image.u16(hhea->offset + 34).value_or(0);
    // Only the long metrics that the table really holds are used.
    state.h_metric_count = static_cast<uint16_t>(std::min<uint32_t>(metrics, hmtx->length / 4));
    state.hmtx = *hmtx;
  }
  state.initialised = true;
  return true;
}

uint16_t MapCharToGlyph(const TrueTypeFontState &state, uint32_t character) {
  if (state.cmap.empty() || state.segment_count == 0) return 0;
  uint32_t c = character & 0xFFFF;
  // Codes up to 0x7E are looked up unchanged. Above that, the lead byte becomes the high half:
  // U+3042 is 82 A0 in code page 932 and is looked up as 0x82A0. A single-byte result counts only
  // for encoding 2, as with half-width katakana.
  if ((state.encoding == 2 || state.encoding == 5) && c > 0x7E) {
    WCHAR wide = static_cast<WCHAR>(c);
    char bytes[4] = {};
    int n = WideToCodePageText(&wide, 1, bytes, sizeof bytes, state.encoding == 2 ? 932 : -1);
    if (n == 2) c = static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]);
    else if (n == 1 && state.encoding == 2) c = static_cast<uint8_t>(bytes[0]);
    else return 0;
  }
  std::span<const uint8_t> map = state.cmap;
  size_t n = state.segment_count;
  // The end codes are followed by the 2-byte pad, then come starts, deltas and range offsets. With
  // two segments they begin at 14, 20, 24 and 28.
  size_t ends = 14, starts = 16 + 2 * n, deltas = 16 + 4 * n, ranges = 16 + 6 * n;
  for (size_t i = 0; i < n; ++i) {
    // Segments are sorted by end code, so the first one that ends at or after the character is the
    // only one that can hold it; if it starts later, the character falls in a gap and has no
    // glyph.
    if (BE16(map, ends + 2 * i) < c) continue;
    uint16_t start = BE16(map, starts + 2 * i);
    if (start > c) return 0;
    uint16_t delta = BE16(map, deltas + 2 * i);
    uint16_t range = BE16(map, ranges + 2 * i);
    // The sum is meant to wrap at 16 bits: 0x41 with delta 0xFFE3 gives 0x10024, cut to glyph
    // 0x24.
    if (range == 0) return static_cast<uint16_t>(c + delta);
    // The range offset counts from its own position in the array. With two segments, i = 0, range
    // 4 and a character 3 past the start, the glyph is read at 28 + 4 + 6 = 38.
    size_t at = ranges + 2 * i + range + 2 * static_cast<size_t>(c - start);
    if (at + 2 > map.size()) return 0;
    uint16_t glyph = BE16(map, at);
    // A stored 0 means no glyph, so the delta must not be added to it.
    return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
  }
  return 0;
}

std::optional<GlyphSpan> GetLocaEntry(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph) {
  if (glyph >= state.glyph_count) return std::nullopt;
  uint32_t from = 0, to = 0;
  // A glyph's length is the distance to the next entry, so two entries must fit in the table. The
  // short format stores half offsets: entries 100 and 130 give offset 200 and length 60. The reads
  // are dereferenced because find has already placed the whole table inside the image.
  if (state.index_to_loc_format == 0) {
    size_t at = static_cast<size_t>(glyph) * 2;
    if (at + 4 > state.loca.length) return std::nullopt;
    from = 2u * *image.u16(state.loca.offset + at);
    to = 2u * *image.u16(state.loca.offset + at + 2);
  } else {
    size_t at = static_cast<size_t>(glyph) * 4;
    if (at + 8 > state.loca.length) return std::nullopt;
    from = *image.u32(state.loca.offset + at);
    to = *image.u32(state.loca.offset + at + 4);
  }
  // Equal entries are valid and give a span of length 0, a glyph without an outline, which callers
  // must tell apart from nullopt.
  if (to < from || to > state.glyf.length) return std::nullopt;
  return GlyphSpan{state.glyf.offset + from, to - from};
}

void GetGlyphMetrics(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph, bool component,
                     int16_t &left_side_bearing, uint16_t &advance) {
  left_side_bearing = 0;
  advance = 0;
  auto where = GetLocaEntry(image, state, glyph);
  // A glyph without an outline gets 0 for both values, before "hmtx" is looked at.
  if (!where || where->length == 0) return;
  // Each long metric is 4 bytes, the advance and then the bearing. Glyphs past the last one take
  // the bounding box path below.
  if (!component && glyph < state.h_metric_count) {
    advance = image.u16(state.hmtx.offset + glyph * 4u).value_or(0);
    left_side_bearing = image.s16(state.hmtx.offset + glyph * 4u + 2).value_or(0);
    return;
  }
  if (where->length < 10) return;
  left_side_bearing = image.s16(where->offset + 2).value_or(0);
  advance = image.u16(where->offset + 6).value_or(0);
}

std::vector<uint16_t> CompositeComponents(const FontImage &image, const TrueTypeFontState &state, uint16_t glyph) {
  // Seeding the set with the glyph itself keeps it out of the result even if a component refers
  // back to it.
  std::set<uint16_t> seen{glyph};
  std::vector<uint16_t> out;
  CollectComponents(image, state, glyph, 1, seen, out);
  return out;
}

std::vector<uint8_t> BuildGlobalTrueTypeSegment(const FontImage &image) {
  if (image.empty()) return {};
  std::vector<uint8_t> out;
  uint32_t data_length = GetFontTablesSize(nullptr, image);
  out.push_back('G');
  out.push_back('T');
  // 108 is the 12-byte offset table plus six 16-byte directory entries. The length does not count
  // the two letters or the length field itself.
  PutBE32(out, 108 + data_length);
  PutBE32(out, image.u32(image.base()).value_or(0x00010000));
  PutBE16(out, 6);
  PutBE16(out, 0x0060);
  PutBE16(out, image.u16(static_cast<size_t>(image.base()) + 8).value_or(0));
  PutBE16(out, 0);
  uint32_t offset = 108;
  for (uint32_t tag : kSoftFontTables) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(tag >> (8 * k)));
    auto table = image.find(tag);
    // The checksum is written as 0. A missing table keeps its entry, with offset and length 0,
    // because the directory has a fixed six entries.
    PutBE32(out, 0);
    PutBE32(out, table ? offset : 0);
    PutBE32(out, table ? table->length : 0);
    // Offsets count from the offset table, 6 bytes into `out`. The directory holds the true
    // length, but the next table starts after the padded one: a 10-byte first table at 108 puts
    // the next at 120.
    if (table) offset += Padded(table->length);
  }
  // The data must follow in the same order, with the same tables skipped and the same padding, or
  // the offsets just written would point to the wrong bytes.
  for (uint32_t tag : kSoftFontTables) {
    auto table = image.find(tag);
    if (!table) continue;
    auto data = image.bytes(table->offset, table->length);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + (Padded(table->length) - table->length), 0);
  }
  return out;
}

}  // namespace qv::render
