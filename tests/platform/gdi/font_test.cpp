// Fonts against the font files themselves: outlines and tables as fontTools reads them, the families
// fontconfig has installed, and metrics from the OS/2 table.
#include <cstring>
#include <set>
#include <sstream>

#include "gdi_fixture.h"
#include "qv/text.h"
#include "qvtest.h"

namespace {

using gditest::Gdi;

// The arguments are spliced into the command as they stand, so callers quote paths and characters
// themselves. A failing script is recorded as a test failure, yet its output is still returned and
// the caller goes on. Tests that use this skip first when no Python was found.
std::string dump(const std::string &args) {
  std::string out;
  std::string cmd = gditest::python() + " " + gditest::quote(std::string(QV_GDI_TEST_DIR) + "/fonttools_dump.py") + " " + args;
  EXPECT_EQ(qvtest::run(cmd, &out), 0) << cmd;
  return out;
}

// Holds a memory DC with one font selected for as long as the object lives. A negative height asks
// for an em size, a positive one for a cell height, as in CreateFontW.
struct FontDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
  FontDc(const char16_t *face, int height, int weight = FW_NORMAL, bool italic = false) {
    font = CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0, face);
    old = SelectObject(dc, font);
  }
  ~FontDc() {
    // The order matters: the font must be out of the DC before it is deleted, and the former
    // object can be selected back only while the DC exists.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
};

struct Point {
  long x, y;
  bool on;
  // Exact comparison, including whether the point lies on the curve: two outlines with the same
  // coordinates but different curve flags are different.
  bool operator==(const Point &o) const { return x == o.x && y == o.y && on == o.on; }
};
using Contour = std::vector<Point>;

// Contours out of GGO_NATIVE records: the start point, line points, and spline points of which only the
// last of each record lies on the curve. A closing point equal to the start is the start itself.
std::vector<Contour> parse_native(const std::vector<BYTE> &buf) {
  std::vector<Contour> out;
  size_t at = 0;
  // Reads a 16.16 FIXED, whose fraction is stored before its integer part, so as one little-endian
  // number the integer is the high half. The shift drops the fraction and rounds down: 5.5 is
  // 0x00058000 and gives 5. Copying the bytes avoids any demand on the buffer's alignment.
  auto fixed = [](const BYTE *p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return (long)(v >> 16);
  };
  while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
    TTPOLYGONHEADER h;
    std::memcpy(&h, buf.data() + at, sizeof h);
    EXPECT_EQ(h.dwType, (DWORD)TT_POLYGON_TYPE);
    // The 16-byte header holds its size, its type and then the start point, whose x is at offset 8
    // and y at offset 12. The start point is always on the curve.
    Contour c{{fixed(buf.data() + at + 8), fixed(buf.data() + at + 12), true}};
    // The cb field counts the header and all curve records of this contour, so it marks both where
    // the inner loop stops and where the next contour's header begins.
    size_t p = at + sizeof h, end = at + h.cb;
    while (p < end) {
      WORD type, count;
      std::memcpy(&type, buf.data() + p, 2);
      std::memcpy(&count, buf.data() + p + 2, 2);
      for (WORD i = 0; i < count; ++i) {
        const BYTE *pt = buf.data() + p + 4 + i * 8;
        // In a line record each point is on the curve. In a spline record with three points, the
        // first two are control points and the third is on the curve.
        bool on = type == TT_PRIM_LINE || i + 1 == count;
        c.push_back(Point{fixed(pt), fixed(pt + 4), on});
      }
      // A record is two 16-bit fields and count points of 8 bytes each, so three points take 4 +
      // 24 = 28 bytes.
      p += 4 + (size_t)count * 8;
    }
    // Dropping the repeated start gives each contour the same number of points as the font file
    // lists. The size check keeps a contour that consists of its start point alone.
    if (c.size() > 1 && c.back() == c.front()) c.pop_back();
    out.push_back(c);
    at = end;
  }
  return out;
}

// Compares closed contours whatever point each begins with, by trying every rotation: P Q R equals
// Q R P at shift 2. The direction must agree, so a reversed contour does not match, and two empty
// contours count as different because no shift is tried.
bool same_cycle(const Contour &a, const Contour &b) {
  if (a.size() != b.size()) return false;
  for (size_t shift = 0; shift < a.size(); ++shift) {
    bool all = true;
    for (size_t i = 0; i < a.size() && all; ++i) all = a[i] == b[(i + shift) % b.size()];
    if (all) return true;
  }
  return false;
}

