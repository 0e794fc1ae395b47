// The agent object table: derived OIDs, exact and next resolution, values and writes; and net-snmp's
// snmpget, snmpgetnext, snmpwalk and snmpset against an agent session.
#include <gtest/gtest.h>

#include <set>

#include "net_snmp.h"

namespace {

using namespace snmptest;

// Tests the agent's object table from two sides: by direct calls that resolve, read and write
// objects in this process, and through net-snmp's commands talking to an agent session on
// loopback. The direct tests wrap a request in Resolved and need a live Store, which sets the
// table to its initial values so that no write carries over into the next test. The fixture at the
// end runs the session's loop on a thread of its own, and its callback routes SETs into the same
// table.
const std::string kNetEntry = "1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1";

// Declared first in a test, it is destroyed last, after the lists resolved from it, and also when
// an ASSERT leaves the test early.
struct Store {
  Store() { OSnmpAgentInitStore(); }
  ~Store() { OSnmpAgentFreeStore(); }
};

// Resolves one name the way a GET (next 0) or GETNEXT (next 1) does and reads its value.
struct Resolved {
  int error;
  // Position of the name that failed, counted from 1; with a single name in the request it can
  // only be 1.
  int failed = 0;
  OSnmpVarBindList list{};
  Resolved(const std::string &name, int next) {
    OSnmpVarBindList request{};
    request.cells[request.count++] = null_cell(parse_oid(name));
    error = OSnmpAgentResolve(&list, &request, next, &failed);
    // Values are read only for a name that resolved. The request is released right after, while
    // the resolved list lives as long as this object.
    if (!error) OSnmpAgentReadValues(&list);
    OSnmpClearVarBinds(&request);
  }
  ~Resolved() { OSnmpClearVarBinds(&list); }
  std::string name() const { return list.count ? text(list.cells[0]->name) : ""; }
};

// Walks the rows by index until OSnmpAgentRowOid returns a negative value, and keeps the OIDs of
// those whose returned kind matches.
std::set<std::string> row_oids(int kind) {
  std::set<std::string> out;
  OSnmpOid o;
  for (int i = 0; OSnmpAgentRowOid(i, &o) >= 0; ++i)
    if (OSnmpAgentRowOid(i, &o) == kind) out.insert(text(o));
  return out;
}

TEST(SnmpAgentTable, DerivesTheOidsOfItsRows) {
  // As the OIDs below show, kind 5 marks columns, 0 scalars, 3 a table and 4 the entry one arc
  // beneath it; sysObjectID has kind 2 to itself among the rows checked here.
  std::set<std::string> columns = row_oids(5);
  for (int c = 2; c <= 6; ++c) EXPECT_TRUE(columns.count("1.3.6.1.2.1.25.3.2.1." + std::to_string(c))) << c;
  for (int c : {2, 3, 9, 11, 12, 13}) EXPECT_TRUE(columns.count(kNetEntry + "." + std::to_string(c))) << c;
  // The gap at column 10 is why a GETNEXT from .9.0 lands on .11.0 in the next test.
  EXPECT_FALSE(columns.count(kNetEntry + ".10"));
  std::set<std::string> scalars = row_oids(0);
  EXPECT_TRUE(scalars.count("1.3.6.1.2.1.1.1"));
  EXPECT_TRUE(scalars.count("1.3.6.1.2.1.1.7"));
  EXPECT_TRUE(scalars.count("1.3.6.1.4.1.57013.1.1.1.5.6.1"));
  EXPECT_TRUE(row_oids(2).count("1.3.6.1.2.1.1.2"));
  EXPECT_TRUE(row_oids(3).count("1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1"));
  EXPECT_TRUE(row_oids(4).count(kNetEntry));
}

// The errors are SNMPv1 status numbers, 2 for noSuchName and 5 for genErr; found stays empty where
// an error is expected.
struct ResolveCase {
  const char *name;
  int next;
  int error;
  const char *found;
};

TEST(SnmpAgentTable, ResolvesNamesExactlyAndToTheNextObject) {
  Store store;
  // A scalar answers an exact request only under its instance .0: the bare OID, .1 and .0.0 are
  // each refused. GETNEXT accepts a name that is no object itself, such as a group's OID, and
  // moves on to the first instance behind it.
  const ResolveCase cases[] = {
      {"1.3.6.1.2.1.1.1.0", 0, 0, "1.3.6.1.2.1.1.1.0"},
      {"1.3.6.1.2.1.1.1.1", 0, 2, ""},
      {"1.3.6.1.2.1.1.1", 0, 2, ""},
      {"1.3.6.1.2.1.1.1.0.0", 0, 2, ""},
      {"1.3.6.1.2.1.1.3.0", 0, 5, ""},  // a row without a declared type
      {"1.3.6.1.2.1.1", 1, 0, "1.3.6.1.2.1.1.1.0"},
      {"1.3.6.1.2.1.1.1.0", 1, 0, "1.3.6.1.2.1.1.2.0"},
      {"1.3.6.1.2.1.1.4.0", 1, 0, "1.3.6.1.2.1.1.5.0"},
      {"1.3.6.1.2.1.1.6.0", 1, 5, ""},  // the next object is an untyped scalar
      {"1.3.6.1.2.1.25", 1, 0, "1.3.6.1.4.1.57013.1.1.1.5.6.1.0"},  // the device table has no instances
      {"1.3.6.1.4.1.57013.1.1.1.5.6", 1, 0, "1.3.6.1.4.1.57013.1.1.1.5.6.1.0"},
      {"1.3.6.1.4.1.57013.1.1.2", 1, 0, "1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.2.0"},
      {"1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.9.0", 1, 0, "1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.11.0"},
      {"1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.13.0", 1, 2, ""},  // past the last object
      {"1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.3.0", 0, 0, "1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.3.0"},
      {"1.3.6.1.4.1.57013.1.1.2.1.5.7.1.1.1.3.1", 0, 2, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.next ? " next" : " exact"));
    Resolved r(c.name, c.next);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.name(), c.found);
    if (c.error) {
      EXPECT_EQ(r.failed, 1);
    }
  }
}

