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
#include "text/soft_font.h"
#include "xl_graphics.h"
#include "xl_path.h"
#include "xl_text.h"

namespace qv::render {
namespace {

constexpr uint8_t kTextRop = 252;
// fsSelection bits of the face's metrics.
constexpr USHORT kSelItalic = 0x0001, kSelBold = 0x0020;
constexpr float kBoldValue = 0.015f;
constexpr float kItalicShear = 0.31623f;

struct Transform {
  LONG a11 = 0, a12 = 0, a21 = 0, a22 = 0;
};

LONG Scaled(FLOATL v, LONG em) { return static_cast<LONG>(static_cast<double>(v) * em * 256) >> 8; }

// The font's family name from its metrics, bounded by the metrics block.
std::u16string FamilyName(const IFIMETRICS *ifi) {
  if (!ifi || ifi->dpwszFamilyName <= 0 || static_cast<ULONG>(ifi->dpwszFamilyName) >= ifi->cjThis) return {};
  const auto *text = reinterpret_cast<const char16_t *>(reinterpret_cast<const BYTE *>(ifi) + ifi->dpwszFamilyName);
  size_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFamilyName)) / 2;
  size_t n = 0;
  while (n < room && text[n]) ++n;
  return std::u16string(text, n);
}

// The family name as the printer sees it in the soft font's name: bytes of the face's code page.
std::string FaceName(const IFIMETRICS *ifi, const std::u16string &family) {
  int page = ifi->jWinCharSet == 0 ? 1252 : ifi->jWinCharSet == 128 ? 932 : -1;
  char out[kDownloadedFontNameChars + 1] = {};
  int n = WideToCodePageText(reinterpret_cast<const WCHAR *>(family.c_str()), static_cast<int>(family.size()), out,
                             sizeof out, page);
  return std::string(out, static_cast<size_t>(std::max(n, 0)));
}

uint8_t StyleCode(bool bold, bool italic) { return bold && italic ? 4 : italic ? 2 : bold ? 1 : 0; }

uint16_t RunAngle(const Transform &t, XFORMOBJ *xform, LONG em) {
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
  int32_t rop = MixModeToRop(mix);
  XLResetRasterModes(job.xl, rop < 0 ? kTextRop : static_cast<uint8_t>(rop));
  XLSetPen(job.xl, nullptr, true);
  XLSetFillMode(job.xl, 1);
  for (const RECTL *r = rects; r; ++r) {
    if (list && r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0) break;
    XLBox box{ClampToPixel(r->left), ClampToPixel(r->top), ClampToPixel(r->right), ClampToPixel(r->bottom)};
    XLRectangle(job.xl, &box);
    RecordPaintedArea(pdev, *r, clip);
    if (!list) break;
  }
}

// The run's glyph positions, enumerated from the engine when the run does not carry them.
std::vector<GLYPHPOS> Positions(STROBJ *str) {
  if (str->pgp) return std::vector<GLYPHPOS>(str->pgp, str->pgp + str->cGlyphs);
  std::vector<GLYPHPOS> all;
  STROBJ_vEnumStart(str);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS *batch = nullptr;
    more = STROBJ_bEnum(str, &count, &batch) != FALSE;
    if (batch) all.insert(all.end(), batch, batch + count);
    if (count == 0) break;
  }
  return all;
}

const GLYPHBITS *GlyphBitsOf(FONTOBJ *font, HGLYPH hg) {
  GLYPHDATA *data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID *>(&data)) == 0 || !data) return nullptr;
  return data->gdf.pgb;
}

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

}  // namespace

std::vector<int16_t> GetTextAdvances(const GLYPHPOS *positions, uint32_t count) {
  std::vector<int16_t> advances(2 * static_cast<size_t>(count), 0);
  const auto clamp16 = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
  for (uint32_t i = 0; positions && i + 1 < count; ++i) {
    advances[i] = clamp16(int64_t{positions[i + 1].ptl.x} - positions[i].ptl.x);
    advances[count + i] = clamp16(int64_t{positions[i + 1].ptl.y} - positions[i].ptl.y);
  }
  return advances;
}

