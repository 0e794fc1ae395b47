/*
 * Turns the font resources of a module into a table of device fonts and answers the engine's
 * metric queries from that table. For each index LoadDeviceFont reads one metrics resource, widens
 * its stored 32-bit block into the engine's IFIMETRICS, and adds widths, style flags and a glyph
 * set. QueryDeviceFontData later runs those font units through the font's transform to get device
 * values. Faces count from 1 while entries count from 0. The table owns what the lookups return,
 * so those pointers end when it is rebuilt or freed.
 */
#include "text/device_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "xl_path.h"
#include "xlfont_records.h"

namespace qv::render {
namespace {

constexpr ULONG kOffsetShift = sizeof(IFIMETRICS) - sizeof(IfiMetrics32);  // names move with the wider block
constexpr ULONG kFixedPitch = 1;
constexpr BYTE kFamilySwiss = 0x20;
constexpr LONG kFdError = -1;

// Any failed step gives an empty span. The bytes belong to the loaded module and last as long as
// it does, so callers copy what they keep.
std::span<const uint8_t> Resource(HANDLE module, const WCHAR *name, const WCHAR *type) {
  auto h = static_cast<HMODULE>(module);
  HRSRC res = h ? FindResourceW(h, name, type) : nullptr;
  HGLOBAL data = res ? LoadResource(h, res) : nullptr;
  const void *bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return {};
  return {static_cast<const uint8_t *>(bytes), SizeofResource(h, res)};
}

// Comparing the size against what is left after the offset avoids a sum that could wrap; the copy
// lets a record sit at an unaligned offset.
template <class T>
bool ReadAt(std::span<const uint8_t> r, size_t offset, T &out) {
  if (offset > r.size() || r.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, r.data() + offset, sizeof(T));
  return true;
}

bool FixedPitch(const IFIMETRICS &m) { return (m.jWinPitchAndFamily & 0x0F) == kFixedPitch; }

// Clears the top four bits of each character, so 0xF041 becomes 0x0041. It stops at the terminator
// or at the end of the block, whichever comes first, and skips an absent name or one that starts
// outside.
void MaskName(IFIMETRICS &m, PTRDIFF offset) {
  if (offset <= 0 || static_cast<ULONG>(offset) >= m.cjThis) return;
  auto *p = reinterpret_cast<char16_t *>(reinterpret_cast<BYTE *>(&m) + offset);
  size_t room = (m.cjThis - static_cast<ULONG>(offset)) / 2;
  for (size_t i = 0; i < room && p[i]; ++i) p[i] = static_cast<char16_t>(p[i] & 0x0FFF);
}

// Adjusts a block in place after its names have been copied, because the symbol case rewrites
// them. The flag word is replaced, not merged, so the stored flags are lost; the pitch flags set
// here later steer GlyphWidth and MaxExtents.
void Patch(IFIMETRICS &m) {
  m.flInfo = FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_NOT_CONTIGUOUS |
             FM_INFO_RIGHT_HANDED;
  if (FixedPitch(m))
    m.flInfo |= FM_INFO_OPTICALLY_FIXED_PITCH |
                (m.jWinCharSet == kXLCharSetShiftJis ? FM_INFO_DBCS_FIXED_PITCH : FM_INFO_CONSTANT_WIDTH);
  // 0x40 is the regular style, given to a font that states no style.
  if (m.fsSelection == 0) m.fsSelection = 0x40;
  m.fsType = 2;
  m.ulPanoseCulture = 0;
  if (m.jWinCharSet == kXLCharSetSymbol) {
    m.lCharBias = 0;
    for (PTRDIFF name : {m.dpwszFamilyName, m.dpwszStyleName, m.dpwszFaceName, m.dpwszUniqueName}) MaskName(m, name);
  }
  m.panose = PANOSE{};
  m.panose.bSerifStyle = (m.jWinPitchAndFamily & 0xF0) == kFamilySwiss ? 11 : 0;
  // Maps the Windows weight to the Panose scale: 400 gives 5 and 700 gives 8.
  m.panose.bWeight = static_cast<BYTE>(m.usWinWeight / 100 + 1);
  m.panose.bProportion = (m.jWinPitchAndFamily & 1) ? 9 : 0;
}

// A name offset of the stored block, moved to the engine's block; false when it points outside the names.
bool MoveName(LONG stored, ULONG length, PTRDIFF &out) {
  // An absent name must stay 0; shifted, it would look like a real offset.
  if (stored == 0) {
    out = 0;
    return true;
  }
  // The name must begin after the fixed part and leave room for at least one two-byte character.
  if (stored < static_cast<LONG>(sizeof(IfiMetrics32)) || static_cast<ULONG>(stored) + 2 > length) return false;
  out = static_cast<PTRDIFF>(stored) + kOffsetShift;
  return true;
}

uint32_t Length(int64_t x, int64_t y) { return static_cast<uint32_t>(std::min<int64_t>(IntHypot(x, y), 0xFFFFFFFF)); }
// Rounds a 28.4 value to a whole pixel, halves upwards: 24 (1.5 pixels) becomes 32, 23 becomes 16
// and -24 becomes -16.
LONG Rounded(int64_t v) { return static_cast<LONG>((v + 8) & ~int64_t{15}); }

// Gives 28.4 fixed point, sixteen steps to the pixel, where ToDevice gives whole pixels.
POINTFIX ToFix(XFORMOBJ *xo, LONG x, LONG y) {
  POINTL in{x, y};
  POINTFIX out{};
  XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &in, &out);
  return out;
}

POINTL ToDevice(XFORMOBJ *xo, LONG x, LONG y) {
  POINTL in{x, y}, out{};
  XFORMOBJ_bApplyXform(xo, XF_LTOL, 1, &in, &out);
  return out;
}

POINTE Unit(POINTFIX v) {
  double len = IntHypot(v.x, v.y);
  // A transform that collapses the vector would otherwise divide by zero.
  if (len == 0) return POINTE{0, 0};
  return POINTE{static_cast<FLOATL>(v.x / len), static_cast<FLOATL>(v.y / len)};
}

// Handles up to 255 use the width table, and one outside the font's range takes the default
// character's width. If that default lies below the first character, the subtraction wraps to a
// huge index and the bounds test yields 0. Fonts without a table get one width for each glyph,
// from the metrics.
LONG GlyphWidth(const DeviceFontEntry &e, const IFIMETRICS &m, HGLYPH hg) {
  if (hg <= 255 && !e.widths.empty()) {
    size_t index = hg < m.chFirstChar || hg > m.chLastChar ? static_cast<size_t>(m.chDefaultChar) - m.chFirstChar
                                                           : static_cast<size_t>(hg) - m.chFirstChar;
    return index < e.widths.size() ? e.widths[index] : 0;
  }
  return (m.flInfo & FM_INFO_DBCS_FIXED_PITCH) ? m.fwdMaxCharInc : m.fwdAveCharWidth;
}

void GlyphAndBitmap(const DeviceFontEntry &e, const IFIMETRICS &m, XFORMOBJ *xo, HGLYPH hg, GLYPHDATA &gd) {
  LONG w = GlyphWidth(e, m, hg);
  // The length does not depend on rotation but loses the sign, which is put back from the
  // font-unit value so that ink below the baseline stays negative.
  const auto ink = [&](LONG v) {
    POINTFIX p = ToFix(xo, 0, v);
    int64_t len = Length(p.x, p.y);
    return Rounded(v < 0 ? -len : len);
  };
  gd.fxInkBottom = ink(m.rclFontBox.bottom);
  gd.fxInkTop = ink(m.rclFontBox.top);
  // Transforming 4096 units at once keeps fractions that a single small width would lose; the
  // shift by 12 divides them out again. With a 1000-unit em of 83.33 pixels, 4096 units give 5461,
  // a width of 500 gives 666, and rounding makes that 672, or 42 pixels.
  POINTFIX b = ToFix(xo, 4096, 0);
  int64_t d = Length(b.x, b.y);
  gd.fxD = gd.fxAB = Rounded((d * w) >> 12);
  gd.fxA = 0;
  gd.hg = hg;
  // Unlike fxD, which is a plain length, this keeps the direction of the advance for rotated text.
  gd.ptqD.x.HighPart = Rounded((int64_t{b.x} * w) >> 12);
  gd.ptqD.x.LowPart = 0;
  gd.ptqD.y.HighPart = Rounded((int64_t{b.y} * w) >> 12);
  gd.ptqD.y.LowPart = 0;
}

// Expects metrics that Patch has been through, since it relies on their pitch flags. The constant
// 1000 below is the em height the font box is measured against.
void MaxExtents(const IFIMETRICS &m, LONG reso_v, XFORMOBJ *xo, FD_DEVICEMETRICS &dm) {
  const LONG em = m.fwdUnitsPerEm;
  const LONG top = m.rclFontBox.top, bottom = m.rclFontBox.bottom;
  const bool fixed = FixedPitch(m), dbcs_fixed = (m.flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
  const bool shift_jis = m.jWinCharSet == kXLCharSetShiftJis;
  dm.flRealizedType = 0;
  dm.pteBase = Unit(ToFix(xo, em, 0));
  POINTFIX side = ToFix(xo, 0, -em);
  dm.pteSide = Unit(side);
  // The shift turns 28.4 into whole pixels, and the next line turns those into points: 83 pixels
  // at 600 dpi give 5976 / 600 = 9.
  int64_t h = std::llabs(static_cast<int64_t>(Length(side.x, side.y)) >> 4);
  int64_t pt = reso_v > 0 ? h * 72 / reso_v : 0;
  int64_t f;
  BYTE family = m.jWinPitchAndFamily & 0xF0;
  // Picks the leading in points. The family is tested by bit, so modern (0x30) also lands in the
  // first branch. Swiss fonts step from 2 to 4 around 13 points; the remaining families take 19.6
  // percent of the size, so 20 points give 3.
  if (family & 0x10) f = 2;
  else if (family & 0x20) f = pt <= 12 ? 2 : pt == 13 ? 3 : 4;
  else f = pt * 196 / 1000;
  // The box excess is unsigned: a box lower than the em gives a negative leading, which is 0.
  int64_t excess = int64_t{top} - bottom - 1000;
  // Each part is cut to whole pixels before it becomes 28.4. With f 2, 600 dpi, h 83 and a box
  // from 900 to -200, the excess is 100, the leading is 16 pixels less 8, and the result is 128.
  int64_t ext = excess < 0 ? -1 : (f * reso_v / 72) * 16 - (excess * h / 1000) * 16;
  dm.lNonLinearExtLeading = ext < 0 || fixed || dbcs_fixed ? 0 : static_cast<LONG>(ext);
  // Other fonts leave the value the caller had in this field.
  if (fixed || (shift_jis && dbcs_fixed)) dm.lNonLinearIntLeading = 0;
  POINTL max = ToDevice(xo, m.fwdMaxCharInc, 0);
  dm.cxMax = Length(max.x, max.y);
  // Patch gives a fixed-pitch Shift-JIS font the DBCS flag and not the constant-width one, so its
  // lD comes out 0.
  if (shift_jis) dm.lD = (m.flInfo & FM_INFO_CONSTANT_WIDTH) ? static_cast<LONG>(dm.cxMax) : 0;
  else dm.lD = fixed ? static_cast<LONG>(dm.cxMax) : 0;
  POINTFIX asc = ToFix(xo, 0, top);
  dm.fxMaxAscender = Rounded(Length(asc.x, asc.y));
  LONG y = std::abs(bottom);
  // With a negative bottom this comes to 1000 less the top, so ascender and descender together
  // fill the em: top 850 and bottom -200 give 150.
  if (fixed && (!shift_jis || !dbcs_fixed)) y = std::max<LONG>(0, std::abs(bottom) + bottom - top + 1000);
  POINTFIX desc = ToFix(xo, 0, y);
  dm.fxMaxDescender = Rounded(Length(desc.x, desc.y));
  dm.ptlUnderline1 = ToDevice(xo, 0, -m.fwdUnderscorePosition);
  dm.ptlStrikeOut = ToDevice(xo, 0, -m.fwdStrikeoutPosition);
  dm.ptlULThickness = dm.ptlSOThickness = ToDevice(xo, 0, m.fwdUnderscoreSize);
}

}  // namespace

// The engine's own glyph sets must go back through EngFreeMem, while those of
// BuildResourceGlyphSet come from calloc; the flag records which release fits.
void GlyphSetRelease::operator()(FD_GLYPHSET *set) const {
  if (computed) EngFreeMem(set);
  else std::free(set);
}

// Takes the resource number, which is the table index plus one, so index 76 is looked up as 77.
uint16_t DeviceFontSymbolSet(uint32_t n) {
  if (n >= 77 && n <= 84) return 621;
  if (n >= 101 && n <= 104) return 18540;
  if (n >= 109 && n <= 112) return 460;
  if (n >= 113 && n <= 128) return 619;
  return 629;
}

// Reads no further than the block's end, so a name without a terminator is cut there. A missing
// block or name gives an empty string.
std::u16string MetricsFamilyName(const IFIMETRICS *ifi) {
  if (!ifi || ifi->dpwszFamilyName <= 0 || static_cast<ULONG>(ifi->dpwszFamilyName) >= ifi->cjThis) return {};
  const auto *text = reinterpret_cast<const char16_t *>(reinterpret_cast<const BYTE *>(ifi) + ifi->dpwszFamilyName);
  size_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFamilyName)) / 2;
  size_t n = 0;
  while (n < room && text[n]) ++n;
  return std::u16string(text, n);
}

