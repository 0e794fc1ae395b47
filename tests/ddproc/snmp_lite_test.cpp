// The own SNMPv1 client against a scripted agent on 127.0.0.1:161 in the test's own network namespace:
// the datagram it sends, the answers it takes and the ones it sets aside, its retries and its codes; and
// the text-to-identifier parser and value readers of the manager table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "private_network.h"
#include "snmp_bytes.h"
#include "snmp_manager.h"
#include "snmp_peer.h"

namespace {

using snmptest::Bytes;
using snmptest::cat;
using snmptest::tlv;

// Runs GET requests through the manager table while a second thread plays the agent. A test writes
// its script as groups of Reply, the ScriptedAgent turns each into bytes with the id of the
// datagram it has just received, and the fixture's Get leaves the outcome in list_, status_ and
// index_. The fixture must enter the private network before an agent takes port 161, which is why
// agents are made inside the test bodies and not as fixture members. The text and value tests at
// the end call the parser and the readers directly and need no network.
const Bytes kSysObjectIdName = {0x2B, 6, 1, 2, 1, 1, 2, 0};

// Writes the four bytes from the top down, then drops leading ones that only repeat the sign, as
// BER wants the shortest form. So 257 becomes 01 01 and -5 becomes FB, while 128 keeps a zero in
// front (00 80), since 80 alone would read as -128.
Bytes integer(int32_t v) {
  Bytes b;
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  while (b.size() > 1 && ((b[0] == 0 && !(b[1] & 0x80)) || (b[0] == 0xFF && (b[1] & 0x80)))) b.erase(b.begin());
  return tlv(0x02, b);
}

// The defaults make an answer that matches the default Get, so a test changes only the field it is
// about.
struct Reply {
  int32_t id_delta = 0;  // added to the request's id
  // Content bytes only, without tag and length; the first byte packs two arcs, 0x2B = 1 * 40 + 3.
  Bytes name = kSysObjectIdName;
  // Unlike name, this is a complete element with its tag and length.
  Bytes value = tlv(0x05, {});
  int32_t status = 0;
  std::string community = "public";
  uint8_t pdu = 0xA2;
};

// Built from the inside out, because each enclosing length needs the finished content. The error
// index is 0 even when a status is set.
Bytes reply_bytes(int32_t id, const Reply &r) {
  Bytes binding = tlv(0x30, cat({tlv(0x06, r.name), r.value}));
  Bytes pdu = tlv(r.pdu, cat({integer(id + r.id_delta), integer(r.status), integer(0), tlv(0x30, binding)}));
  return tlv(0x30, cat({integer(0), tlv(0x04, Bytes(r.community.begin(), r.community.end())), pdu}));
}

// Request id of a request this client sent: 30 len 02 01 00 04 n community A0 len 02 n id...
int32_t request_id(const Bytes &d) {
  // Skips the outer header (2), the version (3), the community's header (2) and text, and the PDU
  // header (2). With "public" that is 15, where the id's tag stands. This holds only while every
  // length fits in one byte.
  size_t at = 2 + 3 + 2 + d[6] + 2;
  // Starting from -1 when the top bit is set extends the sign of an id shorter than four bytes.
  int32_t v = (d[at + 2] & 0x80) ? -1 : 0;
  for (size_t i = 0; i < d[at + 1]; ++i) v = (v << 8) | d[at + 2 + i];
  return v;
}

// The agent answers each datagram it gets with the next group of replies; it records what it got.
class ScriptedAgent {
 public:
  // The thread starts in the constructor's body, when all members, the bound socket among them,
  // are already initialised.
  explicit ScriptedAgent(std::vector<std::vector<Reply>> script) : script_(std::move(script)) {
    worker_ = std::thread([this] { run(); });
  }
  // The join has to finish before the members go, since the thread uses the socket, the mutex and
  // the list.
  ~ScriptedAgent() {
    stop_ = true;
    worker_.join();
  }
  // Returns a copy made under the lock, as the thread may still be adding to the list.
  std::vector<Bytes> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void run() {
    snmptest::UdpSocket &agent = socket_;
    size_t turn = 0;
    while (!stop_) {
      uint16_t from = 0;
      // The wait is bounded, so that a quiet agent still comes back to look at stop_.
      auto got = agent.receive(50, &from);
      if (!got) continue;
      {
        std::lock_guard lock(mutex_);
        // Recorded before any reply goes out, so a test whose Get has been answered finds the
        // request already in the list.
        received_.push_back(*got);
      }
      // Datagrams beyond the end of the script are recorded but not answered; an empty script
      // makes a silent agent.
      if (turn < script_.size())
        for (const Reply &r : script_[turn]) agent.send_to(reply_bytes(request_id(*got), r), from);
      ++turn;
    }
  }
  std::vector<std::vector<Reply>> script_;
  snmptest::UdpSocket socket_{161};  // bound before the client's first send
  std::vector<Bytes> received_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

class SnmpLite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = ddtest::EnterPrivateNetwork();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(ddproc::BindSnmpManager(table_));  // no system libraries here: the own client
    ASSERT_EQ(table_.open, &ddproc::SnmpLiteOpen);
  }
  // GoogleTest calls this after a skipped SetUp too, hence the null checks. The table is released
  // last because its own functions free the list and close the session.
  void TearDown() override {
    if (list_.list) table_.varBindListFree(&list_);
    if (session_) table_.close(session_);
    ddproc::ReleaseSnmpManager(table_);
  }
  void Open(INT timeout = 1000) {
    session_ = table_.open(const_cast<LPSTR>("127.0.0.1"), community_, timeout, 1);
    ASSERT_NE(session_, nullptr) << GetLastError();
  }
  // One GET of `oid`; the answer's value stays in list_.
  SNMPAPI Get(const char *oid = ".1.3.6.1.2.1.1.2.0") {
    if (list_.list) table_.varBindListFree(&list_);
    // The array comes from the table's allocator because varBindListFree gives it back to the same
    // table.
    list_.list = static_cast<SnmpVarBind *>(table_.memAlloc(sizeof(SnmpVarBind)));
    list_.len = 1;
    EXPECT_TRUE(ddproc::SnmpSetVarBindOid(table_, list_.list[0], oid));
    // No reply here carries -7, so a 0 read afterwards was written by the request.
    status_ = index_ = -7;
    return table_.request(session_, SNMP_PDU_GET, &list_, &status_, &index_);
  }
  const AsnAny &value() const { return list_.list[0].value; }

