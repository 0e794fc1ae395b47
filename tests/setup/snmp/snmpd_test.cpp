// The manager side against net-snmp's snmpd: GET and GETNEXT of the system group and ifPhysAddress, a
// silent agent and a wrong community, and net-snmp reading the unsigned types this coder writes.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "net_snmp.h"

namespace {

using namespace snmptest;

const char kCommunity[] = "qv-read-7";
const OSnmpOid kSysDescrOid = oid({1, 3, 6, 1, 2, 1, 1, 1, 0});
const OSnmpOid kSysObjectId0 = oid({1, 3, 6, 1, 2, 1, 1, 2, 0});
const OSnmpOid kSysUpTime0 = oid({1, 3, 6, 1, 2, 1, 1, 3, 0});
const OSnmpOid kIfPhysAddress = oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6});

// One request on a fresh manager session; the loop ends at the first answer or time-out.
struct Exchange {
  // Outlives the session, which is local to the constructor. It owns the copied cells, so tests
  // can read them for as long as the Exchange lives.
  Recorder recorder;
  Exchange(int32_t type, const std::string &community, std::initializer_list<OSnmpOid> names, uint16_t port,
           int timeout_ms = 1000) {
    Session session;
    OSnmpPdu pdu = request(type, community, names);
    PduGuard guard{pdu};
    EXPECT_GT(send_request(pdu, port, timeout_ms), 0);
    // Set before the loop thread starts, because the flag is written without the recorder's lock.
    // An answer that arrives before then waits in the socket.
    recorder.stop_at_first();
    // The limit leaves three seconds beyond the request's own time-out (1000 gives 4000 ms), so
    // the engine can report the time-out before the guard thread stops the loop.
    LoopThread loop(recorder, timeout_ms + 3000);
    loop.join();
  }
  // Points into the recorder, so it is valid only while this Exchange exists. Null means that
  // nothing but time-outs was reported.
  const Event *answer() {
    for (auto &e : recorder.events())
      if (!e.timeout) return &e;
    return nullptr;
  }
};

class SnmpdPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("snmpd")) GTEST_SKIP() << "snmpd (Debian package snmpd) is not installed";
    agent_ = std::make_unique<Snmpd>(kCommunity,
                                     "sysdescr QV installer test agent\n"
                                     "sysobjectid .1.3.6.1.4.1.57013.1.1.99\n"
                                     "syslocation bench 4\n");
    ASSERT_TRUE(agent_->started());
    // Wait until it answers.
    for (int i = 0; i < 50; ++i) {
      // Each probe waits about 100 ms when unanswered, so 50 of them give the agent roughly five
      // seconds to come up.
      Exchange probe(OSNMP_PDU_GET, kCommunity, {kSysDescrOid}, agent_->port(), 100);
      if (probe.answer()) return;
    }
    FAIL() << "snmpd did not answer:\n" << agent_->log();
  }
  // Declared before the agent and so destroyed after it. It is built before SetUp runs, so the
  // probes there already have Winsock.
  SocketLibrary library_;
  std::unique_ptr<Snmpd> agent_;
};

TEST_F(SnmpdPeer, GetReadsTheSystemGroup) {
  Exchange x(OSNMP_PDU_GET, kCommunity, {kSysDescrOid, kSysObjectId0, kSysUpTime0}, agent_->port());
  const Event *e = x.answer();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->port, agent_->port());
  EXPECT_EQ(e->errorStatus, 0);
  // Must stop the test on failure, since the lines below index the cells.
  ASSERT_EQ(e->cells.size(), 3u);
  EXPECT_EQ(e->names[0], "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(e->cells[0]->type, OSNMP_TYPE_OCTETS);
  EXPECT_EQ(octets_value(e->cells[0]), "QV installer test agent");
  EXPECT_EQ(e->cells[1]->type, OSNMP_TYPE_OID);
  EXPECT_EQ(text(oid_value(e->cells[1])), "1.3.6.1.4.1.57013.1.1.99");
  // Only the type is checked, as the uptime changes from run to run.
  EXPECT_EQ(e->cells[2]->type, OSNMP_TYPE_TIMETICKS);
}

