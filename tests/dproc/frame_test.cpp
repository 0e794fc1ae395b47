// The page frame of the settings library: number texts, input rules, page lists, modal dialogs from the
// template library and the Version pop-up, driven through real windows.
#include <gtest/gtest.h>
#include <iconv.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blank_page.h"
#include "devmode.h"
#include "input_rules.h"
#include "number_texts.h"
#include "page_frame.h"
#include "page_list.h"
#include "qv/paths.h"
#include "qv/text.h"
#include "qv/ui_test.h"
#include "qvtest.h"
#include "settings_fixups.h"
#include "sheet_context.h"
#include "string_helpers.h"
#include "version_page.h"

namespace {

// ---- Number texts ----

TEST(NumberTexts, ParseAndFormat) {
  // Digits past the wanted place are cut, not rounded: 12.345 gives 1234 hundredths. A character
  // that is no digit still uses up its decimal place as a zero, so 1.x5 reads as 1.05, or 105
  // hundredths. Empty text is 0, and a number too large stops at INT_MAX.
  struct Case {
    const char16_t *text;
    LONG hundredths, thousandths;
  } cases[] = {
      {u"12.345", 1234, 12345}, {u"-0.5", -50, -500}, {u" +7", 700, 7000}, {u"3.", 300, 3000},
      {u"1.x5", 105, 1050},     {u"", 0, 0},          {u"99999999999", INT_MAX, INT_MAX},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ParseHundredths(c.text), c.hundredths) << qv::to_utf8(c.text);
    EXPECT_EQ(ParseThousandths(c.text), c.thousandths) << qv::to_utf8(c.text);
  }
  WCHAR buffer[16];
  FormatTenths(-2975, buffer, 16);
  EXPECT_EQ(std::u16string(buffer), u"-297.5");
  // The places after the point are padded with zeros, so 5 hundredths read 0.05 and not 0.5.
  FormatHundredths(5, buffer, 16);
  EXPECT_EQ(std::u16string(buffer), u"0.05");
  FormatThousandths(12345, buffer, 4);  // cut to length - 1
  EXPECT_EQ(std::u16string(buffer), u"12.");
}

TEST(NumberTexts, ConstraintNumbersReadInTheSettingsUnit) {
  // 12.5 against a tenths setting is 125; as a whole number it is 12, never 12 + 5.
  EXPECT_EQ(ParseSignedNumberText(u"12.5", 1), 125);
  EXPECT_EQ(ParseSignedNumberText(u"12.5", 0), 12);
  EXPECT_EQ(ParseSignedNumberText(u"-3.25", 2), -325);
  // Missing decimals count as zeros: 7 in a tenths setting is 70.
  EXPECT_EQ(ParseSignedNumberText(u"7", 1), 70);
  // Fifteen digits do not fit a LONG, so the result stops at INT_MAX instead of wrapping.
  EXPECT_EQ(ParseSignedNumberText(u"123456789012345", 0), INT_MAX);
}

TEST(NumberTexts, UnitConversionRoundsByBound) {
  // Between millimetres and inches a lower bound rounds up and an upper bound down, so the
  // converted range does not reach outside the original. 900 tenths of a millimetre are 90 / 25.4
  // = 3.5433 inches, or 354.33 hundredths: 355 as a minimum, 354 as a maximum. The plain unit has
  // no scale, so 42 passes unchanged.
  struct Case {
    int from, to, bound;
    LONG value, want;
  } cases[] = {
      {kUnitMillimetre, kUnitTenthMm, kBoundNearest, 21, 210},
      {kUnitTenthMm, kUnitMillimetre, kBoundLower, 2974, 297},  // tenths to mm: always nearest
      {kUnitTenthMm, kUnitMillimetre, kBoundUpper, 2975, 298},
      {kUnitTenthMm, kUnitHundredthInch, kBoundLower, 900, 355},  // 354.33 up
      {kUnitTenthMm, kUnitHundredthInch, kBoundUpper, 900, 354},
      {kUnitTenthMm, kUnitThousandthInch, kBoundNearest, 2100, 8268},
      {kUnitHundredthInch, kUnitTenthMm, kBoundNearest, 850, 2159},
      {kUnitThousandthInch, kUnitHundredthInch, kBoundUpper, 8505, 850},
      // A negative minimum stays inside the range it bounds: -118.11 rounds to -118, not -119.
      {kUnitTenthMm, kUnitHundredthInch, kBoundLower, -300, -118},
      {kUnitTenthMm, kUnitHundredthInch, kBoundUpper, -300, -119},
      {kUnitPlain, kUnitTenthMm, kBoundNearest, 42, 42},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ConvertUnitValue(c.from, c.to, c.bound, c.value), c.want) << c.from << "->" << c.to << " " << c.value;
}

