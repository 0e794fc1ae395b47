// Conversion tables for the single- and double-byte code pages, and the UTF-8 codec.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "win/codepage.h"

namespace qv::codepage {

inline constexpr WCHAR kNoChar = 0xFFFF;   // byte or pair with no character
inline constexpr WORD kNoCode = 0xFFFF;    // character with no byte sequence

struct Table {
  UINT code_page = 0;
  bool dbcs = false;
  WCHAR unicode_default = u'?';
  BYTE default_char = '?';
  std::array<WCHAR, 256> single{};  // kNoChar for lead bytes and holes
  std::array<bool, 256> lead{};
  std::vector<WCHAR> pairs;  // (lead << 8 | trail) -> character, double-byte pages only
  std::vector<WORD> encode;  // character -> byte (< 0x100) or lead/trail pair
};

// UINT code pages the layer knows, after CP_ACP/CP_OEMCP/CP_THREAD_ACP/CP_MACCP are resolved.
UINT resolve(UINT code_page);
// The table of a single- or double-byte page; nullptr for UTF-8 and for pages the layer does not know.
const Table *table(UINT resolved_code_page);
// Windows' best-fit replacement for a character the page cannot hold exactly, or kNoCode.
WORD best_fit(const Table &t, WCHAR c);

// Decoders return false on an invalid sequence when `strict`; otherwise they write a replacement.
bool decode_table(const Table &t, std::string_view in, bool strict, std::u16string &out);
bool decode_utf8(std::string_view in, bool strict, std::u16string &out);
// Encoders: `used_default` is set when a character had to be replaced.
struct EncodeOptions {
  bool best_fit = true;
  std::string_view default_char;  // empty: the page's own
};
void encode_table(const Table &t, std::u16string_view in, const EncodeOptions &opt, std::string &out,
                  bool &used_default);
bool encode_utf8(std::u16string_view in, bool strict, std::string &out);

}  // namespace qv::codepage