TEST(GdiFonts, GlyphOutlinesMatchTheFontFile) {
  if (gditest::python().empty()) GTEST_SKIP() << "no python3 with fontTools";
  auto file = gditest::font_file("Liberation Sans");
  for (char16_t ch : {u'a', u'O', u'&', u'g', u'i'}) {
    SCOPED_TRACE((char)ch);
    std::istringstream in(dump("glyph " + gditest::quote(file.string()) + " " + gditest::quote(std::string(1, (char)ch))));
    std::string word;
    int gid = 0;
    in >> word >> gid;
    // The script's output is the glyph index, then x, y and an on-curve flag for each point, with
    // "end" after each contour. Every "end" opens a new contour, so after the last one an empty
    // contour is left over, which is popped below.
    std::vector<Contour> want(1);
    while (in >> word) {
      if (word == "end") {
        want.emplace_back();
        continue;
      }
      long y;
      int on;
      in >> y >> on;
      // The x value arrives as a word because the same position may hold "end"; it is turned into
      // a number once that is ruled out.
      want.back().push_back(Point{std::stol(word), y, on != 0});
    }
    want.pop_back();

    // At 2048 pixels per em (the font's own units) and unhinted, outline points are font units exactly.
    FontDc f(u"Liberation Sans", -2048);
    // Each FIXED is written fraction first, so {0, 1} is 1.0 and {1, 0} would be a tiny fraction.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm;
    DWORD size = GetGlyphOutlineW(f.dc, ch, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
    // GDI_ERROR is the largest DWORD, so it would pass the test for a size above zero and must be
    // excluded separately, before the size is used to allocate.
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> buf(size);
    ASSERT_EQ(GetGlyphOutlineW(f.dc, ch, GGO_NATIVE | GGO_UNHINTED, &gm, size, buf.data(), &identity), size);
    auto got = parse_native(buf);
    ASSERT_EQ(got.size(), want.size());
    // Contours must come in the file's order, but each may start at another of its points.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_cycle(got[i], want[i])) << "contour " << i;

    WORD index = 0;
    WCHAR s[1] = {ch};
    ASSERT_EQ(GetGlyphIndicesW(f.dc, s, 1, &index, 0), 1u);
    EXPECT_EQ(index, gid);
    // The same glyph by index.
    EXPECT_EQ(GetGlyphOutlineW(f.dc, index, GGO_NATIVE | GGO_UNHINTED | GGO_GLYPH_INDEX, &gm, 0, nullptr, &identity), size);
  }
}

TEST(GdiFonts, GlyphMetricsBitmapsAndTransforms) {
  FontDc f(u"Liberation Sans", -40);
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  DWORD size = GetGlyphOutlineW(f.dc, u'L', GGO_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(size, GDI_ERROR);
  // One bit per pixel, with rows padded to 4 bytes: a box 20 wide takes (20 + 31) / 32 * 4 = 4
  // bytes a row, one 33 wide takes 8.
  EXPECT_EQ(size, ((gm.gmBlackBoxX + 31) / 32) * 4 * gm.gmBlackBoxY);
  std::vector<BYTE> bits(size);
  GetGlyphOutlineW(f.dc, u'L', GGO_BITMAP, &gm, size, bits.data(), &identity);
  int pitch = (int)((gm.gmBlackBoxX + 31) / 32) * 4;
  // Rows run from the top, and the leftmost pixel is the highest bit of its byte: x = 9 is in byte
  // 1, shifted right by 6.
  auto on = [&](int x, int y) { return (bits[(size_t)y * pitch + x / 8] >> (7 - x % 8)) & 1; };
  // An L: the stem fills the left column top to bottom, the foot the whole bottom row.
  EXPECT_TRUE(on(0, 0));
  EXPECT_FALSE(on((int)gm.gmBlackBoxX - 1, 0));
  EXPECT_TRUE(on((int)gm.gmBlackBoxX - 1, (int)gm.gmBlackBoxY - 1));
  EXPECT_GT(gm.gmptGlyphOrigin.y, 20);
  EXPECT_GT(gm.gmCellIncX, (SHORT)gm.gmBlackBoxX);
  // Turned a quarter left, the advance points up.
  MAT2 rot{{0, 0}, {0, 1}, {0, -1}, {0, 0}};
  GetGlyphOutlineW(f.dc, u'L', GGO_METRICS, &gm, 0, nullptr, &rot);
  EXPECT_EQ(gm.gmCellIncX, 0);
  // Device y grows downwards, so an advance that points up is negative.
  EXPECT_LT(gm.gmCellIncY, 0);
  // The matrix is required even when just metrics are asked for; a null one is an error, not the
  // identity.
  EXPECT_EQ(GetGlyphOutlineW(f.dc, u'L', GGO_METRICS, &gm, 0, nullptr, nullptr), GDI_ERROR);
  // A space has no outline: size 0, one-pixel black box.
  EXPECT_EQ(GetGlyphOutlineW(f.dc, u' ', GGO_NATIVE, &gm, 0, nullptr, &identity), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 1u);
}

TEST(GdiFonts, FontDataIsTheFileAndItsTables) {
  if (gditest::python().empty()) GTEST_SKIP() << "no python3 with fontTools";
  auto file = gditest::font_file("DejaVu Sans");
  FontDc f(u"DejaVu Sans", -16);
  // Table 0 stands for the whole font file, and a null buffer asks for the size.
  EXPECT_EQ(GetFontData(f.dc, 0, 0, nullptr, 0), (DWORD)std::filesystem::file_size(file));
  for (const char *tag : {"head", "cmap", "OS/2", "glyf", "name"}) {
    SCOPED_TRACE(tag);
    std::string hex = dump("table " + gditest::quote(file.string()) + " " + gditest::quote(tag));
    // The macro puts the first letter in the lowest byte, so "head" becomes 0x64616568, whose
    // bytes in memory spell the tag in order.
    DWORD t = MAKE_TT_TABLE_NAME(tag[0], tag[1], tag[2], tag[3]);
    DWORD size = GetFontData(f.dc, t, 0, nullptr, 0);
    // The script prints two hex digits per byte, so the table is half as long as its text.
    ASSERT_EQ(size, hex.size() / 2);
    std::vector<BYTE> buf(size);
    ASSERT_EQ(GetFontData(f.dc, t, 0, buf.data(), size), size);
    static const char digits[] = "0123456789abcdef";
    std::string ours;
    for (BYTE b : buf) ours += {digits[b >> 4], digits[b & 15]};
    EXPECT_EQ(ours, hex);
    // From an offset, and a short buffer.
    BYTE four[4];
    // A buffer shorter than the table is filled as far as it goes, and the count returned is the
    // bytes copied, not the table's size. An offset beyond the end is an error.
    ASSERT_EQ(GetFontData(f.dc, t, 2, four, 4), 4u);
    EXPECT_EQ(std::memcmp(four, buf.data() + 2, 4), 0);
    EXPECT_EQ(GetFontData(f.dc, t, size + 1, four, 4), GDI_ERROR);
  }
  EXPECT_EQ(GetFontData(f.dc, MAKE_TT_TABLE_NAME('n', 'o', 'n', 'e'), 0, nullptr, 0), GDI_ERROR);
}

// The set passed through the LPARAM folds repeated calls for one family together, so this checks
// which families are listed, not how often. Returning nonzero keeps the enumeration going.
int CALLBACK collect_family(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM p) {
  EXPECT_EQ(type, (DWORD)TRUETYPE_FONTTYPE);
  ((std::set<std::u16string> *)p)->insert(lf->lfFaceName);
  return 1;
}

TEST(GdiFonts, EnumerationListsTheInstalledFamilies) {
  if (gditest::python().empty()) GTEST_SKIP() << "no python3 with fontTools";
  // fc-list ends each path with a colon, which sed strips; sort -u drops files listed more than
  // once. Newlines become NULs so that xargs -0 passes paths containing spaces as single
  // arguments.
  std::string files;
  ASSERT_EQ(qvtest::run("fc-list :fontformat=TrueType file | sed 's/: *$//' | sort -u | tr '\\n' '\\0' | "
                        "xargs -0 " + gditest::python() + " " +
                        gditest::quote(std::string(QV_GDI_TEST_DIR) + "/fonttools_dump.py") + " names",
                        &files),
            0);
  std::set<std::u16string> want;
  std::istringstream in(files);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) want.insert(qv::to_utf16(line));
  // With no expected families, an enumeration that found nothing would pass as equal.
  ASSERT_FALSE(want.empty());
  // Beside them the Windows families the metric-compatible faces serve, as Windows' own list has them; the other
  // names the map serves (substitutes, raster and symbol faces, look-alikes) are not listed.
  for (const auto &[windows, stand_in] : {std::pair{u"Arial", u"Liberation Sans"},
                                          std::pair{u"Arial Narrow", u"Liberation Sans Narrow"},
                                          std::pair{u"Times New Roman", u"Liberation Serif"},
                                          std::pair{u"Courier New", u"Liberation Mono"}})
    if (want.count(stand_in)) want.insert(windows);
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  // DEFAULT_CHARSET together with an empty face name asks for every family in every character set.
  lf.lfCharSet = DEFAULT_CHARSET;
  std::set<std::u16string> got;
  EnumFontFamiliesExW(dc, &lf, collect_family, (LPARAM)&got, 0);
  EXPECT_EQ(got, want);
  // The set is shared by both calls, so families left from the first would hide any that the older
  // function fails to list.
  got.clear();
  EnumFontFamiliesW(dc, nullptr, collect_family, (LPARAM)&got);
  EXPECT_EQ(got, want);
  DeleteDC(dc);
}

// The face is the name to look for; the callback fills in the rest when it meets that name. If the
// name never comes up, calls stays 0 and the other fields keep their zeroed values.
struct Listed {
  std::u16string face, full;
  LOGFONTW lf;
  NEWTEXTMETRICW tm;
  int calls = 0;
};

int CALLBACK find_listed(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD, LPARAM p) {
  auto *want = (Listed *)p;
  // Other families are passed over, but the enumeration goes on after a match too, so that a
  // family listed twice shows up as two calls.
  if (want->face != lf->lfFaceName) return 1;
  ++want->calls;
  want->full = ((const ENUMLOGFONTEXW *)lf)->elfFullName;
  want->lf = *lf;
  want->tm = ((const NEWTEXTMETRICEXW *)tm)->ntmTm;
  return 1;
}

// A listed Windows family is its stand-in under the Windows name: once per family, with the stand-in's metrics,
// and the LOGFONT the list gives creates the stand-in.
TEST(GdiFonts, TheListOfEveryFamilyOffersArialAsTheFaceThatServesIt) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Runs a complete enumeration for each name and does not ask for the face directly: a direct
  // request is also answered for mapped names, so it could not tell whether the list contains
  // them.
  auto entry = [&](const char16_t *face) {
    Listed l{face};
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &all, find_listed, (LPARAM)&l, 0);
    return l;
  };
  Listed arial = entry(u"Arial"), liberation = entry(u"Liberation Sans");
  ASSERT_EQ(liberation.calls, 1) << "no Liberation Sans installed";
  EXPECT_EQ(arial.calls, 1);
  EXPECT_EQ(arial.full.substr(0, 5), u"Arial");
  EXPECT_EQ(arial.tm.tmHeight, liberation.tm.tmHeight);
  EXPECT_EQ(arial.tm.tmAveCharWidth, liberation.tm.tmAveCharWidth);
  EXPECT_EQ(arial.tm.ntmSizeEM, liberation.tm.ntmSizeEM);
  EXPECT_EQ(arial.lf.lfPitchAndFamily, liberation.lf.lfPitchAndFamily);
  HFONT font = CreateFontIndirectW(&arial.lf);
  HGDIOBJ old = SelectObject(dc, font);
  WCHAR face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  // The LOGFONT still carries the name Arial, while the face reported after selection is the one
  // that really serves it.
  EXPECT_EQ(std::u16string(face), u"Liberation Sans");
  SelectObject(dc, old);
  DeleteObject(font);
  for (const char16_t *unlisted : {u"Helvetica", u"MS Shell Dlg", u"Tahoma", u"Wingdings", u"System"})
    EXPECT_EQ(entry(unlisted).calls, 0) << qv::to_utf8(unlisted);
  DeleteDC(dc);
}

