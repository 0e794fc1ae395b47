// Text output: one engine text call (a STROBJ run in one FONTOBJ) becomes PCL XL. The rectangles are filled,
// the font goes to the printer as a soft font (TrueType outlines from the font file, or the engine's glyph
// bitmaps) defined once per job and filled with the characters the text needs, and the run is drawn with
// the Text operator and the advances of GDI's glyph positions.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "render_pdev.h"
#include "text/device_fonts.h"
#include "text/downloaded_fonts.h"
#include "text/truetype_file.h"

typedef ULONG MIX;

namespace qv::render {

// The text state of a job: the downloaded fonts and what was read of each realised font's file.
struct TextJobState {
  DownloadedFontList fonts;
  std::map<ULONG, TrueTypeFontState> outlines;  // by the font object's iUniq
  DeviceFontTable device_fonts;                 // built with the device record, kept across jobs
};

// What decides whether a TrueType run prints with a resident font instead.
struct SubstitutionQuery {
  std::string face;  // the face name in the face's code page bytes, a leading at sign included
  BYTE char_set = 0;
  bool bold = false, italic = false;  // simulated or the face's own
  bool glyph_index_mode = false;
  DWORD code_page = 0;
  ULONG fl_info = 0;
  std::u16string chars;
};
// The device-font index (0-based) that the model's substitution list names for the run, or -1.
int FindSubstituteFont(const OEMDEV &block, const DeviceFontTable &table, const SubstitutionQuery &q);

// The codes of a run in a resident font of `char_set`: `bytes` one a character, else 16-bit `wide` values.
struct ResidentCodes {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> wide;
  bool double_byte = false;
};
ResidentCodes ResidentFontCodes(BYTE char_set, std::u16string_view chars);

BOOL RenderTextOut(RenderPDEV *pdev, STROBJ *str, FONTOBJ *font, CLIPOBJ *clip, RECTL *extra, RECTL *opaque,
                   BRUSHOBJ *fore, BRUSHOBJ *back, MIX mix);

// The differences of consecutive glyph positions (x advances, then y advances; the last of each 0), each
// clamped to 16 bits.
std::vector<int16_t> GetTextAdvances(const GLYPHPOS *positions, uint32_t count);
// The advances as glyph widths (whole pixels) turned by the text angle, each clamped to 16 bits.
std::vector<int16_t> GetRotatedAdvances(const std::vector<LONG> &widths, uint16_t angle);
// Whole degrees 0 to 359 of the font's baseline from the transform of (0, -em) in 28.4.
uint16_t GetTextAngle(LONG x, LONG y);
// The pixel height of a realised font: the length of the transform of (0, -em).
uint16_t GetFontPixelHeight(XFORMOBJ *xform, LONG em);

// At the job's state set-up and end: the downloaded-font list created or freed.
void BeginTextJob(TextJobState &text);
void EndTextJob(TextJobState &text);

}  // namespace qv::render