// Byte counts as iconv gives them.
size_t IconvBytes(const char *code, const std::u16string &text) {
  // iconv_open takes the target code first. The source is named UTF-16LE so that the bytes are
  // read in memory order without a byte order mark.
  iconv_t cd = iconv_open(code, "UTF-16LE");
  std::string in(reinterpret_cast<const char *>(text.data()), text.size() * 2);
  // A UTF-16 unit needs at most three bytes in UTF-8 and two in cp932, so four for each unit leave
  // room to spare.
  std::vector<char> out(text.size() * 4 + 4);
  char *ip = in.data(), *op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers the count of free bytes as it writes, so the difference is what it wrote. If it
  // stops at a character the target code lacks, only the bytes before that character are counted.
  return out.size() - ol;
}

// Compares the library's own counting with a real conversion. For 日本語abc that is 3 * 3 + 3 = 12
// bytes in UTF-8 and 3 * 2 + 3 = 9 in cp932. Texts on which the two differ by design are left out
// of the cp932 half only.
TEST(NumberTexts, WidthsAgreeWithIconv) {
  for (std::u16string text : {std::u16string(u"abc"), std::u16string(u"日本語abc"), std::u16string(u"ÄÖü€"),
                              std::u16string(u"ｶﾀｶﾅ全角")}) {
    EXPECT_EQ(static_cast<size_t>(GetUtf8Length(text.c_str())), IconvBytes("UTF-8", text)) << qv::to_utf8(text);
    // Half-width katakana are one byte in cp932 but above 255 (the width counts them 2); Latin letters above
    // 127 have no cp932 form.
    if (text.find(u'ｶ') == std::u16string::npos && text.find(u'Ä') == std::u16string::npos) {
      EXPECT_EQ(static_cast<size_t>(GetDoubleByteWidth(text.c_str())), IconvBytes("CP932", text)) << qv::to_utf8(text);
    }
  }
  // The minus sign counts as a character: -5 is two long and 120 three, while -1000 is five long
  // against two for 12.
  EXPECT_EQ(GetWiderNumberLength(-5, 120), 3);
  EXPECT_EQ(GetWiderNumberLength(-1000, 12), 5);
}

// A valid name has exactly one point with text on both sides of it. PROFILE1.ICC fills the full
// eight and three characters; ten before the point or four after it are too many, and a plus sign
// is refused.
TEST(NumberTexts, ShortFileNames) {
  struct Case {
    const char16_t *name;
    BOOL valid;
  } cases[] = {{u"a.b", TRUE},         {u"PROFILE1.ICC", TRUE}, {u"PROFILE", FALSE}, {u"a.b.c", FALSE},
               {u"toolongnam.icc", FALSE}, {u"a.icm4", FALSE},  {u"a+b.icc", FALSE}, {u"", FALSE}, {u".icc", FALSE}};
  for (const Case &c : cases) EXPECT_EQ(IsValid83FileName(c.name), c.valid) << qv::to_utf8(c.name);
}

// ---- Page lists ----

TEST(PageList, NormalFormsAndErrors) {
  // Accepted lists come back sorted, with neighbours joined (2,3,4 becomes 2-4), reversed ranges
  // turned round and one trailing comma dropped. Pages named twice are an error, not merged: in
  // 2-6,4-9,8 the pages 4 to 6 and 8 occur twice, so the conflicts read 4-6,8.
  struct Case {
    const char16_t *text;
    int code;
    const char16_t *result;  // the text on 0, the conflicts on 5
  } cases[] = {
      {u"6-10,2,4", 0, u"2,4,6-10"}, {u"2,3,4", 0, u"2-4"},      {u"5-3", 0, u"3-5"},   {u"1,2,", 0, u"1-2"},
      {u"1,1-3", 5, u"1"},           {u"2-6,4-9,8", 5, u"4-6,8"}, {u"2,,3", 10, nullptr}, {u",2", 10, nullptr},
      {u"1-2-3", 11, nullptr},       {u"0", 7, nullptr},         {u"05", 7, nullptr},   {u"-5", 8, nullptr},
      {u"5-", 8, nullptr},           {u"1 2", 9, nullptr},       {u"10000", 6, nullptr}, {u"", 2, nullptr},
      {u"12345678901234567890", 6, nullptr},  // any length, no overflow
  };
  // The limits stay in force between calls, so a test sets the ones it counts on before it
  // normalizes.
  SetPageListLimits(9999, 9999);
  for (const Case &c : cases) {
    // The list is rewritten in place, so the text goes into a full-size buffer. The zero fill also
    // ends the copied text, as the copy below leaves out the terminator.
    WCHAR text[kPageListTextChars] = {};
    std::u16string in(c.text);
    std::copy(in.begin(), in.end(), text);
    WCHAR *conflicts = nullptr;
    EXPECT_EQ(NormalizeChapterPageList(text, &conflicts), c.code) << qv::to_utf8(in);
    if (c.code == 0) EXPECT_EQ(std::u16string(text), c.result) << qv::to_utf8(in);
    else EXPECT_EQ(std::u16string(text), in) << "the text is kept on an error";
    if (c.code == 5) {
      ASSERT_NE(conflicts, nullptr);
      EXPECT_EQ(std::u16string(conflicts), c.result) << qv::to_utf8(in);
    }
    // The conflict text belongs to the caller and is freed with GlobalFree, unlike the range array
    // further down, which takes LocalFree.
    if (conflicts) GlobalFree(conflicts);
  }
}

