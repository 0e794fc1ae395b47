// FONTOBJ: a TrueType font at the device size. Glyph handles are the font's glyph indexes; glyph bits and
// outlines come from the font's realisation, the metrics from the face's own tables (FreeType).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <mutex>

#include "qv/ddi.h"

namespace qv::ddi {

// One cached glyph. The pointers handed to drivers lead into this object, so it has to live as
// long as they are used. `data` serves both modes, so asking for the same glyph in the other mode
// changes `data.gdf` in the result already returned.
struct FontObject::Glyph {
  GLYPHDATA data{};
  GLYPHDEF def{};
  std::vector<ULONG_PTR> bits;  // GLYPHBITS, pointer-aligned
  std::unique_ptr<PathObject> path;
};

namespace {

// Creates the shared FreeType library on the first call; call_once keeps two threads from both
// doing it.
FT_Library library() {
  static std::once_flag once;
  static FT_Library lib = nullptr;
  std::call_once(once, [] { FT_Init_FreeType(&lib); });
  return lib;
}

// Pixels to 28.4 fixed point, rounded to the nearest sixteenth: 1.5 becomes 24.
FIX fix_of(double v) { return static_cast<FIX>(std::lround(v * 16)); }

// Notional (font units) to device (pixels), turned with the text. Drivers take notional y as pointing down,
// as the device's does: the em upwards is (0, -em), which an upright font maps to (0, negative) and from
// which drivers tell the text angle.
XFORML notional_to_device(const gdi::DeviceFont &f) {
  // Pixels per font unit on each axis: 16 pixels per em over 2048 units gives 1/128.
  double sx = f.ppem_x() / f.units_per_em(), sy = f.ppem_y() / f.units_per_em();
  // At a quarter turn c is 0 and s is 1, so the text direction (em, 0) maps to (0, -sx * em), up
  // the page, and the em upwards (0, -em) maps to (-sy * em, 0), to the left.
  double c = std::cos(f.escapement()), s = std::sin(f.escapement());
  // Row vectors: [x y] * M. Scale, then rotate counter-clockwise on the page.
  return XFORML{static_cast<FLOATL>(sx * c), static_cast<FLOATL>(-sx * s), static_cast<FLOATL>(sy * s),
                static_cast<FLOATL>(sy * c), 0, 0};
}

// Charsets not listed, ANSI among them, use 1252. 42 is the Windows code page for symbol fonts.
DWORD code_page_of(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET: return 932;
    case SYMBOL_CHARSET: return 42;
    case GREEK_CHARSET: return 1253;
    case TURKISH_CHARSET: return 1254;
    case RUSSIAN_CHARSET: return 1251;
    case EASTEUROPE_CHARSET: return 1250;
    default: return 1252;
  }
}

// Appends the name with its terminator and stores where it starts, counted from the beginning of
// the buffer. "Arial" takes 12 bytes.
void put_name(std::vector<BYTE> &buf, PTRDIFF &offset, const std::u16string &name) {
  offset = static_cast<PTRDIFF>(buf.size());
  const BYTE *p = reinterpret_cast<const BYTE *>(name.c_str());
  buf.insert(buf.end(), p, p + (name.size() + 1) * sizeof(char16_t));
}

// The face's design metrics from its sfnt tables.
void fill_design_metrics(IFIMETRICS &ifi, const gdi::DeviceFont &font) {
  FT_Face face = nullptr;
  const auto &file = font.file();
  // Without a readable font file the function leaves `ifi` as it was, so the values ifi() took
  // from the text metrics stand. FreeType reads the bytes in place, so `file` must outlive the
  // face.
  if (file.empty() || FT_New_Memory_Face(library(), file.data(), static_cast<FT_Long>(file.size()),
                                         font.face_index(), &face))
    return;
  auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto *hhea = static_cast<TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto *post = static_cast<TT_Postscript *>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  auto *head = static_cast<TT_Header *>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  ifi.fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
  if (head) {
    ifi.fwdLowestPPEm = static_cast<FWORD>(head->Lowest_Rec_PPEM);
    // Font units grow upwards, so the top of the box is yMax and the bottom yMin.
    ifi.rclFontBox = RECTL{head->xMin, head->yMax, head->xMax, head->yMin};
  }
  if (hhea) {
    ifi.fwdMacAscender = hhea->Ascender;
    ifi.fwdMacDescender = hhea->Descender;
    ifi.fwdMacLineGap = hhea->Line_Gap;
    ifi.fwdMaxCharInc = static_cast<FWORD>(hhea->advance_Width_Max);
  }
  if (post) {
    ifi.fwdUnderscoreSize = post->underlineThickness;
    ifi.fwdUnderscorePosition = post->underlinePosition;
    // The table holds degrees as 16.16 fixed point and the metrics want tenths of a degree: -12
    // degrees becomes -120.
    ifi.lItalicAngle = static_cast<LONG>((post->italicAngle >> 16) * 10);
  }
  // FreeType marks a missing OS/2 table with version 0xFFFF. The weight set from the text metrics
  // then stays.
  if (os2 && os2->version != 0xFFFF) {
    ifi.usWinWeight = os2->usWeightClass;
    ifi.fsSelection = os2->fsSelection;
    ifi.fsType = os2->fsType;
    ifi.fwdWinAscender = static_cast<FWORD>(os2->usWinAscent);
    ifi.fwdWinDescender = static_cast<FWORD>(os2->usWinDescent);
    ifi.fwdTypoAscender = os2->sTypoAscender;
    ifi.fwdTypoDescender = os2->sTypoDescender;
    ifi.fwdTypoLineGap = os2->sTypoLineGap;
    ifi.fwdAveCharWidth = os2->xAvgCharWidth;
    ifi.fwdCapHeight = os2->sCapHeight;
    ifi.fwdXHeight = os2->sxHeight;
    ifi.fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi.fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi.fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi.fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi.fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi.fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi.fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi.fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi.fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi.fwdStrikeoutPosition = os2->yStrikeoutPosition;
    ifi.wcFirstChar = os2->usFirstCharIndex;
    ifi.wcLastChar = os2->usLastCharIndex;
    std::memcpy(ifi.achVendId, os2->achVendID, 4);
    std::memcpy(&ifi.panose, os2->panose, sizeof(ifi.panose));
  }
  // The table pointers above belong to the face and end with it, so every value has to be copied
  // out before this call.
  FT_Done_Face(face);
}

}  // namespace