struct Style {
  std::u16string face, style;
  LONG weight;
  BYTE italic;
  DWORD flags;
};

// Appends one record per style, so the caller has to empty the vector between enumerations.
int CALLBACK collect_style(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD, LPARAM p) {
  auto *e = (const ENUMLOGFONTEXW *)lf;
  auto *n = (const NEWTEXTMETRICEXW *)tm;
  ((std::vector<Style> *)p)->push_back({lf->lfFaceName, e->elfStyle, lf->lfWeight, lf->lfItalic, n->ntmTm.ntmFlags});
  return 1;
}

TEST(GdiFonts, EnumeratingOneFaceGivesItsStyles) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // The literal's size includes its terminator, 16 units or 32 bytes here. When a shorter name is
  // copied over it later, that terminator ends the name and the old tail is ignored.
  std::memcpy(lf.lfFaceName, u"Liberation Sans", sizeof(u"Liberation Sans"));
  std::vector<Style> styles;
  // With a face name given, the enumeration returns the styles of that family instead of one entry
  // per family.
  EnumFontFamiliesExW(dc, &lf, collect_style, (LPARAM)&styles, 0);
  ASSERT_EQ(styles.size(), 4u);
  int bold_italic = 0;
  for (const Style &s : styles) {
    EXPECT_EQ(s.face, u"Liberation Sans");
    if (s.weight == FW_BOLD && s.italic) {
      ++bold_italic;
      EXPECT_EQ(s.style, u"Bold Italic");
      // The other flag bits are masked off, so further properties of the face do not matter.
      EXPECT_EQ(s.flags & (NTM_BOLD | NTM_ITALIC), (DWORD)(NTM_BOLD | NTM_ITALIC));
    }
  }
  EXPECT_EQ(bold_italic, 1);
  // A Windows name the fixed map serves is installed as far as an application asking for it can tell: its
  // styles are the mapped family's, under the Windows name (a page watermark in "Arial" looks for them).
  std::memcpy(lf.lfFaceName, u"Arial", sizeof(u"Arial"));
  styles.clear();
  EnumFontFamiliesExW(dc, &lf, collect_style, (LPARAM)&styles, 0);
  ASSERT_EQ(styles.size(), 4u);
  for (const Style &s : styles) EXPECT_EQ(s.face, u"Arial");
  // A name neither installed nor mapped finds nothing.
  std::memcpy(lf.lfFaceName, u"No Such Face", sizeof(u"No Such Face"));
  styles.clear();
  EnumFontFamiliesExW(dc, &lf, collect_style, (LPARAM)&styles, 0);
  EXPECT_TRUE(styles.empty());
  DeleteDC(dc);
}

