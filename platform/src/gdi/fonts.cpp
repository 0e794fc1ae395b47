// Font selection: the catalogue of installed TrueType faces, the map from the Windows face names the system
// uses to installed families, LOGFONT heights to pixel sizes, and the text metrics Windows reports.
#include "gdi/font_impl.h"

#include <fontconfig/fontconfig.h>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>

#include "qv/paths.h"
#include "qv/text.h"

namespace qv::gdi {

// Created by the static's one-time initialiser on the first call and kept for the life of the
// process, so a face destroyed at any later moment still finds its library alive.
FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// FreeType reads the face straight out of `data` and takes no copy. The destructor's body runs
// before the members are destroyed, so the face is closed while its bytes still exist.
FontFace::~FontFace() {
  if (unscaled) FT_Done_Face(unscaled);
}

// `ft` reads the bytes held by `face`, and that shared pointer is released only after this body,
// so the order is right even for the last user of the file. `ft` is null when opening it failed.
RealFont::~RealFont() {
  if (ft) FT_Done_Face(ft);
}

namespace {

// Windows face names the system and its model data ask for, and the installed family each one gets. A listed
// name is a TrueType family every Windows installs, served here by a metric-compatible family: the font
// enumeration offers it under that name, as Windows' would (face lists of dialogs look for "Arial").
struct FaceAlias {
  // Compared without regard to case; served_family also returns it, so this spelling is the one a
  // device is told.
  const char16_t *windows_name;
  const char16_t *family;
  // Only marked rows appear in a list of every family. An unmarked name such as "Helvetica" still
  // resolves when it is asked for.
  bool listed = false;
};
// The size must equal the number of rows. A larger one would compile and leave rows with null
// names at the end, which the loops over this table would turn into string views.
constexpr std::array<FaceAlias, 34> kAliases = {{
    {u"Arial", u"Liberation Sans", true},
    {u"Helvetica", u"Liberation Sans"},
    {u"Arial Narrow", u"Liberation Sans Narrow", true},
    {u"Times New Roman", u"Liberation Serif", true},
    {u"Times", u"Liberation Serif"},
    {u"Courier New", u"Liberation Mono", true},
    {u"Courier", u"Liberation Mono"},
    {u"Tahoma", u"DejaVu Sans"},
    {u"Verdana", u"DejaVu Sans"},
    {u"Microsoft Sans Serif", u"Liberation Sans"},
    {u"MS Sans Serif", u"Liberation Sans"},
    {u"MS Shell Dlg", u"Liberation Sans"},
    {u"MS Shell Dlg 2", u"Liberation Sans"},
    {u"Segoe UI", u"DejaVu Sans"},
    {u"System", u"DejaVu Sans"},
    {u"Wingdings", u"DejaVu Sans"},
    {u"Symbol", u"DejaVu Sans"},
    {u"Georgia", u"DejaVu Serif"},
    {u"Cambria", u"DejaVu Serif"},
    {u"Fixedsys", u"DejaVu Sans Mono"},
    {u"Terminal", u"DejaVu Sans Mono"},
    {u"Consolas", u"DejaVu Sans Mono"},
    {u"Lucida Console", u"DejaVu Sans Mono"},
    {u"MS Gothic", u"Droid Sans Fallback"},
    {u"MS PGothic", u"Droid Sans Fallback"},
    {u"MS UI Gothic", u"Droid Sans Fallback"},
    {u"MS Mincho", u"Droid Sans Fallback"},
    {u"MS PMincho", u"Droid Sans Fallback"},
    {u"Meiryo", u"Droid Sans Fallback"},
    {u"Meiryo UI", u"Droid Sans Fallback"},
    {u"Yu Gothic", u"Droid Sans Fallback"},
    {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", u"Droid Sans Fallback"},          // MS Gothic in Japanese
    {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", u"Droid Sans Fallback"},    // MS PGothic in Japanese
    {u"\uFF2D\uFF33 \u660E\u671D", u"Droid Sans Fallback"},                      // MS Mincho in Japanese
}};

// Families tried in turn when nothing else fits.
constexpr std::array<const char16_t *, 4> kFallbacks = {u"Liberation Sans", u"DejaVu Sans", u"Noto Sans Mono",
                                                        u"Liberation Serif"};

// Picks one string among the name table's records for `id`. A Microsoft record in US English ranks
// 3, a Microsoft record in another language 2 and a Macintosh Roman one 1; other records keep -1
// and can't win. The result is empty when no record fits.
std::u16string sfnt_name(FT_Face face, FT_UShort id) {
  std::u16string best;
  int best_rank = -1;
  FT_UInt n = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName name;
    // FreeType returns nonzero on failure, so an unreadable record is passed over like one with
    // another id.
    if (FT_Get_Sfnt_Name(face, i, &name) || name.name_id != id) continue;
    int rank = -1;
    std::u16string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT &&
        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
      rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
      // Microsoft names are big-endian UTF-16: bytes 0x00 0x41 give "A". The bound `k + 1` drops
      // an odd byte at the end and keeps the read inside the string.
      for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
        text.push_back((char16_t)((name.string[k] << 8) | name.string[k + 1]));
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      rank = 1;
      for (FT_UInt k = 0; k < name.string_len; ++k) text.push_back((char16_t)name.string[k]);
    }
    // The strict comparison keeps the first of several records of equal rank.
    if (rank > best_rank) {
      best_rank = rank;
      best = text;
    }
  }
  return best;
}

// Fills `out` from the face's tables and returns false for a file or index that FreeType can't
// open, a face that isn't a scalable sfnt, or one without a family name. `out` may be partly
// filled then. AddFontResourceExW relies on the false result to find the end of a collection.
bool describe(const std::string &file, int index, FaceInfo &out) {
  FT_Face face = nullptr;
  if (FT_New_Face(ft_library(), file.c_str(), index, &face)) return false;
  bool ok = FT_IS_SFNT(face) && FT_IS_SCALABLE(face);
  if (ok) {
    out.file = file;
    out.index = index;
    out.family = sfnt_name(face, TT_NAME_ID_FONT_FAMILY);
    out.style = sfnt_name(face, TT_NAME_ID_FONT_SUBFAMILY);
    out.full = sfnt_name(face, TT_NAME_ID_FULL_NAME);
    if (out.family.empty()) out.family = qv::to_utf16(face->family_name ? face->family_name : "");
    // Both tables belong to the face and go with it, so everything needed from them is read before
    // FT_Done_Face. Either may be null, hence the style-flag alternatives below.
    auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(face, FT_SFNT_POST);
    out.weight = os2 ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL);
    // Bit 0 of fsSelection is the italic flag.
    out.italic = os2 ? (os2->fsSelection & 1) != 0 : (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    out.fixed_pitch = post ? post->isFixedPitch != 0 : FT_IS_FIXED_WIDTH(face);
    // Bit 17 of the first code page range stands for Japanese Shift-JIS and bit 31 for the symbol
    // character set. The enumeration lists a face with bit 17 once more under SHIFTJIS_CHARSET.
    out.japanese = os2 && (os2->ulCodePageRange1 & (1u << 17));
    out.symbol = os2 && (os2->ulCodePageRange1 & (1u << 31));
    // The second PANOSE digit is the serif style, and it has that meaning only when the first
    // digit is 2, Latin text. Styles 2 to 10 have serifs, so 2/4 gives FF_ROMAN and 2/11 gives
    // FF_SWISS. A fixed pitch is tested first and wins over both.
    BYTE serif = os2 ? os2->panose[1] : 0;
    if (out.fixed_pitch)
      out.family_bits = FF_MODERN;
    else if (os2 && os2->panose[0] == 2 && serif >= 2 && serif <= 10)
      out.family_bits = FF_ROMAN;
    else
      out.family_bits = FF_SWISS;
    // Selection goes by family name, so a face without one could not be asked for.
    ok = !out.family.empty();
  }
  FT_Done_Face(face);
  return ok;
}

// `loaded` is kept apart from `faces` so that a system with no usable font is not scanned again on
// each call.
struct Catalog {
  std::vector<FaceInfo> faces;
  bool loaded = false;
};

// Allocated once and not deleted, so the list can still be read while other static objects are
// being destroyed at exit.
Catalog &the_catalog() {
  static Catalog *c = new Catalog;
  return *c;
}

// The layer's own fontconfig configuration, kept for the life of the process.
FcConfig *fc_config() {
  static FcConfig *config = [] {
    FcConfig *c = FcInitLoadConfigAndFonts();
    // Hand fontconfig's caches back at exit, so leak checkers see only our own allocations.
    std::atexit([] {
      FcConfigDestroy(config);
      FcFini();
    });
    return c;
  }();
  return config;
}

// Asks fontconfig for the TrueType files, then has describe read each face. The caller holds
// lock(), as catalog() does. `loaded` is set first, so a scan that finds nothing is not repeated.
void load_catalog(Catalog &c) {
  c.loaded = true;
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FONTFORMAT, (const FcChar8 *)"TrueType");
  // Only the file and the index are requested, because the names and styles come from describe.
  // The null pointer ends the variable argument list.
  FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet *set = FcFontList(fc_config(), pat, os);
  std::vector<std::pair<std::string, int>> files;
  for (int i = 0; set && i < set->nfont; ++i) {
    // Fontconfig owns this string and it lives as long as the set, so it is copied into `files`
    // before the set is destroyed.
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    files.push_back({(const char *)file, index});
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // Gives the catalogue the same order whatever order fontconfig lists files in. The order
  // matters: best_of_family keeps the first of two equal scores, and match_face ends with the
  // first face of all.
  std::sort(files.begin(), files.end());
  for (auto &[file, index] : files) {
    FaceInfo info;
    if (describe(file, index, info)) c.faces.push_back(info);
  }
}

bool same_name(std::u16string_view a, std::u16string_view b) { return qv::iequals(a, b); }

// Scores each face of the family by its distance in weight plus 10000 for the wrong slant, and the
// lowest score wins. For an upright 700, an upright 400 scores 300 and an italic 700 scores 10000,
// so the upright one is taken and realize simulates the bold. The pointer leads into the
// catalogue's vector, so it holds only until AddFontResourceExW or RemoveFontResourceExW changes
// that vector.
const FaceInfo *best_of_family(std::u16string_view family, const LOGFONTW &lf) {
  const FaceInfo *best = nullptr;
  long best_score = 0;
  // A weight of 0 means "don't care" and is treated as 400, the normal weight.
  int want_weight = lf.lfWeight ? (int)lf.lfWeight : FW_NORMAL;
  for (const FaceInfo &f : catalog()) {
    if (!same_name(f.family, family)) continue;
    long score = std::abs(f.weight - want_weight) + ((f.italic != (lf.lfItalic != 0)) ? 10000 : 0);
    if (!best || score < best_score) {
      best = &f;
      best_score = score;
    }
  }
  return best;
}

// What fontconfig would substitute for a family we do not know.
const FaceInfo *fontconfig_match(std::u16string_view name, const LOGFONTW &lf) {
  // An empty name adds no family to the pattern, so the weight, the slant and fontconfig's own
  // defaults decide.
  std::string utf8 = qv::to_utf8(name);
  FcPattern *pat = FcPatternCreate();
  if (!utf8.empty()) FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)utf8.c_str());
  FcPatternAddString(pat, FC_FONTFORMAT, (const FcChar8 *)"TrueType");
  // Fontconfig has a weight scale of its own, so the LOGFONT's is converted: 400 becomes 80 and
  // 700 becomes 200.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(lf.lfWeight ? (int)lf.lfWeight : FW_NORMAL));
  FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Fontconfig requires both substitutions on a pattern before it is matched: first the
  // configuration's rules, then defaults for what is still unset.
  FcConfigSubstitute(fc_config(), pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *m = FcFontMatch(fc_config(), pat, &res);
  const FaceInfo *found = nullptr;
  FcChar8 *file = nullptr;
  if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    // The match is translated back into a catalogue entry by its file. Only the family is taken
    // from it; best_of_family then chooses the style with the same scoring as for a name that is
    // installed. A file the catalogue doesn't hold gives null.
    for (const FaceInfo &f : catalog())
      if (f.file == (const char *)file) {
        found = best_of_family(f.family, lf);
        break;
      }
  }
  // `file` points into `m`, so the match is destroyed only after the search above.
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(pat);
  return found;
}

}  // namespace