  snmptest::SocketLibrary sockets_;  // the agent's thread makes its socket before the client starts WinSock
  ddproc::SnmpManagerTable table_;
  char community_[7] = "public";
  LPSNMP_MGR_SESSION session_ = nullptr;
  SnmpVarBindList list_{};
  AsnInteger status_ = 0, index_ = 0;
};

TEST_F(SnmpLite, FirstGetIsTheFortyOneByteDatagramAndTheAnswerIsKept) {
  Reply oid_answer;
  oid_answer.value = tlv(0x06, {0x2B, 6, 1, 4, 1, 0x83, 0xBD, 0x35, 1, 1, 2});  // 1.3.6.1.4.1.57013.1.1.2
  ScriptedAgent agent({{oid_answer}, {oid_answer}});
  Open();
  ASSERT_TRUE(Get());
  // 0x27 is 39 content bytes, 41 with the outer header. The id 02 02 01 01 is 257, the first one
  // of a session.
  const Bytes golden = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA0,
                        0x1A, 0x02, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
                        0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x05, 0x00};
  ASSERT_EQ(agent.received().size(), 1u);
  EXPECT_TRUE(snmptest::SameBytes(golden, agent.received()[0]));
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(index_, 0);
  ASSERT_EQ(value().asnType, ASN_OBJECTIDENTIFIER);
  const UINT arcs[] = {1, 3, 6, 1, 4, 1, 57013, 1, 1, 2};
  // Eleven content bytes make ten arcs: the first byte gives two, and 83 BD 35 give one, 3 * 16384
  // + 61 * 128 + 53 = 57013.
  ASSERT_EQ(value().asnValue.object.idLength, 10u);
  EXPECT_EQ(std::memcmp(value().asnValue.object.ids, arcs, sizeof arcs), 0);
  // The next request of the session carries the next id.
  ASSERT_TRUE(Get());
  ASSERT_EQ(agent.received().size(), 2u);
  EXPECT_EQ(request_id(agent.received()[1]), 258);
}

