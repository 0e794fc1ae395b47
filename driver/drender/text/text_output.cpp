/*
 * Prints a text run as PCL XL, either in one of the printer's resident fonts or in a soft font
 * downloaded on demand. RenderTextOut sets the clip, paints the run's rectangles, then picks the
 * way: device fonts and TrueType faces with a substitute go to PrintResident, the others are sent
 * as outlines or bitmaps. For a soft font the order is fixed: check the printer's font memory,
 * send the header if the font is new, send the characters it lacks, select the font, then write
 * the text. The job's TextJobState carries downloaded fonts and outline states from run to run,
 * between BeginTextJob and EndTextJob.
 */
#include "text/text_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draw/path_output.h"
#include "draw/pens_brushes.h"
#include "pjl/pjl_text.h"
#include "render_job.h"
#include "text/resident_repertoire.h"
#include "text/soft_font.h"
#include "xlfont_records.h"
#include "xl_graphics.h"
#include "xl_path.h"
#include "xl_text.h"

namespace qv::render {
namespace {

// Used for the glyphs themselves, and for rectangles whose mix has no raster operation.
constexpr uint8_t kTextRop = 252;
// fsSelection bits of the face's metrics.
constexpr USHORT kSelItalic = 0x0001, kSelBold = 0x0020;
constexpr float kBoldValue = 0.015f;
constexpr float kItalicShear = 0.31623f;

// The four matrix elements of the run's transform multiplied by the em, as whole numbers, so that
// small differences vanish and signs can be tested.
struct Transform {
  LONG a11 = 0, a12 = 0, a21 = 0, a22 = 0;
};

// The shift rounds towards minus infinity, so a tiny negative element becomes -1 and not 0:
// -0.0001 with an em of 2048 gives -52 before the shift and -1 after it, while +0.0001 gives 0.
// RunAngle allows for this.
LONG Scaled(FLOATL v, LONG em) { return static_cast<LONG>(static_cast<double>(v) * em * 256) >> 8; }

// The family name as the printer sees it in the soft font's name: bytes of the face's code page.
std::string FaceName(const IFIMETRICS *ifi, const std::u16string &family) {
  // Character set 0 is converted with code page 1252 and 128 with 932; the others pass -1. A
  // negative result from the conversion yields an empty name.
  int page = ifi->jWinCharSet == 0 ? 1252 : ifi->jWinCharSet == 128 ? 932 : -1;
  char out[kDownloadedFontNameChars + 1] = {};
  int n = WideToCodePageText(reinterpret_cast<const WCHAR *>(family.c_str()), static_cast<int>(family.size()), out,
                             sizeof out, page);
  return std::string(out, static_cast<size_t>(std::max(n, 0)));
}

// Bold is 1 and italic 2, but both together are 4, so the value must not be tested as a bit mask.
uint8_t StyleCode(bool bold, bool italic) { return bold && italic ? 4 : italic ? 2 : bold ? 1 : 0; }

// Quarter turns are settled from the matrix alone, which keeps them exact. For other angles the
// engine transforms a vector one em up, and GetTextAngle measures the result; if the engine fails,
// the run counts as upright.
uint16_t RunAngle(const Transform &t, XFORMOBJ *xform, LONG em) {
  // A pair of -1 counts as zero, because Scaled rounds tiny negative values down to it.
  const auto zeroish = [](LONG a, LONG b) { return (a == 0 && b == 0) || (a == -1 && b == -1); };
  if (zeroish(t.a11, t.a22)) return t.a12 > 0 ? 270 : 90;
  if (zeroish(t.a12, t.a21)) return t.a11 > 0 ? 0 : 180;
  POINTL up{0, -em};
  POINTFIX out{};
  if (!XFORMOBJ_bApplyXform(xform, XF_LTOFX, 1, &up, &out)) return 0;
  return GetTextAngle(out.x, out.y);
}

// Fills the rectangles of a list up to its empty terminator (or one rectangle) with a brush.
void FillTextRectangles(RenderPDEV *pdev, CLIPOBJ *clip, BRUSHOBJ *brush, const RECTL *rects, bool list,
                        uint8_t mix) {
  RenderJob &job = JobOf(pdev);
  WriteBrushSource(job.xl, job.draw, brush, kPaintFill | kPaintText);
  // The mix may have no raster operation, shown by a negative value, so the result stays signed
  // until that is checked.
  int32_t rop = MixModeToRop(mix);
  XLResetRasterModes(job.xl, rop < 0 ? kTextRop : static_cast<uint8_t>(rop));
  XLSetPen(job.xl, {}, true);
  XLSetFillMode(job.xl, 1);
  for (const RECTL *r = rects; r; ++r) {
    // Four zeros end a list. A single rectangle has no terminator and must not be tested for one,
    // and the loop stops after it.
    if (list && r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0) break;
    XLBox box{ClampToPixel(r->left), ClampToPixel(r->top), ClampToPixel(r->right), ClampToPixel(r->bottom)};
    XLRectangle(job.xl, &box);
    RecordPaintedArea(pdev, *r, clip);
    if (!list) break;
  }
}

// The run's glyph positions, enumerated from the engine when the run does not carry them.
std::vector<GLYPHPOS> Positions(STROBJ *str) {
  // Copies the positions, so the rest of the code can index them whichever way the engine supplied
  // them.
  if (str->pgp) return std::vector<GLYPHPOS>(str->pgp, str->pgp + str->cGlyphs);
  std::vector<GLYPHPOS> all;
  STROBJ_vEnumStart(str);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS *batch = nullptr;
    more = STROBJ_bEnum(str, &count, &batch) != FALSE;
    if (batch) all.insert(all.end(), batch, batch + count);
    // An empty batch ends the loop even if the engine reports more, so it cannot spin without
    // progress.
    if (count == 0) break;
  }
  return all;
}

// Returns null when the engine has no bitmap, which DownloadBitmapGlyph counts as 0 bytes. The
// data stays the engine's and is used at once by the callers.
const GLYPHBITS *GlyphBitsOf(FONTOBJ *font, HGLYPH hg) {
  GLYPHDATA *data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&data)) == 0 || !data) return nullptr;
  return data->gdf.pgb;
}

