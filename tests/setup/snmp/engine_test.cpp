// The engine's sessions, request ids, matching of answers to requests and time-outs, over loopback with
// hand-driven peers.
#include <gtest/gtest.h>

#include <algorithm>

#include "snmp_peer.h"

namespace {

using namespace snmptest;
using std::chrono::milliseconds;

// The tests that exchange datagrams open a session on loopback, send with send_request to a
// UdpSocket standing in for a device, and run the receive loop on a LoopThread while a Recorder
// collects answers and time-outs. Answers are built from the bytes the device captured, so they
// carry the id that really went out. The engine has one slot, session 0, so each Session must end
// before the next one opens. Recorded events are read only after the loop has been joined.
const OSnmpOid kSysName0 = oid({1, 3, 6, 1, 2, 1, 1, 5, 0});

class SnmpEngine : public ::testing::Test {
 protected:
  // Held by the fixture so that it is constructed before any socket in a test body and destroyed
  // after all of them.
  SocketLibrary library_;
};

TEST_F(SnmpEngine, HasOneSessionSlot) {
  UdpSocket a, b;
  ASSERT_EQ(OSnmpOpenEx(a.get(), OSNMP_ROLE_MANAGER), 0);
  // With slot 0 taken, a second open fails with this code, whatever its name suggests; callers see
  // it when no session is free.
  EXPECT_EQ(OSnmpOpenEx(b.get(), OSNMP_ROLE_MANAGER), OSNMP_ERR_OID_TOO_LONG);
  EXPECT_EQ(OSnmpGetSocket(0), a.get());
  OSnmpClose(0, 0);
  // Errors come back through the SOCKET type, which is unsigned and pointer-sized. Going through
  // INT_PTR first extends the sign, so the negative code compares equal.
  EXPECT_EQ(OSnmpGetSocket(0), static_cast<SOCKET>(static_cast<INT_PTR>(OSNMP_ERR_BAD_SESSION)));
  ASSERT_EQ(OSnmpOpenEx(b.get(), OSNMP_ROLE_MANAGER), 0);
  OSnmpClose(0, 0);
  EXPECT_EQ(OSnmpOpenEx(static_cast<SOCKET>(static_cast<INT_PTR>(-5)), OSNMP_ROLE_MANAGER), OSNMP_ERR_BAD_ARGUMENT);
  // The slot is free again after the refused socket.
  ASSERT_EQ(OSnmpOpenEx(b.get(), OSNMP_ROLE_MANAGER), 0);
  OSnmpClose(0, 0);
}

TEST_F(SnmpEngine, RefusesBadSessionsAndAddresses) {
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  sockaddr_in to = loopback(161);
  EXPECT_EQ(OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), 100), OSNMP_ERR_BAD_SESSION);
  EXPECT_EQ(OSnmpReceiveLoop(0, nullptr, nullptr, 0), OSNMP_ERR_BAD_SESSION);
  EXPECT_EQ(OSnmpGetStopValue(0), OSNMP_ERR_BAD_SESSION);
  Session session;
  // Session 0 is open by now, so this refusal is about the index 1 alone.
  EXPECT_EQ(OSnmpSendEx(1, &pdu, reinterpret_cast<sockaddr *>(&to), 100), OSNMP_ERR_BAD_SESSION);
  sockaddr odd{};
  odd.sa_family = 99;
  // The time-out of 0 makes a request wrongly left behind due at once, so the check below would
  // report it.
  EXPECT_EQ(OSnmpSendEx(0, &pdu, &odd, 0), OSNMP_ERR_BAD_ARGUMENT);
  Recorder r;
  OSnmpCheckTimeouts(0, &Recorder::callback, &r, 0);
  EXPECT_EQ(r.count(true), 0u);  // a failed send leaves nothing pending
}

