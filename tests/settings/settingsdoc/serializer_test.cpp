// The settings serializer over the demo model's default block: a device-settings write and read gives the same
// settings (but for the three differences the format keeps), Easy Set reads honour the restore flags and the
// fixed colour, and hostile documents are read without going past any store's limit.
#include "settings_serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "oemdev_block.h"
#include "qvtest.h"
#include "read_file.h"
#include "serializer_support.h"

namespace {

using qv::stores::InterSheetList;
using qv::stores::WatermarkOrderEntry;
using qv::stores::WatermarkRecord;

// The order is checked by runs of neighbours and by the last six keys, not by a full list, so a
// new key elsewhere does not break the test but one inserted inside a run does.
TEST(SettingsSerializerKeys, OEMDevSectionKeepsTheFormatsOrder) {
  const auto &keys = OEMDevSectionKeys();
  // An equal count catches a key that was dropped or listed twice while the order was arranged.
  ASSERT_EQ(keys.size(), OEMDevDocumentKeys().size());
  // Gives the key's position, or a failure and -1 for an unknown name.
  auto at = [&](std::string_view name) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i].name == name) return static_cast<long>(i);
    ADD_FAILURE() << name;
    return -1L;
  };
  // Each key must stand directly after the one before it: with nDuplex at 40, nBookletOrder has to
  // be at 41.
  auto follows = [&](std::vector<std::string_view> run) {
    for (std::size_t i = 1; i < run.size(); ++i) EXPECT_EQ(at(run[i]), at(run[i - 1]) + 1) << run[i];
  };
  follows({"nFoldingMode", "bMusenToji", "bTrim"});
  follows({"nDuplex", "nBookletOrder"});
  follows({"nOverlay_Switch_op", "nFormListPos2p", "bEnable2p", "DevOvlInfo.bDevOvlSurfacePrint"});
  follows({"DevOvlInfo.nDevOvlPages", "nColorMode"});
  follows({"nBitsPixel", "bAutoTrapping", "bBlackOverPrint", "nBlackOverPrint", "nColorPattern"});
  follows({"bSmoothing", "bThinning", "nThinning", "bPrintBlack", "nPrintBlack", "bEdgeType", "nEdgeType",
           "ColorImage.nColorChg"});
  std::vector<std::string_view> tail;
  for (std::size_t i = keys.size() - 6; i < keys.size(); ++i) tail.push_back(keys[i].name);
  EXPECT_EQ(tail, (std::vector<std::string_view>{"nChkBlankRatio", "bDraftPrint", "nLowDensity", "nSmoothing",
                                                 "sizServerPaper.cx", "sizServerPaper.cy"}));
}

// The three differences a device-settings write and read keeps.
void ExpectedAfterRead(OEMDEV *block) {
  // ChosenBlock sets both flags to 1, so the zeros here can only come from the write and read.
  block->bPPTRmvWhiteBkg = 0;
  block->bCopyProtect = 0;
  // The chosen 1000 by 2000 is replaced by the paper size of the same block.
  block->sizOutPaper = block->sizPaper;
}

TEST_F(SerializerTest, DeviceSettingsWriteAndReadGiveTheSameSettings) {
  model.CopyProtect = 2;
  OEMDEV written = ChosenBlock();
  FilledRecord source(&written);
  // A snapshot, to show that the write works on the block without altering it.
  const OEMDEV before = written;
  Doc doc = Write(source.record, /*device=*/true);
  EXPECT_EQ(std::memcmp(&written, &before, sizeof written), 0) << "writing changes nothing in memory";
  // The block holds 1 here and still does after the write: the zero exists in the document only.
  EXPECT_EQ(Raw(doc, u"OEMDEV", u"bCopyProtect"), u"0");
  EXPECT_EQ(Raw(doc, u"OEMDEV", u"nOutputMethod"), u"3");

  // Starting from a copy makes bytes that no document key carries equal from the outset, which the
  // bytewise comparison of the whole block needs.
  OEMDEV target = written;
  EasySetRecord read{};
  read.block = &target;
  ASSERT_TRUE(SerializeDeviceSettings(kSerializeRead, doc.get(), &read));
  // The expected block is the written one with just the three known differences applied, so a
  // fourth one fails the comparison.
  OEMDEV expected = written;
  ExpectedAfterRead(&expected);
  ExpectSameBlock(target, expected);
  ExpectSameLists(read, source.record);
  // The document carries the header's version and texts; the magic, flags and icon stay the reader's.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE *>(&read.header) + 4,
                        reinterpret_cast<const BYTE *>(&source.record.header) + 4, 756),
            0);

  // Written again, what was read gives the document of the expected block: nothing else was lost or moved.
  FilledRecord expectedSource(&expected);
  // Compares whole documents, so it also covers values that the comparisons above leave out.
  EXPECT_EQ(Text(Write(read, true)), Text(Write(expectedSource.record, true)));
  // A plain record has no destructor to release its lists, unlike FilledRecord, so each test frees
  // what it read.
  FreeEasySetRecord(&read);
}

