// One face's resources: the PCL XL device-font record (type 258) and the metrics resource (type 259) with
// its font-metrics block, names, printer-font record and width table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "fontgen.h"
#include "xlfont_records.h"

namespace fontgen {
namespace {

// Indexed by style, so the order has to follow the 0 to 3 numbering that IsBold and IsItalic test.
constexpr std::array<const char *, 4> kStyleNames = {"Regular", "Bold", "Italic", "Bold Italic"};
constexpr BYTE kFirstChar = 0x20;
constexpr BYTE kLastChar = 0xFF;
// Heights and widths from the font list go into the metrics unscaled, so the list has to give them
// in thousandths of the em.
constexpr int kEm = 1000;
constexpr int kResolution = 600;
constexpr LONG kItalicAngle = -120;  // tenths of a degree

bool IsBold(int style) { return style == 1 || style == 3; }
bool IsItalic(int style) { return style == 2 || style == 3; }

// Copies the value's bytes as they lie in memory, so the struct layouts and the byte order of the
// build machine are the file format. T has to be trivially copyable.
template <typename T>
void Append(Bytes &out, const T &value) {
  const auto *p = reinterpret_cast<const uint8_t *>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// Adding 3 and clearing the two low bits rounds up: 13 bytes become 16, while 16 stay 16. The
// padding is zero.
void AlignTo4(Bytes &out) { out.resize((out.size() + 3) & ~size_t{3}, 0); }

// Overwrites bytes that were appended earlier, which lets a header be filled in once the offsets
// behind it are known. The whole value has to lie inside the buffer already.
template <typename T>
void Store(Bytes &out, size_t at, const T &value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

// Advance of a character as a share of the font's average width, by the shape of the letter.
double WidthFactor(unsigned code) {
  // High codes leave here, so the narrowing to char below sees ASCII only.
  if (code >= 0x80) return 1.1;
  const char c = static_cast<char>(code);
  // The lists go before the letter ranges because they hold exceptions to them: 'i', 't' and 'M'
  // would otherwise get the general letter widths. strchr also matches the terminating zero, but
  // the width table starts at 0x20.
  if (std::strchr(" !'.,:;`|ijlI", c)) return 0.5;
  if (std::strchr("()[]{}frt-/\\", c)) return 0.65;
  if (std::strchr("MWmw@%", c)) return 1.65;
  if (c >= 'A' && c <= 'Z') return 1.3;
  if (c >= 'a' && c <= 'z') return 0.95;
  return 1.05;
}

// High codes of a Shift-JIS font get exactly the average width. Others are rounded and held
// between 1 and the maximum: with average 500 and maximum 800, 'M' comes to 825 and is cut to 800.
// The clamp needs a maximum of at least 1, which ParseFont enforces.
WORD Width(const FontDescription &font, unsigned code) {
  if (font.charset == kXLCharSetShiftJis && code >= 0x80) return static_cast<WORD>(font.average);
  const int width = static_cast<int>(std::lround(WidthFactor(code) * font.average));
  return static_cast<WORD>(std::clamp(width, 1, font.maximum));
}

// Printers name a styled face by its base name with the style flush right in the 16 bytes
// ("Arial         Bd", "TimesNewRmn BdIt"); a name with the style run on is unknown to them.
std::string PrinterFaceName(const FontDescription &font, int style) {
  std::string suffix;
  // A simulated style stays out of the name; AppendPrinterFont flags it with a letter instead.
  if (IsBold(style) && !font.simulate_bold) suffix += "Bd";
  if (IsItalic(style) && !font.simulate_italic) suffix += "It";
  std::string name = font.printer_name;
  // Padding the base to 16 less the suffix makes the result exactly 16 characters: "Arial" is
  // padded to 14 before "Bd". A base longer than 12 would lose its end before "BdIt", hence the
  // limit in the font list reader.
  name.resize(16 - suffix.size(), ' ');
  return name + suffix;
}

// Each byte becomes one UTF-16 unit without any decoding. Symbol fonts have their names shifted by
// the symbol base, just like their characters. The unsigned loop variable keeps bytes from 0x80 up
// from turning negative.
std::u16string Wide(const std::string &text, bool symbol) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(symbol ? kXLSymbolNameBase + c : c));
  return out;
}

// Weights of 100 to 900 map to 2 to 10, so 400 gives 5 and 700 gives 8. Bit 0 of the pitch byte is
// the fixed-pitch bit that Metrics sets.
XLPanose Panose(const FontDescription &font, int weight, BYTE pitch_and_family) {
  XLPanose p = {};
  p.bSerifStyle = font.family == Family::swiss ? 11 : 0;
  p.bWeight = static_cast<BYTE>(weight / 100 + 1);
  p.bProportion = (pitch_and_family & 1) ? 9 : 0;
  return p;
}

// The character set matters for fixed-pitch fonts only; proportional ones leave with the first
// value.
DWORD InfoFlags(const FontDescription &font) {
  if (!font.fixed_pitch) return 0x00082038;
  return font.charset == kXLCharSetShiftJis ? 0x10482038 : 0x00483038;
}

// Fills everything except the block size and the name offsets, which stay zero until
// AppendMetricsBlock has laid out the names.
IfiMetrics32 Metrics(const FontDescription &font, int style) {
  const bool symbol = font.charset == kXLCharSetSymbol;
  const int weight = IsBold(style) ? 700 : font.weight;
  IfiMetrics32 m = {};
  m.lItalicAngle = IsItalic(style) ? kItalicAngle : 0;
  m.jWinCharSet = font.charset;
  // The family takes the high four bits and the pitch the low ones: a proportional swiss font
  // gives 0x22, a fixed modern one 0x31.
  m.jWinPitchAndFamily = static_cast<BYTE>(static_cast<unsigned>(font.family) | (font.fixed_pitch ? 1 : 2));
  m.usWinWeight = static_cast<WORD>(weight);
  m.flInfo = InfoFlags(font);
  m.fsSelection = static_cast<WORD>((IsItalic(style) ? 0x01 : 0) | (IsBold(style) ? 0x20 : 0));
  // The regular bit is set only when neither italic nor bold is, so bold italic gives 0x21 and
  // regular 0x40.
  if (m.fsSelection == 0) m.fsSelection = 0x40;
  m.fsType = 2;
  m.fwdUnitsPerEm = kEm;
  m.fwdLowestPPEm = 3;
  m.fwdWinAscender = static_cast<SHORT>(font.ascent);
  m.fwdWinDescender = static_cast<SHORT>(font.descent);
  // The gap fills the line up to 1150 units: ascent 900 and descent 200 leave 50. Taller fonts get
  // 0, not a negative gap.
  const int gap = std::max(0, 1150 - font.ascent - font.descent);
  m.fwdMacAscender = m.fwdTypoAscender = static_cast<SHORT>(font.ascent);
  // These descenders are negative, below the baseline, whereas the Win descender above is a
  // positive distance.
  m.fwdMacDescender = m.fwdTypoDescender = static_cast<SHORT>(-font.descent);
  m.fwdMacLineGap = m.fwdTypoLineGap = static_cast<SHORT>(gap);
  m.fwdAveCharWidth = static_cast<SHORT>(font.average);
  m.fwdMaxCharInc = static_cast<SHORT>(font.maximum);
  m.fwdCapHeight = static_cast<SHORT>(font.cap_height);
  m.fwdXHeight = static_cast<SHORT>(font.x_height);
  m.fwdSubscriptXSize = m.fwdSubscriptYSize = m.fwdSuperscriptXSize = m.fwdSuperscriptYSize = 650;
  m.fwdSubscriptYOffset = 143;
  m.fwdSuperscriptYOffset = 477;
  m.fwdUnderscoreSize = m.fwdStrikeoutSize = 50;
  m.fwdUnderscorePosition = -100;
  m.fwdStrikeoutPosition = static_cast<SHORT>(font.x_height / 2 + 25);
  m.chFirstChar = kFirstChar;
  m.chLastChar = kLastChar;
  m.chDefaultChar = m.chBreakChar = kFirstChar;
  const WCHAR base = symbol ? kXLSymbolNameBase : 0;
  m.wcFirstChar = static_cast<WCHAR>(base + kFirstChar);
  // The Unicode range of a Shift-JIS font ends far beyond the last single-byte code, so it can't
  // be derived from kLastChar.
  m.wcLastChar = font.charset == kXLCharSetShiftJis ? 0xFFE5 : static_cast<WCHAR>(base + kLastChar);
  m.wcDefaultChar = m.wcBreakChar = static_cast<WCHAR>(base + kFirstChar);
  m.ptlBaseline[0] = 1;
  m.ptlResolution[0] = m.ptlResolution[1] = kResolution;
  // A run of 212 over a rise of 1000 is the slope of 12 degrees, matching kItalicAngle; change
  // both together.
  m.ptlCaret[0] = IsItalic(style) ? 212 : 0;
  m.ptlCaret[1] = IsItalic(style) ? 1000 : 1;
  m.rclFontBox[0] = -font.average / 5;
  m.rclFontBox[1] = font.ascent;
  m.rclFontBox[2] = font.maximum;
  m.rclFontBox[3] = -font.descent;
  std::memcpy(m.achVendId, "PCLX", 4);
  m.panose = Panose(font, weight, m.jWinPitchAndFamily);
  return m;
}

// The metrics block followed by the family, style, face and unique names it points at.
void AppendMetricsBlock(Bytes &out, const FontDescription &font, int style) {
  const bool symbol = font.charset == kXLCharSetSymbol;
  const std::string style_name = kStyleNames[static_cast<size_t>(style)];
  const std::array<std::u16string, 4> names = {
      Wide(font.name, symbol), Wide(style_name, symbol),
      Wide(style == 0 ? font.name : font.name + " " + style_name, symbol),
      Wide("PCLXL:" + font.name + ":" + style_name, symbol)};
  IfiMetrics32 m = Metrics(font, style);
  // Name offsets count from the start of this block, not of the resource, whose header comes
  // first.
  const size_t start = out.size();
  // Written now to reserve the space and stored again below, when size and offsets are known.
  Append(out, m);
  std::array<LONG, 4> offsets = {};
  for (size_t i = 0; i < names.size(); ++i) {
    offsets[i] = static_cast<LONG>(out.size() - start);
    for (char16_t c : names[i]) Append(out, c);
    Append(out, char16_t{0});
  }
  // Padding comes before the size is taken, so cjThis includes it.
  AlignTo4(out);
  m.cjThis = static_cast<DWORD>(out.size() - start);
  m.dpwszFamilyName = offsets[0];
  m.dpwszStyleName = offsets[1];
  m.dpwszFaceName = offsets[2];
  m.dpwszUniqueName = offsets[3];
  Store(out, start, m);
}

void AppendPrinterFont(Bytes &out, const FontDescription &font, int style) {
  XLPrinterFont p = {};
  p.cbThis = sizeof p;
  p.wSymbolSet = font.symbol_set;
  std::memcpy(p.achName, PrinterFaceName(font, style).data(), sizeof p.achName);
  p.chBold = IsBold(style) && font.simulate_bold ? 'B' : ' ';
  p.chItalic = IsItalic(style) && font.simulate_italic ? 'I' : ' ';
  Append(out, p);
}

// One advance per code from the first to the last character, then the default character's again.
void AppendWidthTable(Bytes &out, const FontDescription &font) {
  // The counter is wider than BYTE because a BYTE would wrap from 0xFF to 0 and the loop would not
  // end. The table holds 224 widths plus the repeated one.
  for (unsigned code = kFirstChar; code <= kLastChar; ++code) Append(out, Width(font, code));
  Append(out, Width(font, kFirstChar));
}

}  // namespace

Bytes BuildDeviceFontRecord(const FontDescription &font, int style, uint16_t id) {
  XLDeviceFontRecord r = {};
  // The size covers the record, the name and its terminating zero; the name begins right behind
  // the record, at dpName.
  r.cbThis = static_cast<DWORD>(sizeof r + font.name.size() + 1);
  r.wVersion = 1;
  r.wFontId = id;
  r.bStyle = static_cast<BYTE>(style);
  r.bPitch = font.fixed_pitch ? 1 : 0;
  r.wWeight = static_cast<WORD>(IsBold(style) ? 700 : font.weight);
  r.wSymbolSet = font.symbol_set;
  r.wUnitsPerEm = kEm;
  r.bScalable = 1;
  r.bSpacing = font.fixed_pitch ? 0 : 1;
  r.bCharSet = font.charset;
  std::memcpy(r.achPrinterName, PrinterFaceName(font, style).data(), sizeof r.achPrinterName);
  r.dpName = sizeof r;
  Bytes out;
  Append(out, r);
  out.insert(out.end(), font.name.begin(), font.name.end());
  out.push_back(0);
  return out;
}

// The header is appended empty, and each part's offset is taken from the buffer size just before
// that part is added. The finished header then overwrites the first one. A fixed-pitch font has no
// width table and leaves dpWidthTable at 0.
Bytes BuildMetricsResource(const FontDescription &font, int style) {
  XLMetricsHeader h = {};
  h.dwVersion = 1;
  Bytes out;
  Append(out, h);
  h.dpIfiMetrics = static_cast<DWORD>(out.size());
  AppendMetricsBlock(out, font, style);
  h.dpPrinterFont = static_cast<DWORD>(out.size());
  AppendPrinterFont(out, font, style);
  AlignTo4(out);
  if (!font.fixed_pitch) {
    h.dpWidthTable = static_cast<DWORD>(out.size());
    AppendWidthTable(out, font);
    AlignTo4(out);
  }
  h.cbThis = static_cast<DWORD>(out.size());
  Store(out, 0, h);
  return out;
}

}  // namespace fontgen
