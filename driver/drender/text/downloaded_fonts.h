// The soft fonts defined in the printer during a job and the characters each has been sent, so that every
// font header and every character goes out once. When the list is full the oldest slot is recycled, and
// when the printer's font memory runs short all fonts are removed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xl_state.h"

namespace qv::render {

inline constexpr uint16_t kMaxDownloadedFonts = 200;
inline constexpr size_t kDownloadedFontNameChars = 63;

struct DownloadedFontItem {
  uint32_t key = 0;  // bitmap fonts: the font key; outline fonts 0
  uint8_t style = 0;
  uint32_t glyph_index_mode = 0;
  // Bit c of word c / 32 under the mask 0x80000000 >> (c % 32): character c has been sent.
  std::array<uint32_t, 2048> sent{};
};

struct DownloadedFontRecord {
  std::string name;
  std::vector<std::unique_ptr<DownloadedFontItem>> items;
};

struct DownloadedFontList {
  bool exists = false;  // set up with the job's PCL XL state
  std::vector<DownloadedFontRecord> records;
  uint16_t next_slot = 0;
  int16_t current_record = -1, current_item = -1, current_record_copy = -1;
  // Text state the removal of all fonts forgets.
  uint32_t last_font_key = 0;
  char current_font_name[64] = {};
};

// Creates the list empty, with room for 20 fonts.
void CreateDownloadedFontList(DownloadedFontList &list);
// Frees the records (no RemoveFont: the job is over) and leaves no list.
void FreeDownloadedFontList(DownloadedFontList &list);

// "BP", the key as a signed 32-bit number of at least eight digits, the face name; at most 63 characters.
std::string FormatDownloadedFontName(uint32_t key, std::string_view face);
int IsFontDownloaded(const DownloadedFontList &list, std::string_view face, uint32_t key, uint8_t style,
                     uint32_t glyph_index_mode, bool bitmap);
// 1 when found (it becomes current), 0 when added now (current) or not addable (current indexes -1).
int FindOrAddDownloadedFont(XLWriterState &dev, DownloadedFontList &list, std::string_view face, uint32_t key,
                            uint8_t style, uint32_t glyph_index_mode, bool bitmap);
int AddDownloadedFont(XLWriterState &dev, DownloadedFontList &list, std::string_view face, uint32_t key,
                      uint8_t style, uint32_t glyph_index_mode, bool bitmap);
// 1 when the code was sent already in the current font; else 0, and the code is marked unless `check_only`.
int TestAndMarkGlyph(DownloadedFontList &list, uint16_t code, bool check_only);
// A page starts with no font selected: the next run sends SetFont again.
void ForgetSelectedFont(DownloadedFontList &list);
// RemoveFont for every font, the list emptied (its storage kept) and the text caches forgotten.
void DiscardDownloadedFonts(XLWriterState &dev, DownloadedFontList &list);

}  // namespace qv::render
