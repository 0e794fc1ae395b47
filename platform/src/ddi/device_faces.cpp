// The faces a printer holds itself: asked of its graphics driver once per PDEV (DrvQueryFont with face 0 for
// the count, then each face's IFIMETRICS and glyph set), and the advances of their glyphs (DrvQueryFontData).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "ddi_draw.h"

namespace qv::ddi {
namespace {

// No printer holds more faces than this; a larger count is a driver fault.
constexpr ULONG kMaxDeviceFaces = 4096;
// An IFIMETRICS with its names stays well under this.
constexpr ULONG kMaxMetricsBytes = 64 * 1024;

std::u16string name_at(const IFIMETRICS &ifi, PTRDIFF offset) {
  if (offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || static_cast<ULONG>(offset) >= ifi.cjThis) return {};
  const auto *text = reinterpret_cast<const char16_t *>(reinterpret_cast<const BYTE *>(&ifi) + offset);
  size_t room = (ifi.cjThis - static_cast<ULONG>(offset)) / sizeof(char16_t), n = 0;
  while (n < room && text[n]) ++n;
  return std::u16string(text, n);
}

// The glyph set's characters and handles; a set whose runs do not hold together gives none.
void read_glyph_set(const FD_GLYPHSET *set, gdi::DeviceFaceInfo &face) {
  if (!set || set->cRuns > 0xFFFF) return;
  size_t total = 0;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN &run = set->awcrun[r];
    total += run.cGlyphs;
    if (total > 0x10000 || size_t{run.wcLow} + run.cGlyphs > 0x10000) {
      face.glyphs.clear();
      return;
    }
    for (USHORT k = 0; k < run.cGlyphs; ++k)
      face.glyphs.set(static_cast<char16_t>(run.wcLow + k), static_cast<UINT>(run.phg ? run.phg[k] : run.wcLow + k));
  }
}

std::shared_ptr<gdi::DeviceFaceInfo> describe(const IFIMETRICS *ifi, ULONG number) {
  if (!ifi || ifi->cjThis < sizeof(IFIMETRICS) || ifi->cjThis > kMaxMetricsBytes) return nullptr;
  auto face = std::make_shared<gdi::DeviceFaceInfo>();
  face->face = number;
  face->ifi.assign((ifi->cjThis + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR), 0);
  std::memcpy(face->ifi.data(), ifi, ifi->cjThis);
  const auto &m = *reinterpret_cast<const IFIMETRICS *>(face->ifi.data());
  face->family = name_at(m, m.dpwszFamilyName);
  if (face->family.empty()) return nullptr;
  face->units_per_em = m.fwdUnitsPerEm > 0 ? m.fwdUnitsPerEm : 1000;
  face->ascender = m.fwdWinAscender;
  face->descender = m.fwdWinDescender;
  face->line_gap = std::max<int>(0, m.fwdMacLineGap);
  face->average_width = m.fwdAveCharWidth;
  face->max_width = m.fwdMaxCharInc;
  face->weight = m.usWinWeight ? m.usWinWeight : FW_NORMAL;
  face->italic = (m.fsSelection & 1) != 0;  // FM_SEL_ITALIC
  face->fixed_pitch = (m.jWinPitchAndFamily & 3) == FIXED_PITCH;
  face->char_set = m.jWinCharSet;
  face->pitch_and_family = m.jWinPitchAndFamily;
  face->first_char = m.wcFirstChar;
  face->last_char = m.wcLastChar;
  face->default_char = m.wcDefaultChar;
  face->break_char = m.wcBreakChar;
  return face;
}

}  // namespace

std::vector<std::shared_ptr<const gdi::DeviceFaceInfo>> device_faces_of(PrinterDevice &d) {
  std::lock_guard g(d.faces_lock);
  if (d.faces_known) return d.faces;
  d.faces_known = true;
  auto query = d.entry<PFN_DrvQueryFont>(INDEX_DrvQueryFont);
  if (!query || !d.dhpdev) return d.faces;
  // A count in DEVINFO is taken as it stands; without one the driver is asked with face 0.
  ULONG_PTR id = 0;
  ULONG_PTR count = d.dev.cFonts != 0 && d.dev.cFonts != static_cast<ULONG>(-1)
                        ? d.dev.cFonts
                        : reinterpret_cast<ULONG_PTR>(query(d.dhpdev, 0, 0, &id));
  count = std::min<ULONG_PTR>(count, kMaxDeviceFaces);
  auto tree = d.entry<PFN_DrvQueryFontTree>(INDEX_DrvQueryFontTree);
  for (ULONG n = 1; n <= count; ++n) {
    auto face = describe(query(d.dhpdev, 0, n, &id), n);
    if (!face) continue;
    if (tree) read_glyph_set(static_cast<const FD_GLYPHSET *>(tree(d.dhpdev, 0, n, QFT_GLYPHSET, &id)), *face);
    if (face->glyphs.empty())
      for (unsigned c = face->first_char; c <= face->last_char && c <= 0xFF; ++c)
        face->glyphs.set(static_cast<char16_t>(c), c);
    d.faces.push_back(std::move(face));
  }
  return d.faces;
}

void forget_device_faces(PrinterDevice &d) {
  std::lock_guard g(d.faces_lock);
  d.faces.clear();
  d.faces_known = false;
}

bool device_glyph_advances(PrinterDevice &d, const std::shared_ptr<const gdi::DeviceFont> &font,
                           const std::vector<UINT> &glyphs, std::vector<int> &out) {
  auto query = d.entry<PFN_DrvQueryFontData>(INDEX_DrvQueryFontData);
  if (!query || !d.dhpdev || !font->device_face()) return false;
  FontObject fo(font, static_cast<int>(d.gdi.ulLogPixelsY));
  out.assign(glyphs.size(), 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    GLYPHDATA gd{};
    if (query(d.dhpdev, &fo, QFD_GLYPHANDBITMAP, glyphs[i], &gd, nullptr, 0) != static_cast<LONG>(FD_ERROR))
      out[i] = static_cast<int>(gd.fxD);
  }
  return true;
}

}  // namespace qv::ddi