// Fills the public FONTOBJ fields from the realised font. `font` has been moved from, so the body
// must use font_. Sharing ownership of the font also keeps alive the file bytes whose address goes
// into iFile.
FontObject::FontObject(std::shared_ptr<const gdi::DeviceFont> font, int dpi) : FONTOBJ{}, font_(std::move(font)) {
  iUniq = font_->id();
  iFace = 1;
  iTTUniq = font_->id();
  iFile = reinterpret_cast<ULONG_PTR>(font_->file().data());
  cxMax = static_cast<ULONG>(std::max<LONG>(0, font_->metrics().tmMaxCharWidth));
  // A negative lfHeight asks for the em height rather than the cell height, which FO_EM_HEIGHT
  // passes on to the driver.
  flFontType = FO_TYPE_TRUETYPE | (font_->bold_simulated() ? FO_SIM_BOLD : 0) |
               (font_->italic_simulated() ? FO_SIM_ITALIC : 0) | (font_->logfont().lfHeight < 0 ? FO_EM_HEIGHT : 0);
  sizLogResPpi = SIZE{dpi, dpi};
  // The size in points: 16 pixels per em at 96 dpi gives 12. A dpi of zero or less gives 0 instead
  // of a division by zero.
  ulStyleSize = dpi > 0 ? static_cast<ULONG>(std::lround(font_->ppem_y() * 72 / dpi)) : 0;
  xform_ = std::make_unique<XformObject>(notional_to_device(*font_));
  // A face of the device's own: the driver knows it by its number and draws it itself.
  if (const gdi::DeviceFaceInfo *face = font_->device_face()) {
    // These lines replace the TrueType values set above: the file and TrueType ids become 0, and
    // the simulation flags are dropped with the old flFontType.
    iFace = face->face;
    iTTUniq = 0;
    iFile = 0;
    flFontType = FO_TYPE_DEVICE | (font_->logfont().lfHeight < 0 ? FO_EM_HEIGHT : 0);
  }
}

// Defined here because destroying the cached glyphs needs the full Glyph type, which only this
// source file has.
FontObject::~FontObject() = default;