// The soft font chosen for one run. When `bitmap` is false, `image` is not empty and `outline`
// points to a loaded state, and the character functions dereference it without a check.
struct SoftFont {
  std::string name;
  bool bitmap = true;
  FontImage image;
  TrueTypeFontState *outline = nullptr;
};

// The bytes a character would take in the printer; 0 once sent.
uint32_t CharacterCost(XLWriterState &xl, FONTOBJ *font, const SoftFont &sf, uint16_t code, HGLYPH hg,
                       bool glyph_index_mode) {
  if (sf.bitmap) return DownloadBitmapGlyph(xl, GlyphBitsOf(font, hg), sf.name, code, true);
  return DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, code, hg, false, glyph_index_mode, true);
}

void DownloadCharacter(XLWriterState &xl, FONTOBJ *font, const SoftFont &sf, uint16_t code, HGLYPH hg,
                       bool glyph_index_mode) {
  if (sf.bitmap) DownloadBitmapGlyph(xl, GlyphBitsOf(font, hg), sf.name, code, false);
  else DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, code, hg, false, glyph_index_mode, false);
}

// The sine and cosine tables of the rotated advances: 1000 times the value at tenths of a degree, truncated, as
// single precision with the printer's pi gives them.
struct TrigTables {
  // Index k is tenths of a degree from 0 to 3600 inclusive, hence 3601 entries.
  int16_t sin1000[3601], cos1000[3601];
  TrigTables() {
    for (int k = 0; k <= 3600; ++k) {
      // The short value of pi shows in the results: at 90 degrees the sine entry is 999, not 1000,
      // and the cosine entry is 0. A more exact pi would change the advances.
      float rad = static_cast<float>(k) / 10.0f * 3.14f / 180.0f;
      sin1000[k] = static_cast<int16_t>(std::sin(rad) * 1000.0f);
      cos1000[k] = static_cast<int16_t>(std::cos(rad) * 1000.0f);
    }
  }
};

// Built on the first call and shared by every run after it.
const TrigTables &Trig() {
  static const TrigTables tables;
  return tables;
}

// Saturates where a plain cast would wrap: 40,000 becomes 32,767 and not a negative advance.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// True for a face that is bold itself as well as for one the engine is asked to embolden.
// Substitution needs this wide sense, while the soft font path keeps the two apart.
bool IsBold(const IFIMETRICS *ifi, FONTOBJ *font) {
  return (font->flFontType & FO_SIM_BOLD) || (ifi->fsSelection & kSelBold);
}
bool IsItalic(const IFIMETRICS *ifi, FONTOBJ *font) {
  return (font->flFontType & FO_SIM_ITALIC) || (ifi->fsSelection & kSelItalic);
}

}  // namespace