struct FaceCase {
  const char16_t *asked;
  int weight;
  bool italic;
  const char16_t *face;
};

// Requested names on the left, the face that must really be selected on the right. The last row
// asks in lower case and expects the family's own spelling, so matching ignores case.
const FaceCase kFaces[] = {
    {u"Arial", FW_NORMAL, false, u"Liberation Sans"},
    {u"Times New Roman", FW_BOLD, false, u"Liberation Serif"},
    {u"Courier New", FW_NORMAL, true, u"Liberation Mono"},
    {u"MS Shell Dlg", FW_NORMAL, false, u"Liberation Sans"},
    {u"Tahoma", FW_NORMAL, false, u"DejaVu Sans"},
    {u"DejaVu Serif", FW_NORMAL, false, u"DejaVu Serif"},
    {u"liberation mono", FW_NORMAL, false, u"Liberation Mono"},
};

TEST(GdiFonts, FaceNamesMapToInstalledFamilies) {
  for (const FaceCase &c : kFaces) {
    SCOPED_TRACE(qv::to_utf8(c.asked));
    FontDc f(c.asked, -16, c.weight, c.italic);
    WCHAR face[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(f.dc, LF_FACESIZE, face), 0);
    EXPECT_EQ(std::u16string(face), c.face);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(f.dc, &tm));
    // Weights are compared as bold or not bold, since the face found may have a weight slightly
    // different from the one asked for.
    EXPECT_EQ(tm.tmWeight >= FW_BOLD, c.weight >= FW_BOLD);
    EXPECT_EQ(tm.tmItalic != 0, c.italic);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  }
}

