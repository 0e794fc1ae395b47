// BeginPage's media attributes from the model's command groups, with the tray, media type and duplex
// state carried from page to page.
#include <gtest/gtest.h>

#include <array>

#include "xl_beginpage.h"
#include "xl_encoder.h"
#include "xl_golden.h"

using namespace qv::render;
using xltest::SameBytes;

namespace {

ModelCommandGroup Group(const char *name, std::vector<PageCommandRecord> records) {
  return ModelCommandGroup{name, std::move(records)};
}

// The records hold their texts in several forms: a known name, digits, a raw command and a name in
// no table, so a test picks a form by changing the key alone. There are no media type or duplex
// groups; tests that need those attributes add the group themselves.
std::vector<ModelCommandGroup> BasicTable() {
  return {
      Group("BP_InTray", {{"InTray1", "eUpperCassette"}, {"InTray2", "5"}, {"InTrayVdu", "VDU/248_1/"},
                          {"InTrayOdd", "eNoSuchTray"}}),
      Group("BP_OutPaperSize", {{"A4", "eA4Paper"}, {"A4n", "2"}, {"A4x", "eA4"}, {"Custom", "eLetterPaper"}}),
  };
}

// The size is A4 in tenths of a millimetre. When the custom size form is used, 2100 and 2970
// appear as 34 08 and 9A 0B.
XLBeginPageInputs A4FromTray1() {
  XLBeginPageInputs page;
  page.tray = 257;
  page.tray_key = "InTray1";
  page.paper_id = 9;
  page.paper_key = "A4";
  page.paper_width = 2100;
  page.paper_length = 2970;
  return page;
}

}  // namespace

TEST(XLBeginPage, FirstPortraitPageWithoutMediaTypeOrDuplexGroups) {
  xltest::Writer w;
  auto table = BasicTable();
  // The writer is given the address of the table, not a copy, so the table has to outlive the
  // calls that use it.
  w.dev.begin_page_table = &table;
  XLBeginPage(w.dev, A4FromTray1());
  std::vector<uint8_t> bytes = w.take();
  EXPECT_TRUE(SameBytes(bytes, {0xC0, 0x04, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43}));
  auto job = xltest::Decode(bytes);
  ASSERT_EQ(job.operations.size(), 1u);
  // Attributes 38 and 37 are the 0x26 and 0x25 of the bytes above, so the decoder must agree with
  // the raw comparison on source 4 and size 2.
  EXPECT_EQ(job.operations[0].find(38)->value.number(), 4);
  EXPECT_EQ(job.operations[0].find(37)->value.number(), 2);
}

TEST(XLBeginPage, TrayTextsAndTheRepeatedTray) {
  struct Case { const char *key; std::vector<uint8_t> first; };
  // The expected bytes are those that come before the orientation. For the InTrayVdu record the
  // decimal numbers 248 and 1 of its text come out as F8 01, followed by 46.
  const std::array<Case, 4> cases{{
      {"InTray2", {0xC0, 0x05, 0xF8, 0x26}},
      {"InTrayOdd", {0xC0, 0x01, 0xF8, 0x26}},  // unknown name: the fallback source
      {"NoRecord", {0xC0, 0x01, 0xF8, 0x26}},
      {"InTrayVdu", {0xF8, 0x01, 0x46}},        // written ahead, and no MediaSource
  }};
  const std::vector<uint8_t> rest = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43};
  for (const Case &c : cases) {
    // The tray number is 257 in every case, so a shared writer would take the second case for a
    // repeated tray and leave its MediaSource out.
    xltest::Writer w;
    auto table = BasicTable();
    w.dev.begin_page_table = &table;
    auto page = A4FromTray1();
    page.tray_key = c.key;
    XLBeginPage(w.dev, page);
    std::vector<uint8_t> expected = c.first;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_TRUE(SameBytes(w.take(), expected)) << c.key;
    XLBeginPage(w.dev, page);  // same tray: no MediaSource
    // Only MediaSource is dropped when the tray repeats. The command written ahead of the page
    // goes out again on the second page, so its bytes stay in the expectation.
    std::vector<uint8_t> second = c.first[0] == 0xF8 ? c.first : std::vector<uint8_t>{};
    second.insert(second.end(), rest.begin(), rest.end());
    EXPECT_TRUE(SameBytes(w.take(), second)) << c.key << " second page";
  }
}