// Widens the stored block field by field, as offsets and pointers differ in size, then appends the
// names and patches the result. An empty vector means the block or one of its name offsets does
// not fit the resource.
std::vector<ULONG_PTR> DeviceFontMetrics(std::span<const uint8_t> r, uint32_t offset) {
  IfiMetrics32 s{};
  if (!ReadAt(r, offset, s) || s.cjThis < sizeof s || s.cjThis > r.size() - offset) return {};
  const ULONG length = s.cjThis + kOffsetShift;
  IFIMETRICS m{};
  m.cjThis = length;
  m.cjIfiExtra = 0;
  if (!MoveName(s.dpwszFamilyName, s.cjThis, m.dpwszFamilyName) ||
      !MoveName(s.dpwszStyleName, s.cjThis, m.dpwszStyleName) ||
      !MoveName(s.dpwszFaceName, s.cjThis, m.dpwszFaceName) ||
      !MoveName(s.dpwszUniqueName, s.cjThis, m.dpwszUniqueName))
    return {};
  m.lEmbedId = s.lEmbedId;
  m.lItalicAngle = s.lItalicAngle;
  m.lCharBias = s.lCharBias;
  m.jWinCharSet = s.jWinCharSet;
  m.jWinPitchAndFamily = s.jWinPitchAndFamily;
  m.usWinWeight = s.usWinWeight;
  m.flInfo = s.flInfo;
  m.fsSelection = s.fsSelection;
  m.fsType = s.fsType;
  // The FWORD run from the em to the strike-out position has the same layout in both blocks.
  static_assert(offsetof(IFIMETRICS, fwdStrikeoutPosition) - offsetof(IFIMETRICS, fwdUnitsPerEm) ==
                offsetof(IfiMetrics32, fwdStrikeoutPosition) - offsetof(IfiMetrics32, fwdUnitsPerEm));
  std::memcpy(&m.fwdUnitsPerEm, &s.fwdUnitsPerEm,
              offsetof(IfiMetrics32, chFirstChar) - offsetof(IfiMetrics32, fwdUnitsPerEm));
  m.chFirstChar = s.chFirstChar;
  m.chLastChar = s.chLastChar;
  m.chDefaultChar = s.chDefaultChar;
  m.chBreakChar = s.chBreakChar;
  m.wcFirstChar = s.wcFirstChar;
  m.wcLastChar = s.wcLastChar;
  m.wcDefaultChar = s.wcDefaultChar;
  m.wcBreakChar = s.wcBreakChar;
  m.ptlBaseline = POINTL{s.ptlBaseline[0], s.ptlBaseline[1]};
  m.ptlAspect = POINTL{s.ptlResolution[0], s.ptlResolution[1]};
  m.ptlCaret = POINTL{s.ptlCaret[0], s.ptlCaret[1]};
  m.rclFontBox = RECTL{s.rclFontBox[0], s.rclFontBox[1], s.rclFontBox[2], s.rclFontBox[3]};
  std::memcpy(m.achVendId, s.achVendId, 4);
  m.cKerningPairs = s.cKerningPairs;
  m.ulPanoseCulture = s.ulPanoseCulture;
  std::memcpy(&m.panose, &s.panose, sizeof m.panose);

  // Elements of ULONG_PTR give the block the alignment IFIMETRICS needs, and the extra one leaves
  // zeros behind the names.
  std::vector<ULONG_PTR> out((length + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR) + 1, 0);
  auto *bytes = reinterpret_cast<BYTE *>(out.data());
  std::memcpy(bytes, &m, sizeof m);
  // The names follow the fixed part in both layouts, which is why MoveName adds the same shift to
  // each offset.
  std::memcpy(bytes + sizeof m, r.data() + offset + sizeof s, s.cjThis - sizeof s);
  Patch(*reinterpret_cast<IFIMETRICS *>(bytes));
  return out;
}

