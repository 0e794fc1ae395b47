// Table-driven decoding and encoding, and UTF-8. Bad input is replaced the way Windows replaces it: one
// default character per bad byte or pair, U+FFFD per ill-formed UTF-8 subsequence.
#include <cstring>

#include "codepage/tables.h"

namespace qv::codepage {
namespace {

bool is_trail_range(BYTE b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// A code above 0xFF is a double-byte character, written lead byte first: 0x8140 becomes 81 40.
void emit_code(WORD code, std::string &out) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

// How many continuation bytes a UTF-8 lead byte takes and the range its first continuation must be in.
struct Utf8Lead {
  // Set to -1 for a byte that cannot start a multi-byte sequence.
  int more;
  BYTE low, high;
};

// The narrowed ranges reject bad sequences at their second byte: E0 needs at least A0, since less
// would be an overlong form, and F4 at most 8F, since more would pass U+10FFFF. The ED test must
// stay ahead of the E1 to EF range that contains it.
Utf8Lead utf8_lead(BYTE b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

void emit_code_point(char32_t cp, std::u16string &out) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

// Appends to out. In strict mode the first bad byte or pair returns false, with the characters
// before it already appended.
bool decode_table(const Table &t, std::string_view in, bool strict, std::u16string &out) {
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<BYTE>(in[i]);
    if (t.dbcs && t.lead[b]) {
      if (i + 1 < in.size()) {
        const auto trail = static_cast<BYTE>(in[i + 1]);
        // The table is indexed by the whole pair: lead 0x81 and trail 0x40 read entry 0x8140.
        const WCHAR c = t.pairs[b << 8 | trail];
        if (c != kNoChar) {
          out += c;
          i += 2;
          continue;
        }
        if (strict) return false;
        out += t.unicode_default;
        // A byte that could be a trail is consumed with its lead. Any other is read again as a
        // character of its own, so a line feed after a stray lead byte is kept.
        i += is_trail_range(trail) ? 2 : 1;
        continue;
      }
      // A lead byte ends the input with no trail to pair it with.
      if (strict) return false;
      out += t.unicode_default;
      ++i;
      continue;
    }
    const WCHAR c = t.single[b];
    if (c == kNoChar) {
      if (strict) return false;
      out += t.unicode_default;
    } else {
      out += c;
    }
    ++i;
  }
  return true;
}

// Has no failure result: a character without a code is replaced and used_default tells the caller.
// The flag is cleared on entry, while out is appended to.
void encode_table(const Table &t, std::u16string_view in, const EncodeOptions &opt, std::string &out,
                  bool &used_default) {
  used_default = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const WCHAR c = in[i];
    // A surrogate pair keeps this value and so goes straight to the replacement; a lone surrogate
    // is looked up like any other unit.
    WORD code = kNoCode;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      ++i;  // a supplementary character is one character, replaced once
    } else {
      code = t.encode[c];
      if (code == kNoCode && opt.best_fit) code = best_fit(t, c);
    }
    if (code != kNoCode) {
      emit_code(code, out);
      continue;
    }
    used_default = true;
    // The caller's replacement may be several bytes long; without one, the table's own single byte
    // is used.
    if (opt.default_char.empty())
      out += static_cast<char>(t.default_char);
    else
      out += opt.default_char;
  }
}

bool decode_utf8(std::string_view in, bool strict, std::u16string &out) {
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<BYTE>(in[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const Utf8Lead lead = utf8_lead(b);
    // The mask keeps the payload bits of the lead byte: 0x1F for one continuation byte, 0x0F for
    // two, 0x07 for three. For an invalid lead the value is not used.
    char32_t cp = b & (0x3F >> (lead.more > 0 ? lead.more : 0));
    size_t j = i + 1;
    int got = 0;
    for (; lead.more > 0 && got < lead.more && j < in.size(); ++got, ++j) {
      const auto c = static_cast<BYTE>(in[j]);
      // Only the first continuation byte has the narrowed range; later ones may be anything from
      // 80 to BF.
      const BYTE low = got == 0 ? lead.low : 0x80, high = got == 0 ? lead.high : 0xBF;
      // The offending byte is not consumed, so E2 82 41 gives one U+FFFD followed by "A".
      if (c < low || c > high) break;
      cp = cp << 6 | (c & 0x3F);
    }
    if (lead.more > 0 && got == lead.more) {
      emit_code_point(cp, out);
    } else {
      if (strict) return false;
      out += u'\xFFFD';  // the maximal ill-formed subpart becomes one replacement
    }
    // j is at least i + 1, so the loop advances even on an invalid lead byte.
    i = j;
  }
  return true;
}

// The only failure is an unpaired surrogate in strict mode; otherwise it is written as U+FFFD, the
// bytes EF BF BD. As in decoding, out keeps what was appended before a failure.
bool encode_utf8(std::u16string_view in, bool strict, std::string &out) {
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        if (strict) return false;
        cp = 0xFFFD;
      }
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return true;
}

}  // namespace qv::codepage
