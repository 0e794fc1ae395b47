// The installer's own SNMPv1 engine: in-memory object identifiers, variable bindings and PDUs, the BER
// message coder, sessions over a UDP socket (manager and agent roles) and the agent's object table.
// Plain functions over caller-owned records; results are 0 (or a count) and small negative codes.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

constexpr int OSNMP_MAX_ARCS = 31;
constexpr int OSNMP_MAX_VARBINDS = 32;
constexpr int OSNMP_COMMUNITY_ROOM = 32;
constexpr int OSNMP_VALUE_BASE = 64;

// Result codes of the coder and the engine.
constexpr int OSNMP_ERR_OID_TOO_LONG = -1;   // received OID of more than 30 arcs; session slot in use
constexpr int OSNMP_ERR_BAD_SESSION = -2;
constexpr int OSNMP_ERR_NO_SOCKET = -3;
constexpr int OSNMP_ERR_UNSUPPORTED = -4;
constexpr int OSNMP_ERR_BAD_ARGUMENT = -8;
constexpr int OSNMP_ERR_TOO_SMALL = -9;
constexpr int OSNMP_ERR_MALFORMED = -11;
constexpr int OSNMP_ERR_SEND = -12;

enum : int32_t {
  OSNMP_PDU_GET = 0,
  OSNMP_PDU_GETNEXT = 1,
  OSNMP_PDU_RESPONSE = 2,
  OSNMP_PDU_SET = 3,
  OSNMP_PDU_TRAP = 4,
};

enum : uint32_t {
  OSNMP_TYPE_INTEGER = 0x1001,
  OSNMP_TYPE_OCTETS = 0x1002,
  OSNMP_TYPE_OID = 0x1003,
  OSNMP_TYPE_NULL = 0x1004,
  OSNMP_TYPE_IPADDRESS = 0x2001,
  OSNMP_TYPE_COUNTER = 0x2002,
  OSNMP_TYPE_GAUGE = 0x2003,
  OSNMP_TYPE_TIMETICKS = 0x2004,
};

// SNMPv1 error status values.
enum : int {
  OSNMP_NO_ERROR = 0,
  OSNMP_TOO_BIG = 1,
  OSNMP_NO_SUCH_NAME = 2,
  OSNMP_BAD_VALUE = 3,
  OSNMP_READ_ONLY = 4,
  OSNMP_GEN_ERR = 5,
};

constexpr uint32_t OSNMP_ACCESS_READ = 1, OSNMP_ACCESS_WRITE = 2, OSNMP_ACCESS_OTHER = 4;

struct OSnmpOid {
  uint16_t count;
  uint16_t arcs[OSNMP_MAX_ARCS];
};
static_assert(sizeof(OSnmpOid) == 64);

// One cell, allocated as one block: the head, 64 bytes of value and `extra` bytes more. Value forms:
// INTEGER/Counter/Gauge/TimeTicks a 32-bit value; OCTET STRING a 16-bit length, the bytes and a zero when
// there is room; OBJECT IDENTIFIER an OSnmpOid; IpAddress 4 bytes in network order; NULL nothing.
struct OSnmpVarBind {
  int32_t extra;
  OSnmpOid name;
  uint32_t type;
  uint32_t access;
  uint8_t value[OSNMP_VALUE_BASE];
};
static_assert(offsetof(OSnmpVarBind, value) == 76 && sizeof(OSnmpVarBind) == 140);

struct OSnmpVarBindList {
  int32_t count;
  OSnmpVarBind *cells[OSNMP_MAX_VARBINDS];
};

struct OSnmpRequestForm {
  int32_t requestId;
  int32_t errorStatus;
  int32_t errorIndex;
  OSnmpVarBindList list;
};

struct OSnmpTrapForm {
  OSnmpOid enterprise;
  uint8_t agentAddress[6];  // the first 4 bytes: IPv4 address in network order
  int32_t genericTrap;
  int32_t specificTrap;
  uint32_t timeStamp;  // 0: the tick count when the message is built
  OSnmpVarBindList list;
};

struct OSnmpPdu {
  int32_t type;
  int32_t version;
  uint16_t communityLength;
  char community[OSNMP_COMMUNITY_ROOM];
  union {
    OSnmpRequestForm request;
    OSnmpTrapForm trap;
  };
};

