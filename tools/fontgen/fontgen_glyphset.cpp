// The glyph set of the Shift-JIS device fonts: every printable character of code page 932 (control codes
// and the user-defined area left out), in Unicode order, each with the Shift-JIS code that prints it. A
// character with several codes keeps the lowest.
#include <iconv.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "fontgen.h"
#include "xlfont_records.h"

namespace fontgen {
namespace {

// Owns the iconv descriptor and closes it once, which is why copying is forbidden.
class Converter {
 public:
  Converter() : cd_(iconv_open("UTF-16LE", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("the CP932 converter is missing");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // The one UTF-16 unit that `bytes` decode to, or 0.
  char16_t Decode(const char *bytes, size_t count) {
    // Returns the converter to its initial state, so a sequence that failed before can't affect
    // this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {};
    std::memcpy(in, bytes, count);
    char out[8] = {};
    char *inp = in, *outp = out;
    size_t inleft = count, outleft = sizeof out;
    // Anything but a full conversion to exactly two bytes gives 0, which Printable then rejects; a
    // surrogate pair would be four bytes.
    if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0 ||
        sizeof out - outleft != 2)
      return 0;
    // The low byte comes first: 0x42 0x30 is U+3042.
    return static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
  }

 private:
  iconv_t cd_;
};

// The gap from 0xA0 to 0xDF is left to single-byte codes.
bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The last range is Unicode's private use area, where user-defined characters land.
bool Printable(char16_t u) { return u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && !(u >= 0xE000 && u <= 0xF8FF); }

std::map<char16_t, uint16_t> CodePageMap() {
  Converter conv;
  std::map<char16_t, uint16_t> map;
  const auto add = [&map](char16_t u, uint16_t code) {
    // emplace leaves an existing entry alone. Single bytes are added first and pairs in rising
    // order, so the first code seen is the lowest.
    if (Printable(u)) map.emplace(u, code);
  };
  for (unsigned b = 0; b < 0x100; ++b) {
    if (IsLeadByte(b)) continue;
    const char c = static_cast<char>(b);
    add(conv.Decode(&c, 1), static_cast<uint16_t>(b));
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      add(conv.Decode(pair, 2), static_cast<uint16_t>(lead << 8 | trail));
    }
  }
  return map;
}

template <typename T>
void Append(Bytes &out, const T &value) {
  const auto *p = reinterpret_cast<const uint8_t *>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

}  // namespace

// The map is sorted by character, so one pass finds the runs: 0x20, 0x21, 0x22, 0x24 give a run of
// three and a run of one. The codes follow in the same order, so a glyph's position counted
// through the runs is also its index among the codes.
Bytes BuildGlyphSet() {
  const std::map<char16_t, uint16_t> map = CodePageMap();
  std::vector<XLGlyphRun> runs;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!runs.empty() && runs.back().wcLow + runs.back().cGlyphs == it->first)
      ++runs.back().cGlyphs;
    else
      runs.push_back({it->first, 1, 0});
  }
  XLGlyphSetHeader h = {};
  // Covers the header and runs but not the codes, so it is also the offset of the first code.
  h.cbHeaderAndRuns = static_cast<DWORD>(sizeof h + runs.size() * sizeof(XLGlyphRun));
  h.flAccel = 1;
  h.cGlyphs = static_cast<DWORD>(map.size());
  h.cRuns = static_cast<DWORD>(runs.size());
  Bytes out;
  Append(out, h);
  for (const XLGlyphRun &run : runs) Append(out, run);
  for (const auto &[u, code] : map) Append(out, DWORD{code});
  return out;
}

}  // namespace fontgen