// Loads the list on first use. realize already holds lock() when its call to match_face arrives
// here, so the mutex has to allow the same thread to lock it twice. The lock is released on return
// while the reference stays live, so a caller that runs outside code during its loop should copy
// the list, as enumerate does.
const std::vector<FaceInfo> &catalog() {
  std::lock_guard g(lock());
  Catalog &c = the_catalog();
  if (!c.loaded) load_catalog(c);
  return c.faces;
}

// Tries the named family itself, then the fixed map, then fontconfig, then kFallbacks, and at last
// the first face in the catalogue. The result is null only when the catalogue is empty.
const FaceInfo *match_face(const LOGFONTW &lf) {
  std::u16string name;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
  if (!name.empty()) {
    if (const FaceInfo *f = best_of_family(name, lf)) return f;
    // An alias whose family isn't installed doesn't end the search: the loop goes on, and the name
    // then reaches fontconfig.
    for (const FaceAlias &a : kAliases)
      if (same_name(a.windows_name, name))
        if (const FaceInfo *f = best_of_family(a.family, lf)) return f;
    if (const FaceInfo *f = fontconfig_match(name, lf)) return f;
  } else {
    // Without a name, the high four bits of lfPitchAndFamily hold the family and the low two the
    // pitch. 0x31 is FIXED_PITCH with FF_MODERN and gives the monospaced family; 0 gives the
    // sans-serif one.
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    const char16_t *generic = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN ? u"Liberation Mono"
                              : family == FF_ROMAN                                          ? u"Liberation Serif"
                                                                                            : u"Liberation Sans";
    // Overrides the choice by pitch and family, because the character set matters more when
    // Japanese text is to be shown.
    if (lf.lfCharSet == SHIFTJIS_CHARSET) generic = u"Droid Sans Fallback";
    if (const FaceInfo *f = best_of_family(generic, lf)) return f;
  }
  // Reached for a named font that nothing matched as well as for an unnamed one whose generic
  // family is missing.
  for (const char16_t *fb : kFallbacks)
    if (const FaceInfo *f = best_of_family(fb, lf)) return f;
  return catalog().empty() ? nullptr : &catalog().front();
}