// The total is a count of pages: 1-31 holds 31 and fails with 12 under a limit of 30, while 1-30
// just fits. The wide limits are put back at the end for tests that run later.
TEST(PageList, AllowedTotal) {
  SetPageListLimits(9999, 30);
  WCHAR text[kPageListTextChars] = u"1-31";
  EXPECT_EQ(NormalizeChapterPageList(text, nullptr), 12);
  std::u16string ok = u"1-30";
  std::copy(ok.begin(), ok.end() + 1, text);
  EXPECT_EQ(NormalizeChapterPageList(text, nullptr), 0);
  SetPageListLimits(9999, 9999);
}

// On models with per-page tab paper settings (types 0 to 2) only ranges of one kind class and one paper class
// compete; on others every overlap counts.
TEST(PageList, ConflictsByKindAndPaperClass) {
  // With type 1, the two kind 4 ranges overlap but differ in paper class, and 4-6 is the only kind
  // 0 range on tab paper, which leaves 1-5 and 5-9 meeting on page 5. With type 3 the overlaps
  // 3-5, 4-6, 5-8 and 6-7 join into 3-8.
  const PageRangeItem items[] = {
      {1, 5, 0, 32767, 0}, {3, 8, 4, 32767, 0}, {4, 6, 0, 1001, 0}, {5, 9, 0, 32767, 0}, {6, 7, 4, 1002, 0},
  };
  ModelInfo model{};
  auto conflicts = [&](LONG type) {
    // The library reads this model through the pointer given to SetDevModeModel, so changing the
    // field here is enough for the next search.
    model.PPS_TabPaperSetting = type;
    PageRangeItem *found = nullptr;
    int n = 0;
    FindPageRangeConflicts(items, 5, &found, &n);
    std::vector<std::pair<DWORD, DWORD>> out;
    for (int i = 0; i < n; ++i) out.push_back({found[i].first, found[i].last});
    // The found ranges are copied out first, because the array is the caller's to free and is gone
    // after this.
    if (found) LocalFree(found);
    return out;
  };
  const DevModeModel saved = GetDevModeModel();
  SetDevModeModel({&model});
  using Ranges = std::vector<std::pair<DWORD, DWORD>>;
  EXPECT_EQ(conflicts(1), (Ranges{{5, 5}})) << "only 1-5 and 5-9: kind 0, papers other than tab paper";
  EXPECT_EQ(conflicts(3), (Ranges{{3, 8}})) << "every overlap counts";
  // The model is a local variable, so the saved one must be back before the test returns, or the
  // library would keep a pointer to a dead object.
  SetDevModeModel(saved);
}

// ---- Input rules ----