// The result holds all x advances first, then all y advances. Each is the distance to the next
// glyph, so the last stays 0: positions at x 100, 130 and 165 give 30, 35, 0. Null positions give
// all zeros.
std::vector<int16_t> GetTextAdvances(const GLYPHPOS *positions, uint32_t count) {
  std::vector<int16_t> advances(2 * static_cast<size_t>(count), 0);
  for (uint32_t i = 0; positions && i + 1 < count; ++i) {
    advances[i] = Clamp16(int64_t{positions[i + 1].ptl.x} - positions[i].ptl.x);
    advances[count + i] = Clamp16(int64_t{positions[i + 1].ptl.y} - positions[i].ptl.y);
  }
  return advances;
}

// Splits each width along the text direction, in the same layout of x advances followed by y
// advances. Magnitudes come from the tables and signs from the quadrant. A width of 100 at 90
// degrees gives x 0 and y -99, since the sine entry is 999 and the page's y grows downwards.
std::vector<int16_t> GetRotatedAdvances(const std::vector<LONG> &widths, uint16_t angle) {
  const size_t count = widths.size();
  std::vector<int16_t> advances(2 * count, 0);
  int k = angle * 10;
  // The table includes 3600 itself, so only larger values wrap: 450 degrees becomes index 900.
  if (k > 3600) k %= 3600;
  const int64_t c = std::abs(Trig().cos1000[k]), sn = std::abs(Trig().sin1000[k]);
  for (size_t i = 0; i < count; ++i) {
    int64_t w = widths[i];
    if (w == 0) continue;
    int64_t x = w * c / 1000, y = w * sn / 1000;
    if (angle >= 90 && angle <= 270) x = -x;
    if (angle <= 180) y = -y;
    advances[i] = Clamp16(x);
    advances[count + i] = Clamp16(y);
  }
  return advances;
}

// Returns the index of the resident font to use for a TrueType run, or -1 to keep the run's own
// font. The whole run is accepted or refused, so one run never mixes two fonts.
int FindSubstituteFont(const OEMDEV &block, const DeviceFontTable &table, const SubstitutionQuery &q) {
  constexpr size_t kEntries = std::size(OEMDEV{}.SubTTFontNameNumber);
  // In glyph-index mode the run holds glyph ids instead of characters, which could not be turned
  // into the resident font's codes.
  if (block.nTTFont != 0 || block.SubFontEntryNum == 0 || q.glyph_index_mode) return -1;
  if (q.code_page != 0 && q.code_page != 932 && q.code_page != 1252 && !(q.fl_info & FM_INFO_DSIG)) return -1;
  std::string_view face = q.face;
  // The vertical form of a face finds the same entry as the horizontal one; PrintResident puts the
  // "@" back on the printer name.
  if (!face.empty() && face[0] == '@') face.remove_prefix(1);
  LONG sum = 0;
  // The sum of the bytes is a quick first test. "AB" and "BA" both give 131, so it cannot decide
  // alone.
  for (char ch : face) sum += static_cast<unsigned char>(ch);
  // The sum alone lets two faces of equal sum swap fonts: the stored name must be the face too.
  const size_t entries = std::min<size_t>(block.SubFontEntryNum, kEntries);
  size_t i = 0;
  for (; i < entries; ++i) {
    const CHAR(&stored)[32] = block.SubTTFontName[i];
    // A stored name may fill all 32 bytes, so its length is bounded by the field.
    std::string_view name(stored, strnlen(stored, sizeof stored));
    if (block.SubTTFontNameNumber[i] == sum && name == face) break;
  }
  if (i == entries) return -1;
  if (q.char_set == kXLCharSetShiftJis) {
    // One character outside the repertoire refuses the run, so it prints in a soft font that has
    // the glyph. A run without text passes.
    for (char16_t ch : q.chars)
      if (!IsResidentFontChar(ch)) return -1;
  } else if (q.code_page != 1252) {
    for (char16_t ch : q.chars)
      if (ch > 0xFF) return -1;
  }
  const BYTE font = block.bySubPrnFontIndex[i];
  if (font == 0) return -1;  // an empty slot of the list substitutes nothing
  // Each resident font number owns four entries: plain, bold, italic, bold italic. Font 3 in bold
  // italic is (3 - 1) * 4 + 1 + 2 = 11. PrintResident takes the style back as index % 4, so both
  // must keep this layout.
  const int index = (font - 1) * 4 + (q.bold ? 1 : 0) + (q.italic ? 2 : 0);
  if (index < 0 || static_cast<size_t>(index) >= table.entries.size()) return -1;
  const IFIMETRICS *m = table.entries[static_cast<size_t>(index)].ifi();
  // The codes are made from the device font's character set, so it has to equal the one the run
  // was written for.
  if (!m || m->jWinCharSet != q.char_set) return -1;
  return index;
}

