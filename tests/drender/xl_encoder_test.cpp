// The stream encoder's byte forms: the session opening, numeric helpers, EndPage, transforms and
// vendor-unique texts, pinned as golden bytes and read back through the project's decoder.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "xl_encoder.h"
#include "xl_golden.h"

using namespace qv::render;
using xltest::SameBytes;

// Drives the stream encoder one call at a time and pins the exact bytes it leaves. A test makes a
// Writer, puts settings or page state into its dev, calls the encoder and empties the sink with
// take(). SameBytes compares the result with golden bytes, and several tests also give it to the
// project's decoder. The EndPage test checks the counters left in dev.page as well.
TEST(XLSession, JobOpeningIsHeaderSessionAndDefaultDataSource) {
  xltest::Writer w;
  w.dev.settings.x_dpi = 600;
  w.dev.settings.y_dpi = 1200;
  XLOpenJobSession(w.dev);
  std::string header = ") HP-PCL XL;2;1;\n";
  std::vector<uint8_t> expected(header.begin(), header.end());
  std::vector<uint8_t> body = {
      0xD1, 0x58, 0x02, 0xB0, 0x04, 0xF8, 0x89,  // uint16_xy 600 x 1200 UnitsPerMeasure
      0xC0, 0x00, 0xF8, 0x86,                    // Measure inch
      0xC0, 0x02, 0xF8, 0x8F,                    // ErrorReport error page
      0x41,                                      // BeginSession
      0xC0, 0x00, 0xF8, 0x88,                    // SourceType default
      0xC0, 0x01, 0xF8, 0x82,                    // DataOrg binary low byte first
      0x48};                                     // OpenDataSource
  expected.insert(expected.end(), body.begin(), body.end());
  std::vector<uint8_t> actual = w.take();
  EXPECT_TRUE(SameBytes(actual, expected));

  // The bytes stop after OpenDataSource, with the session and the data source still open, so the
  // decoder has to accept an unfinished job.
  auto result = qv::pclxl::decode_job(actual, /*allow_partial=*/true);
  ASSERT_TRUE(result) << result.error.offset << ": " << result.error.message;
  EXPECT_EQ(result.job->protocol_class, 2);
  EXPECT_EQ(result.job->protocol_revision, 1);
  ASSERT_EQ(result.job->operations.size(), 2u);
  const auto &session = result.job->operations[0];
  EXPECT_EQ(session.op, 0x41);
  ASSERT_NE(session.find(0x89), nullptr);
  EXPECT_EQ(session.find(0x89)->value.number(0), 600);
  EXPECT_EQ(session.find(0x89)->value.number(1), 1200);
  EXPECT_EQ(result.job->operations[1].op, 0x48);
}

TEST(XLSession, HeaderCarriesTheModelsProtocolClass) {
  xltest::Writer w;
  // Both digits differ from the default 2;1, so a fixed header text would fail.
  w.dev.settings.protocol_class = 3;
  w.dev.settings.protocol_revision = 0;
  XLWriteStreamHeader(w.dev);
  std::string text = ") HP-PCL XL;3;0;\n";
  EXPECT_TRUE(SameBytes(w.take(), std::vector<uint8_t>(text.begin(), text.end())));
}

TEST(XLNumbers, MillionthsToReal32) {
  struct Case { int32_t in; uint32_t bits; };
  // Inexact values go up to the next mantissa, not the nearest: 333333 millionths are 11184799.48
  // units of 2^-25 and the table wants 11184800, 0xAAAAA0. A plain float division would fail here
  // and for 1 and 999999.
  constexpr std::array<Case, 9> cases{{
      {0, 0},                       {1000000, 0x3F800000}, {500000, 0x3F000000},
      {-1000000, 0xBF800000},       {100000, 0x3DCCCCCD},  {333333, 0x3EAAAAA0},
      {1, 0x358637BE},              {999999, 0x3F7FFFF0},  {2500000, 0x40200000},
  }};
  static_assert(cases.size() == 9);
  for (const Case &c : cases) {
    EXPECT_EQ(MillionthsToReal32(c.in), c.bits) << c.in;
  }
}

