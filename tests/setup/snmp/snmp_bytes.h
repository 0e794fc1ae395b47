// Test helpers: BER pieces built by hand, golden-byte comparison with the first differing offset, and
// records filled the way the installer fills them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bytes.h"
#include "snmp/osnmp.h"

namespace snmptest {

using qvtest::Bytes;
using qvtest::cat;

// One element with a definite length in the shortest form.
inline Bytes tlv(uint8_t tag, const Bytes &content) {
  Bytes out{tag};
  size_t n = content.size();
  // Up to 127 the length is one byte. From 128 it takes 81 and one byte, from 256 it takes 82 and
  // two bytes, high byte first, so 300 bytes of content give 82 01 2C. Content must stay below
  // 65536 bytes.
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 256) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline std::string hex(const Bytes &b) {
  std::string s;
  char t[4];
  for (uint8_t c : b) {
    std::snprintf(t, sizeof t, "%02X ", c);
    s += t;
  }
  return s;
}

// Compares the common length first, so when one side is a prefix of the other the reported offset
// is the shorter size: 01 02 against 01 02 03 differs at offset 2.
inline ::testing::AssertionResult SameBytes(const Bytes &expected, const Bytes &actual) {
  size_t n = expected.size() < actual.size() ? expected.size() : actual.size();
  size_t at = 0;
  while (at < n && expected[at] == actual[at]) ++at;
  if (at == n && expected.size() == actual.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "first difference at offset " << at << "\n expected: " << hex(expected)
                                       << "\n   actual: " << hex(actual);
}

// The caller keeps the list within the size of arcs, as the loop does not check it.
inline OSnmpOid oid(std::initializer_list<uint16_t> arcs) {
  OSnmpOid o{};
  for (uint16_t a : arcs) o.arcs[o.count++] = a;
  return o;
}

inline std::string text(const OSnmpOid &o) {
  std::string s;
  for (int i = 0; i < o.count; ++i) s += (i ? "." : "") + std::to_string(o.arcs[i]);
  return s;
}

inline OSnmpOid parse_oid(const std::string &s) {
  OSnmpOid o{};
  size_t at = 0;
  while (at < s.size() && o.count < OSNMP_MAX_ARCS) {
    size_t dot = s.find('.', at);
    // With no further dot, dot is npos and the count stays huge, so substr takes the rest: "1.3.6"
    // gives 1, 3 and then 6. A leading dot makes stoul throw on an empty piece.
    o.arcs[o.count++] = static_cast<uint16_t>(std::stoul(s.substr(at, dot - at)));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return o;
}

// The caller owns the cell. In request() it passes to the record, whose cells a PduGuard frees.
inline OSnmpVarBind *null_cell(const OSnmpOid &name) {
  OSnmpVarBind *cell = OSnmpNewVarBind(0, nullptr);
  cell->name = name;
  cell->type = OSNMP_TYPE_NULL;
  return cell;
}

inline uint32_t u32_value(const OSnmpVarBind *cell) {
  uint32_t v;
  std::memcpy(&v, OSnmpValueArea(cell), 4);
  return v;
}

inline std::string octets_value(const OSnmpVarBind *cell) {
  // The value area starts with a 16-bit length and the bytes follow it, so zero bytes inside the
  // value survive.
  uint16_t n;
  std::memcpy(&n, OSnmpValueArea(cell), 2);
  return std::string(reinterpret_cast<const char *>(OSnmpValueArea(cell)) + 2, n);
}

inline OSnmpOid oid_value(const OSnmpVarBind *cell) {
  OSnmpOid o;
  std::memcpy(&o, OSnmpValueArea(cell), sizeof o);
  return o;
}

// A request record: version 0, the community, NULL values for the names.
inline OSnmpPdu request(int32_t type, const std::string &community, std::initializer_list<OSnmpOid> names) {
  OSnmpPdu pdu{};
  pdu.type = type;
  pdu.communityLength = static_cast<uint16_t>(community.size());
  std::memcpy(pdu.community, community.data(), community.size());
  for (const auto &n : names) pdu.request.list.cells[pdu.request.list.count++] = null_cell(n);
  return pdu;
}

inline Bytes encode(OSnmpPdu &pdu) {
  Bytes out(4096);
  // Goes in as the buffer's size and comes back as the encoded size. A negative result becomes an
  // empty vector below instead of a huge size_t.
  int length = static_cast<int>(out.size());
  EXPECT_EQ(OSnmpEncode(&pdu, out.data(), &length), 0);
  out.resize(static_cast<size_t>(length > 0 ? length : 0));
  return out;
}

// Frees the cells of a PDU record when the test ends.
struct PduGuard {
  // Held by reference, so declare the guard after its record: it is then destroyed first.
  OSnmpPdu &pdu;
  ~PduGuard() { OSnmpFreePduVarBinds(&pdu); }
};

}  // namespace snmptest
