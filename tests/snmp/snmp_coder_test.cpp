// The shared SNMP coder: request bytes against hand-made golden datagrams, answers read back inside their
// bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../setup/snmp/snmp_bytes.h"
#include "snmp_get.h"

namespace {

using snmptest::Bytes;
using namespace qvsnmp;

// Encodes a request with a single binding and returns just the bytes written. If encoding fails,
// the expectation is recorded and an empty message comes back, so out + n is never formed from a
// negative count.
Bytes request(int32_t id, const char *community, std::vector<uint32_t> arcs) {
  SnmpRequestBinding b{arcs.data(), arcs.size(), true};
  uint8_t out[4096];
  int n = SnmpEncodeRequest(kTagPdu, id, community, &b, 1, out, sizeof out);
  EXPECT_GT(n, 0);
  return n > 0 ? Bytes(out, out + n) : Bytes{};
}

// The OBJECT IDENTIFIER element of a one-binding request (after the binding's SEQUENCE header).
Bytes name_element(const Bytes &message) {
  // The binding is the last element: 30 len 06 len content 05 00.
  size_t at = message.size() - 2;
  // A 06 byte can also be a length or content, so the element counts only if its length ends
  // exactly at the closing 05 00. In the 41-byte golden message at is 39: the 06 at index 6 is the
  // community's length and fails, while the one at 29 fits, since 29 + 2 + 8 = 39.
  for (size_t i = 0; i + 1 < at; ++i)
    if (message[i] == 0x06 && i + 2 + message[i + 1] == at) return Bytes(message.begin() + i, message.begin() + at);
  return {};
}

TEST(SnmpMessage, FirstGetOfSysObjectIdIsTheGoldenDatagram) {
  // 0x27 is the 39 bytes that follow, 01 01 is the id 257, and the name starts with 0x2B because
  // the first two arcs share a byte: 1 * 40 + 3 = 43.
  Bytes golden = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                  0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
                  0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};
  EXPECT_EQ(request(257, "public", {1, 3, 6, 1, 2, 1, 1, 2, 0}), golden);
}

