// Fonts inside the GDI area: the catalogue of installed TrueType faces (from fontconfig), the face a LOGFONT
// resolves to, and a face realised at a device size (FreeType).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/gdi_impl.h"

namespace qv::gdi {

// One installed face, described by the names Windows would show for it.
struct FaceInfo {
  std::string file;
  int index = 0;
  std::u16string family;  // name ID 1, what lfFaceName holds
  std::u16string style;   // name ID 2
  std::u16string full;    // name ID 4
  int weight = FW_NORMAL;
  bool italic = false;
  bool fixed_pitch = false;
  BYTE family_bits = FF_SWISS;
  bool japanese = false;  // has the Shift-JIS code page
  bool symbol = false;
};

// The file bytes of a face, shared by every realisation.
struct FontFace {
  FaceInfo info;
  std::vector<uint8_t> data;
  FT_Face unscaled = nullptr;  // for tables and design metrics
  ~FontFace();
};

// A face at one device size, for one LOGFONT.
struct RealFont : std::enable_shared_from_this<RealFont> {
  std::shared_ptr<FontFace> face;
  FT_Face ft = nullptr;
  double ppem_y = 0, ppem_x = 0;
  bool synth_bold = false, synth_italic = false;
  LOGFONTW lf{};
  double escapement = 0;  // radians, counter-clockwise
  TEXTMETRICW tm{};
  uint32_t device_id = 0;  // what a device knows this realisation by
  // The family a device is told: the face asked for when the fixed map served it by a metric-compatible
  // family ("Arial" for Liberation Sans), else the installed family.
  std::u16string device_family;
  // A face the printer holds itself: its metrics and glyph handles are the driver's, and `face`/`ft` are
  // only an installed stand-in for what a device face cannot give.
  std::shared_ptr<const DeviceFaceInfo> device_face;
  std::weak_ptr<DeviceOutput> device_output;
  std::map<UINT, int> device_advances;  // by glyph handle, device pixels
  // Faces that stand in for characters this face lacks, realised at the same size, and which one each
  // character found (nullptr: none has it).
  std::map<std::pair<std::string, int>, std::shared_ptr<RealFont>> fallbacks;
  std::map<UINT, RealFont *> fallback_of;
  // What FreeType gave for each glyph already measured or drawn unturned: hinting a glyph is most of the
  // cost of measuring and drawing a dialog's text.
  std::unordered_map<FT_UInt, int> advances;
  struct Bits {
    bool tried = false, ok = false;
    int left = 0, top = 0;
    unsigned width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> rows_bits;  // rows of `pitch` bytes, top first
  };
  std::unordered_map<FT_UInt, Bits> bitmaps;
  ~RealFont();
};

const std::vector<FaceInfo> &catalog();
std::shared_ptr<FontFace> open_face(const FaceInfo &info);
// The installed face a LOGFONT gets: its own family when installed, else the family it is mapped to.
const FaceInfo *match_face(const LOGFONTW &lf);
// The installed family the fixed map serves a Windows face name with, when no installed family has that name
// itself and the mapped one is installed; empty otherwise.
std::u16string served_by_alias(std::u16string_view name);
// The Windows names a list of every family shows beside the installed ones, each with the installed family that
// serves it: those of the fixed map's listed names that are not installed themselves but whose family is.
std::vector<std::pair<std::u16string, std::u16string>> listed_aliases();
// The DC's selected font realised for the DC's current mapping.
std::shared_ptr<RealFont> realize(Dc &dc);
// Advance in device pixels (26.6 rounded) of a glyph index, and its ABC widths.
int glyph_advance(RealFont &f, FT_UInt glyph);
ABC glyph_abc(RealFont &f, FT_UInt glyph);
FT_UInt glyph_index(RealFont &f, UINT ch);
// For a character the realisation has no glyph for: the same size of an installed face that has one, as
// fontconfig ranks them; nullptr when none has it or the realisation is a device's face.
RealFont *fallback_font(RealFont &f, UINT ch);
// Asks the device for the advances of a device face's glyphs it has not told yet.
void fetch_device_advances(RealFont &f, const std::vector<UINT> &glyphs);
// The device face of `dc`'s device that a LOGFONT names; NULL when none does or the DC has no device.
std::shared_ptr<const DeviceFaceInfo> match_device_face(Dc &dc, const LOGFONTW &lf);
// Text metrics of a device face at the realisation's size.
TEXTMETRICW device_text_metrics(const RealFont &rf, int dpi);
FT_Library ft_library();

}  // namespace qv::gdi