TEST(SnmpAgentTable, ReadsTheInitialValues) {
  Store store;
  Resolved descr("1.3.6.1.2.1.1.1.0", 0);
  ASSERT_EQ(descr.error, 0);
  EXPECT_EQ(descr.list.cells[0]->type, OSNMP_TYPE_OCTETS);
  // The text object exists from the start with zero length, which is different from having no such
  // object.
  EXPECT_EQ(octets_value(descr.list.cells[0]), "");
  EXPECT_EQ(descr.list.cells[0]->access, OSNMP_ACCESS_READ);
  Resolved object("1.3.6.1.2.1.1.2.0", 0);
  EXPECT_EQ(text(oid_value(object.list.cells[0])), "1.3.6.1.4.1.6827.1.1.1.1.1.24");
  Resolved mask(kNetEntry + ".4.0", 0);
  EXPECT_EQ(mask.list.cells[0]->type, OSNMP_TYPE_IPADDRESS);
  // Access is a set of bits, so a writable object carries the read bit as well.
  EXPECT_EQ(mask.list.cells[0]->access, OSNMP_ACCESS_READ | OSNMP_ACCESS_WRITE);
  EXPECT_EQ(u32_value(mask.list.cells[0]), 0u);
}

// The new cell has n bytes of value area, filled with a copy of value. It belongs to the caller,
// who releases it with OSnmpFreeVarBind.
OSnmpVarBind *cell_of(const std::string &name, uint32_t type, const void *value, size_t n) {
  OSnmpVarBind *cell = OSnmpNewVarBind(static_cast<int32_t>(n), nullptr);
  cell->name = parse_oid(name);
  cell->type = type;
  std::memcpy(OSnmpValueArea(cell), value, n);
  return cell;
}

// Text travels as a two-byte length in host order followed by the characters without a terminator:
// "printer-7" becomes 9 and nine characters, 11 bytes in all.
OSnmpVarBind *text_cell(const std::string &name, const std::string &value) {
  Bytes b(2 + value.size());
  uint16_t n = static_cast<uint16_t>(value.size());
  std::memcpy(b.data(), &n, 2);
  std::memcpy(b.data() + 2, value.data(), value.size());
  return cell_of(name, OSNMP_TYPE_OCTETS, b.data(), b.size());
}

struct SetCase {
  const char *what;
  OSnmpVarBind *cell;
  int error;
};

