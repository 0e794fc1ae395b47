// Cells, lists and the OID helpers the discovery's matching relies on.
#include <gtest/gtest.h>

#include "snmp/osnmp.h"
#include "snmp_bytes.h"

namespace {

using namespace snmptest;

// Checks the engine's in-memory records without any network: how OIDs compare, copy and grow, how
// much room a cell gets, and how lists remove, copy and release cells. Cells are reached by
// pointer and owned by whoever made them, so single cells are freed one by one and cells in a list
// through the list or its PDU.
struct CompareCase {
  OSnmpOid a, b;
  int expected;
};

TEST(SnmpOid, CompareTreatsATrailingZeroAsEqual) {
  const CompareCase cases[] = {
      {oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), oid({1, 3, 6, 1, 2, 1, 1, 5}), 0},
      {oid({1, 3, 6, 1, 2, 1, 1, 5, 1}), oid({1, 3, 6, 1, 2, 1, 1, 5}), 1},
      {oid({1, 3, 6, 1, 2, 1, 1, 4}), oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), -1},
      {oid({1, 3, 6, 1, 2, 1, 1, 5}), oid({1, 3, 6, 1, 2, 1, 1, 5, 7}), -7},
      {oid({1, 3, 6, 1}), oid({1, 3, 6, 1}), 0},
      {oid({1, 3, 9}), oid({1, 3, 6, 1}), 3},
  };
  for (const auto &c : cases) EXPECT_EQ(OSnmpOidCompare(&c.a, &c.b), c.expected) << text(c.a) << " vs " << text(c.b);
}

TEST(SnmpOid, CompareNLooksAtTheFirstArcsOnly) {
  OSnmpOid phys = oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6});
  OSnmpOid row = oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 3});
  OSnmpOid other = oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 7, 3});
  OSnmpOid short_one = oid({1, 3, 6});
  // Ten arcs cover the whole column OID, so the row number 3 behind it is ignored.
  EXPECT_EQ(OSnmpOidCompareN(&row, &phys, 10), 0);
  EXPECT_EQ(OSnmpOidCompareN(&other, &phys, 10), 1);
  // The fourth arc is missing on one side and counts as 0 against 1, hence -1, and 1 when swapped.
  EXPECT_EQ(OSnmpOidCompareN(&short_one, &phys, 5), -1);
  EXPECT_EQ(OSnmpOidCompareN(&phys, &short_one, 5), 1);
}

TEST(SnmpOid, CopyAppendFillAndText) {
  OSnmpOid a = oid({1, 3, 6});
  // The stray 99 here and the 0xEE fill of the target ensure that a zero found later was written
  // by the copy.
  a.arcs[10] = 99;
  OSnmpOid b;
  std::memset(&b, 0xEE, sizeof b);
  OSnmpOidCopy(&b, &a);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.arcs[10], 0);  // arcs beyond the count are zero after a copy

  OSnmpOid tail = oid({1, 2, 1});
  OSnmpOidAppend(&b, &tail);
  EXPECT_EQ(text(b), "1.3.6.1.2.1");
  OSnmpOid many{};
  // Six arcs plus thirty would make 36; the count stops at the limit instead.
  many.count = 30;
  OSnmpOidAppend(&b, &many);
  EXPECT_EQ(b.count, OSNMP_MAX_ARCS);

  // Filling starts at index 2, so the arc at index 1 keeps its 3.
  OSnmpOidFill(&b, 2, 7);
  EXPECT_EQ(b.arcs[30], 7);
  EXPECT_EQ(b.arcs[1], 3);

  char t[200];
  OSnmpOid sys = oid({1, 3, 6, 1, 2, 1, 1, 5, 0});
  OSnmpOidToText(t, &sys);
  EXPECT_STREQ(t, "ID=1.3.6.1.2.1.1.5.0\n");
}

TEST(SnmpVarBind, CopyKeepsTheLargerCapacityAndTheWholeValue) {
  OSnmpVarBind *big = OSnmpNewVarBind(2000, nullptr);
  EXPECT_EQ(big->extra, 2000);
  big->name = oid({1, 3, 6});
  big->type = OSNMP_TYPE_OCTETS;
  // Longer than the 2000 asked for: `extra` is room on top of a built-in part. With its two length
  // bytes the value takes 2062 bytes.
  uint16_t n = 2060;
  std::memcpy(OSnmpValueArea(big), &n, 2);
  for (int i = 0; i < n; ++i) OSnmpValueArea(big)[2 + i] = static_cast<uint8_t>(i);
  // Asking for 1000 while copying a cell of 2000 keeps 2000, or the value would not fit.
  OSnmpVarBind *copy = OSnmpNewVarBind(1000, big);
  EXPECT_EQ(copy->extra, 2000);
  EXPECT_EQ(std::memcmp(OSnmpValueArea(copy), OSnmpValueArea(big), 2064), 0);
  EXPECT_EQ(text(copy->name), "1.3.6");
  OSnmpVarBind *request_cell = null_cell(oid({1}));
  OSnmpVarBind *small = OSnmpNewVarBind(1000, request_cell);
  EXPECT_EQ(small->extra, 1000);
  OSnmpFreeVarBind(request_cell);
  OSnmpFreeVarBind(big);
  OSnmpFreeVarBind(copy);
  OSnmpFreeVarBind(small);
}

TEST(SnmpVarBind, ListsRemoveCopyAndClear) {
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {oid({1, 1}), oid({1, 2}), oid({1, 3})});
  OSnmpVarBindList &list = pdu.request.list;
  // Removal closes the gap, so 1.3 moves from index 2 to index 1.
  OSnmpRemoveVarBind(&list, 1);
  OSnmpRemoveVarBind(&list, 7);  // outside the list: nothing
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(text(list.cells[1]->name), "1.3");

  OSnmpPdu copy{};
  OSnmpCopyPdu(&copy, &pdu);
  ASSERT_EQ(copy.request.list.count, 2);
  // The copy has cells of its own, so each PDU must release its list separately.
  EXPECT_NE(copy.request.list.cells[0], list.cells[0]);
  EXPECT_EQ(copy.request.list.cells[0]->extra, 1000);
  OSnmpFreePduVarBinds(&copy);
  EXPECT_EQ(copy.request.list.count, 0);
  OSnmpClearVarBinds(&list);
  OSnmpClearVarBinds(nullptr);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