TEST_F(SnmpEngine, RequestIdsOfASessionRunUpward) {
  Session session;
  UdpSocket device;
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  ASSERT_GT(send_request(pdu, device.port(), 1000), 0);
  // The send writes the id it chose into the PDU, and the next send overwrites it, so the first
  // must be saved here.
  int32_t first = pdu.request.requestId;
  ASSERT_GT(send_request(pdu, device.port(), 1000), 0);
  EXPECT_EQ(pdu.request.requestId, first + 1);
  for (int32_t expected : {first, first + 1}) {
    auto got = device.receive(1000);
    ASSERT_TRUE(got);
    OSnmpPdu seen{};
    PduGuard seen_guard{seen};
    // Decoding what arrived proves the ids on the wire, not just those stored in the PDU, and
    // their order.
    ASSERT_EQ(OSnmpDecode(&seen, got->data(), static_cast<int>(got->size())), 0);
    EXPECT_EQ(seen.request.requestId, expected);
    EXPECT_EQ(seen.type, OSNMP_PDU_GET);
  }
}

struct RoleCase {
  uint32_t flags;
  bool manager, agent;
};

TEST_F(SnmpEngine, RolesFollowTheOpenFlags) {
  // In these cases bit 0 turns the agent role on. The manager role is on without that bit (0 and
  // 4), or with bit 1 set beside it (3), and off for 1 alone.
  const RoleCase cases[] = {{0, true, false}, {4, true, false}, {1, false, true}, {3, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    Session session(c.flags);
    OSnmpAgentInitStore();
    UdpSocket device;
    OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
    PduGuard guard{pdu};
    ASSERT_GT(send_request(pdu, device.port(), 100), 0);
    OSnmpPdu asked = request(OSNMP_PDU_GET, "public", {kSysName0});
    PduGuard asked_guard{asked};
    asked.request.requestId = 4242;
    // Sent before the loop runs, so it waits in the session's socket until the loop reads it.
    device.send_to(encode(asked), session.port());
    Recorder r;
    // A manager's loop ends itself on the 100 ms time-out of its own request. An agent alone
    // reports no time-out, so it is stopped by hand further down.
    if (c.manager) r.stop_after(1, true);
    {
      LoopThread loop(r, 2500);
      auto answer = device.receive(1200);  // the request sent above
      ASSERT_TRUE(answer);
      // Where no reply is expected the wait always runs its full length, so it is kept to 200 ms.
      auto reply = device.receive(c.agent ? 1200 : 200);
      EXPECT_EQ(reply.has_value(), c.agent);
      if (!c.manager) OSnmpStop(0, 1);
      loop.join();
    }
    EXPECT_EQ(r.count(true), c.manager ? 1u : 0u);
  }
}

TEST_F(SnmpEngine, ReportsEachSenderOnceAndOnlyTheAddressAsked) {
  Session session;
  UdpSocket device, stranger;
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  ASSERT_GT(send_request(pdu, device.port(), 700), 0);
  auto got = device.receive(1000);
  ASSERT_TRUE(got);
  Recorder r;
  {
    // The second argument of answer_to ends up as the value of the first cell and so tells the
    // datagrams apart: of 1 to 4, only 3 may be reported.
    LoopThread loop(r, 3000);
    stranger.send_to(answer_to(*got, 1), session.port());       // same id, another address: not ours
    device.send_to(answer_to(*got, 2, 1), session.port());      // an id nobody asked for
    device.send_to(Bytes{0x30, 0x03, 0x02, 0x01}, session.port());  // does not decode
    device.send_to(answer_to(*got, 3), session.port());
    device.send_to(answer_to(*got, 4), session.port());  // a second answer from the same device
    // Stopping on the time-out, not on the answer, keeps the loop running past the second answer,
    // so a double report would show.
    r.stop_after(1, true);
    EXPECT_EQ(loop.join(), 1);
  }
  ASSERT_EQ(r.events().size(), 2u);
  EXPECT_FALSE(r.events()[0].timeout);
  EXPECT_EQ(r.events()[0].port, device.port());
  EXPECT_EQ(u32_value(r.events()[0].cells[0]), 3u);
  EXPECT_TRUE(r.events()[1].timeout);  // an answered request still times out
  EXPECT_EQ(r.events()[1].id, pdu.request.requestId);
}

TEST_F(SnmpEngine, TimesOutEachRequestNearItsExpiryAndDropsLateAnswers) {
  Session session;
  UdpSocket device;
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  auto start = std::chrono::steady_clock::now();
  std::vector<int32_t> ids;
  // With 10 ms between sends, the requests fall due at about 200, 220 and 2220 ms after start.
  for (int timeout : {200, 210, 2200}) {
    ASSERT_GT(send_request(pdu, device.port(), timeout), 0);
    ids.push_back(pdu.request.requestId);
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::vector<Bytes> sent;
  for (int i = 0; i < 3; ++i) sent.push_back(*device.receive(1000));
  Recorder r;
  {
    LoopThread loop(r, 5000);
    // 500 ms lies past the first two expiries and far before the third, so one answer comes late
    // and the other in time.
    std::this_thread::sleep_for(milliseconds(500));
    device.send_to(answer_to(sent[0]), session.port());  // after its expiry: dropped
    device.send_to(answer_to(sent[2]), session.port());  // still live: reported
    r.stop_after(3, true);
    EXPECT_EQ(loop.join(), 1);
  }
  std::vector<int32_t> answered, expired;
  for (const Event &e : r.events()) {
    (e.timeout ? expired : answered).push_back(e.id);
    if (!e.timeout) continue;
    // Both short requests share the bound of 200, giving a window of 180 to 1700 ms; the long one
    // gets 2180 to 3700 ms.
    int expiry = e.id == ids[2] ? 2200 : 200;
    auto after = std::chrono::duration_cast<milliseconds>(e.at - start).count();
    EXPECT_GE(after, expiry - 20) << e.id;
    EXPECT_LE(after, expiry + 1500) << e.id;
  }
  EXPECT_EQ(answered, std::vector<int32_t>{ids[2]});
  // Time-outs may be reported in any order. Ids run upward, so the sorted list can be compared
  // with ids directly.
  std::sort(expired.begin(), expired.end());
  EXPECT_EQ(expired, ids);
}

TEST_F(SnmpEngine, StopEndsTheLoopAndForgetsPendingRequests) {
  Session session;
  UdpSocket device;
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  ASSERT_GT(send_request(pdu, device.port(), 5000), 0);
  auto got = device.receive(1000);
  ASSERT_TRUE(got);
  Recorder r;
  r.stop_after(1, false);
  {
    LoopThread loop(r, 3000);
    device.send_to(answer_to(*got), session.port());
    EXPECT_EQ(loop.join(), 1);
  }
  EXPECT_EQ(OSnmpGetStopValue(0), 1);
  Recorder later;
  {
    // The request's 5000 ms have not run out during this second loop, so expiry cannot explain the
    // silence.
    LoopThread loop(later, 1200);
    device.send_to(answer_to(*got), session.port());
    loop.join();
  }
  EXPECT_EQ(later.events().size(), 0u);  // neither the answer nor a time-out of the old request
}

TEST_F(SnmpEngine, DropsDatagramsLargerThanItsBuffer) {
  Session session;
  UdpSocket device;
  OSnmpPdu pdu = request(OSNMP_PDU_GET, "public", {kSysName0});
  PduGuard guard{pdu};
  ASSERT_GT(send_request(pdu, device.port(), 5000), 0);
  auto got = device.receive(1000);
  ASSERT_TRUE(got);
  Recorder r;
  // The loop stops at the first answer reported, so a value of 9 shows that the padded datagram
  // before it was passed over.
  r.stop_after(1, false);
  {
    LoopThread loop(r, 3000);
    Bytes huge = answer_to(*got);
    huge.resize(5000, 0);
    device.send_to(huge, session.port());
    device.send_to(answer_to(*got, 9), session.port());
    EXPECT_EQ(loop.join(), 1);
  }
  ASSERT_EQ(r.events().size(), 1u);
  EXPECT_EQ(u32_value(r.events()[0].cells[0]), 9u);
}

TEST_F(SnmpEngine, OwnSocketRequestsAreRefusedForUnknownFamilies) {
  EXPECT_EQ(static_cast<INT_PTR>(OSnmpOpenUdpSocket(99, 161)), OSNMP_ERR_UNSUPPORTED);
  // Port 161 of the host may be taken; an own socket on a free port binds.
  SOCKET s = OSnmpOpenUdpSocket(AF_INET6, 0);
  ASSERT_GE(static_cast<INT_PTR>(s), 0);
  sockaddr_in6 bound{};
  int n = sizeof bound;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&bound), &n), 0);
  EXPECT_EQ(bound.sin6_family, AF_INET6);
  closesocket(s);
  WSACleanup();
}

}  // namespace