TEST(SnmpAgentTable, WritesCheckTheObject) {
  Store store;
  const uint8_t address[4] = {10, 1, 2, 3};
  const int32_t number = 5;
  // The cases share one store and run from top to bottom. The refused integer for .3.0 comes
  // before the accepted address, and the write to .6.1 adds the instance that the walk checks
  // further down rely on.
  SetCase cases[] = {
      {"text scalar", text_cell("1.3.6.1.2.1.1.5.0", "printer-7"), 0},
      {"read-only scalar", text_cell("1.3.6.1.2.1.1.1.0", "x"), OSNMP_READ_ONLY},
      {"wrong type", cell_of(kNetEntry + ".3.0", OSNMP_TYPE_INTEGER, &number, 4), OSNMP_BAD_VALUE},
      {"text over its limit", text_cell(kNetEntry + ".12.0", std::string(64, 'n')), OSNMP_BAD_VALUE},
      {"column", cell_of(kNetEntry + ".3.0", OSNMP_TYPE_IPADDRESS, address, 4), 0},
      {"variable column", text_cell(kNetEntry + ".12.0", "host-name"), 0},
      {"new instance", cell_of(kNetEntry + ".6.1", OSNMP_TYPE_INTEGER, &number, 4), 0},
      {"unknown name", text_cell("1.3.6.1.2.1.99.0", "x"), OSNMP_NO_SUCH_NAME},
      {"index with extra arcs", cell_of(kNetEntry + ".6.1.1", OSNMP_TYPE_INTEGER, &number, 4), OSNMP_NO_SUCH_NAME},
  };
  for (auto &c : cases) {
    EXPECT_EQ(OSnmpAgentSetValue(c.cell), c.error) << c.what;
    // Each cell is gone before the values are read back, so the checks below depend on what the
    // store kept, not on the cell.
    OSnmpFreeVarBind(c.cell);
  }
  // The temporary lives until the end of the whole expression, so its cell is still valid while
  // the value is taken out.
  EXPECT_EQ(octets_value(Resolved("1.3.6.1.2.1.1.5.0", 0).list.cells[0]), "printer-7");
  // The address keeps its byte order in memory: 10, 1, 2, 3 read as a little-endian number give
  // 0x0302010A.
  EXPECT_EQ(u32_value(Resolved(kNetEntry + ".3.0", 0).list.cells[0]), 0x0302010Au);
  EXPECT_EQ(octets_value(Resolved(kNetEntry + ".12.0", 0).list.cells[0]), "host-name");
  EXPECT_EQ(u32_value(Resolved(kNetEntry + ".6.1", 0).list.cells[0]), 5u);
  // The columns of the other instance keep their values; the new one follows it in the walk.
  EXPECT_EQ(u32_value(Resolved(kNetEntry + ".3.0", 0).list.cells[0]), 0x0302010Au);
  // The walk goes through a column's instances before it moves to the next column: .6.0 leads to
  // .6.1, and from .5.1, the last in its column, it goes on to .6.0.
  EXPECT_EQ(Resolved(kNetEntry + ".6.0", 1).name(), kNetEntry + ".6.1");
  EXPECT_EQ(Resolved(kNetEntry + ".5.1", 1).name(), kNetEntry + ".6.0");
}

TEST(SnmpAgentTable, AnEmptyTableIsSkipped) {
  Store store;
  // Naming one column is enough to remove the whole instance, after which GETNEXT finds nothing in
  // the other columns either.
  OSnmpOid instance = parse_oid(kNetEntry + ".2.0");
  ASSERT_EQ(OSnmpAgentRemoveInstance(&instance), 0);
  Resolved r("1.3.6.1.4.1.57013.1.1.2", 1);
  EXPECT_EQ(r.error, OSNMP_NO_SUCH_NAME);
  OSnmpVarBindList walk{};
  OSnmpOid system = parse_oid("1.3.6.1.2.1.1");
  EXPECT_EQ(OSnmpAgentWalkList(&walk, &system), 4);  // the typed objects of the system group
  OSnmpClearVarBinds(&walk);
}

// An agent session on loopback, answered through the table; SET writes through the callback.
class AgentPeer : public ::testing::Test {
 protected:
  // A SET stops at the first cell the table refuses, and that code becomes the error the tool
  // reports. Other requests arrive already resolved in list, which is null when there was nothing
  // to find.
  static int callback(int, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *, void *, intptr_t) {
    if (pdu->type == OSNMP_PDU_SET) {
      for (int i = 0; i < pdu->request.list.count; ++i)
        if (int r = OSnmpAgentSetValue(pdu->request.list.cells[i])) return r;
      return 0;
    }
    return list ? 0 : OSNMP_NO_SUCH_NAME;  // a GETNEXT past the last object
  }
  void SetUp() override {
    if (!have_tool("snmpget") || !have_tool("snmpset")) GTEST_SKIP() << "the Debian package snmp is not installed";
    // The session, the store and the communities must be in place before the loop thread starts,
    // because the callback may use the table from its first request on.
    session_ = std::make_unique<Session>(OSNMP_ROLE_AGENT);
    OSnmpAgentInitStore();
    OSnmpSetAgentCommunities(0, "qv-ro", "qv-rw");
    loop_ = std::make_unique<LoopThread>(recorder_, 60000, &AgentPeer::callback);
  }
  void TearDown() override {
    // No loop exists when SetUp skipped the test. Otherwise the stop has to come before the join,
    // which waits for the loop to return.
    if (!loop_) return;
    OSnmpStop(0, 1);
    loop_->join();
  }
  // An empty MIBS and -On keep the OIDs numeric, so the tests can search for them literally. With
  // no retry and a one-second limit, a request that is meant to go unanswered ends quickly as a
  // timeout.
  std::string tool(const std::string &name, const std::string &community, const std::string &args) {
    std::string out;
    qvtest::run("MIBS= " + name + " -v1 -c " + community + " -r0 -t1 -On 127.0.0.1:" +
                    std::to_string(session_->port()) + " " + args,
                &out);
    return out;
  }
  // Members are destroyed in reverse order, so the loop goes before the session and the recorder
  // it uses, and the socket library goes last.
  SocketLibrary library_;
  Recorder recorder_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LoopThread> loop_;
};