// Converts the run to the resident font's codes, one per character, so that they stay in step with
// the advances. A run with characters fills either `bytes` or `wide`, and PrintResident tells the
// two apart by whether `bytes` is empty.
ResidentCodes ResidentFontCodes(BYTE char_set, std::u16string_view chars) {
  ResidentCodes out;
  const auto *text = reinterpret_cast<const WCHAR *>(chars.data());
  const int count = static_cast<int>(chars.size());
  switch (char_set) {
    case kXLCharSetAnsi: {
      // Characters are converted singly, and one that fails keeps the question mark, so the count
      // does not change.
      out.bytes.assign(chars.size(), '?');
      for (size_t i = 0; i < chars.size(); ++i) {
        char byte = '?';
        if (WideCharToMultiByte(1252, 0, text + i, 1, &byte, 1, nullptr, nullptr) == 1)
          out.bytes[i] = static_cast<uint8_t>(byte);
      }
      break;
    }
    case kXLCharSetSymbol:
      // Keeps the low byte, as symbol fonts place their characters at U+F000 and up: U+F041
      // becomes 0x41.
      for (char16_t ch : chars) out.wide.push_back(static_cast<uint16_t>(ch & 0xFF));
      break;
    case kXLCharSetShiftJis: {
      out.double_byte = true;
      // Single-byte output needs the whole run to be ASCII up to 0x7E or half-width katakana. One
      // other character makes all codes 16 bits wide.
      bool single = std::all_of(chars.begin(), chars.end(),
                                [](char16_t ch) { return ch <= 0x7E || (ch >= 0xFF61 && ch <= 0xFF9F); });
      for (int i = 0; i < count; ++i) {
        char mb[4] = {};
        int n = WideCharToMultiByte(932, 0, text + i, 1, mb, sizeof mb, nullptr, nullptr);
        // A double-byte character has its lead byte on top: U+3042 becomes 0x82A0. In a wide run
        // "A" becomes 0x0041.
        uint16_t code = n == 2 ? static_cast<uint16_t>((static_cast<uint8_t>(mb[0]) << 8) | static_cast<uint8_t>(mb[1]))
                               : static_cast<uint8_t>(n == 1 ? mb[0] : '?');
        if (single) out.bytes.push_back(static_cast<uint8_t>(code));
        else out.wide.push_back(code);
      }
      break;
    }
    default:
      out.wide.assign(chars.begin(), chars.end());
  }
  return out;
}

// Measures the angle of a transformed up vector in whole degrees, counter-clockwise, with integers
// alone. It takes the arctangent of x / y scaled by 10,000 and then corrects for the quadrant. The
// vector (100, -100) gives a ratio of -10000, an arctangent near -7854, -45 degrees, and so 315.
uint16_t GetTextAngle(LONG x_in, LONG y_in) {
  int64_t x = x_in, y = y_in;
  // Answered first, because the ratio below divides by y.
  if (y == 0) return 270;
  int64_t t = x * 10000 / y;
  int s = 0;
  // Ratios beyond 1 are inverted, since the fraction below converges well only for small values;
  // `s` remembers the sign for undoing it. A ratio of 2, or 20000, becomes 5000.
  if (t > 10000) {
    t = 100000000 / t;
    s = 1;
  } else if (t < -10000) {
    t = 100000000 / t;
    s = -1;
  }
  int64_t g = 0;
  // A continued fraction for the arctangent, evaluated from its innermost of eight levels
  // outwards. At level k the divisor is (2k + 1) * 10000 plus the level inside it, so the loop has
  // to count down.
  for (int64_t k = 8; k >= 1; --k) g = k * k * t * t / (k * 20000 + g + 10000);
  int64_t a = t * 10000 / (g + 10000);
  // Undoes the inversion for negative ratios; 15707 is half of pi times 10,000. Positive ratios
  // are undone in degrees below.
  if (s < 0) a = -15707 - a;
  // One degree is about 174.5 of these units. The integer division drops the fraction.
  int64_t deg = a / 174;
  if (s > 0) deg = 90 - deg;
  // The ratio cannot tell a vector from its opposite, so the signs of x and y choose the half
  // turn. The vector (200, -100) comes here with -63 degrees and gives 297.
  if (s < 0) {
    deg += x > 0 && y < 0 ? 360 : 180;
  } else if (x > 0 && y > 0) {
    deg += 180;
  } else if (x > 0 && y < 0) {
    deg += 360;
  } else if (x < 0 && y > 0) {
    deg += 180;
  }
  return static_cast<uint16_t>(((deg % 360) + 360) % 360);
}