namespace {

// Gives the name to tell a device. "arial" served by Liberation Sans returns "Arial", in the
// table's spelling. The alias counts only if its family is the one really chosen, so a name that
// fontconfig resolved to something else gives the installed family.
std::u16string served_family(const LOGFONTW &lf, const FaceInfo &info) {
  std::u16string name;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
  if (name.empty() || same_name(name, info.family)) return info.family;
  for (const FaceAlias &a : kAliases)
    if (same_name(a.windows_name, name) && same_name(a.family, info.family)) return a.windows_name;
  return info.family;
}

}  // namespace

// Returns one shared FontFace for each file and index. `open` holds weak pointers, so by itself it
// keeps nothing loaded, while `recent` owns the faces used last. A failed open leaves an expired
// entry behind, so the next call tries the file again.
std::shared_ptr<FontFace> open_face(const FaceInfo &info) {
  static auto *open = new std::map<std::pair<std::string, int>, std::weak_ptr<FontFace>>;
  // A job makes and deletes a font per text run or watermark: the faces used last stay open, so the same file is
  // not read again each time its last font goes.
  static auto *recent = new std::deque<std::shared_ptr<FontFace>>;
  // Eviction drops only this list's reference. When a ninth face is opened the least recently used
  // one leaves the list, but it stays loaded as long as a font still holds it.
  constexpr size_t kKeptOpen = 8;
  std::lock_guard g(lock());
  auto key = std::make_pair(info.file, info.index);
  auto f = (*open)[key].lock();
  if (!f) {
    f = std::make_shared<FontFace>();
    f->info = info;
    // Opening at the end lets tellg give the file's size. A file that can't be opened counts as
    // size 0 and leaves `data` empty, which the test below treats as failure.
    std::ifstream in(info.file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size > 0) {
      f->data.resize(static_cast<size_t>(size));
      in.seekg(0);
      if (!in.read(reinterpret_cast<char *>(f->data.data()), size)) f->data.clear();
    }
    // The face refers to `data` in place, so the vector must not be resized or replaced from here
    // on.
    if (f->data.empty() || FT_New_Memory_Face(ft_library(), f->data.data(), (FT_Long)f->data.size(), info.index,
                                              &f->unscaled))
      return nullptr;
    (*open)[key] = f;
  }
  // Moves the face to the front, so the back of the list is always the one unused for longest.
  auto at = std::find(recent->begin(), recent->end(), f);
  if (at != recent->end()) recent->erase(at);
  recent->push_front(f);
  if (recent->size() > kKeptOpen) recent->pop_back();
  return f;
}

// Only copies the LOGFONT; finding and opening a face waits until realize needs it. Ending the
// name here protects later readers from an array the caller filled completely.
std::shared_ptr<Font> make_font(const LOGFONTW &lf) {
  auto f = std::make_shared<Font>();
  f->lf = lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return f;
}

namespace {

// Values in the font's own units. Both descents are positive distances below the baseline,
// whatever sign the font's tables use.
struct DesignMetrics {
  double upem, win_ascent, win_descent, line_gap, hhea_ascent, hhea_descent, avg_width, max_advance;
  int first_char, last_char, default_char, break_char;
};

DesignMetrics design_metrics(FT_Face face) {
  DesignMetrics m{};
  // Later scales divide by this, so it must not be zero.
  m.upem = face->units_per_EM ? face->units_per_EM : 2048;
  auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  auto *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
  m.hhea_ascent = hhea ? hhea->Ascender : face->ascender;
  // The hhea table stores the descender as a negative number, so the sign is turned: -434 becomes
  // 434.
  m.hhea_descent = hhea ? -hhea->Descender : -face->descender;
  m.line_gap = hhea ? hhea->Line_Gap : 0;
  m.max_advance = hhea ? hhea->advance_Width_Max : face->max_advance_width;
  // FreeType reports version 0xFFFF for a font without an OS/2 table. If both Windows extents are
  // zero they are no use for a cell height either, so the hhea values serve instead.
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    m.win_ascent = os2->usWinAscent;
    m.win_descent = os2->usWinDescent;
  } else {
    m.win_ascent = m.hhea_ascent;
    m.win_descent = m.hhea_descent;
  }
  m.avg_width = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : m.max_advance / 2;
  m.first_char = os2 ? os2->usFirstCharIndex : 0x20;
  m.last_char = os2 ? os2->usLastCharIndex : 0xFFFF;
  // The default and break characters exist in the table only from version 2 on. Older fonts, and
  // fonts that store 0, get 0x1F and 0x20.
  m.default_char = os2 && os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : 0x1F;
  m.break_char = os2 && os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
  // A first character of 0x20 or above is reported as 0x1E; one of 0x1F or below stays as it is.
  if (m.first_char > 0x1F) m.first_char = std::min(m.first_char, 0x1E);
  return m;
}

// Scales the design metrics to the realised size. With an em of 2048, an ascent of 1854, a descent
// of 434 and 16 pixels per em, the ascent is 14.48, so 14, and the descent 3.39, so 3. The height
// is 17 with an internal leading of 1. Summing the rounded parts keeps ascent plus descent equal
// to the height, where rounding 17.875 would give 18.
TEXTMETRICW compute_tm(const RealFont &rf, const DesignMetrics &m, int dpi) {
  TEXTMETRICW tm{};
  double sy = rf.ppem_y / m.upem, sx = rf.ppem_x / m.upem;
  tm.tmAscent = (LONG)std::lround(m.win_ascent * sy);
  tm.tmDescent = (LONG)std::lround(m.win_descent * sy);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - (LONG)std::lround(rf.ppem_y);
  // The line gap counts only as far as the Windows cell hasn't already used it up. A gap of 67
  // with a Windows cell 40 units taller than the hhea one leaves 27; a negative rest becomes 0.
  double gap = m.line_gap - ((m.win_ascent + m.win_descent) - (m.hhea_ascent + m.hhea_descent));
  tm.tmExternalLeading = gap > 0 ? (LONG)std::lround(gap * sy) : 0;
  // A very small font could round to a width of 0, so at least one pixel is reported.
  tm.tmAveCharWidth = std::max(1L, std::lround(m.avg_width * sx));
  tm.tmMaxCharWidth = std::max(1L, std::lround(m.max_advance * sx));
  tm.tmWeight = rf.synth_bold ? FW_BOLD : rf.face->info.weight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpi;
  tm.tmFirstChar = (WCHAR)m.first_char;
  tm.tmLastChar = (WCHAR)std::min(m.last_char, 0xFFFF);
  tm.tmDefaultChar = (WCHAR)m.default_char;
  tm.tmBreakChar = (WCHAR)m.break_char;
  tm.tmItalic = (rf.face->info.italic || rf.synth_italic) ? 255 : 0;
  tm.tmUnderlined = rf.lf.lfUnderline ? 255 : 0;
  tm.tmStruckOut = rf.lf.lfStrikeOut ? 255 : 0;
  // TMPF_FIXED_PITCH set means a variable-pitch font, as Windows has it.
  tm.tmPitchAndFamily = (BYTE)(TMPF_TRUETYPE | TMPF_VECTOR | (rf.face->info.fixed_pitch ? 0 : TMPF_FIXED_PITCH) |
                               rf.face->info.family_bits);
  // The requested character set is echoed back with two exceptions: DEFAULT_CHARSET becomes the
  // face's own symbol or ANSI set, and Shift-JIS falls back to ANSI on a face without that code
  // page.
  BYTE cs = rf.lf.lfCharSet;
  if (cs == DEFAULT_CHARSET) cs = rf.face->info.symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
  if (cs == SHIFTJIS_CHARSET && !rf.face->info.japanese) cs = ANSI_CHARSET;
  tm.tmCharSet = cs;
  return tm;
}

}  // namespace