TEST_F(AgentPeer, SnmpgetReadsValuesAndErrors) {
  std::string out = tool("snmpget", "qv-ro", ".1.3.6.1.2.1.1.1.0 .1.3.6.1.2.1.1.2.0");
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.1.0 = \"\""), std::string::npos) << out;
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.6827.1.1.1.1.1.24"), std::string::npos) << out;
  // One bad name fails the whole request, though the first one is valid, and the reply singles out
  // the second as the failed object.
  out = tool("snmpget", "qv-ro", ".1.3.6.1.2.1.1.1.0 .1.3.6.1.2.1.1.1.1");
  EXPECT_NE(out.find("noSuchName"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed object: .1.3.6.1.2.1.1.1.1"), std::string::npos) << out;
  out = tool("snmpget", "qv-ro", ".1.3.6.1.2.1.1.3.0");
  EXPECT_NE(out.find("genError"), std::string::npos) << out;
  // An unknown community gets no reply rather than an error, which the tool can only see as a
  // timeout.
  out = tool("snmpget", "wrong", ".1.3.6.1.2.1.1.1.0");
  EXPECT_NE(out.find("Timeout"), std::string::npos) << out;
}

TEST_F(AgentPeer, SnmpgetnextAndSnmpwalkFollowTheTable) {
  std::string out = tool("snmpgetnext", "qv-ro", ".1.3.6.1.2.1.1");
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.1.0 = \"\""), std::string::npos) << out;
  out = tool("snmpwalk", "qv-ro", "." + kNetEntry);
  for (int c : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13})
    EXPECT_NE(out.find("." + kNetEntry + "." + std::to_string(c) + ".0 = "), std::string::npos) << c << "\n" << out;
  EXPECT_EQ(out.find("." + kNetEntry + ".10.0"), std::string::npos) << out;
  // Behind column 13 the callback answers noSuchName, which a version 1 walk takes as the end of
  // the data and not as a failure.
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  EXPECT_NE(out.find("." + kNetEntry + ".3.0 = IpAddress: 0.0.0.0"), std::string::npos) << out;
}

TEST_F(AgentPeer, SnmpsetWritesWhatSnmpgetThenReads) {
  // Both objects go out in one SET, a string (s) and an address (a), so the callback's loop
  // handles two cells.
  std::string out = tool("snmpset", "qv-rw", ".1.3.6.1.2.1.1.5.0 s printer-7 ." + kNetEntry + ".3.0 a 10.1.2.3");
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  out = tool("snmpget", "qv-ro", ".1.3.6.1.2.1.1.5.0 ." + kNetEntry + ".3.0");
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.5.0 = STRING: \"printer-7\""), std::string::npos) << out;
  EXPECT_NE(out.find("." + kNetEntry + ".3.0 = IpAddress: 10.1.2.3"), std::string::npos) << out;

  out = tool("snmpset", "qv-rw", "." + kNetEntry + ".8.0 s abcd");
  EXPECT_NE(out.find("readOnly"), std::string::npos) << out;
  // The column is writable, but an integer (i) does not match its address type.
  out = tool("snmpset", "qv-rw", "." + kNetEntry + ".3.0 i 5");
  EXPECT_NE(out.find("badValue"), std::string::npos) << out;
  // The read community may not write: no answer at all.
  out = tool("snmpset", "qv-ro", ".1.3.6.1.2.1.1.5.0 s other");
  EXPECT_NE(out.find("Timeout"), std::string::npos) << out;
  // Reading the name again shows that the unanswered write left it as it was.
  out = tool("snmpget", "qv-ro", ".1.3.6.1.2.1.1.5.0");
  EXPECT_NE(out.find("\"printer-7\""), std::string::npos) << out;
}

}  // namespace