// A stored output size that disagrees with the paper does not survive the read: both sides come
// back as the paper size held in the same document.
TEST_F(SerializerTest, DeviceSettingsReadRepairsTheOutputPaper) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  Doc doc = Write(source.record, true);
  ASSERT_TRUE(IniDocSetInt(doc.get(), u"OEMDEV", u"nOutPaperSize", 357));
  // Only the width is changed, yet the height is checked too, since the repair replaces the pair.
  ASSERT_TRUE(IniDocSetInt(doc.get(), u"OEMDEV", u"sizOutPaper.cx", 1111));
  // The target starts from the template and not from the written block, so the size checked below
  // has to come through the document.
  OEMDEV target = GetOEMDevTemplate();
  EasySetRecord read{};
  read.block = &target;
  ASSERT_TRUE(SerializeDeviceSettings(kSerializeRead, doc.get(), &read));
  EXPECT_EQ(target.sizOutPaper.cx, block.sizPaper.cx);
  EXPECT_EQ(target.sizOutPaper.cy, block.sizPaper.cy);
  FreeEasySetRecord(&read);
}

// One document is read once per case into a fresh template block. A setting that is not restored
// must then equal the template's, and a restored one the written block's.
TEST_F(SerializerTest, EasySetReadsHonourRestoreFlagsAndTheFixedColour) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  Doc doc = Write(source.record, false);
  EXPECT_EQ(Raw(doc, u"OEMDEV", u"nOutputMethod"), u"<none>") << "an Easy Set never carries the output method";
  EXPECT_EQ(Raw(doc, u"ExcelJobCtrl", u"ExcelJobCtrl"), u"<none>");
  EXPECT_EQ(Raw(doc, u"DeviceOption", u"OptionCount"), u"<none>");

  // The flags are indexes into the header's restoreFlags, and an empty list leaves them all clear.
  struct Case {
    const char *what;
    std::vector<int> flags;
    bool colorFixed;
  };
  const Case cases[] = {
      {"no flags", {}, false},
      {"paper", {kRestorePaper}, false},
      {"copies and paper types", {kRestoreCopies, kRestorePaperTypes}, true},
      {"lists", {kRestoreOverlay, kRestoreInterSheets, kRestoreWatermarks}, false},
      {"all lists", {kRestoreOverlay, kRestoreInterSheets, kRestoreWatermarks, kRestorePublicWatermarks}, false},
  };
  for (const auto &c : cases) {
    OEMDEV target = GetOEMDevTemplate();
    // A marker value: the document has no output method, so 7 must still be there after the read.
    target.nOutputMethod = 7;
    EasySetRecord read{};
    read.block = &target;
    for (int f : c.flags) read.header.restoreFlags[f] = 1;
    FixSettingData fixed{};
    // One fixed setting named selectcolor is enough to keep the target's own colour mode, although
    // the document carries another.
    if (c.colorFixed) {
      fixed.dwCount = 1;
      std::strcpy(fixed.aszName[0], "selectcolor");
      read.fixedSettings = &fixed;
    }
    ASSERT_TRUE(SerializeEasySet(kSerializeRead, doc.get(), &read)) << c.what;
    auto has = [&](int f) { return read.header.restoreFlags[f] != 0; };
    const OEMDEV &tmpl = GetOEMDevTemplate();
    // Orientation, paper size and margins hang together on the paper flag, so they share one
    // expected source.
    const OEMDEV &paperFrom = has(kRestorePaper) ? block : tmpl;
    // The unary plus passes a copy of each value, so the macro binds no reference to a member
    // inside the block.
    EXPECT_EQ(+target.nOrientation, +(paperFrom.nOrientation)) << c.what;
    EXPECT_EQ(+target.nPaperSize, +(paperFrom.nPaperSize)) << c.what;
    EXPECT_EQ(+target.rcMargin.left, +(paperFrom.rcMargin.left)) << c.what;
    EXPECT_EQ(+target.nCopies, +((has(kRestoreCopies) ? block : tmpl).nCopies)) << c.what;
    EXPECT_EQ(+target.PTInfoEach[3].nValue, +((has(kRestorePaperTypes) ? block : tmpl).PTInfoEach[3].nValue)) << c.what;
    EXPECT_EQ(+target.nColorMode, +((c.colorFixed ? tmpl : block).nColorMode)) << c.what;
    EXPECT_EQ(+target.nDuplex, +(block.nDuplex)) << c.what << ": other keys are always read";
    EXPECT_EQ(+target.nOutputMethod, 7) << c.what;
    // A list whose flag is clear must stay null, not merely empty.
    EXPECT_EQ(read.forms != nullptr, has(kRestoreOverlay)) << c.what;
    EXPECT_EQ(read.interSheets[0] != nullptr, has(kRestoreInterSheets)) << c.what;
    EXPECT_EQ(read.privateWatermarks != nullptr, has(kRestoreWatermarks)) << c.what;
    EXPECT_EQ(read.watermarkOrder != nullptr, has(kRestoreWatermarks)) << c.what;
    // Public watermarks need two flags. In the "lists" case only the general one is set, so the
    // private list and the order are read while the public list stays null.
    EXPECT_EQ(read.publicWatermarks != nullptr, has(kRestoreWatermarks) && has(kRestorePublicWatermarks)) << c.what;
    FreeEasySetRecord(&read);
  }
}

