// The template block byte for byte at the places that identify it and at values that are easy to get wrong
// (odd offsets, negative and 16-bit values, UTF-16 and code page 932 texts), and its reserved bytes.
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One stretch of expected bytes, starting at an offset in the block. The last member only labels
// failure messages.
struct Golden {
  std::size_t offset;
  std::vector<BYTE> bytes;
  const char *what;
};

// Pads with zeros to the full field width, so the comparison also covers the bytes behind the
// text. The text must not be longer than the field.
std::vector<BYTE> Text(const char *s, std::size_t field) {
  std::vector<BYTE> out(field, 0);
  for (std::size_t i = 0; s[i] != '\0'; ++i) out[i] = static_cast<BYTE>(s[i]);
  return out;
}

// Widens ASCII to UTF-16 with the low byte first: "sRGB" in 41 units becomes 82 bytes that begin
// 's', 0, 'R', 0.
std::vector<BYTE> Utf16(const char *s, std::size_t units) {
  std::vector<BYTE> out(units * 2, 0);
  for (std::size_t i = 0; s[i] != '\0'; ++i) out[2 * i] = static_cast<BYTE>(s[i]);
  return out;
}

const std::vector<Golden> &TemplateGolden() {
  // Numbers are stored low byte first: E8 1C is 0x1CE8 = 7400, 34 08 is 2100 and FF 7F is 32767.
  // Sums in the offsets step through arrays: 168 + 43 * 9 + 32 = 587 is byte 32 of record 9, and
  // its eleven bytes end where nCopies begins at 598. The checksum is expected to be 0, as the
  // template is kept without one.
  static const std::vector<Golden> golden = {
      {0, {0xE8, 0x1C, 0, 0, 'S', 'P', 'L', 'X', 1, 0, 0, 0, 0xE8, 0x1C, 0, 0}, "header"},
      {16, Text("RXT410", 16), "szModelId"},
      {32, Text("PCLXL", 16), "szPdlName"},
      {56, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0x34, 0x08, 0x9A, 0x0B}, "hPrinter .. sizPaper"},
      {80, {0, 0x34, 0x08, 0x9A, 0x0B, 0, 0, 0, 0x3B, 0x03, 0, 0}, "user-defined paper, mm then inch"},
      {96, {0x65, 0x01}, "nOutPaperSize 357"},
      {116, {1, 0, 100, 0, 7, 0, 0x01, 0x01, 0}, "bScaleAuto .. nMediaType, reserved 124"},
      {157, {0, 0, 0, 0, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0}, "PTInfoAuto numbers"},
      {168 + 43 * 9 + 32, {0, 0, 0, 0, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0}, "PTInfoEach[9] numbers"},
      {598, {1, 0}, "nCopies"},
      {736, {1}, "bHidePassword"},
      {1110, {1, 0}, "nServerSetting"},
      {1370, {0, 1, 0, 0, 1}, "bNup .. bPageBorder"},
      {2494, {0xFF, 0x7F}, "nFrontCoverTray 32767"},
      {2502, {0x01, 0x01, 0, 1, 0xFF, 0x7F}, "nOHPTray, CoverPrinter"},
      {2930, {1, 0, 72, 0, 0xFF, 0, 0, 0}, "WmkInfo style, size, colour"},
      {2984, {1, 0, 0, 0}, "dwHFE_StartNumber"},
      {3103, {1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0}, "DateTimePageNo at odd offsets"},
      {3158, {0xFF, 0xFF}, "nFormListPos -1"},
      {3264, {0xFF, 0xFF, 0}, "nFormListPos2p -1, bEnable2p"},
      {3328, {0x58, 0x02, 0x58, 0x02, 0x50, 0x03, 24, 0, 1, 4}, "resolution, bits, pattern, compression"},
      {3728, Utf16("sRGB", 41), "CharRGBSc.szProfileName"},
      {4072, Utf16("sRGB", 41), "GraphRGBSc.szProfileName"},
      {4772, {95, 2, 0, 1}, "JPEG and font download"},
      {4776 + 32 * 5, {0x82, 0x6C, 0x82, 0x72, 0x20, 0x83, 0x53, 0x83, 0x56, 0x83, 0x62, 0x83, 0x4E, 0}, "MS Gothic, cp932"},
      {4776 + 32 * 8, {0x82, 0x6C, 0x82, 0x72, 0x20, 0x82, 0x6F, 0x96, 0xBE, 0x92, 0xA9, 0}, "MS PMincho, cp932"},
      {5640, {5, 11, 23, 20, 26, 29, 30, 31, 32, 0}, "bySubPrnFontIndex"},
      {5667 + 32 * 1, Text("Courier", 32), "SubPrnFontName[1]"},
      {5667 + 32 * 9, Text("", 32), "SubPrnFontName[9]"},
      {6531, {0, 9, 0, 0, 0, 0xE9, 0x01, 0, 0}, "SubFontEntryNum, SubTTFontNameNumber[0] 489"},
      {6644, {0, 0, 0, 0, 1, 1, 0, 75}, "output switches"},
      {7270, {0x34, 0x08, 0x9A, 0x0B, 0, 128, 0}, "sizServerPaper, nDeviceFontLimit"},
      {7396, {0, 0, 0, 0}, "dwChecksum"},
  };
  return golden;
}