// The resource holds a header, then the runs, then one handle for each glyph. Null means that it
// is cut short, its counts disagree or memory ran out.
std::unique_ptr<FD_GLYPHSET, GlyphSetRelease> BuildResourceGlyphSet(std::span<const uint8_t> r) {
  XLGlyphSetHeader h{};
  if (!ReadAt(r, 0, h)) return nullptr;
  // Computed in 64 bits so that large counts cannot wrap and slip under the size test.
  const uint64_t runs_end = sizeof h + uint64_t{h.cRuns} * sizeof(XLGlyphRun);
  const uint64_t end = runs_end + uint64_t{h.cGlyphs} * sizeof(DWORD);
  if (end > r.size() || h.cRuns > 0xFFFF) return nullptr;
  uint64_t total = 0;
  for (DWORD i = 0; i < h.cRuns; ++i) {
    XLGlyphRun run{};
    ReadAt(r, sizeof h + size_t{i} * sizeof run, run);
    total += run.cGlyphs;
  }
  // The runs share out the handle array in order, so a larger sum would leave a run pointing past
  // its end.
  if (total > h.cGlyphs) return nullptr;
  // The structure and its variable parts form one allocation, so a single release frees them:
  // first the runs, with room for at least one, then the handles.
  const size_t head = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(h.cRuns, 1) * sizeof(WCRUN);
  const size_t size = head + size_t{h.cGlyphs} * sizeof(HGLYPH);
  auto *set = static_cast<FD_GLYPHSET *>(std::calloc(1, size));
  if (!set) return nullptr;
  std::unique_ptr<FD_GLYPHSET, GlyphSetRelease> owned(set, GlyphSetRelease{false});
  set->cjThis = static_cast<ULONG>(size);
  set->flAccel = GS_UNICODE_HANDLES;
  set->cGlyphsSupported = h.cGlyphs;
  set->cRuns = h.cRuns;
  auto *handles = reinterpret_cast<HGLYPH *>(reinterpret_cast<BYTE *>(set) + head);
  std::memcpy(handles, r.data() + runs_end, size_t{h.cGlyphs} * sizeof(DWORD));
  WCRUN *runs = set->awcrun;  // the runs go on past the declared one
  size_t next = 0;
  for (DWORD i = 0; i < h.cRuns; ++i) {
    XLGlyphRun run{};
    ReadAt(r, sizeof h + size_t{i} * sizeof run, run);
    runs[i].wcLow = run.wcLow;
    runs[i].cGlyphs = run.cGlyphs;
    // Runs of 95 and 63 glyphs start at handles 0 and 95.
    runs[i].phg = handles + next;
    next += run.cGlyphs;
  }
  return owned;
}