TEST_F(SerializerTest, MissingInterSheetSectionGivesAnEmptyList) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  // Replaces the empty third sheet with one that has a name and two pages, so its loss from the
  // document can be seen.
  source.AddInterSheet(3, u"Third", 2);
  Doc doc = Write(source.record, false);
  ASSERT_NE(Raw(doc, u"InterSheet3", u"ISPerPageNum"), u"<none>");
  std::u16string text = Text(doc);
  std::size_t from = text.find(u"[InterSheet3]"), to = text.find(u"[Overlay]");
  ASSERT_NE(from, std::u16string::npos);
  // Cuts everything from the third sheet's heading up to the overlay section, so whatever stands
  // between them goes as well.
  text.erase(from, to - from);
  Doc without = ParseDoc(text);
  OEMDEV target = block;
  EasySetRecord read{};
  read.block = &target;
  read.header.restoreFlags[kRestoreInterSheets] = 1;
  ASSERT_TRUE(SerializeEasySet(kSerializeRead, without.get(), &read));
  // A missing section still gives an allocated list, so callers need not check for null once the
  // sheets are restored.
  for (int n = 0; n < 10; ++n) ASSERT_NE(read.interSheets[n], nullptr) << n;
  EXPECT_EQ(read.interSheets[2]->name[0], 0);
  EXPECT_EQ(read.interSheets[2]->page_count, 0u);
  // Sheet 1 stands before the cut and keeps its two pages.
  EXPECT_EQ(read.interSheets[0]->page_count, 2u);
  FreeEasySetRecord(&read);
}