// Finds a face for the DC's font and sizes it for the DC's mapping. The result is kept on the Font
// object, which remembers one realisation: use at another scale, angle, resolution or device
// replaces it. Callers hold a shared pointer, so theirs survives the replacement. Null means that
// no installed face could be found or opened, even where a device face matches.
std::shared_ptr<RealFont> realize(Dc &dc) {
  std::shared_ptr<Font> font = dc.st.font;
  if (!font) font = std::static_pointer_cast<Font>(stock(SYSTEM_FONT));
  const LOGFONTW &lf = font->lf;
  // Height and width are logical units: scale them into device pixels.
  double sy = std::fabs(scale_y(dc.st)), sx = std::fabs(scale_x(dc.st));
  double angle = 0;  // a rotating world transform turns the text with it
  if (dc.st.graphics_mode == GM_ADVANCED) {
    const XFORM &w = dc.st.world;
    // The lengths of the transformed unit vectors give the scale apart from any rotation. A
    // doubling turned by 30 degrees has the pair 1.732 and 1, whose length is 2.
    sy *= std::hypot(w.eM21, w.eM22);
    sx *= std::hypot(w.eM11, w.eM12);
    // Device y grows downwards while an escapement counts counter-clockwise, hence the minus sign.
    // A matrix with eM11 = 0 and eM12 = 1 gives minus a quarter turn.
    angle = std::atan2(-(double)w.eM12, (double)w.eM11);
  }
  double h = std::fabs((double)lf.lfHeight) * sy;
  double w = std::fabs((double)lf.lfWidth) * sx;
  std::lock_guard g(lock());
  // Compares the sizes as scaled from the LOGFONT, before any default or rounding is applied to
  // them.
  if (font->realized && font->realized_h == h && font->realized_w == w && font->realized_dpi == dc.dpi &&
      font->realized_angle == angle && font->realized_device == dc.device.get())
    return font->realized;
  // A face the printer holds wins over an installed face of the same name.
  std::shared_ptr<const DeviceFaceInfo> device_face = match_device_face(dc, lf);
  const FaceInfo *info = match_face(lf);
  if (!info) return nullptr;
  // Creates no second lookup when the Font already holds the right file and index, which is usual
  // when only the scale has changed.
  auto face = font->face && font->face->info.file == info->file && font->face->info.index == info->index
                  ? font->face
                  : open_face(*info);
  if (!face) return nullptr;
  font->face = face;
  DesignMetrics m = design_metrics(face->unscaled);
  auto rf = std::make_shared<RealFont>();
  rf->face = face;
  rf->lf = lf;
  rf->device_family = served_family(lf, *info);
  if (lf.lfHeight == 0) h = 16;  // the size Windows picks when none is asked for
  // A negative height asks for the em size, a positive one for the whole cell. With an em of 2048
  // and a cell of 2288 units, -18 gives 18 pixels per em, while 18 gives 16.11, rounded to 16. The
  // default of 16 for a height of 0 is treated as a cell height.
  double ppem = lf.lfHeight < 0 ? h : h * m.upem / (m.win_ascent + m.win_descent);
  ppem = std::max(1.0, std::round(ppem));
  rf->ppem_y = ppem;
  // lfWidth is the wanted average character width. With an average of 1024 units in an em of 2048,
  // a width of 10 needs 20 pixels per em across. A width of 0 keeps the face's own proportions.
  rf->ppem_x = w > 0 ? std::max(1.0, std::round(w * m.upem / m.avg_width)) : ppem;
  int want_weight = lf.lfWeight ? (int)lf.lfWeight : FW_NORMAL;
  // Bold is simulated only when the request is at least 600 and the face found is below it. Asking
  // for 700 and getting a 600 face adds nothing.
  rf->synth_bold = want_weight >= FW_SEMIBOLD && info->weight < FW_SEMIBOLD;
  rf->synth_italic = lf.lfItalic && !info->italic;
  // lfEscapement counts tenths of a degree, so 900 becomes half of pi. The world transform's angle
  // is added to it.
  rf->escapement = lf.lfEscapement * M_PI / 1800.0 + angle;
  // Each realisation opens an FT_Face of its own over the shared bytes, because the size is state
  // of the FT_Face. Sizing `unscaled` would disturb every other user of the file.
  if (FT_New_Memory_Face(ft_library(), face->data.data(), (FT_Long)face->data.size(), info->index, &rf->ft))
    return nullptr;
  // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 16 pixels per em is passed as 1024.
  FT_Set_Char_Size(rf->ft, (FT_F26Dot6)(rf->ppem_x * 64), (FT_F26Dot6)(rf->ppem_y * 64), 72, 72);
  rf->tm = compute_tm(*rf, m, dc.dpi);
  if (device_face) {
    const DeviceFaceInfo &df = *device_face;
    double em = df.units_per_em, cell = df.ascender + df.descender;
    // A description with no usable cell height would make the division below fail, so the em takes
    // its place.
    if (cell <= 0) cell = em;
    // Worked out afresh from the LOGFONT, because `h` may already have been changed to the
    // default.
    double size = lf.lfHeight == 0 ? 16 : std::fabs((double)lf.lfHeight) * sy;
    rf->device_face = device_face;
    // Held weakly, so a realisation cached on a font doesn't keep the device alive after its DC is
    // gone.
    rf->device_output = dc.device;
    rf->device_family = df.family;
    // The same rule as for installed faces: with an em of 1000 and a cell of 1200, a height of 24
    // gives 20 pixels per em and -24 gives 24.
    rf->ppem_y = std::max(1.0, std::round(lf.lfHeight < 0 ? size : size * em / cell));
    rf->ppem_x = w > 0 && df.average_width > 0 ? std::max(1.0, std::round(w * em / df.average_width)) : rf->ppem_y;
    // The printer's styles are faces of their own; nothing is simulated here.
    rf->synth_bold = rf->synth_italic = false;
    rf->tm = device_text_metrics(*rf, dc.dpi);
  }
  font->realized = rf;
  // Stored from the LOGFONT and not from `h`, which is 16 by now if the height was 0. Storing that
  // 16 would make the test at the top miss on each later call for such a font.
  font->realized_h = std::fabs((double)lf.lfHeight) * sy;
  font->realized_w = std::fabs((double)lf.lfWidth) * sx;
  font->realized_dpi = dc.dpi;
  font->realized_angle = angle;
  font->realized_device = dc.device.get();
  return rf;
}

// An installed family always wins over the map, so a name that is really present returns empty.
// Unlike match_face this doesn't ask fontconfig, so an empty result doesn't mean the name can't be
// realised.
std::u16string served_by_alias(std::u16string_view name) {
  auto installed = [](std::u16string_view family) {
    return std::any_of(catalog().begin(), catalog().end(), [&](const FaceInfo &f) { return same_name(f.family, family); });
  };
  if (installed(name)) return {};
  for (const FaceAlias &a : kAliases)
    if (same_name(a.windows_name, name) && installed(a.family)) return a.family;
  return {};
}