TEST(OEMDevTemplate, BytesMatchTheDocumentedTemplate) {
  const BYTE *block = reinterpret_cast<const BYTE *>(&GetOEMDevTemplate());
  for (const Golden &g : TemplateGolden()) {
    for (std::size_t i = 0; i < g.bytes.size(); ++i) {
      if (block[g.offset + i] != g.bytes[i]) {
        std::string dump;
        // Room for a space, two hex digits and the NUL.
        char hex[4];
        for (std::size_t j = 0; j < g.bytes.size(); ++j) {
          std::snprintf(hex, sizeof hex, " %02X", block[g.offset + j]);
          dump += hex;
        }
        ADD_FAILURE() << g.what << ": first difference at offset " << g.offset + i << ", block holds" << dump;
        // Leaves only this stretch after its first difference. The failure is not fatal, so the
        // remaining stretches are still compared.
        break;
      }
    }
  }
}

TEST(OEMDevTemplate, SubstitutionNumbersAreTheFaceNameSums) {
  const OEMDEV &block = GetOEMDevTemplate();
  // "Courier New" and "Times New Roman" sum to 1059 and 1385; the template carries the true sums rather than the
  // stale 726 and 1405 once written for them, so a face lookup by number finds them in the template too.
  const LONG expected[27] = {489, 1059, 1385, 630, 938, 1383, 1624, 1169, 1410};
  for (int i = 0; i < 27; ++i) {
    EXPECT_EQ(block.SubTTFontNameNumber[i], expected[i]) << i;
    // Checks the function against the same numbers, so the stored value and the computed one
    // cannot drift apart.
    EXPECT_EQ(SubTTFontNameNumberOf(block.SubTTFontName[i]), expected[i]) << i;
  }
}

TEST(OEMDevTemplate, BytesNoFieldCoversAreZero) {
  // Marks each byte that some element of some row covers. What stays unmarked is reserved.
  std::vector<bool> covered(kOEMDevSize, false);
  for (const OEMDevField &row : kOEMDevFields)
    for (unsigned e = 0; e < row.elements; ++e)
      for (std::size_t b = 0; b < row.size(); ++b) covered[row.offsetOf(e) + b] = true;
  const BYTE *block = reinterpret_cast<const BYTE *>(&GetOEMDevTemplate());
  std::size_t reserved = 0;
  for (std::size_t at = 0; at < kOEMDevSize; ++at) {
    if (covered[at]) continue;
    ++reserved;
    EXPECT_EQ(block[at], 0) << "reserved byte " << at;
  }
  // Without a single reserved byte the loop above would check nothing and still pass.
  EXPECT_GT(reserved, 0u);
  EXPECT_EQ(GetOEMDevTemplate().reserved7380[0], 0);
}

TEST(OEMDevTemplate, AcceptedOnceItsChecksumIsStored) {
  OEMDEV block = GetOEMDevTemplate();
  // Views the block itself, so the second check sees the checksum stored in between.
  std::span<const BYTE> bytes{reinterpret_cast<const BYTE *>(&block), sizeof block};
  // The block is compared with the template it was copied from, so size, signature, version and
  // names agree and only the checksum is left to refuse.
  EXPECT_EQ(CheckOEMDev(bytes, GetOEMDevTemplate()), OEMDevFault::BadChecksum);
  UpdateOEMDevChecksum(&block);
  // A sum of 0 would equal the empty field, and the check above could not have failed.
  EXPECT_NE(block.dwChecksum, 0u);
  EXPECT_EQ(CheckOEMDev(bytes, GetOEMDevTemplate()), OEMDevFault::None);
}

}  // namespace