// The bytes of a rule section from its range block on.
struct RuleBytes {
  std::vector<std::byte> bytes;
  void u32(uint32_t v) {
    const auto *p = reinterpret_cast<const std::byte *>(&v);
    bytes.insert(bytes.end(), p, p + 4);
  }
  void raw(const void *data, size_t n) {
    const auto *p = static_cast<const std::byte *>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
};

// Builds a section in the order the parser reads it: twelve words (48 bytes), then four character
// class blocks of mode, length and listed characters, then two check records of five words. The
// digits follow their length without padding, so a rule with 0123 is 120 + 4 = 124 bytes long.
RuleBytes MakeRule(LONG kind, LONG required, LONG limit, LONG minimum, LONG maximum, LONG primaryMode,
                   const std::string &digits = "", DWORD digitMode = 0) {
  RuleBytes r;
  for (int i = 0; i < 6; ++i) r.u32(0);
  for (LONG v : {kind, required, limit, minimum, maximum, LONG{0}}) r.u32(static_cast<uint32_t>(v));
  r.u32(0), r.u32(0);                                                          // letters unchecked
  r.u32(digitMode), r.u32(static_cast<uint32_t>(digits.size())), r.raw(digits.data(), digits.size());  // digits
  r.u32(0), r.u32(0);                                                          // others unchecked
  r.u32(0), r.u32(0);                                                          // double-byte unchecked
  for (LONG v : {primaryMode, LONG{10}, LONG{11}, LONG{12}, LONG{13}}) r.u32(static_cast<uint32_t>(v));
  for (int i = 0; i < 5; ++i) r.u32(0);
  return r;
}

TEST(InputRules, ParseKeepsBlocksInsideTheSection) {
  RuleBytes good = MakeRule(kRuleChars, 1, 8, kNoLimit, kNoLimit, kCheckFilterOnChange, "0123", kClassAllowListed);
  auto rule = ParseInputRule(good.bytes);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->textLimit, 8);
  // Block 0 is for the letters and block 1 for the digits, in the order MakeRule writes them.
  EXPECT_EQ(rule->blocks[1].listed.size(), 4u);
  EXPECT_EQ(rule->primary.inchFormatId, 13);
  // A block length that reaches past the section, and a section cut inside the check records.
  RuleBytes bad = good;
  // The 48 leading bytes, the letters' empty block of 8 and the digits' mode of 4 put the length
  // at byte 60.
  const size_t digitLengthAt = 48 + 8 + 4;
  uint32_t huge = 0x7FFFFFF0;
  std::memcpy(bad.bytes.data() + digitLengthAt, &huge, 4);
  EXPECT_FALSE(ParseInputRule(bad.bytes));
  // One byte less already cuts the last word of the second check record, so the whole section is
  // refused rather than read in part.
  EXPECT_FALSE(ParseInputRule(std::span(good.bytes).first(good.bytes.size() - 1)));
  EXPECT_FALSE(ParseInputRule({}));
}

TEST(InputRules, FilterByCharacterClass) {
  auto rule = *ParseInputRule(MakeRule(kRuleChars, 0, 20, kNoLimit, kNoLimit, kCheckFilterOnChange, "0123", kClassAllowListed).bytes);
  std::u16string text = u"a1b5-3";
  EXPECT_EQ(FilterTextByRule(rule, text), 1);  // only the 5: the digits' block leaves letters and '-' alone
  EXPECT_EQ(text, u"a1b-3");
  // A forbid list works the other way round: only the listed 9 goes, so 1999 loses three
  // characters. The return value is the number removed.
  auto forbid = *ParseInputRule(MakeRule(kRuleChars, 0, 20, kNoLimit, kNoLimit, kCheckFilterOnChange, "9", kClassForbidListed).bytes);
  text = u"1999";
  EXPECT_EQ(FilterTextByRule(forbid, text), 3);
  auto none = *ParseInputRule(MakeRule(kRuleChars, 0, 20, kNoLimit, kNoLimit, kCheckFilterOnChange, "", kClassAllowListed).bytes);
  text = u"12ab";
  EXPECT_EQ(FilterTextByRule(none, text), 2) << "an empty allow list forbids the whole class";
}

TEST(InputRules, RangeLabelsAndMessages) {
  auto rule = *ParseInputRule(MakeRule(kRuleNoLength, 0, 0, 900, 2975, kCheckAtValidation).bytes);
  int limit = 0;
  LONG low = 0, high = 0;
  EXPECT_EQ(RangeLabelText(rule, kUnitTenthMm, kUnitTenthMm, &limit, &low, &high), u"mm [90.0...297.5]");
  // The limit is the length of the longest number the field has to hold, here 297.5 with five
  // characters.
  EXPECT_EQ(limit, 5);
  EXPECT_EQ(RangeLabelText(rule, kUnitTenthMm, kUnitMillimetre, nullptr, nullptr, nullptr), u"mm [90...298]");
  // 297.5 mm are 11.7126 inches, cut to 11.71 as a maximum, while the minimum of 3.5433 goes up to
  // 3.55. The null argument shows that a caller may leave out results it does not need.
  EXPECT_EQ(RangeLabelText(rule, kUnitTenthMm, kUnitHundredthInch, nullptr, &low, &high), u"inch [3.55...11.71]");
  EXPECT_EQ(low, 355);
  EXPECT_EQ(high, 1171);
  // The message: slot texts from the model, the limits in the display unit; 297.5 in whole mm reads 298(297.5).
  EXPECT_EQ(RangeLimitTexts(rule, kUnitTenthMm, kUnitMillimetre), (std::pair<std::u16string, std::u16string>(u"90", u"298(297.5)")));
  EXPECT_EQ(RangeLimitTexts(rule, kUnitTenthMm, kUnitHundredthInch),
            (std::pair<std::u16string, std::u16string>(u"3.55", u"11.71")));
  // A missing limit is written as a single space, so its place in the message is still filled.
  auto open = *ParseInputRule(MakeRule(kRuleNoLength, 0, 0, kNoLimit, 50, kCheckAtValidation).bytes);
  EXPECT_EQ(RangeLimitTexts(open, kUnitPlain, kUnitPlain), (std::pair<std::u16string, std::u16string>(u" ", u"50")));
  EXPECT_TRUE(IsWithinRuleRange(rule, u"297.5", kUnitTenthMm, kUnitTenthMm)) << "a limit itself is allowed";
  EXPECT_FALSE(IsWithinRuleRange(rule, u"297.6", kUnitTenthMm, kUnitTenthMm));
  EXPECT_TRUE(IsWithinRuleRange(rule, u"90.0", kUnitTenthMm, kUnitTenthMm));
  EXPECT_FALSE(IsWithinRuleRange(rule, u"89.9", kUnitTenthMm, kUnitTenthMm));
}

