// Font enumeration: families (one call each) or the styles of one family, with the ENUMLOGFONTEXW and
// NEWTEXTMETRICEXW that Windows passes for TrueType fonts.
#include <algorithm>
#include <cstring>
#include <set>

#include "gdi/font_impl.h"
#include "qv/text.h"

namespace qv::gdi {
namespace {

void copy_name(WCHAR *dst, size_t cap, const std::u16string &s) {
  size_t n = std::min(s.size(), cap - 1);
  std::copy(s.begin(), s.begin() + (ptrdiff_t)n, dst);
  dst[n] = 0;
}

const char16_t *script_name(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET: return u"Japanese";
    case SYMBOL_CHARSET: return u"Symbol";
    default: return u"Western";
  }
}

struct Entry {
  ENUMLOGFONTEXW elf{};
  NEWTEXTMETRICEXW ntm{};
};

// The metrics of `lf` realised on `dc` at MM_TEXT, the DC's own state left as it was.
template <class Fill>
void with_realised(Dc &dc, const LOGFONTW &lf, Fill fill) {
  auto saved = dc.st.font;
  DcState keep = dc.st;
  dc.st.font = make_font(lf);
  dc.st.map_mode = MM_TEXT;
  dc.st.window_ext = dc.st.viewport_ext = SIZE{1, 1};
  dc.st.graphics_mode = GM_COMPATIBLE;
  if (auto rf = realize(dc)) fill(*rf);
  dc.st = keep;
  dc.st.font = saved;
}

void fill_metrics(Entry &e, const TEXTMETRICW &tm, bool italic, int weight, UINT em) {
  NEWTEXTMETRICW &n = e.ntm.ntmTm;
  std::memcpy(&n, &tm, offsetof(TEXTMETRICW, tmCharSet) + 1);
  n.ntmFlags = (italic ? NTM_ITALIC : 0) | (weight >= FW_BOLD ? NTM_BOLD : 0) |
               (!italic && weight < FW_BOLD ? NTM_REGULAR : 0);
  n.ntmSizeEM = em;
  n.ntmCellHeight = (UINT)tm.tmHeight;
  n.ntmAvgWidth = (UINT)tm.tmAveCharWidth;
  e.elf.elfLogFont.lfHeight = tm.tmHeight;
  e.elf.elfLogFont.lfWidth = tm.tmAveCharWidth;
}

Entry describe_entry(Dc &dc, const FaceInfo &f, BYTE charset) {
  Entry e;
  LOGFONTW &lf = e.elf.elfLogFont;
  copy_name(lf.lfFaceName, LF_FACESIZE, f.family);
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic ? 255 : 0;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  lf.lfPitchAndFamily = (BYTE)((f.fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) | f.family_bits);
  copy_name(e.elf.elfFullName, LF_FULLFACESIZE, f.full);
  copy_name(e.elf.elfStyle, LF_FACESIZE, f.style);
  copy_name(e.elf.elfScript, LF_FACESIZE, script_name(charset));
  // The metrics are those of the font at its em size of 2048 units scaled to the LOGFONT's height.
  auto face = open_face(f);
  if (!face) return e;
  FT_Face ft = face->unscaled;
  LOGFONTW real = lf;
  real.lfHeight = -(LONG)ft->units_per_EM;
  with_realised(dc, real, [&](const RealFont &rf) {
    fill_metrics(e, rf.tm, f.italic, f.weight, ft->units_per_EM);
    e.ntm.ntmTm.tmCharSet = charset;
  });
  e.ntm.ntmFontSig.fsCsb[0] = (f.japanese ? (1u << 17) : 0) | 1u;
  return e;
}

// A face of the printer's own, with its metrics at its em size as the device gives them.
Entry describe_device_entry(Dc &dc, const DeviceFaceInfo &f) {
  Entry e;
  LOGFONTW &lf = e.elf.elfLogFont;
  copy_name(lf.lfFaceName, LF_FACESIZE, f.family);
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic ? 255 : 0;
  lf.lfCharSet = f.char_set;
  lf.lfOutPrecision = OUT_DEVICE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  lf.lfPitchAndFamily = (BYTE)((f.fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) | (f.pitch_and_family & 0xF0));
  copy_name(e.elf.elfFullName, LF_FULLFACESIZE, f.family);
  copy_name(e.elf.elfStyle, LF_FACESIZE, f.weight >= FW_BOLD ? (f.italic ? u"Bold Italic" : u"Bold")
                                                             : (f.italic ? u"Italic" : u"Regular"));
  copy_name(e.elf.elfScript, LF_FACESIZE, script_name(f.char_set));
  LOGFONTW real = lf;
  real.lfHeight = -f.units_per_em;
  with_realised(dc, real, [&](const RealFont &rf) {
    if (rf.device_face) fill_metrics(e, rf.tm, f.italic, f.weight, (UINT)f.units_per_em);
  });
  return e;
}

// The entry of an installed face listed under the Windows name it serves; the full name keeps the style.
void rename_entry(Entry &e, const FaceInfo &f, const std::u16string &name) {
  copy_name(e.elf.elfLogFont.lfFaceName, LF_FACESIZE, name);
  std::u16string full = f.full;
  if (full.size() >= f.family.size() && qv::iequals(full.substr(0, f.family.size()), f.family))
    full = name + full.substr(f.family.size());
  else
    full = name;
  copy_name(e.elf.elfFullName, LF_FULLFACESIZE, full);
}

std::vector<BYTE> charsets_of(const FaceInfo &f, BYTE wanted) {
  std::vector<BYTE> all;
  all.push_back(f.symbol ? SYMBOL_CHARSET : ANSI_CHARSET);
  if (f.japanese) all.push_back(SHIFTJIS_CHARSET);
  if (wanted == DEFAULT_CHARSET) return all;
  if (std::find(all.begin(), all.end(), wanted) != all.end()) return {wanted};
  return {};
}

int enumerate(HDC hdc, const std::u16string &family, BYTE charset, FONTENUMPROCW proc, LPARAM param,
              bool one_per_family, bool one_charset) {
  QV_GDI_DC(hdc, 0);
  if (!proc) return 0;
  // Copy the list: the callback may create fonts or enumerate again.
  std::vector<FaceInfo> faces = catalog();
  std::vector<std::pair<Entry, DWORD>> entries;
  std::set<std::pair<std::u16string, BYTE>> seen;
  // A printer's own faces come first; an installed family of the same name is still listed after them.
  std::set<std::pair<std::u16string, BYTE>> device_seen;
  if (dc.device)
    for (const auto &f : dc.device->device_faces()) {
      if (!family.empty() && !qv::iequals(f->family, family)) continue;
      if (charset != DEFAULT_CHARSET && charset != f->char_set) continue;
      if (one_per_family && !device_seen.insert({f->family, one_charset ? (BYTE)0 : f->char_set}).second) continue;
      entries.push_back({describe_device_entry(dc, *f), DEVICE_FONTTYPE});
    }
  // The installed faces of `wanted` (every family when empty), listed under `name` when one is given.
  auto add_installed = [&](const std::u16string &wanted, const std::u16string &name) {
    for (const FaceInfo &f : faces) {
      if (!wanted.empty() && !qv::iequals(f.family, wanted)) continue;
      for (BYTE cs : charsets_of(f, charset)) {
        if (one_per_family && !seen.insert({name.empty() ? f.family : name, one_charset ? (BYTE)0 : cs}).second)
          continue;
        Entry e = describe_entry(dc, f, cs);
        if (!name.empty()) rename_entry(e, f, name);
        entries.push_back({e, TRUETYPE_FONTTYPE});
      }
    }
  };
  // A Windows face the fixed map serves with another installed family ("Arial") is installed as far as an
  // application can tell: asked for by name it is listed under that name, and a list of every family shows
  // the Windows families that every system has.
  const std::u16string served = family.empty() ? std::u16string() : served_by_alias(family);
  if (served.empty()) add_installed(family, {});
  else add_installed(served, family);
  if (family.empty())
    for (const auto &[name, stand_in] : listed_aliases()) add_installed(stand_in, name);
  int result = 1;
  for (const auto &[e, type] : entries) {
    result = proc(&e.elf.elfLogFont, (const TEXTMETRICW *)&e.ntm, type, param);
    if (!result) break;
  }
  return result;
}

std::u16string face_of(const WCHAR *name, size_t cap) {
  std::u16string s;
  for (size_t i = 0; name && i < cap && name[i]; ++i) s.push_back(name[i]);
  return s;
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM param, DWORD) {
  std::u16string family = lf ? face_of(lf->lfFaceName, LF_FACESIZE) : std::u16string();
  BYTE charset = lf ? lf->lfCharSet : (BYTE)DEFAULT_CHARSET;
  // No face name: one call per family and character set; a face name: every style of that family.
  return enumerate(hdc, family, charset, proc, param, family.empty(), false);
}

QVAPI int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
  std::u16string name = face_of(family, LF_FACESIZE);
  // Without the Ex, each family comes once, in its first character set.
  return enumerate(hdc, name, DEFAULT_CHARSET, proc, param, name.empty(), true);
}

QVAPI int WINAPI EnumFontsW(HDC hdc, LPCWSTR face, FONTENUMPROCW proc, LPARAM param) {
  return EnumFontFamiliesW(hdc, face, proc, param);
}