TEST(XLBeginPage, PaperSizeTexts) {
  // The custom form replaces the size code with a unit and the width and length from the page
  // inputs, so it works without any usable record.
  const std::vector<uint8_t> custom = {0xC0, 0x02, 0xF8, 0x30, 0xD1, 0x34, 0x08, 0x9A, 0x0B, 0xF8, 0x2F};
  struct Case { const char *key; uint16_t id; std::vector<uint8_t> size; };
  // The key and the paper id are varied separately because both decide the form: "A4" has a good
  // record, but ids 512 and 0x1009 still force the custom size, while 523 uses the record again.
  const std::array<Case, 8> cases{{
      {"A4", 9, {0xC0, 0x02, 0xF8, 0x25}},
      {"A4n", 9, {0xC0, 0x02, 0xF8, 0x25}},
      {"A4x", 9, custom},       // a name in no table
      {"Missing", 9, custom},   // no record
      {"Custom", 256, custom},  // the user-defined paper always takes the custom form
      {"A4", 512, custom},      // papers the settings block holds itself, whatever the table says
      {"A4", 0x1009, custom},
      {"A4", 523, {0xC0, 0x02, 0xF8, 0x25}},  // just past the held range: an ordinary code
  }};
  for (const Case &c : cases) {
    xltest::Writer w;
    auto table = BasicTable();
    w.dev.begin_page_table = &table;
    w.dev.page.last_tray = 257;  // keep MediaSource out
    auto page = A4FromTray1();
    page.paper_key = c.key;
    page.paper_id = c.id;
    XLBeginPage(w.dev, page);
    std::vector<uint8_t> expected = {0xC0, 0x00, 0xF8, 0x28};
    expected.insert(expected.end(), c.size.begin(), c.size.end());
    expected.push_back(0x43);
    std::vector<uint8_t> bytes = w.take();
    EXPECT_TRUE(SameBytes(bytes, expected)) << c.key;
    xltest::Decode(bytes);
  }
}

// A fresh writer has no table. The page must still go out complete, with the fallback source 1 and
// the custom size, even though the tray and paper keys are ones that BasicTable would resolve.
TEST(XLBeginPage, MissingCommandTable) {
  xltest::Writer w;
  XLBeginPage(w.dev, A4FromTray1());
  EXPECT_TRUE(SameBytes(w.take(), {0xC0, 0x01, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x30,
                                   0xD1, 0x34, 0x08, 0x9A, 0x0B, 0xF8, 0x2F, 0x43}));
}

TEST(XLBeginPage, MediaTypeIsSentAsNameOnlyWhenItChanges) {
  xltest::Writer w;
  auto table = BasicTable();
  // One record is digits and the other a name, because only the name is expected to produce a
  // MediaType attribute.
  table.push_back(Group("BP_MediaType", {{"Plain", "5"}, {"Thick", "THICK"}}));
  w.dev.begin_page_table = &table;
  w.dev.page.last_tray = 257;
  auto page = A4FromTray1();
  const std::vector<uint8_t> head = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25};
  page.media_type = 1;
  page.media_type_key = "Plain";
  XLBeginPage(w.dev, page);
  std::vector<uint8_t> expected = head;
  expected.push_back(0x43);
  EXPECT_TRUE(SameBytes(w.take(), expected)) << "digits send no MediaType";
  // The type number and its key change together, from 1 to 2. The same writer is used throughout
  // the test, since the type of the page before is what decides whether the name is sent.
  page.media_type = 2;
  page.media_type_key = "Thick";
  XLBeginPage(w.dev, page);
  expected = head;
  expected.insert(expected.end(), {0xC8, 0xC1, 0x05, 0x00, 'T', 'H', 'I', 'C', 'K', 0xF8, 0x27, 0x43});
  std::vector<uint8_t> bytes = w.take();
  EXPECT_TRUE(SameBytes(bytes, expected)) << "a name";
  EXPECT_EQ(xltest::Decode(bytes).operations[0].find(39)->value.text(), "THICK");
  // The inputs are the same as for the page before, so the name must be left out, although the
  // record still holds one.
  XLBeginPage(w.dev, page);
  expected = head;
  expected.push_back(0x43);
  EXPECT_TRUE(SameBytes(w.take(), expected)) << "unchanged";
}

