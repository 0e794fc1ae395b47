// Reading the font list: one font a line, fields separated by '|', '#' lines are comments.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fontgen.h"

namespace fontgen {
namespace {

// Has to match the highest index that ParseFont reads, f[13].
constexpr size_t kFieldCount = 14;
constexpr size_t kMaxPrinterBase = 12;  // leaves room for "BdIt" in 16 characters
constexpr size_t kMaxName = 31;

// Dropping '\r' lets lists with CRLF line ends parse. Text made up only of blanks gives an empty
// string.
std::string Trim(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// An empty field between two separators is kept, but one after the last separator is not: "a||b"
// gives three fields, "a|" only one. That is why a font without simulated faces has to say "-" in
// its last field.
std::vector<std::string> SplitFields(const std::string &line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(Trim(field));
  return fields;
}

// The limits are inclusive and the whole text has to be used, so "12x" fails although stoi reads
// 12 from it.
int Number(const std::string &text, int low, int high) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception &) {
    // Empty, non-numeric and overflowing text all end up in the one error message below.
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high)
    throw std::runtime_error("'" + text + "' is not a number from " + std::to_string(low) + " to " +
                             std::to_string(high));
  return value;
}

Family FamilyOf(const std::string &text) {
  if (text == "roman") return Family::roman;
  if (text == "swiss") return Family::swiss;
  if (text == "modern") return Family::modern;
  if (text == "script") return Family::script;
  if (text == "decorative") return Family::decorative;
  throw std::runtime_error("unknown family '" + text + "'");
}

// These are the Windows character-set numbers, which go into the font records unchanged. The
// spelling has to match exactly, including case.
uint8_t CharsetOf(const std::string &text) {
  if (text == "ansi") return 0;
  if (text == "symbol") return 2;
  if (text == "shiftjis") return 128;
  throw std::runtime_error("unknown character set '" + text + "'");
}

// Checks the fields in order, since some limits come from fields read earlier. Any fault throws,
// and ReadFontList adds the file and line.
FontDescription ParseFont(const std::vector<std::string> &f) {
  if (f.size() != kFieldCount)
    throw std::runtime_error("expected " + std::to_string(kFieldCount) + " fields, found " +
                             std::to_string(f.size()));
  FontDescription font;
  font.name = f[0];
  font.printer_name = f[1];
  if (font.name.empty() || font.name.size() > kMaxName) throw std::runtime_error("font name of 1 to 31 characters");
  if (font.printer_name.empty() || font.printer_name.size() > kMaxPrinterBase)
    throw std::runtime_error("printer name of 1 to 12 characters");
  font.family = FamilyOf(f[2]);
  font.charset = CharsetOf(f[3]);
  font.symbol_set = SymbolSetValue(f[4]);
  // No valid designation gives 0, because the letter adds at least 1.
  if (font.symbol_set == 0) throw std::runtime_error("bad symbol-set designation '" + f[4] + "'");
  if (f[5] != "fixed" && f[5] != "proportional") throw std::runtime_error("pitch is fixed or proportional");
  font.fixed_pitch = f[5] == "fixed";
  font.weight = Number(f[6], 100, 900);
  font.ascent = Number(f[7], 1, 2000);
  font.descent = Number(f[8], 0, 1000);
  font.average = Number(f[9], 1, 2000);
  // The average is the lower limit here, so the maximum is at least 1, as the clamp in Width
  // needs.
  font.maximum = Number(f[10], font.average, 3000);
  // Cap height may not exceed the ascent, nor x-height the cap height, so these three have to be
  // read in this order.
  font.cap_height = Number(f[11], 1, font.ascent);
  font.x_height = Number(f[12], 1, font.cap_height);
  if (f[13] != "-" && f[13] != "B" && f[13] != "I" && f[13] != "BI")
    throw std::runtime_error("simulated faces are B, I, BI or -");
  // The exact comparison above has limited the text to four spellings, so looking for single
  // letters is enough; "IB" has already been refused.
  font.simulate_bold = f[13].find('B') != std::string::npos;
  font.simulate_italic = f[13].find('I') != std::string::npos;
  return font;
}

}  // namespace

// The value is the number times 32 plus the letter's place in the alphabet: "19U" gives 19 * 32 +
// 21 = 629.
uint16_t SymbolSetValue(const std::string &designation) {
  if (designation.size() < 2) return 0;
  const char letter = designation.back();
  const std::string digits = designation.substr(0, designation.size() - 1);
  if (letter < 'A' || letter > 'Z' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long number = std::stoul(digits);
  // 2047 is the largest number that fits: with 'Z' it gives 65530, while 2048 would pass 65535.
  if (number > 2047) return 0;
  return static_cast<uint16_t>(number * 32 + static_cast<unsigned>(letter - 64));
}

// Stops at the first bad line. A file with only comments and blank lines gives an empty list.
std::vector<FontDescription> ReadFontList(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::vector<FontDescription> fonts;
  std::string line;
  // Counts skipped lines too, so the number in an error matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    try {
      fonts.push_back(ParseFont(SplitFields(line)));
    } catch (const std::exception &e) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return fonts;
}

}  // namespace fontgen