uint16_t GetTextAngle(LONG x_in, LONG y_in) {
  int64_t x = x_in, y = y_in;
  if (y == 0) return 270;
  int64_t t = x * 10000 / y;
  int s = 0;
  if (t > 10000) {
    t = 100000000 / t;
    s = 1;
  } else if (t < -10000) {
    t = 100000000 / t;
    s = -1;
  }
  int64_t g = 0;
  for (int64_t k = 8; k >= 1; --k) g = k * k * t * t / (k * 20000 + g + 10000);
  int64_t a = t * 10000 / (g + 10000);
  if (s < 0) a = -15707 - a;
  int64_t deg = a / 174;
  if (s > 0) deg = 90 - deg;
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

uint16_t GetFontPixelHeight(XFORMOBJ *xform, LONG em) {
  POINTL up{0, -em};
  POINTFIX out{};
  if (!xform || !XFORMOBJ_bApplyXform(xform, XF_LTOFX, 1, &up, &out)) return 0;
  int64_t length = IntHypot(out.x, out.y);
  return static_cast<uint16_t>(std::min<int64_t>(std::llabs(length >> 4), 0xFFFF));
}

void BeginTextJob(TextJobState &text) {
  CreateDownloadedFontList(text.fonts);
  text.outlines.clear();
}

void EndTextJob(TextJobState &text) {
  FreeDownloadedFontList(text.fonts);
  text.outlines.clear();
}

BOOL RenderTextOut(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                   BRUSHOBJ *fore, BRUSHOBJ *back, MIX mix) {
  RenderJob &job = JobOf(pdev);
  XLWriterState &xl = job.xl;
  TextJobState &text = job.text;
  if (!SetClipRegion(pdev, clip)) return FALSE;
  if (extra) FillTextRectangles(pdev, clip, fore, extra, true, static_cast<uint8_t>(mix & 0xFF));
  if (opaque) FillTextRectangles(pdev, clip, back, opaque, false, static_cast<uint8_t>((mix >> 8) & 0xFF));
  if (!str || !font || str->cGlyphs == 0) return TRUE;

  WriteBrushSource(xl, job.draw, fore, kPaintFill | kPaintText);
  XLResetRasterModes(xl, kTextRop);
  XLSetPen(xl, nullptr, true);
  XLSetFillMode(xl, 1);

  const IFIMETRICS *ifi = FONTOBJ_pifi(font);
  bool outline_as_bitmap = (font->flFontType & FO_POSTSCRIPT) || (ifi && (ifi->flInfo & FM_INFO_TECH_TYPE1));
  // Resident device faces print through the device-font table; until it is built they draw nothing here.
  if (!ifi || (font->flFontType & FO_TYPE_DEVICE)) return TRUE;
  if (!(font->flFontType & FO_TYPE_TRUETYPE) && !outline_as_bitmap) return TRUE;

  const OEMDEV &block = pdev->pDevMode->devmode.block;
  const bool glyph_index_mode = (str->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
  const bool sim_bold = font->flFontType & FO_SIM_BOLD, sim_italic = font->flFontType & FO_SIM_ITALIC;
  const uint8_t style = StyleCode(ifi->fsSelection & kSelBold, ifi->fsSelection & kSelItalic);
  const std::u16string family = FamilyName(ifi);
  const bool vertical = !family.empty() && family[0] == u'@';
  const std::string face = FaceName(ifi, family);
  const uint32_t key = STROBJ_dwGetCodePage(str) + font->iUniq;
  const LONG em = ifi->fwdUnitsPerEm;

  XFORMOBJ *xform = FONTOBJ_pxoGetXform(font);
  XFORML m{};
  bool has_transform = xform && XFORMOBJ_iGetXform(xform, &m) != DDI_ERROR_XFORM;
  Transform t{Scaled(m.eM11, em), Scaled(m.eM12, em), Scaled(m.eM21, em), Scaled(m.eM22, em)};
  uint16_t angle = has_transform ? RunAngle(t, xform, em) : 0;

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
    if (sf.image.empty() || (!sf.outline->initialised && !LoadTrueTypeFontState(sf.image, *sf.outline)))
      sf.bitmap = true;
  }

  std::vector<GLYPHPOS> positions = Positions(str);
  const uint32_t count = static_cast<uint32_t>(positions.size());
  std::vector<uint16_t> codes(count);
  for (uint32_t i = 0; i < count; ++i) {
    bool from_text = !glyph_index_mode && str->pwszOrg && i < str->cGlyphs;
    codes[i] = from_text ? static_cast<uint16_t>(str->pwszOrg[i]) : static_cast<uint16_t>(positions[i].hg);
  }

  // Font memory: when the next font and its characters would not fit, every downloaded font goes.
  uint32_t limit = pdev->cbFontMemoryLimit;
  if (limit == 0) {
    xl.fonts.bytes_sent = 0;
  } else {
    bool known = IsFontDownloaded(text.fonts, face, key, style, glyph_index_mode, sf.bitmap);
    uint32_t need = 3;
    if (!known) {
      need = WriteSoftFontHeader(xl, sf.name, sf.image, sf.bitmap, true) + 3;
      if (!sf.bitmap)
        need += DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, ifi->wcDefaultChar, 0, true, false, true);
      if (need + 1 + xl.fonts.bytes_sent >= limit) {
        DiscardDownloadedFonts(xl, text.fonts);
        xl.fonts.bytes_sent = 0;
        need = 3;
      } else {
        need += 4;
      }
    }
    bool found = known && FindOrAddDownloadedFont(xl, text.fonts, face, key, style, glyph_index_mode, sf.bitmap);
    for (uint32_t i = 0; i < count; ++i) {
      if (found && TestAndMarkGlyph(text.fonts, codes[i], true)) continue;
      need += CharacterCost(xl, font, sf, codes[i], positions[i].hg, glyph_index_mode);
    }
    if (xl.fonts.bytes_sent + need + 1 >= limit) {
      DiscardDownloadedFonts(xl, text.fonts);
      xl.fonts.bytes_sent = 0;
    }
  }

  if (!FindOrAddDownloadedFont(xl, text.fonts, face, key, style, glyph_index_mode, sf.bitmap)) {
    WriteSoftFontHeader(xl, sf.name, sf.image, sf.bitmap, false);
    if (!sf.bitmap)
      DownloadTrueTypeGlyph(xl, sf.image, *sf.outline, sf.name, ifi->wcDefaultChar, 0, true, false, false);
    if (xl.fonts.char_download_open) xl.fonts.bytes_sent += 1;
    XLEndChar(xl);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!TestAndMarkGlyph(text.fonts, codes[i], false))
      DownloadCharacter(xl, font, sf, codes[i], positions[i].hg, glyph_index_mode);
  }
  if (xl.fonts.char_download_open) xl.fonts.bytes_sent += 1;
  XLEndChar(xl);
  pdev->cbFontBytes = xl.fonts.bytes_sent;

  if (!has_transform || !ifi) return TRUE;
  if (!sf.bitmap) {
    const auto attribute_angle = [&] {
      if (angle != 0) XLSetCharAngle(xl, 0);
    };
    if (sim_bold) attribute_angle();
    XLSetCharBoldValue(xl, sim_bold ? kBoldValue : 0.0f);
    if (sim_italic) attribute_angle();
    XLSetCharShear(xl, sim_italic ? kItalicShear : 0.0f, 0.0f);
    // The width-to-height ratio of the glyphs; magnitudes, as notional space may have y pointing up (the
    // platform's) or down, and a sign would mirror every glyph.
    float v = static_cast<float>(std::labs(t.a11)), g = static_cast<float>(std::labs(t.a22));
    if (v == 0 || g == 0) {
      v = static_cast<float>(std::labs(t.a12));
      g = static_cast<float>(std::labs(t.a21));
    }
    if (g != 0 && v / g != 0) XLSetCharScale(xl, v / g, 1.0f);
  }
  XLSetCharAngle(xl, static_cast<int16_t>(sf.bitmap ? 0 : angle));

  XLFontSelection selection;
  std::memcpy(selection.name, sf.name.data(), std::min(sf.name.size(), sizeof selection.name - 1));
  DownloadedFontList &list = text.fonts;
  if (!(list.last_font_key == key && font->iUniq != 0 && std::strcmp(list.current_font_name, selection.name) == 0)) {
    uint16_t height = GetFontPixelHeight(xform, em);
    selection.char_size = height == 0 ? 1 : height;
    selection.symbol_set = 0;
    XLSetFont(xl, selection);
    std::memcpy(list.current_font_name, selection.name, sizeof selection.name);
  }
  list.last_font_key = key;

  if (count == 0) return TRUE;
  XLSetCursor(xl, positions[0].ptl.x, positions[0].ptl.y);
  std::vector<int16_t> advances = GetTextAdvances(positions.data(), count);
  XLText(xl, true, glyph_index_mode, false, codes.data(), advances.data(), advances.data() + count, count);
  RecordPaintedArea(pdev, str->rclBkGround, clip);
  return TRUE;
}

}  // namespace qv::render