TEST(XLBeginPage, DuplexAttributes) {
  struct Case {
    const char *what; int16_t orientation; uint8_t duplex; bool allowed; bool bind_portrait; bool bind_orient;
    bool booklet; std::vector<uint8_t> attribute;
  };
  // Each orientation has its own binding flag, and the two work in opposite senses: a set flag
  // gives 1 in portrait but 0 in landscape. When duplex is not allowed, the simplex attribute is
  // sent even though the duplex setting is 2 and both flags are set.
  const std::array<Case, 6> cases{{
      {"simplex", 1, 1, true, false, false, false, {0xC0, 0x00, 0xF8, 0x34}},
      {"portrait long edge", 1, 2, true, true, false, false, {0xC0, 0x01, 0xF8, 0x35}},
      {"portrait short edge", 1, 2, true, false, false, false, {0xC0, 0x00, 0xF8, 0x35}},
      {"landscape bound", 2, 2, true, false, true, false, {0xC0, 0x00, 0xF8, 0x35}},
      {"landscape unbound", 2, 2, true, false, false, false, {0xC0, 0x01, 0xF8, 0x35}},
      {"not allowed", 1, 2, false, true, true, false, {0xC0, 0x00, 0xF8, 0x34}},
  }};
  for (const Case &c : cases) {
    xltest::Writer w;
    auto table = BasicTable();
    // The group has no records; its presence alone turns the duplex attributes on. Without it, as
    // in the first test, none is written.
    table.push_back(Group("BP_DoubleSides", {}));
    w.dev.begin_page_table = &table;
    // The tray counts as already selected, which leaves MediaSource out and makes the length check
    // below possible.
    w.dev.page.last_tray = 257;
    auto page = A4FromTray1();
    page.orientation = c.orientation;
    page.duplex = c.duplex;
    page.duplex_allowed = c.allowed;
    page.binding_on_side_portrait = c.bind_portrait;
    page.binding_on_side_orientation = c.bind_orient;
    XLBeginPage(w.dev, page);
    std::vector<uint8_t> expected = {0xC0, static_cast<uint8_t>(c.orientation == 2 ? 1 : 0), 0xF8, 0x28,
                                     0xC0, 0x02, 0xF8, 0x25};
    expected.insert(expected.end(), c.attribute.begin(), c.attribute.end());
    expected.push_back(0x43);
    EXPECT_TRUE(SameBytes(w.take(), expected)) << c.what;
    // The same setting on the next page is not written again, unless duplex does not apply.
    XLBeginPage(w.dev, page);
    std::vector<uint8_t> second = w.take();
    // A page without a duplex attribute is 4 bytes of orientation, 4 of size and the operator, 9
    // in all; the attribute adds 4 more.
    bool has_attribute = second.size() > 9;
    EXPECT_EQ(has_attribute, !c.allowed) << c.what;
  }
}