std::vector<std::pair<std::u16string, std::u16string>> listed_aliases() {
  std::vector<std::pair<std::u16string, std::u16string>> listed;
  for (const FaceAlias &a : kAliases)
    if (a.listed) {
      // Empty when the name is installed itself, which keeps the enumeration from showing that
      // family twice, or when the family that would serve it is missing.
      std::u16string family = served_by_alias(a.windows_name);
      if (!family.empty()) listed.emplace_back(a.windows_name, std::move(family));
    }
  return listed;
}

// Whether an installed face, or the one the fixed map serves the name with, answers to `name`.
bool installed_name(std::u16string_view name) {
  if (std::any_of(catalog().begin(), catalog().end(), [&](const FaceInfo &f) { return same_name(f.family, name); }))
    return true;
  return !served_by_alias(name).empty();
}

std::shared_ptr<const DeviceFaceInfo> match_device_face(Dc &dc, const LOGFONTW &lf) {
  // A device face is chosen by name alone, so a font without a name doesn't get one; nor does a
  // font that insists on TrueType.
  if (!dc.device || !lf.lfFaceName[0] || lf.lfOutPrecision == OUT_TT_ONLY_PRECIS) return nullptr;
  std::u16string name;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
  // Of two faces of one name the device's wins, unless the font asks for TrueType.
  if (lf.lfOutPrecision == OUT_TT_PRECIS && installed_name(name)) return nullptr;
  std::shared_ptr<const DeviceFaceInfo> best;
  long best_score = 0;
  int want_weight = lf.lfWeight ? (int)lf.lfWeight : FW_NORMAL;
  for (auto &face : dc.device->device_faces()) {
    if (!same_name(face->family, name)) continue;
    // The same scoring as best_of_family. Keep the two alike, or a style could be chosen
    // differently on a printer and on the screen.
    long score = std::abs(face->weight - want_weight) + ((face->italic != (lf.lfItalic != 0)) ? 10000 : 0);
    if (!best || score < best_score) {
      best = face;
      best_score = score;
    }
  }
  return best;
}

// Requires `device_face`, `ppem_x` and `ppem_y` to be set, which realize does just before the
// call. The descender is a positive distance here, as realize also assumes when it adds it to the
// ascender.
TEXTMETRICW device_text_metrics(const RealFont &rf, int dpi) {
  const DeviceFaceInfo &df = *rf.device_face;
  double sy = rf.ppem_y / df.units_per_em, sx = rf.ppem_x / df.units_per_em;
  TEXTMETRICW tm{};
  tm.tmAscent = (LONG)std::lround(df.ascender * sy);
  tm.tmDescent = (LONG)std::lround(df.descender * sy);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // A cell lower than the em has no internal leading, not a negative one.
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - (LONG)std::lround(rf.ppem_y));
  tm.tmExternalLeading = (LONG)std::lround(df.line_gap * sy);
  tm.tmAveCharWidth = std::max<LONG>(1, (LONG)std::lround(df.average_width * sx));
  // Never below the average width, even if the description or the rounding says otherwise.
  tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, (LONG)std::lround(df.max_width * sx));
  tm.tmWeight = df.weight;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpi;
  tm.tmFirstChar = df.first_char;
  tm.tmLastChar = df.last_char;
  tm.tmDefaultChar = df.default_char;
  tm.tmBreakChar = df.break_char;
  tm.tmItalic = df.italic ? 255 : 0;
  tm.tmUnderlined = rf.lf.lfUnderline ? 255 : 0;
  tm.tmStruckOut = rf.lf.lfStrikeOut ? 255 : 0;
  // TMPF_FIXED_PITCH set means a variable-pitch font, as Windows has it.
  tm.tmPitchAndFamily = (BYTE)(TMPF_DEVICE | (df.fixed_pitch ? 0 : TMPF_FIXED_PITCH) | (df.pitch_and_family & 0xF0));
  tm.tmCharSet = df.char_set;
  return tm;
}

// Gathers the glyphs not yet known and asks the driver for all of them in one call, so passing a
// whole run of text costs less than going glyph by glyph. Afterwards each requested glyph has an
// entry in `device_advances`.
void fetch_device_advances(RealFont &f, const std::vector<UINT> &glyphs) {
  if (!f.device_face) return;
  std::vector<UINT> missing;
  // Duplicates are dropped, since the answer is matched to `missing` by position.
  for (UINT g : glyphs)
    if (!f.device_advances.count(g) && std::find(missing.begin(), missing.end(), g) == missing.end())
      missing.push_back(g);
  if (missing.empty()) return;
  std::vector<int> fx;
  auto output = f.device_output.lock();
  // An expired device, a refusal or an answer of the wrong length all count as no answer.
  // shared_from_this needs the realisation to be owned by a shared pointer, which make_shared in
  // realize ensures.
  bool told = output && output->device_advances(device_font(f.shared_from_this()), missing, fx) &&
              fx.size() == missing.size();
  for (size_t i = 0; i < missing.size(); ++i)
    // Without the driver's answer the face's average width stands in.
    f.device_advances[missing[i]] = told ? (fx[i] + 8) >> 4 : f.tm.tmAveCharWidth;
}

// Returns the driver's glyph handle for a device face and a FreeType index otherwise; the two are
// not interchangeable. A character the device lacks gets the handle of its default character, so
// for such a face 0 means that this is missing as well.
FT_UInt glyph_index(RealFont &f, UINT ch) {
  if (f.device_face) {
    const GlyphMap &map = f.device_face->glyphs;
    const UINT *glyph = map.find((char16_t)ch);
    if (!glyph) glyph = map.find(f.device_face->default_char);
    return glyph ? *glyph : 0;
  }
  FT_UInt g = FT_Get_Char_Index(f.ft, ch);
  // Symbol fonts map their characters into the private-use page.
  if (!g && f.face->info.symbol && ch < 0x100) g = FT_Get_Char_Index(f.ft, 0xF000 + ch);
  return g;
}

namespace {

// The installed faces fontconfig ranks first for a character: its best match for the family asked for,
// narrowed to faces that cover the character.
const FaceInfo *face_with_char(const RealFont &f, UINT ch) {
  // The pattern carries the base face's family and weight, so the ranking favours faces that look
  // like it.
  FcPattern *pat = FcPatternCreate();
  std::string family = qv::to_utf8(f.face->info.family);
  FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)family.c_str());
  FcCharSet *chars = FcCharSetCreate();
  FcCharSetAddChar(chars, ch);
  FcPatternAddCharSet(pat, FC_CHARSET, chars);
  FcPatternAddString(pat, FC_FONTFORMAT, (const FcChar8 *)"TrueType");
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(f.face->info.weight));
  FcConfigSubstitute(fc_config(), pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  // The false argument turns trimming off, so the list also keeps faces that add no new characters
  // over those ranked before them.
  FcFontSet *sorted = FcFontSort(fc_config(), pat, FcFalse, nullptr, &res);
  const FaceInfo *found = nullptr;
  for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
    FcCharSet *has = nullptr;
    FcChar8 *file = nullptr;
    int index = 0;
    // The sort only ranks faces and doesn't filter them, so coverage of the character is checked
    // for each. `has` and `file` belong to the set and are not freed here.
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch) ||
        FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
    // The face must be in the catalogue, since open_face needs its entry. The base face's own file
    // is left out because it has already been found to lack the character.
    for (const FaceInfo &info : catalog())
      if (info.file == (const char *)file && info.index == index && info.file != f.face->info.file) {
        found = &info;
        break;
      }
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pat);
  return found;
}