TEST(XLNumbers, DecimalTextToUInt) {
  struct Case { const char *text; uint32_t value; };
  // A non-digit holds its place as a zero, so "1A3" is 103, not 13. Eleven nines count as ten:
  // 9999999999 modulo 2^32 is 1410065407, the sum in the table.
  constexpr std::array<Case, 7> cases{{
      {nullptr, 0}, {"", 0}, {"123", 123}, {"1A3", 103}, {"4294967295", 4294967295u},
      {"99999999999", 999999999u + 9000000000u % 4294967296u}, {"0000000000007", 7},
  }};
  static_assert(cases.size() == 7);
  for (const Case &c : cases) {
    EXPECT_EQ(DecimalTextToUInt(c.text), c.value) << (c.text ? c.text : "(null)");
  }
}

TEST(XLEndPage, CopiesAndTheSideCounter) {
  // The total is the counter's advance times the copies argument: in the first row 0 goes to 2,
  // and three copies make 6.
  struct Case {
    uint8_t duplex_in_force; bool duplex_applies; bool changed; uint32_t counter; uint16_t copies;
    uint16_t override_copies; uint32_t counter_after; uint32_t total_after; std::vector<uint8_t> bytes;
  };
  // In the first three rows an odd counter goes up to the next even number before two sides are
  // added, so 1 becomes 4. With duplex in the other rows it moves by one side, 0 to 1, unless
  // settings changed; then 0 and 1 both go to 2.
  const std::array<Case, 6> cases{{
      {1, true, false, 0, 3, 0, 2, 6, {0xC1, 0x03, 0x00, 0xF8, 0x31, 0x44}},
      {1, true, false, 1, 1, 0, 4, 3, {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}},
      {2, false, false, 1, 1, 0, 4, 3, {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}},
      {2, true, false, 0, 2, 0, 1, 2, {0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44}},
      {2, true, true, 0, 1, 0, 2, 2, {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}},
      {2, true, true, 1, 1, 5, 2, 1, {0xC1, 0x05, 0x00, 0xF8, 0x31, 0x44}},
  }};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    xltest::Writer w;
    w.dev.page.duplex_in_force = c.duplex_in_force;
    w.dev.settings.duplex_applies = c.duplex_applies;
    w.dev.page.settings_changed = c.changed;
    w.dev.page.side_counter = c.counter;
    w.dev.page.copies_override = c.override_copies;
    XLEndPage(w.dev, c.copies);
    std::vector<uint8_t> bytes = w.take();
    EXPECT_TRUE(SameBytes(bytes, c.bytes)) << "case " << i;
    EXPECT_EQ(w.dev.page.side_counter, c.counter_after) << "case " << i;
    EXPECT_EQ(w.dev.page.sheet_side_total, c.total_after) << "case " << i;
    // The override only replaces the number in the stream: the last row sends 5 but records one
    // copy and a total of 1.
    EXPECT_EQ(w.dev.page.last_copies, c.copies) << "case " << i;
    auto job = xltest::Decode(bytes);
    ASSERT_EQ(job.operations.size(), 1u);
    EXPECT_EQ(job.operations[0].find(0x31)->value.number(), c.override_copies ? c.override_copies : c.copies);
  }
}

TEST(XLPageTransforms, OriginRotationScaleAndStreams) {
  xltest::Writer w;
  w.dev.page.origin_x = -10;
  w.dev.page.origin_y = 300;
  struct Case { const char *what; std::function<void()> write; std::vector<uint8_t> bytes; };
  // The lambdas share one writer, so take() has to empty it between cases. Numbers go low byte
  // first: -10 is F6 FF and 300 is 2C 01.
  const std::vector<Case> cases = {
      {"origin", [&] { XLSetPageOrigin(w.dev); }, {0xD3, 0xF6, 0xFF, 0x2C, 0x01, 0xF8, 0x2A, 0x75}},
      {"rotation", [&] { XLSetPageRotation(w.dev, 90); }, {0xC3, 0x5A, 0x00, 0xF8, 0x29, 0x76}},
      {"scale", [&] { XLSetPageScale(w.dev, 1000000, 500000); },
       {0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0xF8, 0x2B, 0x77}},
      {"exec", [&] { XLExecStream(w.dev, "O1"); }, {0xC8, 0xC1, 0x02, 0x00, 'O', '1', 0xF8, 0x8B, 0x5E}},
      {"remove", [&] { XLRemoveStream(w.dev, "O1"); }, {0xC8, 0xC1, 0x02, 0x00, 'O', '1', 0xF8, 0x8B, 0x5F}},
  };
  for (const Case &c : cases) {
    c.write();
    std::vector<uint8_t> bytes = w.take();
    EXPECT_TRUE(SameBytes(bytes, c.bytes)) << c.what;
    EXPECT_EQ(xltest::Decode(bytes).operations.size(), 1u) << c.what;
  }
}