TEST(XLBeginPage, NupSheetKeepsTheFirstPagesOrientation) {
  xltest::Writer w;
  auto page = A4FromTray1();
  page.nup_kind = 2;
  page.orientation = 2;
  // The first call on a fresh writer records landscape, 1, for the sheet. The next call asks for
  // portrait turned by 180 degrees and must still get 1.
  EXPECT_EQ(GetXLOrientation(w.dev, page), 1);
  page.orientation = 1;
  page.rotate180 = true;
  EXPECT_EQ(GetXLOrientation(w.dev, page), 1);
  w.dev.page.orientation_recorded = false;  // the next sheet
  // With the record cleared, the page's own setting counts again: portrait is 0, and the turn by
  // 180 degrees adds 2.
  EXPECT_EQ(GetXLOrientation(w.dev, page), 2);
  page.nup_kind = 0;
  page.orientation = 2;
  // With nup_kind 0 the value recorded for the sheet is not used: landscape is 1 and the turn adds
  // 2, giving 3.
  EXPECT_EQ(GetXLOrientation(w.dev, page), 3);
}

TEST(XLBeginPage, CommandTableLookupsAreExact) {
  xltest::Writer w;
  auto table = BasicTable();
  table.insert(table.begin() + 1, Group("", {}));  // an empty name ends the table
  w.dev.begin_page_table = &table;
  EXPECT_NE(FindBeginPageEntry("BP_InTray", w.dev), nullptr);
  EXPECT_EQ(FindBeginPageEntry("bp_intray", w.dev), nullptr);
  // This group is in the table, but behind the empty name inserted above, so the search must stop
  // before reaching it.
  EXPECT_EQ(FindBeginPageEntry("BP_OutPaperSize", w.dev), nullptr);
  const auto *trays = FindBeginPageEntry("BP_InTray", w.dev);
  // The result is a zero-based position within the group, so 0 is a valid hit and only -1 means
  // not found. Letter case counts here as it does for group names.
  EXPECT_EQ(FindNameInTable(trays, "InTray2"), 1);
  EXPECT_EQ(FindNameInTable(trays, "intray2"), -1);
  // A null group is accepted, so the result of a failed group search can be passed on without a
  // check.
  EXPECT_EQ(FindNameInTable(nullptr, "InTray2"), -1);
  EXPECT_EQ(FindMediaSize("JIS16K"), 20);
  EXPECT_EQ(FindMediaSize("e12x18inchPaper"), 246);
  // 255 is a real source code, so the result has to be wider than a byte to stay distinct from the
  // -1 of an unknown name.
  EXPECT_EQ(FindMediaSource("eTray5"), 255);
  EXPECT_EQ(FindMediaSource("eAutoselect"), -1);
}

// Runs the calls in the order a job needs: the session is opened, each page is begun, given its
// origin and ended, and the session is closed last. One writer serves both pages, so the tray
// chosen on the first is still remembered on the second.
TEST(XLJob, AWholeJobReadsBackThroughTheDecoder) {
  xltest::Writer w;
  auto table = BasicTable();
  w.dev.begin_page_table = &table;
  XLOpenJobSession(w.dev);
  for (int page = 0; page < 2; ++page) {
    XLBeginPage(w.dev, A4FromTray1());
    XLSetPageOrigin(w.dev);
    XLEndPage(w.dev, 1);
  }
  XLCloseJobSession(w.dev);
  std::vector<uint8_t> bytes = w.take();
  auto result = qv::pclxl::decode_job(bytes);
  // A failed decode has to end the test here, with the offset and message of the error, because
  // the lines below use the decoded job.
  ASSERT_TRUE(result) << result.error.offset << ": " << result.error.message;
  auto pages = result.job->all(0x43);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0]->find(38), nullptr);
  EXPECT_EQ(pages[1]->find(38), nullptr);  // same tray: no MediaSource on the second page
  EXPECT_EQ(result.job->all(0x44).size(), 2u);
  // Closing the session must be the last operation, with nothing written after it.
  EXPECT_EQ(result.job->operations.back().op, 0x42);
}