// Copies the base realisation's size and text metrics and doesn't derive them from the new face,
// so a substituted character sits on the same line and baseline as its neighbours.
std::shared_ptr<RealFont> realize_like(const RealFont &f, const FaceInfo &info) {
  auto face = open_face(info);
  if (!face) return nullptr;
  auto rf = std::make_shared<RealFont>();
  rf->face = face;
  rf->lf = f.lf;
  rf->device_family = info.family;
  rf->ppem_x = f.ppem_x;
  rf->ppem_y = f.ppem_y;
  rf->synth_bold = f.synth_bold && info.weight < FW_SEMIBOLD;
  rf->synth_italic = f.synth_italic && !info.italic;
  rf->escapement = f.escapement;
  rf->tm = f.tm;
  if (FT_New_Memory_Face(ft_library(), face->data.data(), (FT_Long)face->data.size(), info.index, &rf->ft))
    return nullptr;
  FT_Set_Char_Size(rf->ft, (FT_F26Dot6)(rf->ppem_x * 64), (FT_F26Dot6)(rf->ppem_y * 64), 72, 72);
  return rf;
}

}  // namespace

// Looks in the answers already found, then in the faces already standing in, and only then asks
// fontconfig. The returned pointer belongs to `f.fallbacks` and is good for as long as `f` is.
RealFont *fallback_font(RealFont &f, UINT ch) {
  if (f.device_face || ch < 0x20) return nullptr;
  std::lock_guard g(lock());
  // A stored null is an answer too: it saves a new search for a character that no face has.
  if (auto it = f.fallback_of.find(ch); it != f.fallback_of.end()) return it->second;
  RealFont *found = nullptr;
  // A face already standing in usually has the neighbours of its first character too (a Japanese text's kana
  // and kanji): asking fontconfig for each character of a long text would be slow.
  for (auto &[key, other] : f.fallbacks)
    if (other && FT_Get_Char_Index(other->ft, ch)) {
      // Remembered per character, so the next request skips this loop.
      f.fallback_of[ch] = other.get();
      return other.get();
    }
  if (const FaceInfo *info = face_with_char(f, ch)) {
    // The key is the file and index, so characters that lead to the same face share one
    // realisation. A slot left null by a failed open is tried again when another character leads
    // to it.
    auto &slot = f.fallbacks[{info->file, info->index}];
    if (!slot) slot = realize_like(f, *info);
    // Fontconfig's idea of coverage is checked against the face itself, so the caller doesn't get
    // a face that would draw the missing-glyph box.
    if (slot && FT_Get_Char_Index(slot->ft, ch)) found = slot.get();
  }
  f.fallback_of[ch] = found;
  return found;
}

namespace {
// Loads the outline hinted for monochrome drawing and ignores embedded bitmaps. The result lies in
// the face's single glyph slot and is overwritten by the next load, so callers read what they need
// at once.
bool load_glyph(RealFont &f, FT_UInt glyph) {
  return FT_Load_Glyph(f.ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0;
}
}  // namespace

// Returns the cached advance or measures the glyph. A glyph that fails to load is stored with an
// advance of 0 and isn't tried again.
int glyph_advance(RealFont &f, FT_UInt glyph) {
  if (f.device_face) {
    fetch_device_advances(f, {glyph});
    return f.device_advances[glyph];
  }
  std::lock_guard g(lock());
  if (auto it = f.advances.find(glyph); it != f.advances.end()) return it->second;
  int adv = 0;
  // Advances are in 1/64 pixel, and adding 32 before the shift rounds them: 500 is 7.81 and gives
  // 8. Simulated bold widens each glyph by one pixel.
  if (load_glyph(f, glyph)) adv = (int)((f.ft->glyph->advance.x + 32) >> 6) + (f.synth_bold ? 1 : 0);
  f.advances.emplace(glyph, adv);
  return adv;
}

ABC glyph_abc(RealFont &f, FT_UInt glyph) {
  ABC abc{0, 0, 0};
  // The whole advance is given as the black box with no side bearings. abcB is unsigned, so a
  // negative advance is raised to 0 first.
  if (f.device_face) {
    // A device face says only its advances.
    abc.abcB = (UINT)std::max(0, glyph_advance(f, glyph));
    return abc;
  }
  if (!load_glyph(f, glyph)) return abc;
  const FT_Glyph_Metrics &m = f.ft->glyph->metrics;
  int adv = (int)((f.ft->glyph->advance.x + 32) >> 6) + (f.synth_bold ? 1 : 0);
  // The box is rounded outwards, left edge down and right edge up, so no ink falls outside it. A
  // bearing of 40 and a width of 500, both in 1/64 pixel, give a left edge of 0 and a right edge
  // of 9. With an advance of 10 the result is A 0, B 9, C 1.
  int a = (int)std::floor(m.horiBearingX / 64.0);
  int right = (int)std::ceil((m.horiBearingX + m.width) / 64.0) + (f.synth_bold ? 1 : 0);
  // The three parts still add up to the advance: a space 4 pixels wide gives 0, 1 and 3.
  if (m.width == 0) {
    // A blank glyph: Windows gives it a one-pixel black box.
    abc.abcA = 0;
    abc.abcB = 1;
    abc.abcC = adv - 1;
    return abc;
  }
  abc.abcA = a;
  abc.abcB = (UINT)std::max(1, right - a);
  // Taken as the remainder, so A + B + C equals the advance exactly; it is negative when the ink
  // reaches past the advance.
  abc.abcC = adv - a - (int)abc.abcB;
  return abc;
}

}  // namespace qv::gdi

using namespace qv::gdi;

// Succeeds for a face name that isn't installed as well, because matching waits for realize.
QVAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return (HFONT)add_object(make_font(*lf));
}

// Only the LOGFONT inside the structure is used. The full name, the style and the design vector
// have no influence on the face chosen.
QVAPI HFONT WINAPI CreateFontIndirectExW(const ENUMLOGFONTEXDVW *e) {
  if (!e) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFontIndirectW(&e->elfEnumLogfontEx.elfLogFont);
}

QVAPI HFONT WINAPI CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                               DWORD strike, DWORD charset, DWORD out_prec, DWORD clip_prec, DWORD quality,
                               DWORD pitch, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  // Compared with zero before narrowing, since a plain cast to BYTE would turn a value such as
  // 0x100 into false.
  lf.lfItalic = (BYTE)(italic != 0);
  lf.lfUnderline = (BYTE)(underline != 0);
  lf.lfStrikeOut = (BYTE)(strike != 0);
  lf.lfCharSet = (BYTE)charset;
  lf.lfOutPrecision = (BYTE)out_prec;
  lf.lfClipPrecision = (BYTE)clip_prec;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitch;
  // Copies at most 31 characters. The structure starts zeroed, so the name is terminated even when
  // it is cut.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// Reports the face really in use, not the name asked for: a font requested as "Arial" and served
// by Liberation Sans gives "Liberation Sans". Without a buffer the result is the size needed,
// including the terminating null.
QVAPI int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR out) {
  QV_GDI_DC(hdc, 0);
  auto rf = realize(dc);
  if (!rf) return 0;
  const std::u16string &name = rf->device_face ? rf->device_face->family : rf->face->info.family;
  if (!out) return (int)name.size() + 1;
  if (c <= 0) return 0;
  // Leaves room for the null: a buffer of 5 gets 4 characters, and 5 is returned.
  int n = std::min((int)name.size(), c - 1);
  std::copy(name.begin(), name.begin() + n, out);
  out[n] = 0;
  return n + 1;
}