// The length of the transformed em, which is the same at any angle. The engine answers in
// sixteenths of a pixel, so a length of 1600 is 100 pixels. 0 means that the transform failed or
// the font is smaller than a pixel; SelectFont raises it to 1.
uint16_t GetFontPixelHeight(XFORMOBJ *xform, LONG em) {
  POINTL up{0, -em};
  POINTFIX out{};
  if (!xform || !XFORMOBJ_bApplyXform(xform, XF_LTOFX, 1, &up, &out)) return 0;
  int64_t length = IntHypot(out.x, out.y);
  return static_cast<uint16_t>(std::min<int64_t>(std::llabs(length >> 4), 0xFFFF));
}

// Starts a job with no fonts known. The outline states are stored by the engine's iUniq, so they
// are dropped with the list and not carried into another job.
void BeginTextJob(TextJobState &text) {
  CreateDownloadedFontList(text.fonts);
  text.outlines.clear();
}

void EndTextJob(TextJobState &text) {
  FreeDownloadedFontList(text.fonts);
  text.outlines.clear();
}

namespace {

// What the run's font object says of its size and direction.
struct RunGeometry {
  XFORMOBJ *xform = nullptr;
  bool has_transform = false;
  Transform t;
  uint16_t angle = 0;
  LONG em = 0;
};

// When the engine gives no transform, the angle stays 0 and has_transform is false. Callers test
// that flag before they print.
RunGeometry GeometryOf(FONTOBJ *font, LONG em) {
  RunGeometry g;
  g.em = em;
  g.xform = FONTOBJ_pxoGetXform(font);
  XFORML m{};
  g.has_transform = g.xform && XFORMOBJ_iGetXform(g.xform, &m) != DDI_ERROR_XFORM;
  g.t = Transform{Scaled(m.eM11, em), Scaled(m.eM12, em), Scaled(m.eM21, em), Scaled(m.eM22, em)};
  g.angle = g.has_transform ? RunAngle(g.t, g.xform, em) : 0;
  return g;
}

// Bold and shear of the glyphs (turned back to angle 0 first when one is set), then their width ratio.
void WriteCharAttributes(XLWriterState &xl, const RunGeometry &g, bool bold, bool italic) {
  const auto attribute_angle = [&] {
    if (g.angle != 0) XLSetCharAngle(xl, 0);
  };
  // The values are written even when off, because the previous run may have left bold or shear
  // set. As this can leave the angle at 0, the caller must set the run's angle afterwards.
  if (bold) attribute_angle();
  XLSetCharBoldValue(xl, bold ? kBoldValue : 0.0f);
  if (italic) attribute_angle();
  XLSetCharShear(xl, italic ? kItalicShear : 0.0f, 0.0f);
  // The width-to-height ratio of the glyphs; magnitudes, as notional space may have y pointing up (the
  // platform's) or down, and a sign would mirror every glyph.
  float v = static_cast<float>(std::labs(g.t.a11)), h = static_cast<float>(std::labs(g.t.a22));
  // In a quarter turn the main diagonal is zero and the other two elements carry the size.
  if (v == 0 || h == 0) {
    v = static_cast<float>(std::labs(g.t.a12));
    h = static_cast<float>(std::labs(g.t.a21));
  }
  // Skipped when there is no usable ratio, which also avoids dividing by zero. With a11 at 1024
  // and a22 at 2048 the glyphs are set to half width.
  if (h != 0 && v / h != 0) XLSetCharScale(xl, v / h, 1.0f);
}

// SetFont, unless the same font is still selected.
void SelectFont(XLWriterState &xl, DownloadedFontList &list, uint32_t key, ULONG uniq, std::string_view name,
                const RunGeometry &g, uint16_t symbol_set) {
  XLFontSelection selection;
  // Longer names are cut to leave room for the terminator.
  std::memcpy(selection.name, name.data(), std::min(name.size(), sizeof selection.name - 1));
  // The key and the name must both match. An iUniq of 0 does not identify a font realization, so
  // such a run sends SetFont every time.
  if (!(list.last_font_key == key && uniq != 0 && std::strcmp(list.current_font_name, selection.name) == 0)) {
    uint16_t height = GetFontPixelHeight(g.xform, g.em);
    selection.char_size = height == 0 ? 1 : height;
    selection.symbol_set = symbol_set;
    XLSetFont(xl, selection);
    std::memcpy(list.current_font_name, selection.name, sizeof selection.name);
  }
  list.last_font_key = key;
}

// The run's advances: rotated glyph widths when the engine says its widths are the advances, else the
// differences of its glyph positions.
std::vector<int16_t> RunAdvances(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, bool device_face,
                                 const std::vector<GLYPHPOS> &positions, uint16_t angle) {
  constexpr FLONG kWidthsAreAdvances = SO_ZERO_BEARINGS | SO_CHAR_INC_EQUAL_BM_BASE | SO_MAXEXT_EQUAL_BM_SIDE;
  const auto count = static_cast<uint32_t>(positions.size());
  // All three flags must be set before widths may stand for advances; with one missing, only the
  // positions are reliable.
  if ((str->flAccel & kWidthsAreAdvances) != kWidthsAreAdvances) return GetTextAdvances(positions.data(), count);
  std::vector<LONG> widths(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    HGLYPH hg = positions[i].hg;
    GLYPHDATA gd{};
    GLYPHDATA *got = nullptr;
    if (device_face) {
      if (QueryDeviceFontData(JobOf(pdev).text.device_fonts, pdev->pDevMode->devmode.block.nResoV, font,
                              QFD_GLYPHANDBITMAP, hg, &gd, nullptr) == 0)
        got = &gd;
    } else if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&got)) == 0) {
      got = nullptr;
    }
    // Widths come in sixteenths of a pixel and are cut to whole ones: 488 is 30.5 pixels and
    // becomes 30. A glyph without data keeps width 0 and gets no advance.
    if (got) widths[i] = got->fxD >> 4;
  }
  return GetRotatedAdvances(widths, angle);
}