// The whole value area of a cell (64 + extra bytes).
inline uint8_t *OSnmpValueArea(OSnmpVarBind *cell) { return reinterpret_cast<uint8_t *>(cell) + offsetof(OSnmpVarBind, value); }
inline const uint8_t *OSnmpValueArea(const OSnmpVarBind *cell) {
  return reinterpret_cast<const uint8_t *>(cell) + offsetof(OSnmpVarBind, value);
}
inline size_t OSnmpValueRoom(const OSnmpVarBind *cell) { return OSNMP_VALUE_BASE + static_cast<size_t>(cell->extra); }

// Cells and lists.
OSnmpVarBind *OSnmpNewVarBind(int32_t extra, const OSnmpVarBind *source);
void OSnmpFreeVarBind(OSnmpVarBind *cell);
void OSnmpClearVarBinds(OSnmpVarBindList *list);
void OSnmpRemoveVarBind(OSnmpVarBindList *list, int index);
void OSnmpCopyVarBinds(OSnmpVarBindList *destination, const OSnmpVarBindList *source);
void OSnmpCopyPdu(OSnmpPdu *destination, const OSnmpPdu *source);
void OSnmpFreePduVarBinds(OSnmpPdu *pdu);
OSnmpVarBindList *OSnmpPduVarBinds(OSnmpPdu *pdu);  // null for a type above 4

// Object identifiers.
void OSnmpOidCopy(OSnmpOid *destination, const OSnmpOid *source);
void OSnmpOidFill(OSnmpOid *oid, int first, uint16_t value);
void OSnmpOidAppend(OSnmpOid *destination, const OSnmpOid *source);
void OSnmpOidPart(uint16_t *destination, const uint16_t *source, int n);
int OSnmpOidCompare(const OSnmpOid *a, const OSnmpOid *b);
int OSnmpOidCompareN(const OSnmpOid *a, const OSnmpOid *b, int n);
// "ID=1.3.6...\n"; the buffer needs 3 + 31 * 6 + 2 bytes.
void OSnmpOidToText(char *text, const OSnmpOid *oid);
void OSnmpOidPrint(const OSnmpOid *oid);

// Coding.
int OSnmpEncode(OSnmpPdu *pdu, uint8_t *buffer, int *length);
int OSnmpDecode(OSnmpPdu *pdu, const uint8_t *data, int length);

// Engine.
constexpr uint32_t OSNMP_ROLE_AGENT = 1, OSNMP_ROLE_MANAGER = 2;
using OSnmpCallback = int (*)(int session, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *sender,
                              void *user, intptr_t value);

int OSnmpOpen(SOCKET socket);
int OSnmpOpenEx(SOCKET socket, uint32_t roles);
void OSnmpClose(int session, int closeSocket);
int OSnmpSendEx(int session, OSnmpPdu *pdu, const sockaddr *destination, int timeoutMs);
int OSnmpSend(int session, OSnmpPdu *pdu, const sockaddr *destination);
int OSnmpReceiveLoop(int session, OSnmpCallback callback, void *user, intptr_t value);
void OSnmpStop(int session, int value);
int OSnmpReceived(int session, OSnmpPdu *out, const uint8_t *data, int length, OSnmpCallback callback,
                  const sockaddr *sender, void *user, intptr_t value);
SOCKET OSnmpGetSocket(int session);
int OSnmpGetStopValue(int session);
void OSnmpCheckTimeouts(int session, OSnmpCallback callback, void *user, intptr_t value);
SOCKET OSnmpOpenUdpSocket(int family, uint16_t port);
// Agent sessions answer only requests that carry these communities (read for GET/GETNEXT, write for SET)
// once they are set; null leaves that kind of request unchecked.
int OSnmpSetAgentCommunities(int session, const char *read, const char *write);

// Agent object table.
int OSnmpAgentResolve(OSnmpVarBindList *response, const OSnmpVarBindList *request, int next, int *failedIndex = nullptr);
int OSnmpAgentReadValues(OSnmpVarBindList *response);
int OSnmpAgentOpenStore();
void OSnmpAgentFreeStore();
void OSnmpAgentInitStore();
// Writes a cell's value into the object its name designates; an SNMP error status.
int OSnmpAgentSetValue(const OSnmpVarBind *cell);
int OSnmpAgentRemoveInstance(const OSnmpOid *name);
int OSnmpAgentWalkList(OSnmpVarBindList *list, const OSnmpOid *prefix);
int OSnmpAgentNextOid(OSnmpOid *next, const OSnmpOid *after);
int OSnmpAgentTableRowCount();
// The OID a table row derives and its kind; -1 past the last row.
int OSnmpAgentRowOid(int row, OSnmpOid *oid);