// Returns the cached data for a glyph, building the image on first use and the outline when a path
// is first asked for. The result belongs to the font object, so the caller must not free it.
GLYPHDATA *FontObject::glyph(ULONG mode, HGLYPH hg) {
  if (font_->device_face()) return nullptr;  // the device draws its own glyphs
  auto &slot = glyphs_[hg];
  // The slot is filled once. If the image can't be made, it stays with empty `bits`, and later
  // bitmap requests return null without another try.
  if (!slot) {
    slot = std::make_unique<Glyph>();
    slot->data.hg = hg;
    gdi::DeviceGlyphImage img;
    if (font_->glyph_image(hg, img)) {
      slot->data.fxD = img.advance_x;
      // Image positions are whole pixels and the GLYPHDATA fields 28.4, hence the factor 16.
      // advance_x is already 28.4, so it is copied here and shifted down for ptqD.
      slot->data.fxA = img.left * 16;
      slot->data.fxAB = (img.left + img.width) * 16;
      // The image's y points down and the ink extents point up, so the sign flips: top -12 with
      // height 12 gives 192 and 0.
      slot->data.fxInkTop = -img.top * 16;
      slot->data.fxInkBottom = -(img.top + img.height) * 16;
      slot->data.rclInk = RECTL{img.ink.left, img.ink.top, img.ink.right, img.ink.bottom};
      slot->data.ptqD.x.HighPart = img.advance_x >> 4;
      slot->data.ptqD.y.HighPart = img.advance_y >> 4;
      // Room for the header and at least one data byte, rounded up to whole ULONG_PTR units: with
      // 8-byte units, 21 bytes take 3.
      size_t bytes = offsetof(GLYPHBITS, aj) + std::max<size_t>(img.bits.size(), 1);
      slot->bits.assign((bytes + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR), 0);
      auto *gb = reinterpret_cast<GLYPHBITS *>(slot->bits.data());
      gb->ptlOrigin = POINTL{img.left, img.top};
      gb->sizlBitmap = SIZEL{img.width, img.height};
      std::memcpy(gb->aj, img.bits.data(), img.bits.size());
    }
  }
  Glyph &g = *slot;
  if (mode == FO_PATHOBJ) {
    if (!g.path) {
      std::vector<gdi::DevicePathPoint> pts;
      // The path is created only after the outline was read, so a failure leaves it unset and the
      // next request tries again.
      if (!font_->glyph_outline(hg, pts)) return nullptr;
      g.path = std::make_unique<PathObject>();
      for (size_t i = 0; i < pts.size(); ++i) {
        // The close flag can be combined with a line or curve type, so it is masked off before the
        // type is compared.
        BYTE t = pts[i].type & ~PT_CLOSEFIGURE;
        POINTFIX p{fix_of(pts[i].x), fix_of(pts[i].y)};
        if (t == PT_MOVETO) {
          g.path->move_to(p);
        } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
          g.path->bezier_to(p, POINTFIX{fix_of(pts[i + 1].x), fix_of(pts[i + 1].y)},
                            POINTFIX{fix_of(pts[i + 2].x), fix_of(pts[i + 2].y)});
          // A curve uses three points. Skipping two leaves i on its last point, the one whose
          // close flag is tested below.
          i += 2;
        } else {
          g.path->line_to(p);
        }
        if (pts[i].type & PT_CLOSEFIGURE) g.path->close_figure();
      }
    }
    g.data.gdf.ppo = g.path.get();
  } else {
    if (g.bits.empty()) return nullptr;
    g.data.gdf.pgb = reinterpret_cast<GLYPHBITS *>(g.bits.data());
  }
  return &g.data;
}

// glyph() has to run first, as it creates the slot read here. The separate `def` keeps its bitmap
// pointer even if a later path request changes data.gdf.
GLYPHDEF *FontObject::glyph_def(HGLYPH hg) {
  GLYPHDATA *d = glyph(FO_GLYPHBITS, hg);
  if (!d) return nullptr;
  Glyph &g = *glyphs_[hg];
  g.def.pgb = d->gdf.pgb;
  return &g.def;
}

// Returns the count and, if `out` is given, writes the handles too. The array must have room for
// all of them, so a caller can first pass null to learn the size.
ULONG FontObject::all_glyph_handles(HGLYPH *out) const {
  if (const gdi::DeviceFaceInfo *face = font_->device_face()) {
    ULONG n = 0;
    for (const auto &[ch, hg] : face->glyphs) {
      if (out) out[n] = hg;
      ++n;
    }
    return n;
  }
  FT_Face face = nullptr;
  const auto &file = font_->file();
  if (file.empty() || FT_New_Memory_Face(library(), file.data(), static_cast<FT_Long>(file.size()),
                                         font_->face_index(), &face))
    return 0;
  // Read before the face is released. For a font file the handles are simply 0 to n - 1.
  ULONG n = static_cast<ULONG>(face->num_glyphs);
  FT_Done_Face(face);
  if (out)
    for (ULONG i = 0; i < n; ++i) out[i] = i;
  return n;
}