TEST_F(SnmpLite, ReadsEachKindOfValue) {
  Reply number, text, missing, counter;
  number.value = integer(-5);
  text.value = tlv(0x04, Bytes(200, 'x'));  // 200 bytes: its length goes as 81 C8
  missing.status = 2;                       // noSuchName comes with a NULL value
  // The leading zero keeps the number positive; FF FF FF FF alone would be -1 in BER.
  counter.value = tlv(0x41, {0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  ScriptedAgent agent({{number}, {text}, {missing}, {counter}});
  Open();
  ASSERT_TRUE(Get());
  EXPECT_EQ(value().asnType, ASN_INTEGER);
  EXPECT_EQ(value().asnValue.number, -5);
  ASSERT_TRUE(Get());
  ASSERT_EQ(value().asnType, ASN_OCTETSTRING);
  EXPECT_EQ(value().asnValue.string.length, 200u);
  EXPECT_TRUE(value().asnValue.string.dynamic);
  char buffer[300];
  ASSERT_NE(ddproc::VarBindGetString(list_.list[0], 0, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(buffer), std::string(200, 'x'));
  ASSERT_TRUE(Get());
  // An error reported by the agent is still a successful request; the caller learns of it only
  // from the status.
  EXPECT_EQ(status_, 2);
  EXPECT_EQ(value().asnType, ASN_NULL);
  ASSERT_TRUE(Get());
  EXPECT_EQ(value().asnType, ASN_COUNTER32);
  EXPECT_EQ(value().asnValue.counter, 0xFFFFFFFFu);
}

TEST_F(SnmpLite, SetsAsideAnswersOfOtherRequestsAndOtherNames) {
  Reply stale, other_name, right;
  stale.id_delta = -1;
  other_name.name = {0x2B, 6, 1, 2, 1, 1, 1, 0};
  right.value = integer(42);
  // All three replies answer one datagram, so the client has to read on past the first two; a
  // count of one below shows that it did so without sending again.
  ScriptedAgent agent({{stale, other_name, right}});
  Open();
  ASSERT_TRUE(Get());
  EXPECT_EQ(value().asnValue.number, 42);
  EXPECT_EQ(agent.received().size(), 1u);
}

TEST_F(SnmpLite, RefusedAnswersFailWithTheirCodes) {
  Reply stale;
  stale.id_delta = 5;
  Reply foreign_community;
  foreign_community.community = "private";
  Reply wrong_pdu;
  wrong_pdu.pdu = 0xA0;
  Reply unknown_type;
  unknown_type.value = tlv(0x46, {1});  // Counter64 is not a SNMPv1 value
  struct Case {
    const char *what;
    std::vector<Reply> replies;
    DWORD code;
  } cases[] = {
      {"five answers for another id", std::vector<Reply>(5, stale), ERROR_PATH_NOT_FOUND},
      {"another community", {foreign_community}, ERROR_ACCESS_DENIED},
      {"not a GetResponse", {wrong_pdu}, ERROR_BAD_FORMAT},
      {"an unknown value type", {unknown_type}, ERROR_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each round, so the previous agent has given up port 161 before this one binds
    // it.
    ScriptedAgent agent({c.replies});
    Open();
    SetLastError(0);
    EXPECT_FALSE(Get());
    EXPECT_EQ(GetLastError(), c.code);
    // A refused answer ends the request at once; only silence leads to another send.
    EXPECT_EQ(agent.received().size(), 1u);
    table_.close(session_);
    // Cleared so that TearDown does not close the session a second time.
    session_ = nullptr;
  }
}

// Open passes a retry count of 1, yet five sends are expected: the own client's number of tries
// does not follow that argument.
TEST_F(SnmpLite, SilentAgentGetsFiveSendsEachWaitingTheTimeOut) {
  ScriptedAgent agent({});
  Open(100);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get());
  auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(GetLastError(), ddproc::kSnmpLiteNoAnswer);
  // Gives the agent's thread time to record the last datagram before they are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<Bytes> got = agent.received();
  ASSERT_EQ(got.size(), 5u);
  for (const Bytes &d : got) EXPECT_TRUE(snmptest::SameBytes(got[0], d));  // the same id every time
  // Five waits of 100 ms make 500; the lower bound leaves some room for timer rounding.
  EXPECT_GE(spent, std::chrono::milliseconds(450));
}

// The top-level name .invalid is reserved and never resolves.
TEST_F(SnmpLite, OpenFailsForAHostThatDoesNotResolve) {
  SetLastError(0);
  EXPECT_EQ(table_.open(const_cast<LPSTR>("no-such-printer.invalid"), community_, 100, 1), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_TRUE(table_.close(nullptr));
}

TEST(SnmpLiteText, DottedTextToIdentifier) {
  struct Case {
    const char *text;
    std::vector<UINT> arcs;  // empty: refused
  } cases[] = {
      {".1.3.6.1.2.1.1.1.0", {1, 3, 6, 1, 2, 1, 1, 1, 0}},
      {"1.3.6.1.2.1.1.1.0", {1, 3, 6, 1, 2, 1, 1, 1, 0}},
      {"1..3", {1, 0, 3}},
      {"1.3.", {1, 3, 0}},
      {"1.3.4294967295", {1, 3, 4294967295u}},
      {"1.3.4294967296", {}},
      {"1.3.a", {}},
      {"3.1", {}},
      {"1.40", {}},
      {"1", {}},
      {"", {}},
      {"1.3.1234567890123456", {}},  // 16 digits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    AsnObjectIdentifier oid{};
    // The parser takes writable text, so it gets a copy and not the literal.
    std::string text = c.text;
    BOOL ok = ddproc::SnmpLiteStrToOid(text.data(), &oid);
    ASSERT_EQ(ok != FALSE, !c.arcs.empty());
    if (!ok) continue;
    EXPECT_EQ(std::vector<UINT>(oid.ids, oid.ids + oid.idLength), c.arcs);
    ddproc::SnmpLiteOidFree(&oid);
    EXPECT_TRUE(oid.ids == nullptr);
  }
  // 129 arcs, one more than the 128 an SNMP identifier may have.
  std::string longest;
  for (int i = 0; i < 129; ++i) longest += i ? ".1" : "1";
  AsnObjectIdentifier oid{};
  EXPECT_FALSE(ddproc::SnmpLiteStrToOid(longest.data(), &oid));
}

TEST(SnmpLiteValues, IntegerAndTextReaders) {
  BYTE bytes[] = "ORVAN RX-T410";
  struct Case {
    BYTE type;
    AsnInteger status, index;
    int valid;
    LONG number;
    const char *text;  // null: no text
  } cases[] = {
      {ASN_INTEGER, 0, 0, 1, 77, nullptr},     {ASN_GAUGE32, 0, 0, 1, 77, nullptr},
      {ASN_UINTEGER32, 0, 0, 1, 77, nullptr},  {ASN_TIMETICKS, 0, 0, 1, 77, nullptr},
      {ASN_INTEGER, 2, 1, 0, -1, nullptr},     {ASN_INTEGER, 0, 1, 0, -1, nullptr},
      {ASN_OCTETSTRING, 0, 0, 0, -1, "ORVAN"}, {ASN_OPAQUE, 0, 0, 0, -1, "ORVAN"},
      {ASN_OCTETSTRING, 0, 1, 0, -1, nullptr}, {ASN_NULL, 0, 0, 0, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " status " << c.status << " index " << c.index);
    SnmpVarBind b{};
    b.value.asnType = c.type;
    // The length 13 leaves out the terminator, so the reader has to add its own.
    if (c.type == ASN_OCTETSTRING || c.type == ASN_OPAQUE) b.value.asnValue.string = {bytes, 13, FALSE};
    else b.value.asnValue.number = 77;
    // Both start values differ from every result in the table, so a reader that writes nothing is
    // noticed.
    int valid = -1;
    LONG number = 0;
    ddproc::VarBindGetInteger(b, c.status, c.index, valid, number);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(number, c.number);
    char small[6];  // the text is cut to the destination with its terminator
    char *got = ddproc::VarBindGetString(b, c.index, small, sizeof small);
    EXPECT_EQ(got != nullptr, c.text != nullptr);
    if (got && c.text) {
      EXPECT_STREQ(got, c.text);
    }
  }
}

}  // namespace
