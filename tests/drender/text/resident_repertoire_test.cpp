// The resident Japanese repertoire against python's cp932 codec, and its telling rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/resident_repertoire.h"

using qv::render::IsResidentFontChar;
using qv::render::IsResidentFontCharLow;

namespace {

// The round trip of python's cp932 codec over the BMP, less controls and the user-defined area, as one
// character per line ("" when python cannot be run).
std::vector<bool> PythonRepertoire() {
  // The script reaches the shell between double quotes, so its Python strings use single quotes; a
  // double quote here would end the argument early. Comparing the decoded character with the first
  // one drops codes that encode but come back as another character.
  const char *script =
      "import sys\n"
      "for c in range(0x10000):\n"
      "  if c < 0x20 or c in (0x7f, 0x80) or 0xE000 <= c <= 0xE757 or 0xF8F0 <= c <= 0xF8F3: continue\n"
      "  if 0xD800 <= c <= 0xDFFF: continue\n"
      "  try:\n"
      "    if chr(c).encode('cp932').decode('cp932') == chr(c): print(c)\n"
      "  except UnicodeError: pass\n";
  std::string command = "python3 -c \"" + std::string(script) + "\"";
  std::FILE *pipe = popen(("/usr/bin/env " + command).c_str(), "r");
  std::vector<bool> set;
  if (!pipe) return set;
  set.assign(0x10000, false);
  unsigned c = 0;
  size_t count = 0;
  while (std::fscanf(pipe, "%u", &c) == 1) {
    if (c < set.size()) set[c] = true;
    ++count;
  }
  // popen can succeed even when python cannot be started, so the exit status and the count decide.
  // Clearing the set makes the caller skip instead of comparing with a partial repertoire.
  if (pclose(pipe) != 0 || count == 0) set.clear();
  return set;
}

}  // namespace

TEST(ResidentRepertoire, EqualsTheCp932RoundTrip) {
  std::vector<bool> peer = PythonRepertoire();
  if (peer.empty()) GTEST_SKIP() << "python3 is not available";
  size_t count = 0, runs = 0, single = 0;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    bool ours = IsResidentFontChar(c) == 1;
    ASSERT_EQ(ours, peer[c]) << "U+" << std::hex << c;
    if (!ours) continue;
    ++count;
    // A run begins where the code before is not in the set, as at 0x20 after 0x1F. The test for 0
    // keeps c - 1 from wrapping.
    if (c == 0 || !IsResidentFontChar(c - 1)) ++runs;
    // The two ranges hold 95 codes (0x20 to 0x7E) and 63 codes (0xFF61 to 0xFF9F), which make the
    // 158 expected below.
    if (c <= 0x7E || (c >= 0xFF61 && c <= 0xFF9F)) ++single;
  }
  EXPECT_EQ(count, 7484u);
  EXPECT_EQ(runs, 4247u);
  EXPECT_EQ(single, 158u);
}

TEST(ResidentRepertoire, TellingRows) {
  struct Row {
    uint32_t code;
    int in;
  };
  // The last two rows lie above 0xFFFF and answer as 0x0020 and 0x001F do, so there the low 16
  // bits decide.
  const Row rows[] = {
      {0x0020, 1}, {0x001F, 0}, {0x007F, 0}, {0x005C, 1}, {0x007E, 1}, {0x00A5, 0}, {0x203E, 0}, {0x00A7, 1},
      {0x00B1, 1}, {0x00D7, 1}, {0x00F7, 1}, {0x00A2, 0}, {0x00A3, 0}, {0x00AC, 0}, {0xFFE0, 1}, {0xFFE2, 1},
      {0x2016, 0}, {0x2212, 0}, {0x301C, 0}, {0x2225, 1}, {0xFF0D, 1}, {0xFF5E, 1}, {0x0391, 1}, {0x03A2, 0},
      {0x03A9, 1}, {0x0401, 1}, {0x2460, 1}, {0x3000, 1}, {0x3042, 1}, {0x4E00, 1}, {0xF929, 1}, {0xFA0E, 1},
      {0xFA2D, 1}, {0xE000, 0}, {0xE757, 0}, {0xFFFF, 0}, {0x7FFD, 0}, {0x7FFE, 0}, {0x7FFF, 0}, {0x8000, 1},
      {0x8001, 1}, {0x8002, 0}, {0x10020, 1}, {0x1001F, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(IsResidentFontChar(r.code), r.in) << "U+" << std::hex << r.code;
  // The lower half's own test says yes to everything from U+8000 up.
  EXPECT_EQ(IsResidentFontCharLow(0x8002), 1);
  // The full test answers 0 for this code in the rows above, so a caller of the lower half's test
  // must deal with codes from 0x8000 up by itself.
  EXPECT_EQ(IsResidentFontCharLow(0xE000), 1);
  EXPECT_EQ(IsResidentFontCharLow(0x7FFF), 0);
  EXPECT_EQ(IsResidentFontCharLow(0x3042), 1);
}
