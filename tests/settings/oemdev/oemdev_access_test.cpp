// Field access by document key: which keys name a field, how integers widen and narrow, and how texts are cut
// or refused at their field's end.
#include "oemdev_access.h"
#include "oemdev_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One key text with the field it should resolve to. For an array the field name holds "%d" in
// place of the number, and the number is in index.
struct KeyCase {
  const char *key;
  const char *field;  // null: not a key
  unsigned index;
};

// An index must be plain decimal digits without sign or leading zero and within the array: 0 to 9
// for PTInfoEach, 0 to 26 for SubTTFontName. Names are matched with case, an array needs its
// index, and a single field must not have one.
TEST(OEMDevKeys, ParseNamesFieldsAndElements) {
  const std::vector<KeyCase> cases = {
      {"nPaperSize", "nPaperSize", 0},
      {"ColorAdjustMFP.EachText.Match.nType", "ColorAdjustMFP.EachText.Match.nType", 0},
      {"PTInfoEach[0].szKey", "PTInfoEach[%d].szKey", 0},
      {"PTInfoEach[9].nPaperPrePunched", "PTInfoEach[%d].nPaperPrePunched", 9},
      {"SubTTFontNameNumber[26]", "SubTTFontNameNumber[%d]", 26},
      {"SubTTFontName[10]", "SubTTFontName[%d]", 10},
      {"PTInfoEach[10].szKey", nullptr, 0},
      {"SubTTFontName[27]", nullptr, 0},
      {"PTInfoEach[01].szKey", nullptr, 0},
      {"PTInfoEach[-1].szKey", nullptr, 0},
      {"PTInfoEach[+1].szKey", nullptr, 0},
      {"PTInfoEach[%d].szKey", nullptr, 0},
      {"PTInfoEach.szKey", nullptr, 0},
      {"PTInfoEach[1]", nullptr, 0},
      {"SubTTFontName[]", nullptr, 0},
      {"SubTTFontName[1]x", nullptr, 0},
      {"SubTTFontName[99999999999]", nullptr, 0},
      {"nPaperSize[0]", nullptr, 0},
      {"npapersize", nullptr, 0},
      {"sizPaper", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const KeyCase &c : cases) {
    std::optional<OEMDevKey> key = ParseOEMDevKey(c.key);
    if (c.field == nullptr) {
      EXPECT_FALSE(key) << c.key;
      continue;
    }
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(key->field->name, c.field);
    EXPECT_EQ(key->index, c.index) << c.key;
    // Turning the parsed key back into text must give the input again, which holds because each
    // element has just one accepted spelling.
    EXPECT_EQ(OEMDevKeyName(*key), c.key);
  }
}

// Stored is the LONG handed in, readBack is what the field returns after narrowing, and bytes is
// the field's content in memory, low byte first. The length of bytes must equal the field's width,
// as the test also uses it to find the field's end.
struct IntCase {
  const char *key;
  LONG stored;
  LONG readBack;
  std::vector<BYTE> bytes;
};

// Storing keeps the low bytes without refusing large values: 257 is 0x0101, so a one-byte field
// holds 0x01 and reads 1. Reading follows the field's own sign: 65535 comes back as -1 from a
// signed 16-bit field, and -1 as 65535 from an unsigned one. -300 is 0xFED4, hence the bytes D4
// FE.
TEST(OEMDevValues, IntegersWidenWithTheirOwnSignednessAndKeepLowBytes) {
  const std::vector<IntCase> cases = {
      {"ColorAdjustMFP.MatchAll.nBrightness", -1, -1, {0xFF}},
      {"ColorAdjustMFP.MatchAll.nType", 255, 255, {0xFF}},
      {"nOrientation", 257, 1, {0x01}},
      {"nFormListPos", 65535, -1, {0xFF, 0xFF}},
      {"wWmkListPos", -1, 65535, {0xFF, 0xFF}},
      {"WmkInfo.crColor", 0x00808080, 0x00808080, {0x80, 0x80, 0x80, 0x00}},
      {"dwHostExeVersion", -1, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"sizInUserDefPaperMM.cx", 0x1234, 0x1234, {0x34, 0x12}},
      {"PTInfoEach[4].nPaperColor", -300, -300, {0xD4, 0xFE}},
  };
  for (const IntCase &c : cases) {
    OEMDEV block = GetOEMDevTemplate();
    // Taken before the write, to compare the whole block around the field afterwards.
    const OEMDEV before = block;
    std::optional<OEMDevKey> key = ParseOEMDevKey(c.key);
    ASSERT_TRUE(key) << c.key;
    ASSERT_TRUE(SetOEMDevInt(block, *key, c.stored)) << c.key;
    EXPECT_EQ(GetOEMDevInt(block, *key), c.readBack) << c.key;
    const BYTE *now = reinterpret_cast<const BYTE *>(&block);
    const BYTE *was = reinterpret_cast<const BYTE *>(&before);
    std::size_t at = key->field->offsetOf(key->index);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(now[at + i], c.bytes[i]) << c.key << " byte " << i;
    // Nothing outside the field moved.
    EXPECT_EQ(std::memcmp(now, was, at), 0) << c.key;
    std::size_t end = at + c.bytes.size();
    EXPECT_EQ(std::memcmp(now + end, was + end, kOEMDevSize - end), 0) << c.key;
  }
}

// Writes through the struct and reads through the key, then the other way round, so a wrong offset
// in the field table cannot cancel itself out as it could in a set and get by key.
TEST(OEMDevValues, StructMembersAndKeysAgree) {
  OEMDEV block = GetOEMDevTemplate();
  block.DateTimePageNo.nPN_StartNum = 4711;
  block.PTInfoEach[7].nValue = -9;
  EXPECT_EQ(GetOEMDevInt(block, "DateTimePageNo.nPN_StartNum"), 4711);
  EXPECT_EQ(GetOEMDevInt(block, "PTInfoEach[7].nValue"), -9);
  ASSERT_TRUE(SetOEMDevInt(block, "DevOvlInfo.DevOvlBack.nDevOvlDensity", 55));
  EXPECT_EQ(block.DevOvlInfo.DevOvlBack.nDevOvlDensity, 55);
  EXPECT_FALSE(SetOEMDevInt(block, "noSuchField", 1));
}

TEST(OEMDevValues, OnlyMatchingKindsAreAccessed) {
  OEMDEV block = GetOEMDevTemplate();
  // Dereferences without a check, so it is only for names that are known to parse.
  auto key = [](const char *name) { return *ParseOEMDevKey(name); };
  EXPECT_FALSE(GetOEMDevInt(block, key("szModelId")));
  EXPECT_FALSE(GetOEMDevInt(block, key("hPrinter")));
  EXPECT_FALSE(GetOEMDevInt(block, key("UserPass")));
  EXPECT_FALSE(SetOEMDevAnsi(block, key("szJobName"), "x"));
  EXPECT_FALSE(SetOEMDevWide(block, key("szModelId"), u"x"));
  EXPECT_FALSE(GetOEMDevAnsi(block, key("nPaperSize")));
  // A key put together by hand skips the parser, so the accessors have to check the index
  // themselves: element 1 of a single field is refused.
  EXPECT_FALSE(GetOEMDevInt(block, OEMDevKey{key("nPaperSize").field, 1}));
  // No integer can be read from this field, but its raw bytes are available, with the full length
  // of 81.
  EXPECT_EQ(OEMDevFieldBytes(block, key("UserPass")).size(), 81u);
}

// Eight characters and the NUL fill the field exactly. Nine are refused, and the earlier text
// stays instead of being cut.
TEST(OEMDevValues, AnsiTextsMustFitWithTheirNul) {
  OEMDEV block = GetOEMDevTemplate();
  OEMDevKey key = *ParseOEMDevKey("szVQSectionName");  // char[9]
  ASSERT_TRUE(SetOEMDevAnsi(block, key, "12345678"));
  EXPECT_EQ(GetOEMDevAnsi(block, key), "12345678");
  EXPECT_FALSE(SetOEMDevAnsi(block, key, "123456789"));
  EXPECT_EQ(GetOEMDevAnsi(block, key), "12345678");
  ASSERT_TRUE(SetOEMDevAnsi(block, key, "ab"));
  // Index 3 held '4' from the longer text, so a NUL here shows that more than the new terminator
  // was written.
  EXPECT_EQ(block.szVQSectionName[3], '\0');  // the rest of the field is cleared

  // A field without a NUL is read to its end and no further.
  std::memset(block.szVQSectionName, 'A', sizeof block.szVQSectionName);
  EXPECT_EQ(GetOEMDevAnsi(block, key), "AAAAAAAAA");
}

// Wide texts that are too long are cut, not refused, and the call returns the characters stored
// without the NUL: 8 of the 9 given here, and 13 for the text that fits.
TEST(OEMDevValues, WideTextsAreCutToTheirField) {
  OEMDEV block = GetOEMDevTemplate();
  OEMDevKey key = *ParseOEMDevKey("szExpenseCode");  // wchar[9] at an even offset
  EXPECT_EQ(SetOEMDevWide(block, key, u"123456789"), 8u);
  EXPECT_EQ(GetOEMDevWide(block, key), u"12345678");
  EXPECT_EQ(block.szExpenseCode[8], u'\0');
  OEMDevKey odd = *ParseOEMDevKey("WmkInfo.szWmkStr");  // at 2608
  EXPECT_EQ(SetOEMDevWide(block, odd, u"Vertraulich \u00e4"), 13u);
  EXPECT_EQ(GetOEMDevWide(block, odd), u"Vertraulich \u00e4");
  EXPECT_EQ(GetOEMDevWide(block, *ParseOEMDevKey("ImageRGBSc.szProfileName")), u"sRGB");
}

}  // namespace