QVAPI BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  QV_GDI_DC(hdc, FALSE);
  auto rf = realize(dc);
  if (!rf || !tm) return FALSE;
  *tm = rf->tm;
  // Reported in logical units of the DC.
  double sy = std::fabs(scale_y(dc.st)), sx = std::fabs(scale_x(dc.st));
  // Each value is divided and rounded by itself, so the sum rule no longer holds exactly: at a
  // scale of 2, an ascent of 13 and a descent of 5 become 7 and 3, while their height of 18
  // becomes 9.
  if (sy != 1 || sx != 1) {
    auto ly = [&](LONG v) { return (LONG)std::lround(v / sy); };
    auto lx = [&](LONG v) { return (LONG)std::lround(v / sx); };
    tm->tmHeight = ly(tm->tmHeight);
    tm->tmAscent = ly(tm->tmAscent);
    tm->tmDescent = ly(tm->tmDescent);
    tm->tmInternalLeading = ly(tm->tmInternalLeading);
    tm->tmExternalLeading = ly(tm->tmExternalLeading);
    tm->tmAveCharWidth = lx(tm->tmAveCharWidth);
    tm->tmMaxCharWidth = lx(tm->tmMaxCharWidth);
  }
  return TRUE;
}

// Builds the structure followed by its four strings in one block and copies as much as the
// caller's buffer takes. With a null `otm` it returns the size of that block, which callers use to
// allocate.
QVAPI UINT WINAPI GetOutlineTextMetricsW(HDC hdc, UINT cb, LPOUTLINETEXTMETRICW otm) {
  QV_GDI_DC(hdc, 0);
  auto rf = realize(dc);
  if (!rf || rf->device_face) return 0;  // outline metrics are for TrueType faces only
  const FaceInfo &fi = rf->face->info;
  // The order matches the otmp fields set below: family, face, style, full name. The family serves
  // for the first two.
  std::u16string strings[4] = {fi.family, fi.family, fi.style, fi.full};
  size_t size = sizeof(OUTLINETEXTMETRICW);
  size_t offsets[4];
  // Each string starts where the previous one's terminating null ends; offsets count bytes from
  // the start of the structure.
  for (int i = 0; i < 4; ++i) {
    offsets[i] = size;
    size += (strings[i].size() + 1) * sizeof(WCHAR);
  }
  if (!otm) return (UINT)size;
  FT_Face face = rf->face->unscaled;
  DesignMetrics m = design_metrics(face);
  auto *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  auto *post = (TT_Postscript *)FT_Get_Sfnt_Table(face, FT_SFNT_POST);
  auto *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
  double sy = rf->ppem_y / m.upem, sx = rf->ppem_x / m.upem;
  auto Y = [&](double v) { return (int)std::lround(v * sy); };
  auto X = [&](double v) { return (int)std::lround(v * sx); };
  std::vector<BYTE> buf(size, 0);
  OUTLINETEXTMETRICW o{};
  o.otmSize = (UINT)size;
  o.otmTextMetrics = rf->tm;
  if (os2) std::memcpy(&o.otmPanoseNumber, os2->panose, sizeof o.otmPanoseNumber);
  o.otmfsSelection = os2 ? os2->fsSelection : 0;
  o.otmfsType = os2 ? os2->fsType : 0;
  o.otmsCharSlopeRise = hhea ? hhea->caret_Slope_Rise : 1;
  o.otmsCharSlopeRun = hhea ? hhea->caret_Slope_Run : 0;
  // The angle is a 16.16 fixed-point number of degrees and is reported in tenths, so -12 degrees
  // gives -120.
  o.otmItalicAngle = post ? (int)(post->italicAngle >> 16) * 10 : 0;
  o.otmEMSquare = (UINT)m.upem;
  o.otmAscent = Y(os2 ? os2->sTypoAscender : m.hhea_ascent);
  // Typographic descenders are negative below the baseline, while `hhea_descent` is held as
  // positive, so the substitute has its sign turned to match.
  o.otmDescent = Y(os2 ? os2->sTypoDescender : -m.hhea_descent);
  o.otmLineGap = (UINT)Y(os2 ? os2->sTypoLineGap : m.line_gap);
  o.otmsCapEmHeight = (UINT)Y(os2 && os2->version >= 2 ? os2->sCapHeight : 0);
  o.otmsXHeight = (UINT)Y(os2 && os2->version >= 2 ? os2->sxHeight : 0);
  // Font coordinates grow upwards, so the box's top is yMax and its bottom yMin.
  o.otmrcFontBox = RECT{X(face->bbox.xMin), Y(face->bbox.yMax), X(face->bbox.xMax), Y(face->bbox.yMin)};
  o.otmMacAscent = Y(m.hhea_ascent);
  o.otmMacDescent = -Y(m.hhea_descent);
  o.otmMacLineGap = (UINT)Y(m.line_gap);
  o.otmusMinimumPPEM = 9;
  if (os2) {
    o.otmptSubscriptSize = POINT{X(os2->ySubscriptXSize), Y(os2->ySubscriptYSize)};
    o.otmptSubscriptOffset = POINT{X(os2->ySubscriptXOffset), Y(os2->ySubscriptYOffset)};
    o.otmptSuperscriptSize = POINT{X(os2->ySuperscriptXSize), Y(os2->ySuperscriptYSize)};
    o.otmptSuperscriptOffset = POINT{X(os2->ySuperscriptXOffset), Y(os2->ySuperscriptYOffset)};
    // At small sizes the line's thickness could round to 0 and vanish, so it is at least one
    // pixel. The underline below gets the same treatment.
    o.otmsStrikeoutSize = (UINT)std::max(1, Y(os2->yStrikeoutSize));
    o.otmsStrikeoutPosition = Y(os2->yStrikeoutPosition);
  }
  o.otmsUnderscoreSize = post ? std::max(1, Y(post->underlineThickness)) : 1;
  o.otmsUnderscorePosition = post ? Y(post->underlinePosition) : -1;
  // These fields hold offsets from the start of the structure in place of pointers, as Windows
  // defines them. That is why the block can be copied to the caller's memory unchanged.
  o.otmpFamilyName = (PSTR)(uintptr_t)offsets[0];
  o.otmpFaceName = (PSTR)(uintptr_t)offsets[1];
  o.otmpStyleName = (PSTR)(uintptr_t)offsets[2];
  o.otmpFullName = (PSTR)(uintptr_t)offsets[3];
  std::memcpy(buf.data(), &o, sizeof o);
  for (int i = 0; i < 4; ++i) std::memcpy(buf.data() + offsets[i], strings[i].c_str(), (strings[i].size() + 1) * 2);
  // A buffer too small for otmSize itself gets nothing.
  if (cb < sizeof(UINT)) return 0;
  std::memcpy(otm, buf.data(), std::min((size_t)cb, size));
  // After a shortened copy the size field says how much was delivered, not how much there is.
  if (cb < size) otm->otmSize = cb;
  return (UINT)std::min((size_t)cb, size);
}