// A run in a printer-resident font: device font `index` selected by its printer name, the characters in
// its own codes.
BOOL PrintResident(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, const IFIMETRICS *ifi,
                   size_t index, bool vertical) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  const DeviceFontEntry &entry = job.text.device_fonts.entries[index];
  const IFIMETRICS *device = entry.ifi();
  // The run's transform is in its own font's units; the device font's own em only for its own faces.
  const LONG em = ifi ? ifi->fwdUnitsPerEm : device ? device->fwdUnitsPerEm : 0;
  RunGeometry g = GeometryOf(font, em);
  XLNewPath(xl);
  // Without metrics for either font, or without a transform, no text is written, yet the run
  // counts as handled.
  if (!device || !g.has_transform || !ifi) return TRUE;
  // The remainder gives the style: 0 plain, 1 bold, 2 italic, 3 both. The printer is told to
  // simulate a style only where the entry's own flag asks for it.
  const size_t style = index % 4;
  WriteCharAttributes(xl, g, (style == 1 || style == 3) && entry.simulate_bold,
                      (style == 2 || style == 3) && entry.simulate_italic);
  // Comes after the attributes, which may have turned the angle back to 0.
  XLSetCharAngle(xl, static_cast<int16_t>(g.angle));
  // Built with an explicit length, as the name fills its 16 bytes and has no terminator.
  std::string name(entry.printer_name, sizeof entry.printer_name);
  // The "@" pushes out the last character, so the name keeps its width of 16.
  if (vertical) name = "@" + name.substr(0, sizeof entry.printer_name - 1);
  SelectFont(xl, job.text.fonts, font->iUniq, font->iUniq, name, g, entry.symbol_set);

  std::vector<GLYPHPOS> positions = Positions(str);
  const auto count = static_cast<uint32_t>(positions.size());
  if (count == 0) return TRUE;
  std::u16string chars;
  // The original text is preferred. Where the run carries none, or has more glyphs than
  // characters, the glyph handle stands in as the code.
  for (uint32_t i = 0; i < count; ++i)
    chars.push_back(str->pwszOrg && i < str->cGlyphs ? static_cast<char16_t>(str->pwszOrg[i])
                                                    : static_cast<char16_t>(positions[i].hg));
  ResidentCodes codes = ResidentFontCodes(device->jWinCharSet, chars);
  // The cursor is set once, on the first glyph; the advances place the others.
  XLSetCursor(xl, positions[0].ptl.x, positions[0].ptl.y);
  std::vector<int16_t> advances =
      RunAdvances(pdev, str, font, (font->flFontType & FO_TYPE_DEVICE) != 0, positions, g.angle);
  const bool wide = codes.bytes.empty();
  const void *data = wide ? static_cast<const void *>(codes.wide.data()) : codes.bytes.data();
  XLText(xl, wide, false, codes.double_byte, data, advances.data(), advances.data() + count, count);
  RecordPaintedArea(pdev, str->rclBkGround, clip);
  return TRUE;
}

}  // namespace