// Built once and kept; the pointer returned stays the font object's.
IFIMETRICS *FontObject::ifi() {
  if (!ifi_.empty()) return reinterpret_cast<IFIMETRICS *>(ifi_.data());
  if (const gdi::DeviceFaceInfo *face = font_->device_face()) {
    ifi_ = face->ifi;  // the driver's own metrics, as it gave them
    return ifi_.empty() ? nullptr : reinterpret_cast<IFIMETRICS *>(ifi_.data());
  }
  // The buffer starts with room for the structure, and the names are appended behind it. `ifi` is
  // a separate local because appending can move the buffer; it is copied to the front once the
  // offsets and cjThis are final.
  std::vector<BYTE> buf(sizeof(IFIMETRICS));
  IFIMETRICS ifi{};
  const TEXTMETRICW &tm = font_->metrics();
  ifi.jWinCharSet = tm.tmCharSet;  // the realised set: a DEFAULT_CHARSET request gets the face's own
  ifi.jWinPitchAndFamily = tm.tmPitchAndFamily;
  ifi.usWinWeight = static_cast<USHORT>(tm.tmWeight);
  ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
               FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED;
  ifi.chFirstChar = 0x20;
  ifi.chLastChar = 0xFF;
  ifi.chDefaultChar = static_cast<BYTE>(tm.tmDefaultChar);
  ifi.chBreakChar = static_cast<BYTE>(tm.tmBreakChar);
  ifi.wcDefaultChar = tm.tmDefaultChar;
  ifi.wcBreakChar = tm.tmBreakChar;
  ifi.ptlBaseline = POINTL{1, 0};
  ifi.ptlAspect = POINTL{1, 1};
  ifi.ptlCaret = POINTL{0, 1};
  // Runs after the text metrics are stored, so the font's own tables override them where they
  // exist, such as for the weight.
  fill_design_metrics(ifi, *font_);
  std::u16string family = font_->family();
  put_name(buf, ifi.dpwszFamilyName, family);
  put_name(buf, ifi.dpwszStyleName, tm.tmWeight >= FW_BOLD ? u"Bold" : u"Regular");
  put_name(buf, ifi.dpwszFaceName, family);
  put_name(buf, ifi.dpwszUniqueName, family);
  ifi.cjThis = static_cast<ULONG>(buf.size());
  std::memcpy(buf.data(), &ifi, sizeof(ifi));
  // Stored in ULONG_PTR units so that the structure is aligned. The padding at the end is not part
  // of cjThis.
  ifi_.assign((buf.size() + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR), 0);
  std::memcpy(ifi_.data(), buf.data(), buf.size());
  return reinterpret_cast<IFIMETRICS *>(ifi_.data());
}

DWORD text_code_page(const gdi::DeviceFont &font) { return code_page_of(font.metrics().tmCharSet); }

}  // namespace qv::ddi

namespace {
// The cast holds only for a FONTOBJ that is the base of a FontObject, so no other kind may be
// passed to these functions.
qv::ddi::FontObject *font_of(FONTOBJ *pfo) { return static_cast<qv::ddi::FontObject *>(pfo); }
}  // namespace

QVAPI ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ *pfo, ULONG iMode, ULONG cGlyph, HGLYPH *phg, PVOID *ppvGlyph) {
  // Like Windows, one glyph a call.
  if (!pfo || !phg || !ppvGlyph || cGlyph == 0 || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) return 0;
  // Only phg[0] is read, however large cGlyph is, so a driver has to loop over its glyphs.
  GLYPHDATA *d = font_of(pfo)->glyph(iMode, phg[0]);
  *ppvGlyph = d;
  return d ? 1 : 0;
}

QVAPI ULONG WINAPI FONTOBJ_cGetAllGlyphHandles(FONTOBJ *pfo, HGLYPH *phg) {
  return pfo ? font_of(pfo)->all_glyph_handles(phg) : 0;
}

QVAPI XFORMOBJ *WINAPI FONTOBJ_pxoGetXform(FONTOBJ *pfo) { return pfo ? font_of(pfo)->xform() : nullptr; }

QVAPI IFIMETRICS *WINAPI FONTOBJ_pifi(FONTOBJ *pfo) { return pfo ? font_of(pfo)->ifi() : nullptr; }

QVAPI PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ *pfo, ULONG *pcjFile) {
  // Cleared first, so each failing return below reports a size of 0.
  if (pcjFile) *pcjFile = 0;
  if (!pfo) return nullptr;
  const auto &file = font_of(pfo)->font().file();
  if (file.empty()) return nullptr;
  if (pcjFile) *pcjFile = static_cast<ULONG>(file.size());
  // The bytes still belong to the font; the const is dropped only to fit the return type, so the
  // caller must neither write nor free them.
  return const_cast<uint8_t *>(file.data());
}

// No per-glyph attributes (bold or italic simulation of single glyphs) exist for these fonts.
QVAPI PVOID WINAPI FONTOBJ_pQueryGlyphAttrs(FONTOBJ *, ULONG) { return nullptr; }