TEST(GdiFonts, HeightsAreEmOrCellHeightsAndMetricsComeFromTheFile) {
  if (gditest::python().empty()) GTEST_SKIP() << "no python3 with fontTools";
  auto file = gditest::font_file("Liberation Sans");
  std::istringstream in(dump("metrics " + gditest::quote(file.string())));
  long upem, win_ascent, win_descent, advance_a;
  in >> upem >> win_ascent >> win_descent >> advance_a;
  {
    // With the em height equal to the font's units per em, one pixel is one font unit, and the
    // file's values can be compared without scaling.
    FontDc f(u"Liberation Sans", -(int)upem);
    TEXTMETRICW tm;
    GetTextMetricsW(f.dc, &tm);
    EXPECT_EQ(tm.tmAscent, win_ascent);
    EXPECT_EQ(tm.tmDescent, win_descent);
    // Internal leading is the part of the cell beyond the em: ascent plus descent, less the em
    // height.
    EXPECT_EQ(tm.tmInternalLeading, win_ascent + win_descent - upem);
    INT width = 0;
    GetCharWidth32W(f.dc, u'A', u'A', &width);
    EXPECT_NEAR(width, advance_a, 2);
    ABC abc;
    ASSERT_TRUE(GetCharABCWidthsW(f.dc, u'A', u'A', &abc));
    // The A and C spacings may be negative, and the three together make up the advance. Casting
    // the unsigned B keeps the sum signed.
    EXPECT_EQ(abc.abcA + (int)abc.abcB + abc.abcC, width);
  }
  {
    FontDc f(u"Liberation Sans", 100);  // positive: the cell height
    TEXTMETRICW tm;
    GetTextMetricsW(f.dc, &tm);
    EXPECT_NEAR(tm.tmHeight, 100, 1);
  }
  FontDc f(u"Liberation Sans", -100);  // negative: the em height
  TEXTMETRICW tm;
  GetTextMetricsW(f.dc, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 100);
  UINT size = GetOutlineTextMetricsW(f.dc, 0, nullptr);
  // The names are stored behind the structure in the same buffer, so the size needed is more than
  // that of the structure alone.
  ASSERT_GT(size, sizeof(OUTLINETEXTMETRICW));
  std::vector<BYTE> buf(size);
  ASSERT_EQ(GetOutlineTextMetricsW(f.dc, size, (OUTLINETEXTMETRICW *)buf.data()), size);
  auto *otm = (OUTLINETEXTMETRICW *)buf.data();
  EXPECT_EQ(otm->otmEMSquare, (UINT)upem);
  // The otmp fields are typed as pointers but hold byte offsets from the start of the structure,
  // so each is added to the buffer's address.
  EXPECT_EQ(std::u16string((const char16_t *)(buf.data() + (uintptr_t)otm->otmpFamilyName)), u"Liberation Sans");
  EXPECT_EQ(std::u16string((const char16_t *)(buf.data() + (uintptr_t)otm->otmpStyleName)), u"Regular");
}

}  // namespace

