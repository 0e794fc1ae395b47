/*
 * Feeds hand-written PCL XL byte streams to decode_job and decode_stream and checks the
 * operations, attribute values, embedded data and offsets that come out. The helpers wrap a page
 * body in the PJL lines, the stream header and the session bytes, so a test needs to spell out
 * just the bytes it is about. The refusal tests skip that wrapping and check the error message,
 * and for faults inside the stream also the exact offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_bytes.h"
#include "pclxl_decode.h"

namespace {

using namespace pclxl_test;
using namespace qv::pclxl;

// A plain literal passed as text ends at its first NUL, so bytes that may be zero belong in tail
// or in a Bytes list.
Bytes bytes(std::string_view text, std::initializer_list<uint8_t> tail = {}) {
  Bytes b(text.begin(), text.end());
  b.insert(b.end(), tail);
  return b;
}

// One page.
const Bytes kPage = {0xC0, 0x04, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43,
                     0xC1, 0x03, 0x00, 0xF8, 0x31, 0x44};

// kOpening begins the session and kClosing ends it, so the body must hold whole pages, each with
// its own BeginPage and EndPage.
Bytes job(const Bytes &body) {
  return cat({bytes("\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL;2;1;Comment\n"), kOpening, body,
              kClosing, bytes("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X")});
}

TEST(PclXlDecode, ReadsAWholeJobFieldByField) {
  Bytes b = job(kPage);
  auto r = decode_job(b);
  ASSERT_TRUE(r) << r.error.offset << ": " << r.error.message;
  const Job &j = *r.job;
  EXPECT_EQ(j.protocol_class, 2);
  EXPECT_EQ(j.protocol_revision, 1);
  EXPECT_NE(j.prefix.find("@PJL ENTER LANGUAGE=PCLXL"), std::string::npos);
  // rfind with position 0 tests for a prefix: the suffix must start right after the EndSession
  // byte, with nothing of the stream left in it.
  EXPECT_EQ(j.suffix.rfind("\x1B%-12345X@PJL EOJ", 0), 0u);

  std::vector<std::string> names;
  for (const auto &op : j.operations) names.emplace_back(op.name());
  EXPECT_EQ(names, (std::vector<std::string>{"BeginSession", "OpenDataSource", "BeginPage", "EndPage",
                                             "CloseDataSource", "EndSession"}));
  const Operation &session = j.operations[0];
  // The lookups below dereference what find returns, so a missing attribute has to stop the test
  // here.
  ASSERT_NE(session.find(137), nullptr);
  EXPECT_EQ(session.find(137)->value.tag, Tag::UInt16XY);
  // Numbers are little-endian: 0x58 0x02 is 0x0258, or 600.
  EXPECT_EQ(session.find(137)->value.numbers, (std::vector<double>{600, 600}));
  EXPECT_EQ(session.find(143)->value.number(), 2);
  const Operation &page = j.operations[2];
  EXPECT_EQ(page.find(38)->value.number(), 4);  // MediaSource eUpperCassette
  EXPECT_EQ(page.find(37)->value.number(), 2);  // MediaSize eA4Paper
  EXPECT_EQ(j.operations[3].find(49)->value.number(), 3);
  // An operation's offset is that of its operator byte, not of its first attribute. In kPage three
  // attributes of four bytes each come first, so BeginPage is at 12.
  EXPECT_EQ(page.offset, j.stream_offset + kOpening.size() + 12);
}

TEST(PclXlDecode, ReadsEveryValueFormAndEmbeddedData) {
  // A value comes before its attribute id, and the operator follows its whole attribute list, so
  // SetLineDash takes both the LineDashStyle and the DashOffset line. 0xF8 is followed by a
  // one-byte id and 0xF9 by a two-byte one.
  Bytes body = {
      0xC8, 0xC1, 0x03, 0x00, 0x10, 0x20, 0x30, 0xF8, 0x0B, 0x63,        // ubyte_array RGBColor SetBrushSource
      0xC9, 0xC1, 0x02, 0x00, 0x3C, 0x00, 0x1E, 0x00, 0xF8, 0x4A,        // uint16_array LineDashStyle
      0xC1, 0x00, 0x00, 0xF8, 0x43, 0x70,                                // DashOffset SetLineDash
      0xD3, 0x00, 0x80, 0x0A, 0x00, 0xF8, 0x4C, 0x6B,                    // sint16_xy (-32768, 10) SetCursor
      0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0xF8, 0x2B, 0x77,  // real32_xy (1, 0.5) SetPageScale
      0xE1, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0xF8, 0x42, 0xA0,  // uint16_box Rectangle
      0xC2, 0x05, 0x00, 0x00, 0x00, 0xF9, 0x8C, 0x00, 0x5C,              // uint32, two-byte attribute id, ReadStream
      0xFB, 0x03, 0xAA, 0xBB, 0xCC,                                      // short data block
      0xB1, 0xFA, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02,                    // ReadImage with a long data block
  };
  Bytes b = job(cat({{0xC0, 0x00, 0xF8, 0x28, 0x43}, body, {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}}));
  auto r = decode_job(b);
  ASSERT_TRUE(r) << r.error.offset << ": " << r.error.message;
  const auto &ops = r.job->operations;
  // Operations 0 to 2 are BeginSession, OpenDataSource and BeginPage, so the body starts at 3.
  EXPECT_EQ(ops[3].find(11)->value.bytes, (std::vector<uint8_t>{0x10, 0x20, 0x30}));
  EXPECT_EQ(ops[4].find(74)->value.numbers, (std::vector<double>{60, 30}));
  // The bytes 0x00 0x80 are 0x8000, which a signed 16-bit reading turns into -32768.
  EXPECT_EQ(ops[5].find(76)->value.numbers, (std::vector<double>{-32768, 10}));
  EXPECT_EQ(ops[6].find(43)->value.numbers, (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(ops[7].find(66)->value.numbers, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(ops[8].find(140)->value.number(), 5);
  // A data block belongs to the operator right before it. 0xFB has a one-byte length and 0xFA a
  // four-byte one.
  EXPECT_EQ(*ops[8].data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(*ops[9].data, (std::vector<uint8_t>{0x01, 0x02}));
  // The listing prints array elements in decimal, so 0x10 0x20 0x30 appears as 16 32 48.
  EXPECT_NE(listing(*r.job).find("RGBColor=ubyte_array [16 32 48]"), std::string::npos);
}

TEST(PclXlDecode, RefusesMalformedStreamsWithTheOffsetOfTheFault) {
  const std::string head = ") HP-PCL XL;2;1\n";
  const size_t s = head.size();
  // The offset names the start of the item at fault, not the byte where reading gave up: a cut
  // uint16 is reported at its tag, 0. A stream that ends too early is reported at its length, as
  // in the last case, where three bytes give 3.
  struct Case {
    const char *what;
    Bytes stream;
    size_t offset;  // relative to the first stream byte
    const char *message_part;
  } cases[] = {
      {"value without attribute", {0xC0, 0x01, 0xC0, 0x02}, 2, "value follows a value"},
      {"attribute without value", {0xF8, 0x28}, 0, "without a value"},
      {"cut uint16", {0xC1, 0x01}, 0, "past the end"},
      {"array length of wrong type", {0xC8, 0xC2, 0x01, 0, 0, 0}, 0, "array length"},
      {"array longer than the stream", {0xC8, 0xC1, 0x10, 0x00, 0x41}, 0, "past the end"},
      {"data without operator", {0xFB, 0x01, 0x00}, 0, "follows no operator"},
      {"data longer than the stream", {0x41, 0xFA, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 1, "runs past the end"},
      {"unknown byte", {0x41, 0x9A}, 1, "0x9A"},
      {"value before operator", {0xC0, 0x01, 0x41}, 0, "before an operator"},
      {"stray escape", {0x41, 0x1B, 0x41}, 1, "UEL"},
      {"page outside session", {0x43}, 0, "outside a session"},
      {"end page twice", {0x41, 0x43, 0x44, 0x44}, 3, "EndPage without"},
      {"operator after end", {0x41, 0x42, 0x41}, 2, "after EndSession"},
      {"no end session", {0x41, 0x43, 0x44}, 3, "before EndSession"},
  };
  for (const auto &c : cases) {
    Bytes b = cat({bytes(head), c.stream});
    auto r = decode_job(b);
    ASSERT_FALSE(r) << c.what;
    // Error offsets count from the start of the whole input, so the header's length is added to
    // the case's own offset.
    EXPECT_EQ(r.error.offset, s + c.offset) << c.what << ": " << r.error.message;
    EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << c.what << ": " << r.error.message;
  }
}

TEST(PclXlDecode, RefusesJobsWithoutAReadableHeader) {
  // The leading character tells the byte order: ")" is little-endian, which is read, and "(" is
  // big-endian, which is refused. The header line must also end in a line feed and have a numeric
  // protocol class.
  struct Case {
    std::string text;
    const char *message_part;
  } cases[] = {
      {"@PJL JOB\r\n", "no PCL XL stream header"},
      {"( HP-PCL XL;2;1\n", "big-endian"},
      {") HP-PCL XL;2;1", "no line feed"},
      {") HP-PCL XL;x;1\n", "protocol class"},
  };
  for (const auto &c : cases) {
    auto r = decode_job(bytes(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << r.error.message;
  }
}

TEST(PclXlDecode, PartialStreamsAndBodiesAreReadWhenAsked) {
  // This page stands outside any session and nothing closes the stream, so the strict reading
  // refuses it and the partial one, chosen by the second argument, accepts it.
  Bytes page = cat({bytes(") HP-PCL XL;2;1\n"), kPage});
  EXPECT_FALSE(decode_job(page));
  EXPECT_TRUE(decode_job(page, true));
  // decode_stream needs no header, and its second argument is added to the offsets: BeginPage is
  // byte 12 of kPage, hence 112.
  auto body = decode_stream(kPage, 100);
  ASSERT_TRUE(body);
  EXPECT_EQ(body.job->operations[0].offset, 112u);
}

}  // namespace