BOOL RenderTextOut(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                   BRUSHOBJ *fore, BRUSHOBJ *back, MIX mix) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  TextJobState &text = job.text;
  if (!SetClipRegion(pdev, clip)) return FALSE;
  // The low byte of the mix belongs to the foreground and the next byte to the background. The
  // rectangles go first, so the glyphs lie on top of the opaque one.
  if (extra) FillTextRectangles(pdev, clip, fore, extra, true, static_cast<uint8_t>(mix & 0xFF));
  if (opaque) FillTextRectangles(pdev, clip, back, opaque, false, static_cast<uint8_t>((mix >> 8) & 0xFF));
  // A call may carry rectangles without text, so this test has to follow them.
  if (!str || !font || str->cGlyphs == 0) return TRUE;

  // Set again for the text, because painting the opaque rectangle leaves the background brush
  // selected.
  WriteBrushSource(xl, job.draw, fore, kPaintFill | kPaintText);
  XLResetRasterModes(xl, kTextRop);
  XLSetPen(xl, {}, true);
  XLSetFillMode(xl, 1);

  const IFIMETRICS *ifi = FONTOBJ_pifi(font);
  const OEMDEV &block = pdev->pDevMode->devmode.block;
  const bool glyph_index_mode = (str->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
  const std::u16string family = MetricsFamilyName(ifi);
  const bool vertical = !family.empty() && family[0] == u'@';
  const DeviceFontTable &table = text.device_fonts;
  if (font->flFontType & FO_TYPE_DEVICE) {
    // Faces count from 1, and entry n - 1 holds face n.
    if (font->iFace < 1 || font->iFace > table.entries.size()) return TRUE;
    return PrintResident(pdev, str, font, clip, ifi, font->iFace - 1, false);
  }
  // These outlines are not in a TrueType file that could be sent, so the engine's bitmaps are
  // downloaded.
  bool outline_as_bitmap = (font->flFontType & FO_POSTSCRIPT) || (ifi && (ifi->flInfo & FM_INFO_TECH_TYPE1));
  if (font->flFontType & FO_TYPE_TRUETYPE) {
    if (!ifi) return TRUE;
    SubstitutionQuery q;
    q.face = FaceName(ifi, family);
    q.char_set = ifi->jWinCharSet;
    q.bold = IsBold(ifi, font);
    q.italic = IsItalic(ifi, font);
    q.glyph_index_mode = glyph_index_mode;
    q.code_page = STROBJ_dwGetCodePage(str);
    q.fl_info = ifi->flInfo;
    if (str->pwszOrg) q.chars.assign(reinterpret_cast<const char16_t *>(str->pwszOrg), str->cGlyphs);
    int substitute = FindSubstituteFont(block, table, q);
    // The substitute is printed with the run's own metrics, since the transform is in that font's
    // units.
    if (substitute >= 0) return PrintResident(pdev, str, font, clip, ifi, static_cast<size_t>(substitute), vertical);
  } else if (!outline_as_bitmap || !ifi) {
    return TRUE;
  }

  // Simulated styles are kept out of the style code: it describes the face itself, while
  // simulation is set through the printer's bold and shear values when outlines are used.
  const bool sim_bold = font->flFontType & FO_SIM_BOLD, sim_italic = font->flFontType & FO_SIM_ITALIC;
  const uint8_t style = StyleCode(ifi->fsSelection & kSelBold, ifi->fsSelection & kSelItalic);
  const std::string face = FaceName(ifi, family);
  // Code page and iUniq are added into one key that is also part of the soft font's name: 1252 + 5
  // = 1257.
  const uint32_t key = STROBJ_dwGetCodePage(str) + font->iUniq;
  RunGeometry g = GeometryOf(font, ifi->fwdUnitsPerEm);
  XLNewPath(xl);

  // The soft font: TrueType outlines from the font file when it holds together, else the engine's bitmaps.
  SoftFont sf;
  sf.name = FormatDownloadedFontName(key, face);
  sf.bitmap = block.nFontDownLoad == 2 || vertical || outline_as_bitmap;
  if (vertical || outline_as_bitmap) {
    XLSetCharBoldValue(xl, 0);
    XLSetCharShear(xl, 0, 0);
    XLSetCharScale(xl, 1.0f, 1.0f);
    XLSetCharAngle(xl, 0);
  }
  if (!sf.bitmap) {
    ULONG size = 0;
    const auto *file = static_cast<const uint8_t *>(FONTOBJ_pvTrueTypeFontFile(font, &size));
    std::span<const uint8_t> bytes = file ? std::span<const uint8_t>(file, size) : std::span<const uint8_t>();
    sf.image = FontImage(bytes, FindCollectionFont(bytes, family, ifi->jWinCharSet));
    sf.outline = &text.outlines[font->iUniq];
    // The fallback has to be settled before the first lookup, because bitmap and outline fonts are
    // stored and matched differently. A missing font file gives an empty image and ends up here as
    // well.
    if (sf.image.empty() || (!sf.outline->initialised && !LoadTrueTypeFontState(sf.image, *sf.outline)))
      sf.bitmap = true;
  }

  std::vector<GLYPHPOS> positions = Positions(str);
  const uint32_t count = static_cast<uint32_t>(positions.size());
  std::vector<uint16_t> codes(count);
  for (uint32_t i = 0; i < count; ++i) {
    // In glyph-index mode, or without text, the glyph handle serves as the character code in the
    // download and in the text alike.
    bool from_text = !glyph_index_mode && str->pwszOrg && i < str->cGlyphs;
    codes[i] = from_text ? static_cast<uint16_t>(str->pwszOrg[i]) : static_cast<uint16_t>(positions[i].hg);
  }

  // Font memory: when the next font and its characters would not fit, every downloaded font goes.
  uint32_t limit = pdev->cbFontMemoryLimit;
  // Without a limit the byte count restarts at every run.
  if (limit == 0) {
    xl.fonts.bytes_sent = 0;
  } else {
    bool known = IsFontDownloaded(text.fonts, face, key, style, glyph_index_mode, sf.bitmap);
    uint32_t need = 3;
    if (!known) {
      need = WriteSoftFontHeader(xl, sf.name, sf.image, sf.bitmap, true) + 3;
      if (!sf.bitmap)
        need += DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, ifi->wcDefaultChar, 0, true, false, true);
      // First check, for the header and the default character alone. If they do not fit, the fonts
      // go now and counting starts again from zero.
      if (need + 1 + xl.fonts.bytes_sent >= limit) {
        DiscardDownloadedFonts(xl, text.fonts);
        xl.fonts.bytes_sent = 0;
        need = 3;
      } else {
        need += 4;
      }
    }
    // Called only for a known font, so it selects and never adds. The selection is needed because
    // the glyph test below looks at the current font.
    bool found = known && FindOrAddDownloadedFont(xl, text.fonts, face, key, style, glyph_index_mode, sf.bitmap);
    for (uint32_t i = 0; i < count; ++i) {
      // Tests without marking, as nothing has been sent yet. A new character that occurs three
      // times is counted three times, so the estimate errs on the high side.
      if (found && TestAndMarkGlyph(text.fonts, codes[i], true)) continue;
      need += CharacterCost(xl, font, sf, codes[i], positions[i].hg, glyph_index_mode);
    }
    // Second check, now with the run's characters. It may remove the very font this run uses; the
    // lookup below then fails and the header is sent again.
    if (xl.fonts.bytes_sent + need + 1 >= limit) {
      DiscardDownloadedFonts(xl, text.fonts);
      xl.fonts.bytes_sent = 0;
    }
  }

  // A 0 means the printer does not have this font, so its header goes out before any character.
  // The default character follows for outlines.
  if (!FindOrAddDownloadedFont(xl, text.fonts, face, key, style, glyph_index_mode, sf.bitmap)) {
    WriteSoftFontHeader(xl, sf.name, sf.image, sf.bitmap, false);
    if (!sf.bitmap)
      DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, ifi->wcDefaultChar, 0, true, false, false);
    // The byte for closing the character download is counted while the flag still shows it open,
    // before XLEndChar.
    if (xl.fonts.char_download_open) xl.fonts.bytes_sent += 1;
    XLEndChar(xl);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Marks each code as it is sent, so a character repeated within the run goes out once.
    if (!TestAndMarkGlyph(text.fonts, codes[i], false))
      DownloadCharacter(xl, font, sf, codes[i], positions[i].hg, glyph_index_mode);
  }
  if (xl.fonts.char_download_open) xl.fonts.bytes_sent += 1;
  XLEndChar(xl);
  pdev->cbFontBytes = xl.fonts.bytes_sent;

  if (!g.has_transform) return TRUE;
  if (!sf.bitmap) WriteCharAttributes(xl, g, sim_bold, sim_italic);
  // Bitmaps already come from the engine in the run's direction, and turning them again would
  // rotate them twice.
  XLSetCharAngle(xl, static_cast<int16_t>(sf.bitmap ? 0 : g.angle));
  SelectFont(xl, text.fonts, key, font->iUniq, sf.name, g, 0);

  if (count == 0) return TRUE;
  XLSetCursor(xl, positions[0].ptl.x, positions[0].ptl.y);
  std::vector<int16_t> advances = RunAdvances(pdev, str, font, false, positions, g.angle);
  // Sends the same codes that the characters were downloaded under; otherwise the printer would
  // not find them.
  XLText(xl, true, glyph_index_mode, false, codes.data(), advances.data(), advances.data() + count, count);
  RecordPaintedArea(pdev, str->rclBkGround, clip);
  return TRUE;
}

}  // namespace qv::render