// Returns 0 only when there is no resource to read. A damaged one still returns 1 but leaves the
// entry empty, so the metrics tell whether the font loaded. The work is done in a local entry and
// moved over at the end, which keeps half-read fonts out of the table.
int LoadDeviceFont(HANDLE module, DeviceFontEntry &entry, uint32_t index) {
  entry = DeviceFontEntry{};
  const uint32_t n = index + 1;
  std::span<const uint8_t> r =
      module ? Resource(module, MAKEINTRESOURCEW(n), MAKEINTRESOURCEW(kXLMetricsType)) : std::span<const uint8_t>();
  if (r.empty()) return 0;
  XLMetricsHeader header{};
  if (!ReadAt(r, 0, header)) return 1;
  std::vector<ULONG_PTR> metrics = DeviceFontMetrics(r, header.dpIfiMetrics);
  if (metrics.empty()) return 1;
  const auto &m = *reinterpret_cast<const IFIMETRICS *>(metrics.data());
  DeviceFontEntry e;
  if (!FixedPitch(m)) {
    if (m.chLastChar < m.chFirstChar) return 1;
    // The range is inclusive and gets one entry more: characters 32 to 255 make 225 entries, 450
    // bytes.
    size_t count = size_t{m.chLastChar} - m.chFirstChar + 2;
    e.widths.assign(count, 0);
    e.width_length = static_cast<uint16_t>(count * 2);
    // Without a table in the resource the widths stay 0.
    if (header.dpWidthTable != 0) {
      if (header.dpWidthTable > r.size() || r.size() - header.dpWidthTable < count * 2) return 1;
      std::memcpy(e.widths.data(), r.data() + header.dpWidthTable, count * 2);
    }
  }
  if (header.dpPrinterFont != 0) {
    XLPrinterFont pf{};
    if (!ReadAt(r, header.dpPrinterFont, pf)) return 1;
    std::memcpy(e.printer_name, pf.achName, sizeof e.printer_name);
    // Within a font's group of styles, 1 is bold, 2 is italic and 3 is both; each is simulated
    // only if the printer font record carries the matching letter.
    uint32_t style = index % kXLStylesPerFont;
    e.simulate_bold = (style == 1 || style == 3) && pf.chBold == 'B';
    e.simulate_italic = (style == 2 || style == 3) && pf.chItalic == 'I';
  }
  e.symbol_set = DeviceFontSymbolSet(n);
  // Other character sets get no glyph set, and DeviceFontGlyphSetOf then gives null.
  if (m.jWinCharSet == kXLCharSetAnsi || m.jWinCharSet == kXLCharSetSymbol) {
    e.glyphs = std::unique_ptr<FD_GLYPHSET, GlyphSetRelease>(EngComputeGlyphSet(0, 0, 256), GlyphSetRelease{true});
  } else if (m.jWinCharSet == kXLCharSetShiftJis) {
    e.glyphs = BuildResourceGlyphSet(
        Resource(module, MAKEINTRESOURCEW(kXLGlyphSetId), reinterpret_cast<const WCHAR *>(kXLGlyphSetType)));
  }
  e.metrics = std::move(metrics);
  entry = std::move(e);
  return 1;
}