// A document from an older version lacks the newer keys: every kind of member it does not name (a number, an
// 8-bit text, a UTF-16 text), or names without a value, keeps what the target block holds instead of reading as
// 0 or empty, and the read still succeeds.
TEST_F(SerializerTest, KeysADocumentLacksKeepTheTargetsValues) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  Doc doc = Write(source.record, false);
  std::u16string text = Text(doc);
  struct Gone {
    const char16_t *line;  // the key's line, cut out, or left with an empty value
    bool emptyValue;
  };
  // One key for each kind of member, cut out whole, and one key left with nothing after its equals
  // sign. The leading line break ties the search to the start of a line, so a longer key with the
  // same ending is not found.
  for (const Gone &g : {Gone{u"\r\nnChkBlankRatio=", false}, Gone{u"\r\nszVQUserName=", false},
                        Gone{u"\r\nszChapterPage=", false}, Gone{u"\r\nbRectOutMode=", true}}) {
    const std::size_t at = text.find(g.line);
    ASSERT_NE(at, std::u16string::npos);
    // Searching from at + 2 steps over the line break before the key, so the one found ends the
    // key's own line.
    const std::size_t keyEnd = at + std::char_traits<char16_t>::length(g.line), end = text.find(u"\r\n", at + 2);
    // Cutting from the earlier break leaves the later one in place: "a=1, K=5, b=2" on three lines
    // becomes "a=1, b=2" on two. For an empty value only the 5 would go.
    text.erase(g.emptyValue ? keyEnd : at, end - (g.emptyValue ? keyEnd : at));
  }
  Doc lacking = ParseDoc(text);
  // An absent key, a key without a value and an absent section all count as having no value.
  EXPECT_FALSE(IniDocHasValue(lacking.get(), u"OEMDEV", u"nChkBlankRatio"));
  EXPECT_FALSE(IniDocHasValue(lacking.get(), u"OEMDEV", u"bRectOutMode"));
  EXPECT_FALSE(IniDocHasValue(lacking.get(), u"NoSection", u"nCopies"));
  EXPECT_TRUE(IniDocHasValue(lacking.get(), u"OEMDEV", u"nCopies"));

  OEMDEV target = block;
  // The target gets recognisable values of its own, so a missing key that was read as 0 or as
  // empty text would show.
  target.nChkBlankRatio = 50;
  target.bRectOutMode = 1;
  std::memcpy(target.szVQUserName, "kept", 5);
  // Eight bytes are three UTF-16 units and the terminator.
  std::memcpy(target.szChapterPage, u"1-3", 8);
  // Picks a value different from the document's: 2 in the block gives 1 here, so the check at the
  // end proves that the read replaced it.
  target.nDuplex = block.nDuplex == 2 ? 1 : 2;
  EasySetRecord read{};
  read.block = &target;
  ASSERT_TRUE(SerializeEasySet(kSerializeRead, lacking.get(), &read));
  EXPECT_EQ(target.nChkBlankRatio, 50);
  EXPECT_EQ(target.bRectOutMode, 1);
  EXPECT_STREQ(target.szVQUserName, "kept");
  WCHAR chapter[4];
  std::memcpy(chapter, target.szChapterPage, sizeof chapter);
  EXPECT_EQ(std::u16string(chapter, 3), u"1-3");
  EXPECT_EQ(target.nDuplex, block.nDuplex) << "a key the document holds is still read";
  FreeEasySetRecord(&read);
}

// The two text kinds differ: a UTF-16 text that is too long is cut, while an 8-bit one fails its
// key and makes the whole call return false, though reading goes on to the end.
TEST_F(SerializerTest, OverlongTextsAreCutOrFailOnlyTheirKey) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  Doc doc = Write(source.record, true);
  std::u16string longText(400, u'w');
  ASSERT_TRUE(IniDocSetString(doc.get(), u"OEMDEV", u"WmkInfo.szWmkStr", longText.c_str()));
  // Forty characters are more than the 8-bit key holds, which is the error this test expects.
  ASSERT_TRUE(IniDocSetString(doc.get(), u"OEMDEV", u"PTInfoAuto.szKey", std::u16string(40, u'k').c_str()));
  ASSERT_TRUE(IniDocSetInt(doc.get(), u"OEMDEV", u"nDuplex", 2));
  OEMDEV target = GetOEMDevTemplate();
  EasySetRecord read{};
  read.block = &target;
  // Cleared first, so that the code checked below comes from this read.
  SetLastError(0);
  EXPECT_FALSE(SerializeDeviceSettings(kSerializeRead, doc.get(), &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Of the 400 units, 128 are kept and the text is still terminated.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(target.WmkInfo.szWmkStr)), longText.substr(0, 128));
  EXPECT_EQ(target.PTInfoAuto.szKey[0], 0) << "the 8-bit key failed alone";
  EXPECT_EQ(target.nDuplex, 2) << "the keys after it were read";
  EXPECT_EQ(read.formCount, source.record.formCount) << "and so were the other sections";
  FreeEasySetRecord(&read);
}