TEST_F(SnmpdPeer, GetNextWalksIntoTheNextObject) {
  // The first name has no instance, so its successor is its own .0. The second already is an
  // instance, so the walk moves on to 1.3.6.1.2.1.1.3.0.
  Exchange x(OSNMP_PDU_GETNEXT, kCommunity, {oid({1, 3, 6, 1, 2, 1, 1, 1}), oid({1, 3, 6, 1, 2, 1, 1, 2, 0})},
             agent_->port());
  const Event *e = x.answer();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->cells.size(), 2u);
  EXPECT_EQ(e->names[0], "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(octets_value(e->cells[0]), "QV installer test agent");
  EXPECT_EQ(e->names[1], "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(e->cells[1]->type, OSNMP_TYPE_TIMETICKS);
}

// The host's first interface with a hardware address, as ifIndex and bytes.
bool interface_with_mac(int &index, Bytes &mac) {
  for (const auto &dir : std::filesystem::directory_iterator("/sys/class/net")) {
    std::ifstream a(dir.path() / "address"), i(dir.path() / "ifindex");
    std::string text;
    // Skips entries without a readable address or index, the all-zero loopback address, and other
    // lengths: 17 characters are six two-digit bytes and five colons. The index may be overwritten
    // even when the function returns false.
    if (!(a >> text) || !(i >> index) || text == "00:00:00:00:00:00" || text.size() != 17) continue;
    mac.clear();
    for (size_t k = 0; k < 17; k += 3) mac.push_back(static_cast<uint8_t>(std::stoul(text.substr(k, 2), nullptr, 16)));
    return true;
  }
  return false;
}

TEST_F(SnmpdPeer, ReadsIfPhysAddressByGetNextAndGet) {
  Exchange next(OSNMP_PDU_GETNEXT, kCommunity, {kIfPhysAddress}, agent_->port());
  const Event *e = next.answer();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->cells.size(), 1u);
  // Compares the ten arcs of the column only, because the row that comes first depends on the
  // host.
  EXPECT_EQ(OSnmpOidCompareN(&e->cells[0]->name, &kIfPhysAddress, 10), 0) << e->names[0];
  EXPECT_EQ(e->cells[0]->type, OSNMP_TYPE_OCTETS);

  int index;
  Bytes mac;
  if (!interface_with_mac(index, mac)) return;  // only a loopback interface here
  OSnmpOid row = kIfPhysAddress;
  // The interface index is the eleventh arc: index 2 asks for 1.3.6.1.2.1.2.2.1.6.2.
  row.arcs[row.count++] = static_cast<uint16_t>(index);
  Exchange get(OSNMP_PDU_GET, kCommunity, {row}, agent_->port());
  e = get.answer();
  ASSERT_NE(e, nullptr);
  std::string value = octets_value(e->cells[0]);
  EXPECT_TRUE(SameBytes(mac, Bytes(value.begin(), value.end())));
}

TEST_F(SnmpdPeer, WrongCommunityIsSilenceAndTimesOut) {
  // The agent drops a request with an unknown community without replying, so the manager sees only
  // its own time-out.
  Exchange x(OSNMP_PDU_GET, "not-the-community", {kSysDescrOid}, agent_->port(), 300);
  EXPECT_EQ(x.answer(), nullptr);
  ASSERT_EQ(x.recorder.events().size(), 1u);
  EXPECT_TRUE(x.recorder.events()[0].timeout);
  EXPECT_EQ(x.recorder.events()[0].names[0], "1.3.6.1.2.1.1.1.0");  // the request's own copy comes back
}

TEST(SnmpdPeer6, GetReachesAnAgentOnIpv6Loopback) {
  if (!have_tool("snmpd")) GTEST_SKIP() << "snmpd (Debian package snmpd) is not installed";
  SocketLibrary library;
  Snmpd agent(kCommunity, "sysdescr QV over IPv6\n", true);
  ASSERT_TRUE(agent.started());
  // Session binds an IPv4 socket, so this test opens its own on ::1 and lets the system pick the
  // port.
  SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_addr.s6_addr[15] = 1;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
  ASSERT_EQ(OSnmpOpenEx(s, OSNMP_ROLE_MANAGER), 0);
  sockaddr_in6 to = local;
  to.sin6_port = htons(agent.port());
  OSnmpPdu pdu = request(OSNMP_PDU_GET, kCommunity, {kSysDescrOid});
  PduGuard guard{pdu};
  Recorder r;
  // Repeats the request until the agent is up, about six seconds at most. Time-outs of earlier
  // rounds stay in the recorder, so the condition counts answers alone.
  for (int i = 0; i < 30 && r.count(false) == 0; ++i) {
    ASSERT_GT(OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), 200), 0);
    r.stop_at_first();
    LoopThread loop(r, 3000);
    loop.join();
  }
  OSnmpClose(0, 1);
  // Earlier time-outs may come before the answer in the list, so they are passed over.
  Event *answer = nullptr;
  for (auto &e : r.events())
    if (!e.timeout) answer = &e;
  ASSERT_NE(answer, nullptr) << agent.log();
  EXPECT_EQ(answer->port, agent.port());
  EXPECT_EQ(octets_value(answer->cells[0]), "QV over IPv6");
}