TEST(XLScalars, TagAndLittleEndianPayload) {
  xltest::Writer w;
  // The flag picks the tag in front of the same value: true gives 0xF8, an attribute number, false
  // gives 0xC0, a ubyte.
  XLWriteUByteOrAttr(w.dev, 0x26, true);
  XLWriteUByteOrAttr(w.dev, 0x26, false);
  XLWriteUInt16(w.dev, 0x1234);
  XLWriteUInt16XY(w.dev, 1, 0x0203);
  XLWriteReal32XY(w.dev, 1.0f, -2.0f);
  const std::array<uint8_t, 3> bytes{1, 2, 3};
  XLWriteUByteArray(w.dev, bytes);
  const std::array<uint16_t, 2> u16{0x0102, 0xFFFF};
  XLWriteUInt16Array(w.dev, u16);
  const std::array<int16_t, 1> s16{-2};
  XLWriteSInt16Array(w.dev, s16);
  // The array counts are elements, not bytes: two uint16 values carry count 2 and four data bytes.
  // These bytes end without an operator, so they are compared but not decoded.
  EXPECT_TRUE(SameBytes(w.take(), {0xF8, 0x26, 0xC0, 0x26, 0xC1, 0x34, 0x12, 0xD1, 0x01, 0x00, 0x03, 0x02,
                                   0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                                   0xC8, 0xC1, 0x03, 0x00, 1, 2, 3,
                                   0xC9, 0xC1, 0x02, 0x00, 0x02, 0x01, 0xFF, 0xFF,
                                   0xCB, 0xC1, 0x01, 0x00, 0xFE, 0xFF}));
}

TEST(XLVendorUnique, ItemsBecomeValuesAndAttributes) {
  struct Case { const char *text; std::vector<uint8_t> bytes; };
  // The number before the underscore is the tag byte in decimal: 194 is 0xC2, with 70000 as 70 11
  // 01 00, and 248 is 0xF8. One 0x46 closes the items, and the last item needs no slash.
  const std::array<Case, 5> cases{{
      {"VDU/248_1/", {0xF8, 0x01, 0x46}},
      {"VDU/194_70000/248_2/", {0xC2, 0x70, 0x11, 0x01, 0x00, 0xF8, 0x02, 0x46}},
      {"VDU/200_AB/248_3/", {0xC8, 0xC1, 0x02, 0x00, 'A', 'B', 0xF8, 0x03, 0x46}},
      {"VDU/7_9/noitem/248_4", {0xF8, 0x04, 0x46}},  // unknown codes and items without "_" write nothing
      {"VDU", {}},                                    // not vendor-unique
  }};
  for (const Case &c : cases) {
    xltest::Writer w;
    XLWriteVendorUnique(w.dev, c.text);
    EXPECT_TRUE(SameBytes(w.take(), c.bytes)) << c.text;
  }
}

TEST(XLVendorUnique, LongValuesAreCutTo31Characters) {
  xltest::Writer w;
  std::string text = "VDU/200_" + std::string(40, 'x') + "/";
  XLWriteVendorUnique(w.dev, text.c_str());
  // The closing 0x46 comes even though no 248 item gave an attribute.
  std::vector<uint8_t> expected = {0xC8, 0xC1, 31, 0x00};
  expected.insert(expected.end(), 31, 'x');
  expected.push_back(0x46);
  EXPECT_TRUE(SameBytes(w.take(), expected));
}

TEST(XLScalars, OverlongArraysKeepCountAndDataInStep) {
  xltest::Writer w;
  std::vector<uint8_t> bytes(70000, 0x5A);
  XLWriteUByteArray(w.dev, bytes);
  std::vector<uint16_t> words(70000, 1);
  XLWriteUInt16Array(w.dev, words);
  std::vector<uint8_t> out = w.take();
  // The count is 16 bits wide, so 70000 elements are cut to 65535; a plain conversion would
  // announce only 4464.
  ASSERT_EQ(out.size(), 4u + 65535u + 4u + 2u * 65535u);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[3], 0xFF);
  EXPECT_EQ(out[4 + 65535 + 2], 0xFF);  // the uint16 array's count
}