// A parent window with one edit control, as a dialog holds it.
struct EditFixture {
  // Members are initialised in the order they are declared, so the parent must stand before the
  // edit that is created in it. For a child window the menu argument carries the control id, 1553,
  // under which the tests set their rules. Destroying the parent destroys the edit too.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, parent,
                              reinterpret_cast<HMENU>(1553), nullptr, nullptr);
  ~EditFixture() { DestroyWindow(parent); }
  std::u16string text() { return qv::ui_test::text(edit); }
};

TEST(InputRules, EditsAreFilteredAndCut) {
  qv::ui_test::reset();
  SetInputRule(1553, ParseInputRule(MakeRule(kRuleChars, 0, 6, kNoLimit, kNoLimit, kCheckFilterOnChange, "0123", kClassAllowListed).bytes));
  EditFixture f;
  SetWindowTextW(f.edit, u"12a93");
  // The caret is put at the end, position 5. Removing the 9 before it must move it to 4, or
  // further typing would land in the wrong place.
  SendMessageW(f.edit, EM_SETSEL, 5, 5);
  EXPECT_EQ(InputRuleOnUpdate(f.parent, nullptr, 1553, 64), 1);
  EXPECT_EQ(f.text(), u"12a3");
  DWORD start = 0, end = 0;
  SendMessageW(f.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 4u) << "the caret stays after the last kept character";
  // These seven characters all pass the digit filter, so only the limit of six acts here.
  SetWindowTextW(f.edit, u"1230123");
  InputRuleOnUpdate(f.parent, nullptr, 1553, 64);
  EXPECT_EQ(f.text(), u"123012") << "cut at the rule's limit";

  // UTF-8 bytes: eleven bytes ending in a two-byte character lose that character under a limit of 10.
  SetInputRule(1553, ParseInputRule(MakeRule(kRuleUtf8Bytes, 0, 10, kNoLimit, kNoLimit, kCheckFilterOnChange).bytes));
  SetWindowTextW(f.edit, u"abcdefghiä");
  InputRuleOnUpdate(f.parent, nullptr, 1553, 64);
  EXPECT_EQ(f.text(), u"abcdefghi");
  // Double-byte width: a Japanese character counts 2.
  SetInputRule(1553, ParseInputRule(MakeRule(kRuleDoubleByteWidth, 0, 5, kNoLimit, kNoLimit, kCheckFilterOnChange).bytes));
  // The width is 2 + 2 * 2 = 6 against a limit of 5. The last character goes as a whole, which
  // leaves a width of 4, not 5.
  SetWindowTextW(f.edit, u"ab日本");
  InputRuleOnUpdate(f.parent, nullptr, 1553, 64);
  EXPECT_EQ(f.text(), u"ab日");
  // Rules are kept by control id beyond a test's end, so this one is removed for the other tests
  // that use 1553.
  SetInputRule(1553, std::nullopt);
}