// A font that fails to load keeps its empty slot, so the face numbers of those after it do not
// shift.
void BuildDeviceFontTable(HANDLE module, uint32_t count, DeviceFontTable &table) {
  table.entries.clear();
  table.entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) LoadDeviceFont(module, table.entries[i], i);
}

void FreeDeviceFontTable(DeviceFontTable &table) { table.entries.clear(); }

const IFIMETRICS *DeviceFontMetricsOf(const DeviceFontTable &table, ULONG face) {
  if (face < 1 || face > table.entries.size()) return nullptr;
  return table.entries[face - 1].ifi();
}

const FD_GLYPHSET *DeviceFontGlyphSetOf(const DeviceFontTable &table, ULONG face) {
  if (face < 1 || face > table.entries.size()) return nullptr;
  return table.entries[face - 1].glyphs.get();
}

// Fails for a face outside the table, a font whose entry did not load and a mode not handled here.
LONG QueryDeviceFontData(const DeviceFontTable &table, LONG reso_v, FONTOBJ *font, ULONG mode, HGLYPH hg,
                         GLYPHDATA *data, PVOID out) {
  if (!font || font->iFace < 1 || font->iFace > table.entries.size()) return kFdError;
  XFORMOBJ *xo = FONTOBJ_pxoGetXform(font);
  const IFIMETRICS *asked = FONTOBJ_pifi(font);
  if (!xo || !asked) return kFdError;
  const std::u16string family = MetricsFamilyName(asked);
  // Guards against a font from elsewhere whose face number happens to be in range. A match with
  // any entry is enough; it need not be the face's own.
  bool known = std::any_of(table.entries.begin(), table.entries.end(),
                           [&](const DeviceFontEntry &e) { return e.ifi() && MetricsFamilyName(e.ifi()) == family; });
  const DeviceFontEntry &e = table.entries[font->iFace - 1];
  if (!known || !e.ifi()) return kFdError;
  const IFIMETRICS &m = *e.ifi();
  switch (mode) {
    case QFD_GLYPHANDBITMAP:
      if (!data) return 0;
      GlyphAndBitmap(e, m, xo, hg, *data);
      return 0;
    case QFD_MAXEXTENTS:
      // A null buffer asks only for the size needed.
      if (!out) return sizeof(FD_DEVICEMETRICS);
      MaxExtents(m, reso_v, xo, *static_cast<FD_DEVICEMETRICS *>(out));
      return sizeof(FD_DEVICEMETRICS);
    default:
      return kFdError;
  }
}

}  // namespace qv::render