QVAPI DWORD WINAPI GetFontData(HDC hdc, DWORD table, DWORD offset, PVOID out, DWORD cb) {
  QV_GDI_DC(hdc, GDI_ERROR);
  auto rf = realize(dc);
  if (!rf || rf->device_face) return GDI_ERROR;  // a printer's face has no file here
  const std::vector<uint8_t> &file = rf->face->data;
  const uint8_t *src = nullptr;
  FT_ULong len = 0;
  std::vector<uint8_t> tbl;
  // Table 0 stands for the whole file as it was read from disk.
  if (table == 0) {
    src = file.data();
    len = file.size();
  } else {
    // The tag is stored as its four characters in order; FreeType wants it as a big-endian number.
    FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
    // For 'head' the caller's value 0x64616568 has become 0x68656164 by now. The first call has no
    // buffer and only reports the table's length; the second fills the vector. A table the face
    // doesn't have is an error.
    if (FT_Load_Sfnt_Table(rf->face->unscaled, tag, 0, nullptr, &len)) return GDI_ERROR;
    tbl.resize(len);
    if (len && FT_Load_Sfnt_Table(rf->face->unscaled, tag, 0, tbl.data(), &len)) return GDI_ERROR;
    src = tbl.data();
  }
  // An offset equal to the length is allowed and leaves 0 bytes available. Anything beyond it
  // would make the unsigned subtraction below wrap round.
  if (offset > len) return GDI_ERROR;
  DWORD avail = (DWORD)(len - offset);
  // Without a buffer, or with a count of 0, the call is a question about the size left after
  // `offset`.
  if (!out || cb == 0) return avail;
  DWORD n = std::min(avail, cb);
  std::memcpy(out, src + offset, n);
  return n;
}

QVAPI BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, LPABC out) {
  QV_GDI_DC(hdc, FALSE);
  auto rf = realize(dc);
  if (!rf || !out || last < first) return FALSE;
  // The range includes `last`, so the caller's array needs `last - first + 1` elements.
  for (UINT c = first; c <= last; ++c) out[c - first] = glyph_abc(*rf, glyph_index(*rf, c));
  return TRUE;
}

QVAPI BOOL WINAPI GetCharABCWidthsI(HDC hdc, UINT first, UINT n, LPWORD gi, LPABC out) {
  QV_GDI_DC(hdc, FALSE);
  auto rf = realize(dc);
  if (!rf || !out) return FALSE;
  // With a list the glyphs come from it and `first` is ignored; without one they are the `n`
  // consecutive indices from `first`.
  for (UINT i = 0; i < n; ++i) out[i] = glyph_abc(*rf, gi ? gi[i] : first + i);
  return TRUE;
}

QVAPI BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT out) {
  QV_GDI_DC(hdc, FALSE);
  auto rf = realize(dc);
  if (!rf || !out || last < first) return FALSE;
  // Advances are in device pixels, so dividing by the horizontal scale returns logical units: 12
  // pixels at a scale of 2 give 6.
  double sx = std::fabs(scale_x(dc.st));
  for (UINT c = first; c <= last; ++c)
    out[c - first] = (INT)std::lround(glyph_advance(*rf, glyph_index(*rf, c)) / sx);
  return TRUE;
}

QVAPI BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT out) {
  return GetCharWidth32W(hdc, first, last, out);
}

// Writes one index per UTF-16 unit, `c` in all. The length is explicit, so the string needs no
// terminator, and a negative count is refused.
QVAPI DWORD WINAPI GetGlyphIndicesW(HDC hdc, LPCWSTR s, int c, LPWORD out, DWORD flags) {
  QV_GDI_DC(hdc, GDI_ERROR);
  auto rf = realize(dc);
  if (!rf || !s || !out || c < 0) return GDI_ERROR;
  for (int i = 0; i < c; ++i) {
    FT_UInt g = glyph_index(*rf, s[i]);
    // A missing glyph is 0xFFFF if the caller asked for marking, else 0, the font's missing-glyph
    // box.
    out[i] = (WORD)(g ? g : (flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF : 0);
  }
  return (DWORD)c;
}

// Tests each pair of the 224 characters from 0x20 to 0xFF, up to 50176 pairs, and does so for a
// call that only asks for the count too. Callers do better to keep the result than to ask again.
QVAPI DWORD WINAPI GetKerningPairsW(HDC hdc, DWORD n, LPKERNINGPAIR out) {
  QV_GDI_DC(hdc, 0);
  auto rf = realize(dc);
  if (!rf || rf->device_face || !FT_HAS_KERNING(rf->ft)) return 0;
  // Only the legacy 'kern' table is read, for the Latin-1 range.
  std::vector<KERNINGPAIR> pairs;
  for (UINT a = 0x20; a < 0x100; ++a) {
    FT_UInt ga = glyph_index(*rf, a);
    if (!ga) continue;
    for (UINT b = 0x20; b < 0x100; ++b) {
      FT_UInt gb = glyph_index(*rf, b);
      FT_Vector k;
      // Only pairs with a horizontal adjustment are kept. The value is in 1/64 pixel at the
      // realised size, so -64 is stored as -1.
      if (!gb || FT_Get_Kerning(rf->ft, ga, gb, FT_KERNING_DEFAULT, &k) || k.x == 0) continue;
      pairs.push_back(KERNINGPAIR{(WORD)a, (WORD)b, (int)(k.x >> 6)});
    }
  }
  // Without a buffer the result is the number of pairs, so the caller can allocate; with one, at
  // most `n` pairs are copied.
  if (!out) return (DWORD)pairs.size();
  DWORD m = std::min(n, (DWORD)pairs.size());
  std::copy(pairs.begin(), pairs.begin() + m, out);
  return m;
}

// Adds the file's faces to this process's catalogue, where name lookups and enumerations find
// them, and returns how many there were. 0 means that the path didn't resolve or the file holds no
// usable face.
QVAPI int WINAPI AddFontResourceExW(LPCWSTR name, DWORD, PVOID) {
  if (!name) return 0;
  auto host = qv::host_path(qv::wview(name));
  if (!host) return 0;
  std::string file = *host;
  std::lock_guard g(lock());
  // Loads the installed faces first, so the added ones come after them and lose a tie in
  // best_of_family to an installed face of the same family and style.
  catalog();
  int added = 0;
  // The number of faces isn't asked for: the loop ends at the first index describe rejects. A
  // plain font file gives 1, a collection one for each face up to there.
  for (int index = 0;; ++index) {
    FaceInfo info;
    if (!describe(file, index, info)) break;
    the_catalog().faces.push_back(info);
    ++added;
  }
  return added;
}

// Takes all faces of the file out of the catalogue, so new lookups no longer find them. A font
// already realised keeps working, because its FontFace holds its own copy of the description and
// the bytes.
QVAPI BOOL WINAPI RemoveFontResourceExW(LPCWSTR name, DWORD, PVOID) {
  if (!name) return FALSE;
  auto host = qv::host_path(qv::wview(name));
  if (!host) return FALSE;
  std::string file = *host;
  std::lock_guard g(lock());
  auto &faces = the_catalog().faces;
  auto before = faces.size();
  // The path must equal the stored one character for character, which it does when both calls
  // resolve to the same host path.
  faces.erase(std::remove_if(faces.begin(), faces.end(), [&](const FaceInfo &f) { return f.file == file; }),
              faces.end());
  // False when no catalogue entry came from that file.
  return faces.size() != before;
}