// Hostile counts: the section fails with nothing allocated past the store's limit; fixed arrays read as far
// as they go.
TEST_F(SerializerTest, HostileCountsStayInsideTheStores) {
  // The flag is the expected failure of the whole call, and the function checks the one list whose
  // count was changed.
  struct Case {
    const char16_t *section, *key;
    LONG value;
    bool fails;
    std::function<void(const EasySetRecord &)> check;
  };
  // Two behaviours stand side by side. Allocated lists refuse a bad count: 30 public watermarks
  // are read, 31 give no list at all. Fixed arrays clamp it: 1000 options become 64, 1000 papers
  // become 10, and negative counts become 0, all without failing the call.
  const std::vector<Case> cases = {
      {u"Overlay", u"FormListNum", 2147483647, true, [](auto &r) { EXPECT_EQ(r.forms, nullptr); }},
      {u"Overlay", u"FormListNum", -1, true, [](auto &r) { EXPECT_EQ(r.formCount, 0u); }},
      {u"Watermark_Public", u"WMInfoCnt", 10000, true, [](auto &r) { EXPECT_EQ(r.publicWatermarks, nullptr); }},
      {u"Watermark_Public", u"WMInfoCnt", 31, true, [](auto &r) { EXPECT_EQ(r.publicCount, 0u); }},
      {u"Watermark_Public", u"WMInfoCnt", 30, false, [](auto &r) { EXPECT_EQ(r.publicCount, 30u); }},
      {u"Watermark_Private", u"WMInfoCnt", 21, true, [](auto &r) { EXPECT_EQ(r.privateWatermarks, nullptr); }},
      {u"Watermark_Order", u"WMOrderCnt", 51, true, [](auto &r) { EXPECT_EQ(r.watermarkOrder, nullptr); }},
      {u"Watermark_Order", u"WMOrderCnt", -2147483647 - 1, true, [](auto &r) { EXPECT_EQ(r.orderCount, 0u); }},
      {u"InterSheet1", u"ISPerPageNum", 2147483647, true,
       [](auto &r) { EXPECT_EQ(r.interSheets[0]->entries, nullptr); }},
      {u"InterSheet1", u"ISPerPageNum", 10000, true, [](auto &r) { EXPECT_EQ(r.interSheets[0]->page_count, 0u); }},
      {u"DeviceOption", u"OptionCount", 1000, false, [](auto &r) { EXPECT_EQ(r.deviceOptions.OptionCount, 64u); }},
      {u"DeviceOption", u"OptionCount", -5, false, [](auto &r) { EXPECT_EQ(r.deviceOptions.OptionCount, 0u); }},
      {u"CustomPaper", u"PaperCount", 1000, false, [](auto &r) { EXPECT_EQ(r.customPaper.count, 10); }},
      {u"CustomPaper", u"PaperCount", -1, false, [](auto &r) { EXPECT_EQ(r.customPaper.count, 0); }},
  };
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  for (const auto &c : cases) {
    // A new document for each case, so that only one count in it is wrong.
    Doc doc = Write(source.record, true);
    ASSERT_TRUE(IniDocSetInt(doc.get(), c.section, c.key, c.value));
    OEMDEV target = block;
    EasySetRecord read{};
    read.block = &target;
    SetLastError(0);
    EXPECT_EQ(SerializeDeviceSettings(kSerializeRead, doc.get(), &read), !c.fails) << Narrow(c.key) << c.value;
    c.check(read);
    // The forms serve as the witness that the other sections were read: the source's count of 2 is
    // expected, except in the cases that spoil FormListNum itself.
    EXPECT_EQ(read.formCount, std::string_view(Narrow(c.key)) == "FormListNum" ? 0u : source.record.formCount)
        << "the other sections are read all the same";
    // Also needed after a failed read, because the sections that succeeded have allocated their
    // lists.
    FreeEasySetRecord(&read);
  }
}

TEST_F(SerializerTest, OverlayFormsFollowTheModelsOverlayType) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  // Takes effect at once, since the installed model points at this same object.
  model.Overlay_DlgType = 0;  // device overlays
  Doc doc = Write(source.record, true);
  EXPECT_EQ(Raw(doc, u"Overlay", u"Form1.szPath"), u"<none>");
  // Forms are numbered from 1 in the document, so Form2 is forms[1].
  EXPECT_EQ(Raw(doc, u"Overlay", u"Form2.szFname"), u"\"DEVFORM2\"");
  EXPECT_EQ(Raw(doc, u"Overlay", u"Form2.dwSrcType"), u"2");
  model.Overlay_DlgType = 1;
  doc = Write(source.record, true);
  // In the document the text stands in quotes with each backslash doubled.
  EXPECT_EQ(Raw(doc, u"Overlay", u"Form1.szPath"), u"\"C:\\\\Forms\\\\letter head.vfo\"");
  EXPECT_EQ(Raw(doc, u"Overlay", u"Form1.szFname"), u"<none>");
}