// The top bit of the first byte is the sign. 128 therefore needs a leading 00, as 80 alone would
// mean -128, and so does 33000, which is 0x80E8; -1 fits in a single FF.
TEST(SnmpMessage, RequestIdsAreShortestSignedIntegers) {
  struct Case {
    int32_t id;
    Bytes element;
  } cases[] = {
      {257, {0x02, 0x02, 0x01, 0x01}},
      {127, {0x02, 0x01, 0x7F}},
      {128, {0x02, 0x02, 0x00, 0x80}},
      {33000, {0x02, 0x03, 0x00, 0x80, 0xE8}},
      {-1, {0x02, 0x01, 0xFF}},
      {0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    Bytes m = request(c.id, "public", {1, 3});
    // version, community, PDU header: the id follows the 0xA0 tag and its length.
    size_t at = 2 + 3 + 8 + 2;
    ASSERT_GE(m.size(), at + c.element.size());
    EXPECT_EQ(Bytes(m.begin() + at, m.begin() + at + c.element.size()), c.element);
  }
}

// Each byte carries seven bits, and all but the last have the top bit set: 128 becomes 81 00, and
// 0xFFFFFFFF needs five bytes, the first with just four bits of value. {2, 39} folds into 2 * 40 +
// 39 = 119, or 0x77.
TEST(SnmpMessage, ArcsGoInSevenBitGroups) {
  struct Case {
    std::vector<uint32_t> arcs;
    Bytes element;
  } cases[] = {
      {{1, 3, 127}, {0x06, 0x02, 0x2B, 0x7F}},
      {{1, 3, 128}, {0x06, 0x03, 0x2B, 0x81, 0x00}},
      {{1, 3, 0x0FFFFFFF}, {0x06, 0x05, 0x2B, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{1, 3, 0xFFFFFFFF}, {0x06, 0x06, 0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{2, 39}, {0x06, 0x01, 0x77}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arcs.back());
    EXPECT_EQ(name_element(request(257, "public", c.arcs)), c.element);
  }
}

TEST(SnmpMessage, NamesThatCannotBeEncodedAreLeftOut) {
  std::vector<uint32_t> long_name = {1, 3};
  while (long_name.size() < 70) long_name.push_back(0x100);  // two bytes an arc: more than 128 bytes
  // One arc is too few, a first arc of 3 does not exist, a second arc under 1 must stay below 40,
  // and the long name comes to 1 + 68 * 2 = 137 bytes.
  for (const auto &arcs : {std::vector<uint32_t>{1}, std::vector<uint32_t>{3, 1}, std::vector<uint32_t>{1, 40},
                           long_name}) {
    Bytes m = request(257, "public", arcs);
    ASSERT_GE(m.size(), 4u);
    // The binding is still sent, but holds only the NULL value.
    EXPECT_EQ(Bytes(m.end() - 4, m.end()), (Bytes{0x30, 0x02, 0x05, 0x00}));
  }
}

TEST(SnmpMessage, NoCommunityLeavesTheElementOut) {
  Bytes m = request(257, nullptr, {1, 3});
  // The PDU tag A0 comes directly after the three version bytes, and the outer length 0x18 counts
  // no community element, not even an empty one.
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 6), (Bytes{0x30, 0x18, 0x02, 0x01, 0x00, 0xA0}));
}

TEST(SnmpMessage, LongMessagesCarryLongLengths) {
  std::vector<uint32_t> arcs = {1, 3};
  while (arcs.size() < 60) arcs.push_back(0x100);  // two bytes an arc: 117 content bytes, still sent
  Bytes m = request(257, "public", arcs);
  ASSERT_GT(m.size(), 130u);
  EXPECT_EQ(m[0], 0x30);
  // Lengths above 127 do not fit the short form. 0x81 announces one length byte, so the header
  // takes three bytes and the length is the message size minus 3.
  EXPECT_EQ(m[1], 0x81);
  EXPECT_EQ(m[2], m.size() - 3);
}

using snmptest::cat;
using snmptest::tlv;

// A GetResponse around one value.
Bytes answer(const Bytes &value, const std::string &community = "public", Bytes id = {0x01, 0x01},
             uint8_t status = 0, uint8_t pdu = 0xA2) {
  // Built from the inside out, since each header needs the length of what it encloses. The name is
  // fixed at 1.3.6, and the default id bytes 01 01 are 257.
  Bytes binding = tlv(0x30, cat({tlv(0x06, {0x2B, 0x06}), value}));
  Bytes body = cat({tlv(0x02, id), tlv(0x02, {status}), tlv(0x02, {0}), tlv(0x30, binding)});
  return tlv(0x30, cat({tlv(0x02, {0}), tlv(0x04, Bytes(community.begin(), community.end())), tlv(pdu, body)}));
}

TEST(SnmpMessage, AnswersDecodeTheirFirstValue) {
  SnmpAnswer a;
  // FF 38 is read as signed: 65336 - 65536 = -200. Both temporary answers live until the call is
  // over, and only numbers are read from a afterwards.
  ASSERT_EQ(SnmpDecodeResponse(answer(tlv(0x02, {0xFF, 0x38})).data(), answer(tlv(0x02, {0xFF, 0x38})).size(),
                               "public", a), 0);
  EXPECT_EQ(a.request_id, 257);
  EXPECT_EQ(a.value.tag, kTagInteger);
  EXPECT_EQ(a.value.number, -200);

  // An unsigned 32-bit value with its top bit set travels in five bytes, with a leading 00 to keep
  // it positive.
  Bytes gauge = answer(tlv(0x42, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(SnmpDecodeResponse(gauge.data(), gauge.size(), "public", a), 0);
  EXPECT_EQ(static_cast<uint32_t>(a.value.number), 0xFFFFFFFFu);

  std::string text(200, 'x');
  Bytes octets = answer(tlv(0x04, Bytes(text.begin(), text.end())));
  ASSERT_EQ(octets[1], 0x81);
  ASSERT_EQ(SnmpDecodeResponse(octets.data(), octets.size(), "public", a), 0);
  EXPECT_EQ(a.value.tag, kTagOctets);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.value.bytes), a.value.length), text);

  Bytes oid = answer(tlv(0x06, {0x2B, 0x06, 0x01, 0x02, 0x01, 0x19, 0x02, 0x01, 0x05}));
  ASSERT_EQ(SnmpDecodeResponse(oid.data(), oid.size(), "public", a), 0);
  // Nine content bytes give ten arcs because the first byte, 0x2B, splits into 1 and 3.
  EXPECT_EQ(a.value.arc_count, 10u);  // hrStorageRemovableDisk
  EXPECT_EQ(a.value.arcs[9], 5u);

  Bytes null_value = answer({0x05, 0x00}, "public", {0x01, 0x01}, 2);
  // An error status from the device is not a decoding failure: the call returns 0 and hands the
  // status on in the answer.
  ASSERT_EQ(SnmpDecodeResponse(null_value.data(), null_value.size(), "public", a), 0);
  EXPECT_EQ(a.error_status, 2);
  EXPECT_EQ(a.value.tag, kTagNull);
  EXPECT_EQ(a.value.length, 0u);
}

TEST(SnmpMessage, BadAnswersAreRefused) {
  SnmpAnswer a;
  Bytes foreign = answer(tlv(0x02, {1}), "private");
  EXPECT_EQ(SnmpDecodeResponse(foreign.data(), foreign.size(), "public", a), kSnmpForeignCommunity);
  Bytes not_response = answer(tlv(0x02, {1}), "public", {0x01, 0x01}, 0, 0xA0);
  EXPECT_EQ(SnmpDecodeResponse(not_response.data(), not_response.size(), "public", a), kBerMalformed);
  Bytes counter64 = answer(tlv(0x46, {1}));
  EXPECT_EQ(SnmpDecodeResponse(counter64.data(), counter64.size(), "public", a), kBerMalformed);
  // The five groups hold 0x10 followed by 28 zero bits, which is one more than a 32-bit arc can
  // take.
  Bytes wide_arc = answer(tlv(0x06, {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}));  // 2^32
  EXPECT_EQ(SnmpDecodeResponse(wide_arc.data(), wide_arc.size(), "public", a), kBerMalformed);
  // Every cut of a good answer stays inside the bytes and fails.
  Bytes good = answer(tlv(0x04, {'a', 'b', 'c'}));
  // Starts at length 0, so an empty datagram is covered too, and stops one byte short of the whole
  // answer.
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_NE(SnmpDecodeResponse(cut.data(), cut.size(), "public", a), 0) << n;
  }
  // A value length that runs past the datagram.
  Bytes overrun = good;
  // The answer ends in 04 03 a b c, so the fourth byte from the end is the value's length. It now
  // claims 127 bytes where three are left.
  overrun[overrun.size() - 4] = 0x7F;
  EXPECT_NE(SnmpDecodeResponse(overrun.data(), overrun.size(), "public", a), 0);
}

}  // namespace
