// The BER coder against byte vectors: RFC 1157 message layout, integer and unsigned forms, OID arcs and
// lengths, and the refusal of malformed, truncated and hostile datagrams.
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "snmp/osnmp.h"
#include "snmp_bytes.h"

namespace {

using namespace snmptest;

// Only the content bytes of 1.3.6.1.2.1.1.1.0; callers wrap them with tlv(0x06, ...). The first
// two arcs share one byte: 1 * 40 + 3 = 43 = 0x2B.
const Bytes kSysDescr0 = {0x2B, 6, 1, 2, 1, 1, 1, 0};

// The name is bare OID content and gets its tag and length here, while the value must already be a
// whole element, such as {0x05, 0x00} for NULL.
Bytes varbind(const Bytes &name, const Bytes &value) { return tlv(0x30, cat({tlv(0x06, name), value})); }

// Wraps the finished varbind elements in their list and puts version 0, request id 1, error status
// 0 and error index 0 before them. The tag is written unchecked, so a test can pass one that is no
// PDU type; the body keeps the request layout even under the trap tag 0xA4.
Bytes message(uint8_t pdu_tag, const std::string &community, const Bytes &varbinds) {
  Bytes body = cat({tlv(0x02, {0x01}), tlv(0x02, {0x00}), tlv(0x02, {0x00}), tlv(0x30, varbinds)});
  return tlv(0x30, cat({tlv(0x02, {0x00}), tlv(0x04, Bytes(community.begin(), community.end())), tlv(pdu_tag, body)}));
}

Bytes response(const Bytes &varbinds) { return message(0xA2, "public", varbinds); }

// Overwrites the PDU without freeing it. A test that decodes twice into one PDU has to call
// OSnmpFreePduVarBinds in between, or the cells of the first datagram are lost.
int decode(const Bytes &data, OSnmpPdu &pdu) {
  pdu = OSnmpPdu{};
  return OSnmpDecode(&pdu, data.data(), static_cast<int>(data.size()));
}

TEST(SnmpCoder, GetNextRequestHasTheKnownBytesAndDecodesBack) {
  OSnmpPdu pdu = request(OSNMP_PDU_GETNEXT, "", {oid({1, 3, 6, 1, 2, 1, 1, 2, 0})});
  PduGuard guard{pdu};
  pdu.request.requestId = 1;
  // The lengths nest: the varbind holds 10 + 2 = 12 bytes (0x0C), its list 14 (0x0E), the PDU 9 +
  // 16 = 25 (0x19), and the message 3 + 2 + 27 = 32 (0x20). A field that grows by one byte changes
  // every length around it.
  const Bytes expected = {
      0x30, 0x20,                                            // message
      0x02, 0x01, 0x00,                                      // version 0
      0x04, 0x00,                                            // empty community
      0xA1, 0x19,                                            // GetNextRequest
      0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00,  // id 1, status 0, index 0
      0x30, 0x0E, 0x30, 0x0C,                                // varbind list, varbind
      0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00,
      0x05, 0x00};
  Bytes encoded = encode(pdu);
  EXPECT_TRUE(SameBytes(expected, encoded));

  OSnmpPdu back{};
  PduGuard back_guard{back};
  ASSERT_EQ(decode(encoded, back), 0);
  EXPECT_EQ(back.type, OSNMP_PDU_GETNEXT);
  EXPECT_EQ(back.version, 0);
  EXPECT_EQ(back.communityLength, 0);
  EXPECT_EQ(back.request.requestId, 1);
  ASSERT_EQ(back.request.list.count, 1);
  EXPECT_EQ(text(back.request.list.cells[0]->name), "1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(back.request.list.cells[0]->type, OSNMP_TYPE_NULL);
}

// The value is the 32-bit pattern as the cell stores it, so negative INTEGERs are cast to
// unsigned. The element is the complete encoding with tag and length.
struct ValueCase {
  uint32_t type;
  uint32_t value;
  Bytes element;
};

// Signed INTEGER keeps the shortest two's complement; the unsigned types carry a leading zero when their
// top bit is set, so net-snmp and this decoder read the same number back.
const ValueCase kValueCases[] = {
    {OSNMP_TYPE_INTEGER, 0, {0x02, 0x01, 0x00}},
    {OSNMP_TYPE_INTEGER, 127, {0x02, 0x01, 0x7F}},
    {OSNMP_TYPE_INTEGER, 128, {0x02, 0x02, 0x00, 0x80}},
    {OSNMP_TYPE_INTEGER, 256, {0x02, 0x02, 0x01, 0x00}},
    {OSNMP_TYPE_INTEGER, static_cast<uint32_t>(-1), {0x02, 0x01, 0xFF}},
    {OSNMP_TYPE_INTEGER, static_cast<uint32_t>(-128), {0x02, 0x01, 0x80}},
    {OSNMP_TYPE_INTEGER, static_cast<uint32_t>(-129), {0x02, 0x02, 0xFF, 0x7F}},
    {OSNMP_TYPE_INTEGER, 0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
    {OSNMP_TYPE_INTEGER, 0x80000000, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
    {OSNMP_TYPE_COUNTER, 0, {0x41, 0x01, 0x00}},
    {OSNMP_TYPE_COUNTER, 127, {0x41, 0x01, 0x7F}},
    {OSNMP_TYPE_COUNTER, 255, {0x41, 0x02, 0x00, 0xFF}},
    {OSNMP_TYPE_COUNTER, 4294967295u, {0x41, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    {OSNMP_TYPE_GAUGE, 65535, {0x42, 0x03, 0x00, 0xFF, 0xFF}},
    {OSNMP_TYPE_GAUGE, 0x80000000u, {0x42, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00}},
    {OSNMP_TYPE_GAUGE, 0x7FFFFFFFu, {0x42, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
    {OSNMP_TYPE_TIMETICKS, 4294967168u, {0x43, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0x80}},
    {OSNMP_TYPE_TIMETICKS, 8640000, {0x43, 0x04, 0x00, 0x83, 0xD6, 0x00}},
};

// Each number is written into the cell's value area, encoded, compared byte for byte and decoded
// again. For INTEGER the way back must extend the sign: -129 travels as FF 7F and has to return as
// 0xFFFFFF7F.
TEST(SnmpCoder, NumbersHaveTheirShortestFormAndReadBack) {
  for (const auto &c : kValueCases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " value " + std::to_string(c.value));
    OSnmpPdu pdu = request(OSNMP_PDU_RESPONSE, "public", {oid({1, 3})});
    PduGuard guard{pdu};
    OSnmpVarBind *cell = pdu.request.list.cells[0];
    cell->type = c.type;
    std::memcpy(OSnmpValueArea(cell), &c.value, 4);
    Bytes encoded = encode(pdu);
    // Keeps the iterator arithmetic below inside the buffer if the encoder returns too little.
    ASSERT_GE(encoded.size(), c.element.size());
    // The value of the last varbind ends the whole message, so the tail of the datagram is the
    // element under test, whatever the lengths before it are.
    EXPECT_TRUE(SameBytes(c.element, Bytes(encoded.end() - static_cast<long>(c.element.size()), encoded.end())));

    OSnmpPdu back{};
    PduGuard back_guard{back};
    ASSERT_EQ(decode(encoded, back), 0);
    ASSERT_EQ(back.request.list.count, 1);
    EXPECT_EQ(back.request.list.cells[0]->type, c.type);
    EXPECT_EQ(u32_value(back.request.list.cells[0]), c.value);
  }
}

// Tag 0x0A is stored as INTEGER but read without a sign: the single byte FF gives 255, where tag
// 0x02 would give -1.
TEST(SnmpCoder, ReadsEnumeratedUnsignedAndRefusesIntegersOverFourBytes) {
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  ASSERT_EQ(decode(response(varbind(kSysDescr0, tlv(0x0A, {0xFF}))), pdu), 0);
  EXPECT_EQ(pdu.request.list.cells[0]->type, OSNMP_TYPE_INTEGER);
  EXPECT_EQ(u32_value(pdu.request.list.cells[0]), 255u);
  OSnmpFreePduVarBinds(&pdu);
  // Five bytes are only an unsigned value with its leading zero.
  EXPECT_EQ(decode(response(varbind(kSysDescr0, tlv(0x02, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}))), pdu), OSNMP_ERR_UNSUPPORTED);
  OSnmpFreePduVarBinds(&pdu);
  // The first of the five bytes is 1, so the number needs 33 bits. With 00 in that place the same
  // length is accepted, as the Counter case of 4294967295 shows.
  EXPECT_EQ(decode(response(varbind(kSysDescr0, tlv(0x41, {0x01, 0xFF, 0xFF, 0xFF, 0xFF}))), pdu), OSNMP_ERR_UNSUPPORTED);
}

// The content leaves out tag and length; the test adds them.
struct OidCase {
  OSnmpOid oid;
  Bytes content;
};

// Arcs are cut into groups of seven bits, highest first, and every byte but the last of an arc has
// its top bit set. 200 = 1 * 128 + 72 gives 81 48, and 57013 = 3 * 16384 + 61 * 128 + 53 gives 83
// BD 35. The cases sit on both sides of the steps from one byte to two (127, 128) and from two to
// three (16383, 16384).
const OidCase kOidCases[] = {
    {oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00}},
    {oid({1, 3, 127}), {0x2B, 0x7F}},
    {oid({1, 3, 128}), {0x2B, 0x81, 0x00}},
    {oid({1, 3, 200}), {0x2B, 0x81, 0x48}},
    {oid({1, 3, 16383}), {0x2B, 0xFF, 0x7F}},
    {oid({1, 3, 16384}), {0x2B, 0x81, 0x80, 0x00}},
    {oid({1, 3, 65535}), {0x2B, 0x83, 0xFF, 0x7F}},
    {oid({1, 3, 6, 1, 4, 1, 57013, 1, 1}), {0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xBD, 0x35, 0x01, 0x01}},
    {oid({2, 39}), {0x77}},
    {oid({1}), {0x00}},  // fewer than two arcs: one zero byte
};

TEST(SnmpCoder, ObjectIdentifiersUseSevenBitGroups) {
  for (const auto &c : kOidCases) {
    SCOPED_TRACE(text(c.oid));
    OSnmpPdu pdu = request(OSNMP_PDU_GET, "", {c.oid});
    PduGuard guard{pdu};
    Bytes encoded = encode(pdu);
    // A GET carries NULL as its value, so the message ends with the name element followed by 05
    // 00.
    Bytes element = cat({tlv(0x06, c.content), {0x05, 0x00}});
    EXPECT_TRUE(SameBytes(element, Bytes(encoded.end() - static_cast<long>(element.size()), encoded.end())));
    // The first content byte stands for two arcs, so an OID of one arc cannot come back as it was;
    // only its encoding is checked.
    if (c.oid.count < 2) continue;
    OSnmpPdu back;
    PduGuard back_guard{back};
    ASSERT_EQ(decode(encoded, back), 0);
    EXPECT_EQ(text(back.request.list.cells[0]->name), text(c.oid));
  }
}

// A cut arc would name another object: arcs beyond 16 bits are refused, 65535 still fits.
TEST(SnmpCoder, ReceivedArcsBeyondSixteenBitsAreRefused) {
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  // Cut to 16 bits, the two large arcs would become 65535 and 0, and the name would pass for
  // 1.3.65535.0.
  Bytes wide = {0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x84, 0x80, 0x00};  // 1.3.4294967295.65536
  EXPECT_EQ(decode(response(varbind(wide, {0x05, 0x00})), pdu), OSNMP_ERR_MALFORMED);
  OSnmpFreePduVarBinds(&pdu);
  Bytes fits = {0x2B, 0x83, 0xFF, 0x7F};  // 1.3.65535
  ASSERT_EQ(decode(response(varbind(fits, {0x05, 0x00})), pdu), 0);
  EXPECT_EQ(text(pdu.request.list.cells[0]->name), "1.3.65535");
}

TEST(SnmpCoder, OidsOfThirtyArcsDecodeAndThirtyOneFail) {
  // The first byte yields two arcs and the loop adds 28 more, each below 128 and so one byte long:
  // 30 in all. The 99 appended later is the 31st.
  Bytes thirty = {0x2B};
  for (int i = 2; i < 30; ++i) thirty.push_back(static_cast<uint8_t>(i));
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  ASSERT_EQ(decode(response(varbind(thirty, {0x05, 0x00})), pdu), 0);
  EXPECT_EQ(pdu.request.list.cells[0]->name.count, 30);
  OSnmpFreePduVarBinds(&pdu);
  Bytes thirty_one = thirty;
  thirty_one.push_back(99);
  EXPECT_EQ(decode(response(varbind(thirty_one, {0x05, 0x00})), pdu), OSNMP_ERR_OID_TOO_LONG);
}

TEST(SnmpCoder, LongLengthsUseTheShortestLongForm) {
  // 127 is the last length that fits the short form, 200 needs one length byte after 0x81, and 300
  // = 0x012C needs two after 0x82.
  for (size_t n : {size_t{127}, size_t{200}, size_t{300}}) {
    SCOPED_TRACE(n);
    OSnmpPdu pdu = request(OSNMP_PDU_RESPONSE, "public", {oid({1, 3})});
    PduGuard guard{pdu};
    // The cell that came with the request is freed before its slot is reused; the new one is
    // allocated with room for n characters and belongs to the list from then on.
    OSnmpFreeVarBind(pdu.request.list.cells[0]);
    OSnmpVarBind *cell = OSnmpNewVarBind(static_cast<int32_t>(n), nullptr);
    cell->name = oid({1, 3});
    cell->type = OSNMP_TYPE_OCTETS;
    // An octet string lies in the value area as a two-byte length in host order, followed directly
    // by its characters without a terminator.
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(OSnmpValueArea(cell), &len, 2);
    std::memset(OSnmpValueArea(cell) + 2, 'x', n);
    pdu.request.list.cells[0] = cell;
    Bytes encoded = encode(pdu);
    Bytes head = n == 127 ? Bytes{0x04, 0x7F} : n == 200 ? Bytes{0x04, 0x81, 0xC8} : Bytes{0x04, 0x82, 0x01, 0x2C};
    // The message ends with the tag and length bytes and then n characters, so the head is found
    // by counting back from the end.
    size_t at = encoded.size() - n - head.size();
    EXPECT_TRUE(SameBytes(head, Bytes(encoded.begin() + static_cast<long>(at), encoded.begin() + static_cast<long>(at + head.size()))));
    OSnmpPdu back;
    PduGuard back_guard{back};
    ASSERT_EQ(decode(encoded, back), 0);
    EXPECT_EQ(octets_value(back.request.list.cells[0]), std::string(n, 'x'));
  }
}

TEST(SnmpCoder, ReadsLengthsInAnyLongForm) {
  // Three length bytes with a leading zero still mean 0x012C = 300. The encoder would write two,
  // but a decoder has to accept the padded form from other agents.
  Bytes value = cat({{0x04, 0x83, 0x00, 0x01, 0x2C}, Bytes(300, 'y')});
  Bytes vb = cat({{0x30, 0x83, 0x00, 0x01, 0x3B}, tlv(0x06, kSysDescr0), value});
  // Checks the length written by hand above: 10 bytes of name element and 5 + 300 of value make
  // 315 = 0x13B, after a header of 5 bytes.
  ASSERT_EQ(vb.size(), 5u + 0x13Bu);
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  ASSERT_EQ(decode(response(vb), pdu), 0);
  EXPECT_EQ(octets_value(pdu.request.list.cells[0]).size(), 300u);
  // A read cell has room for the value's length and four bytes more.
  EXPECT_EQ(pdu.request.list.cells[0]->extra, 300 + 4 - 64);
}

TEST(SnmpCoder, CommunitiesOfThirtyBytesDecodeAndLongerFail) {
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  ASSERT_EQ(decode(message(0xA2, std::string(30, 'c'), {}), pdu), 0);
  EXPECT_EQ(pdu.communityLength, 30);
  // Built with an explicit length, so the check does not depend on a NUL after the community.
  EXPECT_EQ(std::string(pdu.community, 30), std::string(30, 'c'));
  // No free is needed before this second decode, because the first message had an empty varbind
  // list. One character too many is reported as lack of room, not as a malformed message.
  EXPECT_EQ(decode(message(0xA2, std::string(31, 'c'), {}), pdu), OSNMP_ERR_TOO_SMALL);
}

TEST(SnmpCoder, KeepsTheFirstThirtyTwoVarbindsAndLeavesOutUnknownValues) {
  Bytes forty;
  // Each value is its own index, so finding 31 in the last cell shows that the first 32 were kept
  // in order. The other eight are dropped without an error.
  for (int i = 0; i < 40; ++i) forty = cat({forty, varbind(kSysDescr0, tlv(0x02, {static_cast<uint8_t>(i)}))});
  OSnmpPdu pdu;
  PduGuard guard{pdu};
  ASSERT_EQ(decode(response(forty), pdu), 0);
  ASSERT_EQ(pdu.request.list.count, 32);
  EXPECT_EQ(u32_value(pdu.request.list.cells[31]), 31u);
  OSnmpFreePduVarBinds(&pdu);

  // The element with tag 0x44 is skipped together with its name and the next varbind moves up, so
  // a cell's index need not match its position in the datagram.
  Bytes with_opaque = cat({varbind(kSysDescr0, tlv(0x04, {'a'})), varbind(kSysDescr0, tlv(0x44, {1, 2, 3})),
                           varbind(kSysDescr0, tlv(0x40, {10, 0, 0, 1}))});
  ASSERT_EQ(decode(response(with_opaque), pdu), 0);
  ASSERT_EQ(pdu.request.list.count, 2);
  EXPECT_EQ(pdu.request.list.cells[0]->type, OSNMP_TYPE_OCTETS);
  EXPECT_EQ(pdu.request.list.cells[1]->type, OSNMP_TYPE_IPADDRESS);
  // The address bytes 0A 00 00 01 stay in the order they were sent; read as a little-endian number
  // they give 0x0100000A.
  EXPECT_EQ(u32_value(pdu.request.list.cells[1]), 0x0100000Au);
}

// The argument must not be empty, as back() has no meaning there.
Bytes with_last_byte_changed(Bytes b, uint8_t v) {
  b.back() = v;
  return b;
}

struct BadCase {
  const char *what;
  Bytes data;
  int code;
};

TEST(SnmpCoder, RefusesMalformedDatagrams) {
  const Bytes good = response(varbind(kSysDescr0, tlv(0x04, {'o', 'k'})));
  Bytes longer = cat({good, {0x00}});
  Bytes shorter(good.begin(), good.end() - 1);
  Bytes trap = message(0xA4, "public", {});
  // Where a case breaks an inner element, tlv still computes the lengths around it, so only that
  // element is wrong: {0x04, 0x10, 'a'} promises 16 bytes and brings one, inside sequences that
  // add up. In the identifier cases 0x5F announces a tag number in the following bytes, and 0x81
  // says that yet another byte follows. The two codes must stay apart: a trap is known but not
  // decoded (UNSUPPORTED), while tag 0xA5 is no known PDU (MALFORMED).
  const BadCase cases[] = {
      {"one byte more than the message", longer, OSNMP_ERR_MALFORMED},
      {"cut one byte short", shorter, OSNMP_ERR_MALFORMED},
      {"not a sequence", with_last_byte_changed(Bytes{0x31, 0x00}, 0x00), OSNMP_ERR_MALFORMED},
      {"empty", Bytes{}, OSNMP_ERR_MALFORMED},
      {"a trap", trap, OSNMP_ERR_UNSUPPORTED},
      {"unknown PDU type", message(0xA5, "public", {}), OSNMP_ERR_MALFORMED},
      {"no PDU tag", message(0x30, "public", {}), OSNMP_ERR_MALFORMED},
      {"version not an INTEGER", tlv(0x30, cat({tlv(0x04, {0}), tlv(0x04, {}), tlv(0xA2, {})})), OSNMP_ERR_MALFORMED},
      {"length of five bytes", tlv(0x30, cat({{0x02, 0x85, 0, 0, 0, 0, 1}, {0}})), OSNMP_ERR_UNSUPPORTED},
      {"length bytes missing", Bytes{0x30, 0x02, 0x02, 0x84}, OSNMP_ERR_MALFORMED},
      {"request id of five bytes",
       tlv(0x30, cat({tlv(0x02, {0}), tlv(0x04, {}), tlv(0xA2, cat({tlv(0x02, {1, 2, 3, 4, 5})}))})),
       OSNMP_ERR_UNSUPPORTED},
      {"INTEGER longer than the data", tlv(0x30, cat({{0x02, 0x04, 0x00}})), OSNMP_ERR_UNSUPPORTED},
      {"arc running past its OID", response(varbind({0x2B, 0x06, 0x81}, {0x05, 0x00})), OSNMP_ERR_MALFORMED},
      {"empty OID", response(cat({tlv(0x30, cat({{0x06, 0x00}, {0x05, 0x00}}))})), OSNMP_ERR_MALFORMED},
      {"string past the data", response(cat({tlv(0x30, cat({tlv(0x06, kSysDescr0), {0x04, 0x10, 'a'}}))})),
       OSNMP_ERR_MALFORMED},
      {"IpAddress of five bytes", response(varbind(kSysDescr0, tlv(0x40, {1, 2, 3, 4, 5}))), OSNMP_ERR_UNSUPPORTED},
      {"IpAddress cut short", response(cat({tlv(0x30, cat({tlv(0x06, kSysDescr0), {0x40, 0x04, 1, 2}}))})),
       OSNMP_ERR_MALFORMED},
      {"unknown value past the data", response(cat({tlv(0x30, cat({tlv(0x06, kSysDescr0), {0x44, 0x09, 1}}))})),
       OSNMP_ERR_MALFORMED},
      {"identifier running out", response(cat({tlv(0x30, cat({tlv(0x06, kSysDescr0), {0x5F, 0x81}}))})),
       OSNMP_ERR_MALFORMED},
      {"identifier too long", response(cat({tlv(0x30, cat({tlv(0x06, kSysDescr0), {0x5F, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}}))})),
       OSNMP_ERR_UNSUPPORTED},
      {"varbind without a name", response(tlv(0x30, {0x05, 0x00})), OSNMP_ERR_MALFORMED},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    OSnmpPdu pdu;
    EXPECT_EQ(decode(c.data, pdu), c.code) << hex(c.data);
    // Runs after a refusal too, so a failed decode must leave the PDU in a state that can be
    // freed.
    OSnmpFreePduVarBinds(&pdu);
  }
  // Calls the decoder directly, since the helper needs a real PDU to reset. The datagram is a good
  // one, so the code can only come from the null pointer.
  EXPECT_EQ(OSnmpDecode(nullptr, good.data(), static_cast<int>(good.size())), OSNMP_ERR_BAD_ARGUMENT);
}

TEST(SnmpCoder, ReportsTheRoomAMessageNeeds) {
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {oid({1, 3, 6, 1, 2, 1, 1, 1, 0})});
  PduGuard guard{pdu};
  int needed = 0;
  // Without a buffer the encoder only measures: it succeeds and stores the size.
  ASSERT_EQ(OSnmpEncode(&pdu, nullptr, &needed), 0);
  Bytes full = encode(pdu);
  EXPECT_EQ(needed, static_cast<int>(full.size()));
  Bytes small(static_cast<size_t>(needed - 1));
  // The length is read as the room available and written back as the room needed, so a caller can
  // allocate that much and try again.
  int length = needed - 1;
  EXPECT_EQ(OSnmpEncode(&pdu, small.data(), &length), OSNMP_ERR_TOO_SMALL);
  EXPECT_EQ(length, needed);

  pdu.request.list.cells[0]->type = 0x3001;
  // Set anew because the refused call above left the needed size in it.
  length = 4096;
  Bytes out(4096);
  EXPECT_EQ(OSnmpEncode(&pdu, out.data(), &length), OSNMP_ERR_UNSUPPORTED);
  pdu.type = 5;
  EXPECT_EQ(OSnmpEncode(&pdu, out.data(), &length), OSNMP_ERR_UNSUPPORTED);
  pdu.type = OSNMP_PDU_GET;
}

TEST(SnmpCoder, VarbindsThatOutgrowTheirScratchFail) {
  OSnmpPdu pdu = request(OSNMP_PDU_RESPONSE, "public", {});
  PduGuard guard{pdu};
  // The cell has room for 2000 bytes and the output for 4096, so a string of 1100 fits both. The
  // refusal therefore comes from the encoder's smaller intermediate buffer.
  OSnmpVarBind *cell = OSnmpNewVarBind(2000, nullptr);
  cell->name = oid({1, 3});
  cell->type = OSNMP_TYPE_OCTETS;
  uint16_t len = 1100;
  std::memcpy(OSnmpValueArea(cell), &len, 2);
  pdu.request.list.cells[pdu.request.list.count++] = cell;
  Bytes out(4096);
  int length = 4096;
  EXPECT_EQ(OSnmpEncode(&pdu, out.data(), &length), OSNMP_ERR_TOO_SMALL);
  // A stored length beyond the cell's own room is refused, not read.
  len = 4000;
  std::memcpy(OSnmpValueArea(cell), &len, 2);
  EXPECT_EQ(OSnmpEncode(&pdu, out.data(), &length), OSNMP_ERR_TOO_SMALL);
}

TEST(SnmpCoder, TrapsCarryTheirFieldsInOrder) {
  // Zeroing gives version 0 and an empty varbind list; no cell is allocated, so no guard is
  // needed.
  OSnmpPdu pdu{};
  pdu.type = OSNMP_PDU_TRAP;
  pdu.communityLength = 1;
  pdu.community[0] = 'p';
  pdu.trap.enterprise = oid({1, 3, 6, 1, 4, 1, 57013});
  const uint8_t address[4] = {192, 168, 1, 20};
  std::memcpy(pdu.trap.agentAddress, address, 4);
  pdu.trap.genericTrap = 6;
  pdu.trap.specificTrap = 2;
  pdu.trap.timeStamp = 300;
  // A trap has no request id, status or index; enterprise, agent address, generic and specific
  // trap, time and varbinds follow in this order. The time 300 = 0x012C takes two bytes with no
  // leading zero, as its top bit is clear. Only the encoding is compared, because the decoder
  // refuses traps.
  const Bytes body = cat({tlv(0x06, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xBD, 0x35}), tlv(0x40, {192, 168, 1, 20}),
                          tlv(0x02, {6}), tlv(0x02, {2}), tlv(0x43, {0x01, 0x2C}), tlv(0x30, {})});
  const Bytes expected = tlv(0x30, cat({tlv(0x02, {0}), tlv(0x04, {'p'}), tlv(0xA4, body)}));
  EXPECT_TRUE(SameBytes(expected, encode(pdu)));
}

}  // namespace