namespace {

int CALLBACK count_faces(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM p) {
  ++*(int *)p;
  return 1;
}

int faces_named(const char16_t *name) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies the terminator as well, at two bytes a unit. The name with its terminator must fit the
  // 32 units of lfFaceName.
  std::memcpy(lf.lfFaceName, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  int n = 0;
  EnumFontFamiliesExW(dc, &lf, count_faces, (LPARAM)&n, 0);
  DeleteDC(dc);
  return n;
}

TEST(GdiFonts, AddedFontFilesJoinTheFacesUntilRemoved) {
  if (gditest::python().empty()) GTEST_SKIP() << "no python3 with fontTools";
  // This host folder is what the Windows path C:\Fonts in the calls below refers to.
  auto folder = qvtest::root() / "drive_c" / "Fonts";
  std::filesystem::create_directories(folder);
  auto copy = folder / "private.ttf";
  // Writes a copy of an installed font under a family name no other font has, so that a match can
  // come from this file alone.
  dump("rename " + gditest::quote(gditest::font_file("DejaVu Serif").string()) + " " + gditest::quote(copy.string()) +
       " 'Private Test Face'");
  ASSERT_TRUE(std::filesystem::exists(copy));
  // The file already exists here, yet the face must not be found: being on disk is not enough
  // without the call that adds it.
  EXPECT_EQ(faces_named(u"Private Test Face"), 0);
  ASSERT_EQ(AddFontResourceExW(u"C:\\Fonts\\private.ttf", FR_PRIVATE, nullptr), 1);
  EXPECT_EQ(faces_named(u"Private Test Face"), 1);
  {
    // The inner block ends the font's life before the file is removed, so the face is not in use
    // at that moment.
    FontDc f(u"Private Test Face", -20);
    WCHAR face[LF_FACESIZE];
    GetTextFaceW(f.dc, LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(face), u"Private Test Face");
  }
  // Removal names the same path and the same flag as the call that added the file. The count
  // afterwards must be back at 0.
  EXPECT_TRUE(RemoveFontResourceExW(u"C:\\Fonts\\private.ttf", FR_PRIVATE, nullptr));
  EXPECT_EQ(faces_named(u"Private Test Face"), 0);
  // The function returns the number of fonts added, so a file that does not exist gives 0.
  EXPECT_EQ(AddFontResourceExW(u"C:\\Fonts\\missing.ttf", FR_PRIVATE, nullptr), 0);
}

}  // namespace