TEST(InputRules, ValidationWarnsOrClamps) {
  qv::ui_test::reset();
  // The answer is given in advance because a message box is modal and would otherwise wait for a
  // user.
  qv::ui_test::answer_message_box(IDOK);
  SetInputRule(1553, ParseInputRule(MakeRule(kRuleNoLength, 0, 0, 900, 3200, kCheckAtValidation).bytes));
  EditFixture f;
  SetWindowTextW(f.edit, u"400.0");
  // With the validation check set, a value past the maximum of 320.0 gives 0 and one warning; the
  // limit itself is accepted below.
  EXPECT_EQ(InputRuleOnChange(f.parent, nullptr, 1553, 1, kUnitTenthMm, kUnitTenthMm, 16), 0);
  ASSERT_EQ(qv::ui_test::message_boxes().size(), 1u);
  EXPECT_EQ(qv::ui_test::message_boxes()[0].flags & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  SetWindowTextW(f.edit, u"320.0");
  EXPECT_EQ(InputRuleOnChange(f.parent, nullptr, 1553, 1, kUnitTenthMm, kUnitTenthMm, 16), 1);
  // Silent clean-up: a value past the limit becomes the limit.
  SetInputRule(1553, ParseInputRule(MakeRule(kRuleNoLength, 0, 0, 900, 3200, 0).bytes));
  SetWindowTextW(f.edit, u"400.0");
  EXPECT_EQ(InputRuleOnChange(f.parent, nullptr, 1553, 1, kUnitTenthMm, kUnitTenthMm, 16), 1);
  EXPECT_EQ(f.text(), u"320.0");
  // 1.00 inch lies below the minimum of 90.0 mm. That limit is 3.543 inches, so the field is set
  // to 3.54, in the unit shown and not in that of the rule.
  SetWindowTextW(f.edit, u"1.00");
  InputRuleOnChange(f.parent, nullptr, 1553, 1, kUnitTenthMm, kUnitHundredthInch, 16);
  EXPECT_EQ(f.text(), u"3.54");
  SetInputRule(1553, std::nullopt);
  SetWindowTextW(f.edit, u"anything");
  EXPECT_EQ(InputRuleOnChange(f.parent, nullptr, 1553, 1, kUnitTenthMm, kUnitTenthMm, 16), 1) << "no rule accepts";
}

TEST(InputRules, ImportedFields) {
  // Here 2 is the least and 4 the greatest length: abcd passes, abcde and a do not. An empty
  // forbid list bars no digit. The rule is stored under 1870 yet found by the field name, and a
  // name without a rule accepts any text.
  SetInputRule(1870, ParseInputRule(MakeRule(kRuleChars, 2, 4, kNoLimit, kNoLimit, kCheckAtValidation, "", kClassForbidListed).bytes));
  EXPECT_EQ(CheckImportedFieldByRule("DepartmentName", u"abcd", 16), 1);
  EXPECT_EQ(CheckImportedFieldByRule("DepartmentName", u"abcde", 16), 0);
  EXPECT_EQ(CheckImportedFieldByRule("DepartmentName", u"a", 16), 0);
  EXPECT_EQ(CheckImportedFieldByRule("Nothing", u"abcdefgh", 16), 1);
  SetInputRule(1870, std::nullopt);
}

// ---- Modal dialogs and the Version pop-up ----

struct TemplateLibrary {
  HMODULE module = LoadLibraryW(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1S.DLL").string()).c_str());
  ~TemplateLibrary() { FreeLibrary(module); }
};

// The context finds its state through lParam, so that must be set before GetSheetUiState is
// called. The state then points at this object's own marker, so a Sheet must stay where it was
// built: a moved one would still point at the old marker.
struct Sheet {
  std::unique_ptr<SheetState> state = std::make_unique<SheetState>();
  SheetContext ctx{};
  DWORD marker = 7;
  Sheet() {
    std::memset(state.get(), 0, sizeof(SheetState));
    ctx.lParam = reinterpret_cast<LPARAM>(state.get());
    GetSheetUiState(&ctx)->myTabState = &marker;
  }
};

DWORD g_markerSeen = 0;

// MyDialogBox sets the marker to 0 while the dialog is open and restores the 7 afterwards. The
// script can only note what it sees during the call; the 99 stored beforehand shows that the 0
// came from the script and not from the variable's first value.
TEST(MyDialogBox, SuspendsTheMyTabMarker) {
  qv::ui_test::reset();
  TemplateLibrary lib;
  ASSERT_NE(lib.module, nullptr);
  Sheet sheet;
  qv::ui_test::on_dialog_caption(u"Version", [&](HWND dialog) {
    g_markerSeen = sheet.marker;
    qv::ui_test::click_item(dialog, 2265);
  });
  g_markerSeen = 99;
  EXPECT_EQ(MyDialogBox(lib.module, nullptr, 186, VersionInfoDlgProc, reinterpret_cast<LPARAM>(&sheet.ctx)), IDOK);
  EXPECT_EQ(g_markerSeen, 0u);
  EXPECT_EQ(sheet.marker, 7u);
  // A template the library lacks: the dialog cannot be created, and the marker still comes back.
  EXPECT_EQ(MyDialogBox(lib.module, nullptr, 9999, VersionInfoDlgProc, reinterpret_cast<LPARAM>(&sheet.ctx)), -1);
  EXPECT_EQ(sheet.marker, 7u);
}

TEST(MyDialogBox, StubsAndTemplateSizes) {
  EXPECT_EQ(FaxCoverSheet_PopupDialog(), -1);
  EXPECT_EQ(Popup_FaxSendToDlg(), 2);
  TemplateLibrary lib;
  // A null buffer asks for the size only. The second call with that size fills the buffer and
  // returns the same number, while a missing template gives 0.
  const UINT needed = LoadDialogTemplate(lib.module, 186, nullptr, 0);
  ASSERT_GT(needed, 0u);
  EXPECT_EQ(LoadDialogTemplate(lib.module, 9999, nullptr, 0), 0u);
  std::vector<BYTE> buffer(needed);
  EXPECT_EQ(LoadDialogTemplate(lib.module, 186, buffer.data(), needed), needed);
  WORD signature;
  // An extended dialog template starts with a version word followed by 0xFFFF, so this checks that
  // the bytes are a real template of that kind.
  std::memcpy(&signature, buffer.data() + 2, 2);
  EXPECT_EQ(signature, 0xFFFF);
}

TEST(MyDialogBox, FontRewriteStaysInsideItsBuffer) {
  // A DLGTEMPLATE with DS_SETFONT, no menu, class or title, font 8 "A", and one item's worth of bytes after it.
  std::vector<BYTE> t(18, 0);
  DWORD style = DS_SETFONT;
  std::memcpy(t.data(), &style, 4);
  // After the 18-byte header come the empty menu, class and title, which put the point size at
  // byte 24 and the face name at 26. The text ends at byte 30, and the loop below pads it to 32
  // because dialog items start on a four-byte boundary.
  for (WORD w : {WORD{0}, WORD{0}, WORD{0}, WORD{8}, WORD{u'A'}, WORD{0}}) t.insert(t.end(), {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)});
  while (t.size() % 4) t.push_back(0);
  const size_t itemsAt = t.size();
  // Rising byte values make a shifted or cut item area show up at its first and last byte.
  for (int i = 0; i < 24; ++i) t.push_back(static_cast<BYTE>(0xA0 + i));
  const UINT length = static_cast<UINT>(t.size());
  std::vector<BYTE> roomy(t);
  roomy.resize(length * 2);
  ASSERT_TRUE(RewriteDialogTemplateFont(roomy.data(), length, length * 2, u"Longer Face Name", 9, 400, 0, 1));
  WORD points;
  std::memcpy(&points, roomy.data() + 24, 2);
  EXPECT_EQ(points, 9);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(roomy.data() + 26)), u"Longer Face Name");
  // The new name takes 16 characters and a zero, 34 bytes from byte 26, so the items move from 32
  // to 60. The whole then needs 84 bytes: the doubled buffer of 112 holds it, the original 56 do
  // not.
  const size_t newItems = (26 + 17 * 2 + 3) & ~3u;
  EXPECT_EQ(roomy[newItems], 0xA0);
  EXPECT_EQ(roomy[newItems + 23], 0xA0 + 23);
  // Too small a buffer, and a template cut inside its title: nothing is written.
  std::vector<BYTE> tight(t);
  EXPECT_FALSE(RewriteDialogTemplateFont(tight.data(), length, length, u"Longer Face Name", 9, 400, 0, 1));
  EXPECT_EQ(tight, t);
  EXPECT_FALSE(RewriteDialogTemplateFont(tight.data(), 20, length, u"X", 9, 400, 0, 1));
  (void)itemsAt;
}