// The restore flags come from the entry's header: only the watermark flag is set, so private
// watermarks are read and forms are not, though the text holds both.
TEST_F(SerializerTest, EasySetFromTextReadsAnEntry) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  source.record.header.restoreFlags[kRestoreWatermarks] = 1;
  Doc doc = Write(source.record, false);
  std::u16string text = Text(doc);
  EasySetEntryHead entry{};
  entry.header = source.record.header;
  // The length counts bytes, not units, so a text of 1000 units gives 2000.
  entry.header.textLength = static_cast<DWORD>(text.size() * sizeof(WCHAR));
  // Only borrowed, so the string must live until the entry has been read.
  entry.text = text.c_str();
  OEMDEV target = GetOEMDevTemplate();
  EasySetRecord *record = EasySetFromText(nullptr, &entry, &target);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->block, &target);
  EXPECT_EQ(target.nDuplex, block.nDuplex);
  EXPECT_EQ(record->privateCount, source.record.privateCount);
  EXPECT_EQ(record->forms, nullptr) << "restore flag 3 is clear";
  // Two steps: the first releases the lists inside the record, the second the record itself. The
  // block stays with the caller.
  FreeEasySetRecord(record);
  delete record;

  // An entry without text is refused with a null result and an error code, not read as an empty
  // Easy Set.
  entry.header.textLength = 0;
  SetLastError(0);
  EXPECT_EQ(EasySetFromText(nullptr, &entry, &target), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The preset fills in per text: the empty name is taken from it, while the comment the document
// does hold is kept.
TEST_F(SerializerTest, DriverInfoTakesThePresetForAnEmptyName) {
  IniDoc *raw = IniDocCreate();
  // The Doc owns the document from here on, and raw is only a shorter way to pass it.
  Doc doc(raw);
  ASSERT_TRUE(IniDocSetString(raw, u"EasySetName", u"name", u""));
  ASSERT_TRUE(IniDocSetString(raw, u"EasySetName", u"comment", u"own comment"));
  ASSERT_TRUE(IniDocSetInt(raw, u"DriverInfo", u"versionnum", 1));
  EasySetPresetEntry preset{};
  std::u16string name = u"Preset name", comment = u"Preset comment";
  // Copied without terminators, which the zeroed preset supplies.
  std::copy(name.begin(), name.end(), preset.name);
  std::copy(comment.begin(), comment.end(), preset.comment);
  EasySetHeader header{};
  // Starts false, so the true value checked below was set by the call.
  BOOL used = FALSE;
  ASSERT_TRUE(SerializeDriverInfo(kSerializeRead, raw, &header, &preset, &used));
  EXPECT_TRUE(used);
  EXPECT_EQ(HeaderText(header, offsetof(EasySetHeader, name)), u"Preset name");
  EXPECT_EQ(HeaderText(header, offsetof(EasySetHeader, comment)), u"own comment");
  EXPECT_EQ(header.version, 1u);
}

// The demo model's default block with chosen settings and lists, written as a device-settings document and
// compared byte for byte with the stored document.
TEST_F(SerializerTest, GoldenDeviceSettingsDocument) {
  OEMDEV block = ChosenBlock();
  FilledRecord source(&block);
  Doc doc = Write(source.record, true);
  auto path = qvtest::root() / "golden.ini";
  ASSERT_TRUE(IniDocSaveFile(doc.get(), WindowsPath(path).c_str()));
  auto read = [](const std::filesystem::path &p) {
    return qvtest::read_file(p);
  };
  auto golden = qvtest::source_dir() / "tests/settings/settingsdoc/golden/device_settings.ini";
  // With QV_UPDATE_GOLDEN set, the new output becomes the stored document first, so the comparison
  // below then passes by construction. Look over the changed file before keeping it.
  if (getenv("QV_UPDATE_GOLDEN")) std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
  std::string got = read(path), want = read(golden);
  // Separates an empty stored document from one that merely differs.
  ASSERT_FALSE(want.empty()) << golden;
  if (got != want) {
    // Finds the first differing byte. If one text is the start of the other, this ends at the
    // shorter length, where substr gives an empty string and does not throw.
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    FAIL() << "first difference at byte " << at << ": got \"" << got.substr(at, 60) << "\", want \""
           << want.substr(at, 60) << "\"";
  }
}

}  // namespace