TEST(SnmpSilence, APortWithoutAgentTimesOut) {
  SocketLibrary library;
  Exchange x(OSNMP_PDU_GET, "public", {kSysDescrOid}, free_port(), 300);
  ASSERT_EQ(x.recorder.events().size(), 1u);
  EXPECT_TRUE(x.recorder.events()[0].timeout);
}

// The roles are swapped here: snmpget is the manager and a raw socket plays the device, so
// net-snmp's decoder judges what OSnmpEncode wrote.
TEST(SnmpUnsigned, NetSnmpReadsTheUnsignedTypesAsWritten) {
  if (!have_tool("snmpget")) GTEST_SKIP() << "snmpget (Debian package snmp) is not installed";
  SocketLibrary library;
  UdpSocket device;
  // Empty MIBS and -On keep the names numeric for the searches below. With -r0 there is a single
  // request to answer, and -t3 leaves three seconds to do it.
  std::string command = "MIBS= snmpget -v1 -c public -r0 -t3 -On 127.0.0.1:" + std::to_string(device.port()) +
                        " .1.3.6.1.9.1 .1.3.6.1.9.2 .1.3.6.1.9.3 .1.3.6.1.9.4";
  // Runs on its own thread because snmpget blocks until this test has answered it.
  auto tool = std::async(std::launch::async, [&] {
    std::string out;
    qvtest::run(command, &out);
    return out;
  });
  uint16_t from = 0;
  auto got = device.receive(5000, &from);
  ASSERT_TRUE(got);
  OSnmpPdu pdu{};
  // Placed before the decode, so the cells are freed even when an assertion leaves the test early.
  PduGuard guard{pdu};
  ASSERT_EQ(OSnmpDecode(&pdu, got->data(), static_cast<int>(got->size())), 0);
  ASSERT_EQ(pdu.request.list.count, 4);
  // BER integers are signed, so a value with its top bit set needs a leading zero byte: 128 is 00
  // 80, as 80 alone would read as -128. 4294967168 is FFFFFF80, which must not shrink to that same
  // single byte.
  const std::pair<uint32_t, uint32_t> values[] = {{OSNMP_TYPE_COUNTER, 4294967295u},
                                                  {OSNMP_TYPE_GAUGE, 2147483648u},
                                                  {OSNMP_TYPE_TIMETICKS, 4294967168u},
                                                  {OSNMP_TYPE_COUNTER, 128u}};
  for (int i = 0; i < 4; ++i) {
    // The decoded request is reused as the answer, so its request id and names match what snmpget
    // expects.
    pdu.request.list.cells[i]->type = values[i].first;
    std::memcpy(OSnmpValueArea(pdu.request.list.cells[i]), &values[i].second, 4);
  }
  pdu.type = OSNMP_PDU_RESPONSE;
  device.send_to(encode(pdu), from);
  // Waits for snmpget to exit, so the output is complete before it is searched.
  std::string out = tool.get();
  EXPECT_NE(out.find(".1.3.6.1.9.1 = Counter32: 4294967295"), std::string::npos) << out;
  EXPECT_NE(out.find(".1.3.6.1.9.2 = Gauge32: 2147483648"), std::string::npos) << out;
  EXPECT_NE(out.find(".1.3.6.1.9.3 = Timeticks: (4294967168)"), std::string::npos) << out;
  EXPECT_NE(out.find(".1.3.6.1.9.4 = Counter32: 128"), std::string::npos) << out;
}

}  // namespace