TEST(VersionPopup, ShowsTheBuiltInVersionsWithoutModelKeys) {
  qv::ui_test::reset();
  // Versions set earlier in the process would replace the built-in ones, so they are cleared
  // before the dialog reads them and again at the end.
  ResetComponentVersions();
  TemplateLibrary lib;
  Sheet sheet;
  std::u16string components, line;
  qv::ui_test::on_dialog_caption(u"Version", [&](HWND dialog) {
    components = qv::ui_test::item_text(dialog, 2227);
    line = qv::ui_test::item_text(dialog, 1170);
    // Escape ends this dialog with IDCANCEL, where its button 2265 gives IDOK. The texts are read
    // first, as the controls go with the dialog.
    qv::ui_test::press_key(dialog, VK_ESCAPE);
  });
  EXPECT_EQ(MyDialogBox(lib.module, nullptr, 186, VersionInfoDlgProc, reinterpret_cast<LPARAM>(&sheet.ctx)), IDCANCEL);
  EXPECT_EQ(line, u"Version 1.2.6");
  EXPECT_NE(components.find(u"\t: 6.6.6.6.5"), std::u16string::npos) << qv::to_utf8(components);
  EXPECT_NE(components.find(u"\t: 2.04.14-0.07-0.01"), std::u16string::npos);
  int tab = 0;
  ComponentVersionText(true, &tab);
  // Four units for each of the label's eleven characters and four more make a tab stop of 48.
  EXPECT_EQ(tab, 4 * 11 + 4) << "the longest label, Driver Core";
  SetConstraintVersion("Ver_Cst", u"9");
  SetConstraintVersion("Other", u"8");
  // Ver_Cst replaces the last part of the built-in 6.6.6.6.5, and the entry under another name set
  // after it leaves that 9 in place.
  EXPECT_NE(ComponentVersionText(false, nullptr).find(u"6.6.6.6.9"), std::u16string::npos);
  ResetComponentVersions();
}

// ---- Small services ----

TEST(StringHelpers, CopiesJoinsAndNumbers) {
  EXPECT_EQ(DupStringLocal(nullptr), nullptr);
  WCHAR *copy = DupStringLocal(u"Tray");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Tray");
  // Four letters, the terminating zero and two spare characters make seven.
  EXPECT_GE(LocalSize(copy), 7 * sizeof(WCHAR)) << "room for two more characters";
  // The joined text replaces the first one, which must not be used again, so the result goes back
  // into the same variable. After the call with a null second text below, the old pointer is dead
  // too.
  copy = ConcatStringLocal(copy, u" 2");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Tray 2");
  EXPECT_EQ(ConcatStringLocal(copy, nullptr), nullptr) << "the first is freed with it";
  EXPECT_EQ(ConcatStringLocal(nullptr, u"x"), nullptr);

  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 100, 20, parent, reinterpret_cast<HMENU>(INT_PTR(5)),
                              nullptr, nullptr);
  // Copying stops at the first character not allowed instead of skipping it: 12a3 keeps 12 and
  // loses the 3. A minus that is not allowed therefore leaves nothing of -4.5, and without the
  // point only -4 remains. Leading zeros stay.
  const struct {
    const char16_t *text;
    BOOL minus, point;
    const char16_t *kept;
  } cases[] = {{u"12a3", FALSE, FALSE, u"12"},   {u"-4.5", FALSE, FALSE, u""},  {u"-4.5x", TRUE, TRUE, u"-4.5"},
               {u"-4.5", TRUE, FALSE, u"-4"},    {u"", TRUE, TRUE, u""},        {u"007", FALSE, FALSE, u"007"}};
  for (const auto &c : cases) {
    std::u16string text = c.text;
    KeepNumericChars(parent, 5, text.data(), c.minus, c.point);
    EXPECT_EQ(qv::ui_test::item_text(parent, 5), c.kept) << qv::to_utf8(c.text);
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, std::u16string(c.kept).size()) << "the caret at the end";
    EXPECT_EQ(to, from);
  }
  DestroyWindow(parent);
}

TEST(FontAvailability, TrueTypeFacesByExactNameWithTheWantedItalic) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW font{};
  // An odd weight is planted so that the 0 expected later proves the call overwrote the structure
  // rather than left it alone.
  font.lfWeight = 123;
  ASSERT_TRUE(IsFontAvailable(dc, u"Liberation Sans", 1, &font));
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Liberation Sans");
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfWeight, 0);
  EXPECT_EQ(font.lfWidth, 0);
  ASSERT_TRUE(IsFontAvailable(dc, u"Liberation Sans", 0, &font));
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_TRUE(IsFontAvailable(dc, u"Liberation Sans", 0, nullptr));
  // Windows itself matches face names without regard to case, so this result depends on a
  // comparison of the exact spelling.
  EXPECT_FALSE(IsFontAvailable(dc, u"liberation sans", 0, &font)) << "the name as it is spelt";
  EXPECT_FALSE(IsFontAvailable(dc, u"No Such Face", 0, &font));
  EXPECT_FALSE(IsFontAvailable(dc, u"", 0, &font));
  DeleteDC(dc);
}

TEST(BlankPageQuestion, AnswersOnlyYesOrNo) {
  qv::ui_test::reset();
  TemplateLibrary lib;
  // Popup_ChkBlankRatioDlg takes no module, so the template library must be set beforehand. It is
  // cleared again at the end, before lib frees the module.
  SetDialogTemplateLibrary(lib.module);
  BlankPageQuestion question{nullptr, nullptr, u"2,5"};
  bool stayed = false;
  UINT closeState = 0;
  qv::ui_test::on_dialog_caption(u"Blank Page", [&](HWND dialog) {
    closeState = GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
    qv::ui_test::press_key(dialog, VK_ESCAPE);
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Messages still in the queue are handled before the window is checked; otherwise a posted
    // close might not have acted yet and the dialog would only seem to stay.
    qv::ui_test::run_pending();
    stayed = IsWindow(dialog) && IsWindowVisible(dialog);
    qv::ui_test::press_key(dialog, VK_RETURN);  // the default button: Yes
  });
  EXPECT_EQ(Popup_ChkBlankRatioDlg(&question), IDYES);
  EXPECT_TRUE(stayed) << "neither Escape nor the caption closes it";
  EXPECT_TRUE(closeState & MF_GRAYED);
  // The second dialog gets its own script, which answers with the No button at once.
  qv::ui_test::on_dialog_caption(u"Blank Page", [](HWND dialog) { qv::ui_test::click_item(dialog, IDNO); });
  EXPECT_EQ(Popup_ChkBlankRatioDlg(&question), IDNO);
  SetDialogTemplateLibrary(nullptr);
}

}  // namespace
