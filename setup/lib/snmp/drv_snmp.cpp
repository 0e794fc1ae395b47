// Printer discovery over SNMP, on the installer's own engine. Every operation opens and closes its own
// session in the engine's one slot, so operations run one after another.
#include "snmp/drv_snmp.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "engine/setup_mang.h"

namespace qvsetup {
// Kept in host byte order; agent_v4 and agent_v6 convert it for each destination.
USHORT g_snmpAgentPort = 161;
}  // namespace qvsetup

namespace {

// Null until DrvSNMP_UseSetup is called. The community then comes from TheSetupMang() and the IP
// mode is 46, which searches both families.
const SetupMang *g_setup = nullptr;

// The number of arcs is not checked here, so a list must fit the arcs array.
OSnmpOid make_oid(std::initializer_list<uint16_t> arcs) {
  OSnmpOid o{};
  for (uint16_t a : arcs) o.arcs[o.count++] = a;
  return o;
}

// These names carry no instance. They are asked with GETNEXT, which answers with the object
// following the name, normally the same name with .0 appended.
const OSnmpOid kSysObjectId = make_oid({1, 3, 6, 1, 2, 1, 1, 2});
const OSnmpOid kSysName = make_oid({1, 3, 6, 1, 2, 1, 1, 5});
const OSnmpOid kSysDescr = make_oid({1, 3, 6, 1, 2, 1, 1, 1});
const OSnmpOid kSysLocation = make_oid({1, 3, 6, 1, 2, 1, 1, 6});
const OSnmpOid kIfPhysAddress = make_oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6});
// The callbacks compare a fixed number of leading arcs, 18 for this name, 17 for the next three
// and 11 for the media path column. A change in a name's length must be followed there.
const OSnmpOid kIppState = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 14, 1, 1, 1, 2});
const OSnmpOid kIppsState = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 8, 1, 1, 11});
const OSnmpOid kPclFontTable = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 1, 1, 6, 6, 1, 1, 3, 1});
const OSnmpOid kPsFontTable = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 1, 1, 6, 6, 2, 1, 3, 1});
const OSnmpOid kMediaPathType = make_oid({1, 3, 6, 1, 2, 1, 43, 13, 4, 1, 9});
const OSnmpOid kAddressWrittenFirst = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 1, 1, 1, 6, 1});
const OSnmpOid kSubnetMask = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 1, 1, 1, 4, 1});
const OSnmpOid kDefaultGateway = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 1, 1, 1, 5, 1});
const OSnmpOid kIpAddress = make_oid({1, 3, 6, 1, 4, 1, 57013, 1, 1, 2, 1, 5, 7, 1, 1, 1, 3, 1});

constexpr int kFontEntries = 500;
constexpr int kMaxMediaPathRequests = 100;
// Any value other than 1 would do: DrvSNMP_GetVQInfo ends its walk when the receive loop returns 1
// and asks again otherwise.
constexpr int kStopWalkOn = 99;
// Must differ from 0 (refused) and 1 (accepted), the two values an answer can give.
constexpr int kStepUnanswered = -1;

// The asked name, or the asked name continued by the instance arc 0 (further arcs not looked at).
bool is_scalar_answer(const OSnmpOid &answered, const OSnmpOid &asked) {
  // For sysName, 1.3.6.1.2.1.1.5 and 1.3.6.1.2.1.1.5.0 pass. When a device lacks the object,
  // GETNEXT may bring 1.3.6.1.2.1.1.6.0 instead, which fails here and is not stored as a name.
  if (OSnmpOidCompare(&answered, &asked) == 0) return true;
  return answered.count > asked.count && OSnmpOidCompareN(&answered, &asked, asked.count) == 0 &&
         answered.arcs[asked.count] == 0;
}

bool starts_with(const OSnmpOid &name, const OSnmpOid &prefix, int n) {
  // The length is tested first so that arcs beyond the end of a shorter name are not compared.
  return name.count >= n && OSnmpOidCompareN(&name, &prefix, n) == 0;
}

int32_t integer_of(const OSnmpVarBind *cell) {
  int32_t v;
  std::memcpy(&v, OSnmpValueArea(cell), 4);
  return v;
}

// The bytes of an OCTET STRING cell, bounded by the cell's own room.
std::string octets_of(const OSnmpVarBind *cell) {
  // The value area starts with a two-byte length and the bytes follow. The length is not relied
  // on: one of 500 in an area with room for 100 bytes after it yields 100.
  const uint8_t *area = OSnmpValueArea(cell);
  uint16_t length;
  std::memcpy(&length, area, 2);
  size_t room = OSnmpValueRoom(cell) - 2;
  return std::string(reinterpret_cast<const char *>(area + 2), length < room ? length : room);
}

// At most `max_bytes` of the text converted from the code page, cut to the field and NUL-terminated.
void convert_into(WCHAR *field, int field_chars, const std::string &bytes, size_t max_bytes, UINT code_page) {
  int n = static_cast<int>(bytes.size() < max_bytes ? bytes.size() : max_bytes);
  field[0] = 0;
  if (n == 0) return;
  // The byte count is passed explicitly, so neither call adds a terminator and it is written by
  // hand below. If conversion fails, the field remains the empty string set above.
  int need = MultiByteToWideChar(code_page, 0, bytes.data(), n, nullptr, 0);
  if (need <= 0) return;
  std::u16string wide(static_cast<size_t>(need), u'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), n, wide.data(), need);
  size_t keep = wide.size() < static_cast<size_t>(field_chars - 1) ? wide.size() : static_cast<size_t>(field_chars - 1);
  std::memcpy(field, wide.data(), keep * sizeof(WCHAR));
  field[keep] = 0;
}

// Widens byte by byte without a code page, which suits only ASCII; the callers pass digits, dots,
// colons and hex letters.
void ascii_into(WCHAR *field, int field_chars, const std::string &text) {
  int i = 0;
  for (; i < field_chars - 1 && i < static_cast<int>(text.size()); ++i) field[i] = static_cast<WCHAR>(text[i]);
  field[i] = 0;
}

struct ResultNode {
  DrvSNMP_PrinterInfo record;
  ResultNode *next;
};

// A callback may be given no separate list; the cells are then taken from the PDU itself.
OSnmpVarBindList *answer_list(OSnmpPdu *pdu, OSnmpVarBindList *list) { return list ? list : &pdu->request.list; }

bool is_response(const OSnmpPdu *pdu) { return pdu->type == OSNMP_PDU_RESPONSE; }

// One answer becomes a record at the head of the list; out of memory leaves the list as it was.
void DrvSNMP_NewResultNode(ResultNode **head, const OSnmpVarBindList *list, const sockaddr *sender) {
  // Zeroed memory makes each field that gets no usable answer an empty string.
  auto *node = static_cast<ResultNode *>(std::calloc(1, sizeof(ResultNode)));
  if (!node) return;
  DrvSNMP_PrinterInfo &r = node->record;
  // The sender's family decides the size, because an IPv4 sender provides fewer bytes than
  // sockaddr_in6 has.
  std::memcpy(&r.Sender, sender, sender->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
  for (int i = 0; i < list->count; ++i) {
    const OSnmpVarBind *cell = list->cells[i];
    if (!cell) continue;
    // Name and type are both tested, since the type decides how the value area is laid out.
    if (is_scalar_answer(cell->name, kSysObjectId) && cell->type == OSNMP_TYPE_OID) {
      OSnmpOid value;
      std::memcpy(&value, OSnmpValueArea(cell), sizeof value);
      // The count comes out of the answer's value; one beyond OSNMP_MAX_ARCS would send the loop
      // below past the arcs.
      if (value.count < 1 || value.count > OSNMP_MAX_ARCS) continue;
      std::string text;
      for (int k = 0; k < value.count; ++k) text += (k ? "." : "") + std::to_string(value.arcs[k]);
      ascii_into(r.DeviceType, 200, text);
    } else if (is_scalar_answer(cell->name, kSysName) && cell->type == OSNMP_TYPE_OCTETS) {
      convert_into(r.DeviceName, 200, octets_of(cell), 399, CP_UTF8);
    } else if (is_scalar_answer(cell->name, kSysDescr) && cell->type == OSNMP_TYPE_OCTETS) {
      convert_into(r.Description, 500, octets_of(cell), 999, CP_ACP);
    } else if (is_scalar_answer(cell->name, kSysLocation) && cell->type == OSNMP_TYPE_OCTETS) {
      convert_into(r.Location, 500, octets_of(cell), 999, CP_UTF8);
    } else if (starts_with(cell->name, kIfPhysAddress, 10) && cell->type == OSNMP_TYPE_OCTETS) {
      std::string mac = octets_of(cell);
      // Only six-byte addresses fit the format below; an interface without one leaves
      // HardwareAddress empty.
      if (mac.size() != 6) continue;
      char text[32];
      // The casts stop sign extension: where char is signed, a byte AB would otherwise print as
      // FFFFFFAB.
      std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<uint8_t>(mac[0]),
                    static_cast<uint8_t>(mac[1]), static_cast<uint8_t>(mac[2]), static_cast<uint8_t>(mac[3]),
                    static_cast<uint8_t>(mac[4]), static_cast<uint8_t>(mac[5]));
      ascii_into(r.HardwareAddress, 64, text);
    }
  }
  // Adding at the head puts the newest answer first, and the array made later keeps that order.
  node->next = *head;
  *head = node;
}

void DrvSNMP_FreeResultList(ResultNode *head) {
  while (head) {
    ResultNode *next = head->next;
    std::free(head);
    head = next;
  }
}

// The list in its order as one array; the nodes are freed. Out of memory: the count with a null array.
int DrvSNMP_CollectResults(ResultNode *head, DrvSNMP_PrinterInfo **out) {
  // The records are copied by value, so the nodes can be freed at once. Callers own the array and
  // release it with DrvSNMP_FreeRecords; an empty list gives 0 and null.
  int count = 0;
  for (ResultNode *n = head; n; n = n->next) ++count;
  *out = nullptr;
  if (count) {
    auto *array = static_cast<DrvSNMP_PrinterInfo *>(std::malloc(sizeof(DrvSNMP_PrinterInfo) * count));
    if (array) {
      int i = 0;
      for (ResultNode *n = head; n; n = n->next) array[i++] = n->record;
      *out = array;
    }
  }
  DrvSNMP_FreeResultList(head);
  return count;
}

// Searches. The user value, when not 0, points to the number of time-out reports still to come.
int snmpRecvCallBack(int session, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *sender, void *user,
                     intptr_t value) {
  auto **head = static_cast<ResultNode **>(user);
  if (!head) return 0;
  // A null sender marks a time-out report. With value 0 the first one stops the loop; with a
  // counter of 3 the first two return and the third stops it.
  if (!sender) {
    auto *remaining = reinterpret_cast<std::atomic<int> *>(value);
    if (remaining && --*remaining > 0) return 0;
    OSnmpStop(session, 1);
    return 0;
  }
  if (!is_response(pdu)) return 0;
  if (pdu->request.errorStatus) return pdu->request.errorStatus;
  // The loop is not stopped after an answer, so one broadcast can collect records from many
  // devices until the time-out.
  DrvSNMP_NewResultNode(head, answer_list(pdu, list), sender);
  return 0;
}

struct IppQuery {
  DrvSNMP_PrinterInfo *record;
  bool ipps;  // the IPPS request is the one out
};

int snmpRecvCallBackVQIPP(int session, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *sender, void *user,
                          intptr_t) {
  auto *q = static_cast<IppQuery *>(user);
  // A PDU that is not a response leaves the loop waiting; a response or a time-out ends it in the
  // next line.
  if (sender && !is_response(pdu)) return 0;
  OSnmpStop(session, 1);
  if (!sender) return 0;
  if (pdu->request.errorStatus) {
    // An error to the IPPS question says nothing about IPP.
    if (q->ipps)
      q->record->IppsEnabled = 0;
    else
      q->record->IppEnabled = 0;
    return pdu->request.errorStatus;
  }
  OSnmpVarBindList *l = answer_list(pdu, list);
  for (int i = 0; i < l->count; ++i) {
    const OSnmpVarBind *cell = l->cells[i];
    // A device without the object may answer with another name or type. Nothing is then written
    // and the flag keeps the 0 that DrvSNMP_GetIPPSupport gave it.
    if (!cell || cell->type != OSNMP_TYPE_INTEGER) continue;
    if (starts_with(cell->name, kIppState, 18))
      q->record->IppEnabled = integer_of(cell) == 1;
    else if (starts_with(cell->name, kIppsState, 17))
      q->record->IppsEnabled = integer_of(cell) == 1;
  }
  return 0;
}

// The value is the zero-based slot of the one row asked for. Every call stops the loop, and
// without a usable answer the slot keeps its -1, which walk_fonts takes as the end of the table.
int snmpRecvCallBackVQFonts(int session, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *sender, void *user,
                            intptr_t value) {
  auto *fonts = static_cast<LONG *>(user);
  if (sender && is_response(pdu) && pdu->request.errorStatus == 0) {
    OSnmpVarBindList *l = answer_list(pdu, list);
    for (int i = 0; i < l->count; ++i) {
      const OSnmpVarBind *cell = l->cells[i];
      if (cell && cell->type == OSNMP_TYPE_INTEGER &&
          (starts_with(cell->name, kPclFontTable, 17) || starts_with(cell->name, kPsFontTable, 17)) && value >= 0 &&
          value < kFontEntries)
        fonts[value] = integer_of(cell);
    }
  }
  OSnmpStop(session, 1);
  return 0;
}

// Carries the walk from one request to the next: what has been seen so far, and the last two
// instance arcs. Two zeros mean that the walk starts at the column itself.
struct MediaPathProbe {
  DWORD state = kDuplexUnknown;
  uint16_t next[2] = {0, 0};
};

int snmpRecvCallBackVQ(int session, OSnmpPdu *pdu, OSnmpVarBindList *list, const sockaddr *sender, void *user,
                       intptr_t) {
  auto *probe = static_cast<MediaPathProbe *>(user);
  if (!sender || !is_response(pdu) || pdu->request.errorStatus) {
    OSnmpStop(session, 1);
    return sender && is_response(pdu) ? pdu->request.errorStatus : 0;
  }
  bool seen = false;
  uint16_t next[2] = {0, 0};
  OSnmpVarBindList *l = answer_list(pdu, list);
  for (int i = 0; i < l->count; ++i) {
    const OSnmpVarBind *cell = l->cells[i];
    // Thirteen arcs are the 11 of the column and two of the instance. A GETNEXT that runs past the
    // column's last row fails this test, which leaves seen false and ends the walk.
    if (!cell || cell->name.count != 13 || !starts_with(cell->name, kMediaPathType, 11)) continue;
    next[0] = cell->name.arcs[11];
    next[1] = cell->name.arcs[12];
    seen = true;
    if (cell->type != OSNMP_TYPE_INTEGER) continue;
    int32_t type = integer_of(cell);
    // In the Printer MIB, 3 and 4 are the long-edge and short-edge duplex types. One such path
    // settles the state; other types only turn unknown into none.
    if (type == 3 || type == 4)
      probe->state = kDuplexSeen;
    else if (probe->state == kDuplexUnknown)
      probe->state = kDuplexNone;
  }
  // Another request is worthwhile only while rows still come and none was duplex. After type 5 at
  // instance 1.1, the arcs 1 and 1 are kept and the next GETNEXT starts behind that row.
  if (seen && probe->state == kDuplexNone) {
    probe->next[0] = next[0];
    probe->next[1] = next[1];
    OSnmpStop(session, kStopWalkOn);
  } else {
    OSnmpStop(session, 1);
  }
  return 0;
}

int snmpRecvCallBackSet(int session, OSnmpPdu *pdu, OSnmpVarBindList *, const sockaddr *sender, void *user, intptr_t) {
  auto *outcome = static_cast<int *>(user);
  // On a time-out the outcome is left untouched, so the caller still finds kStepUnanswered there.
  if (!sender) {
    OSnmpStop(session, 1);
    return 0;
  }
  if (!is_response(pdu)) return 0;
  *outcome = pdu->request.errorStatus == 0 ? 1 : 0;
  return pdu->request.errorStatus;
}

// Declared before any socket work in a function, so that its destructor runs after the sockets are
// closed. Cleanup is paired only with a successful start.
struct SocketLibrary {
  bool started;
  SocketLibrary() {
    WSADATA data;
    // The low byte is the major version and the high byte the minor one, so this requests Winsock
    // 2.0.
    started = WSAStartup(0x0002, &data) == 0;
  }
  ~SocketLibrary() {
    if (started) WSACleanup();
  }
};

// The address must already be in network byte order, as it is stored unchanged; only the port is
// converted.
sockaddr_in agent_v4(ULONG address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(qvsetup::g_snmpAgentPort);
  to.sin_addr.s_addr = address;
  return to;
}

sockaddr_in6 agent_v6(const in6_addr &address) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(qvsetup::g_snmpAgentPort);
  to.sin6_addr = address;
  return to;
}

// A request of one type with the community; false when the community does not fit.
bool new_request(OSnmpPdu &pdu, int32_t type, int write) {
  // Starting from an empty PDU lets callers clear its list even when the community is refused.
  pdu = OSnmpPdu{};
  pdu.type = type;
  return DrvSNMP_SetCommunity(&pdu, write) != 0;
}

// Takes over the cell: it ends up in the list or is freed when the list is full. Null is accepted
// and reported as false, so a constructor's result can be passed straight in.
bool add_cell(OSnmpPdu &pdu, OSnmpVarBind *cell) {
  if (!cell) return false;
  OSnmpVarBindList &l = pdu.request.list;
  if (l.count >= OSNMP_MAX_VARBINDS) {
    OSnmpFreeVarBind(cell);
    return false;
  }
  l.cells[l.count++] = cell;
  return true;
}

enum class WalkStop { None, Loopback };
enum class BindFailure { Skip, End };

// Resolves the computer's own name for the family and calls `each` with a session opened on a socket bound
// to each address in turn; the session and its socket are closed afterwards. `each` returns false to end.
template <typename Each>
void walk_local_addresses(int family, WalkStop stop, bool broadcast, BindFailure on_bind_failure, Each each) {
  char host[1024] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return;
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return;
  for (addrinfo *a = found; a; a = a->ai_next) {
    if (a->ai_family != family) continue;
    // The loopback address ends the walk instead of being passed over, so addresses listed after
    // it are not used.
    if (stop == WalkStop::Loopback) {
      char text[512] = {};
      const void *raw = family == AF_INET
                            ? static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr)
                            : static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr);
      inet_ntop(family, raw, text, sizeof text);
      if (family == AF_INET6 ? std::strcmp(text, "::1") == 0 : std::strncmp(text, "127", 3) == 0) break;
    }
    SOCKET s = socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
      if (on_bind_failure == BindFailure::End) break;
      continue;
    }
    if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      closesocket(s);
      if (on_bind_failure == BindFailure::End) break;
      continue;
    }
    // Winsock refuses to send to a broadcast address from a socket without this option.
    if (broadcast) {
      BOOL on = 1;
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on);
    }
    // Until the session is open the socket still belongs to this function and must be closed here;
    // afterwards OSnmpClose does it.
    if (OSnmpOpenEx(s, OSNMP_ROLE_MANAGER) != 0) {
      closesocket(s);
      continue;
    }
    bool go_on = each();
    // The slot has to be free again before the next address can open its session, so this runs
    // even when the walk is about to end.
    OSnmpClose(0, 1);
    if (!go_on) break;
  }
  freeaddrinfo(found);
}

// One session on an IPv4 socket bound to any address; false when there is none.
bool open_any_v4_session() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  // The zeroed address and port let the system choose the interface and a free port. After success
  // the caller must end the session with OSnmpClose(0, 1).
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(s, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 || OSnmpOpenEx(s, OSNMP_ROLE_MANAGER) != 0) {
    closesocket(s);
    return false;
  }
  return true;
}

// One GETNEXT of the five search objects from each local address, each answer a record.
void search_from_each(ResultNode **head, int family, WalkStop stop, bool broadcast, const sockaddr *to, int timeout_ms) {
  OSnmpPdu pdu;
  if (!new_request(pdu, OSNMP_PDU_GETNEXT, 0) || !DrvSNMP_SetSearchVarBinds(&pdu.request.list)) {
    OSnmpClearVarBinds(&pdu.request.list);
    return;
  }
  // One PDU serves all local addresses, so its cells are cleared once, after the walk. A failed
  // send skips only the receiving for that address.
  walk_local_addresses(family, stop, broadcast, BindFailure::Skip, [&] {
    if (OSnmpSendEx(0, &pdu, to, timeout_ms) > 0) OSnmpReceiveLoop(0, snmpRecvCallBack, head, 0);
    return true;
  });
  OSnmpClearVarBinds(&pdu.request.list);
}

// Mode 4 rules out IPv6 and mode 6 rules out IPv4; any other value, such as the default 46, allows
// both.
bool ipv6_wanted(DWORD ip_mode) { return ip_mode != 4; }
bool ipv4_wanted(DWORD ip_mode) { return ip_mode != 6; }

DWORD current_ip_mode() { return g_setup ? g_setup->ip_mode : 46; }

}  // namespace

// Only the pointer is kept, so the object must outlive the operations that follow. Null brings
// back the defaults.
void DrvSNMP_UseSetup(const SetupMang *setup) { g_setup = setup; }

int DrvSNMP_SetCommunity(OSnmpPdu *pdu, int write) {
  // The run's setup data unless a caller gave other: the communities Setup.ini names must reach the device.
  const SetupMang &setup = g_setup ? *g_setup : TheSetupMang();
  const std::string &community = write ? setup.write_community : setup.read_community;
  // Zero is the number SNMPv1 carries in its version field.
  pdu->version = 0;
  // A longer community would be cut into another one; refused.
  if (community.size() > sizeof pdu->community) return 0;
  std::memset(pdu->community, 0, sizeof pdu->community);
  std::memcpy(pdu->community, community.data(), community.size());
  // A community that fills the whole field leaves no terminator, so the length is what delimits
  // it.
  pdu->communityLength = static_cast<uint16_t>(community.size());
  return 1;
}

// The caller owns the new cell until add_cell or a list takes it. The integer and address variants
// build on this and then replace the type and fill the value area.
OSnmpVarBind *DrvSNMP_NewNullVarBind(const OSnmpOid &name) {
  OSnmpVarBind *cell = OSnmpNewVarBind(0, nullptr);
  if (!cell) return nullptr;
  OSnmpOidCopy(&cell->name, &name);
  cell->type = OSNMP_TYPE_NULL;
  return cell;
}

OSnmpVarBind *DrvSNMP_NewIntegerVarBind(const OSnmpOid &name, int32_t value) {
  OSnmpVarBind *cell = DrvSNMP_NewNullVarBind(name);
  if (!cell) return nullptr;
  cell->type = OSNMP_TYPE_INTEGER;
  std::memcpy(OSnmpValueArea(cell), &value, 4);
  return cell;
}

OSnmpVarBind *DrvSNMP_NewIpAddressVarBind(const OSnmpOid &name, ULONG address) {
  OSnmpVarBind *cell = DrvSNMP_NewNullVarBind(name);
  if (!cell) return nullptr;
  cell->type = OSNMP_TYPE_IPADDRESS;
  // The four bytes are copied without swapping, so the address keeps the byte order in which it
  // was passed.
  uint32_t a = address;
  std::memcpy(OSnmpValueArea(cell), &a, 4);
  return cell;
}

int DrvSNMP_SetSearchVarBinds(OSnmpVarBindList *list) {
  OSnmpClearVarBinds(list);
  for (const OSnmpOid *name : {&kSysObjectId, &kSysName, &kSysDescr, &kSysLocation, &kIfPhysAddress}) {
    OSnmpVarBind *cell = DrvSNMP_NewNullVarBind(*name);
    if (!cell) {
      // A partly filled list is emptied again: the caller gets all five names or none.
      OSnmpClearVarBinds(list);
      return 0;
    }
    list->cells[list->count++] = cell;
  }
  return 1;
}

void DrvSNMP_FreeRecords(DrvSNMP_PrinterInfo *records) { std::free(records); }

int DrvSNMP_SearchAllNets(DrvSNMP_PrinterInfo **out, ULONG target) {
  *out = nullptr;
  SocketLibrary library;
  if (!library.started) return 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  ResultNode *head = nullptr;
  DWORD mode = current_ip_mode();
  // Major version 6 is Windows Vista; older systems skip the IPv6 search whatever the mode says.
  if (version.dwMajorVersion >= 6 && ipv6_wanted(mode)) {
    in6_addr all_nodes{};
    // This is the link-local group of all IPv6 nodes, which takes the place of a broadcast.
    inet_pton(AF_INET6, "ff02::1", &all_nodes);
    sockaddr_in6 to = agent_v6(all_nodes);
    search_from_each(&head, AF_INET6, WalkStop::Loopback, true, reinterpret_cast<sockaddr *>(&to), 3000);
  }
  if (ipv4_wanted(mode)) {
    sockaddr_in to = agent_v4(target);
    search_from_each(&head, AF_INET, WalkStop::Loopback, true, reinterpret_cast<sockaddr *>(&to), 3500);
  }
  // Every address's answers count, also when a later address's socket failed.
  return DrvSNMP_CollectResults(head, out);
}

int DrvSNMP_SearchAddrV4(DrvSNMP_PrinterInfo **out, ULONG address) {
  *out = nullptr;
  SocketLibrary library;
  if (!library.started) return 0;
  ResultNode *head = nullptr;
  sockaddr_in to = agent_v4(address);
  // No address is left out, loopback included. A device that answers requests from two local
  // addresses therefore appears as two records.
  search_from_each(&head, AF_INET, WalkStop::None, false, reinterpret_cast<sockaddr *>(&to), 2000);
  return DrvSNMP_CollectResults(head, out);
}

int DrvSNMP_SearchBC(DrvSNMP_PrinterInfo **out, const sockaddr *address) {
  *out = nullptr;
  if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return 0;
  SocketLibrary library;
  if (!library.started) return 0;
  ResultNode *head = nullptr;
  if (address->sa_family == AF_INET) {
    // Only the address is taken over; the port in the caller's structure is replaced by
    // g_snmpAgentPort.
    sockaddr_in to = agent_v4(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
    search_from_each(&head, AF_INET, WalkStop::None, false, reinterpret_cast<sockaddr *>(&to), 2000);
  } else {
    sockaddr_in6 to = agent_v6(reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    search_from_each(&head, AF_INET6, WalkStop::None, false, reinterpret_cast<sockaddr *>(&to), 2000);
  }
  return DrvSNMP_CollectResults(head, out);
}

int DrvSNMP_SearchUC(DrvSNMP_PrinterInfo **out, ULONG first, ULONG last) {
  *out = nullptr;
  SocketLibrary library;
  if (!library.started) return 0;
  // Host byte order makes the addresses countable: a range whose last bytes run from 10 to 14
  // gives 5 requests. A reversed range finds nothing.
  uint32_t from = ntohl(first), to_host = ntohl(last);
  if (to_host < from) return 0;
  OSnmpPdu pdu;
  if (!new_request(pdu, OSNMP_PDU_GETNEXT, 0) || !DrvSNMP_SetSearchVarBinds(&pdu.request.list)) return 0;
  if (!open_any_v4_session()) {
    OSnmpClearVarBinds(&pdu.request.list);
    return 0;
  }
  ResultNode *head = nullptr;
  // Set before the thread starts, because the callback counts it down, and it must live until the
  // join.
  std::atomic<int> remaining{static_cast<int>(to_host - from + 1)};
  std::atomic<bool> done{false};
  // Receiving runs beside the sending, so early answers and time-outs are handled while later
  // addresses are still being asked.
  std::thread receiver([&] {
    OSnmpReceiveLoop(0, snmpRecvCallBack, &head, reinterpret_cast<intptr_t>(&remaining));
    done = true;
  });
  bool send_failed = false;
  // The 64-bit counter can pass 0xFFFFFFFF; a 32-bit one would wrap to 0 and never end a range
  // that reaches the last address.
  for (uint64_t a = from; a <= to_host; ++a) {
    sockaddr_in dest = agent_v4(htonl(static_cast<uint32_t>(a)));
    if (OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&dest), 3000) <= 0) {
      send_failed = true;
      break;
    }
  }
  // Fewer time-out reports than the count come after a failed send: the loop is stopped from here.
  while (!done) {
    // Waits in steps of 10 ms, up to about a second per round. The stop is repeated each round
    // until the receiver reports that it is done.
    for (int i = 0; i < 100 && !done; ++i) Sleep(10);
    if (!done && send_failed) OSnmpStop(0, 2);
  }
  // The thread uses the session, the list head and the counter, so it must have ended before any
  // of them is closed or read.
  receiver.join();
  OSnmpClose(0, 1);
  OSnmpClearVarBinds(&pdu.request.list);
  return DrvSNMP_CollectResults(head, out);
}

void DrvSNMP_GetIPPSupport(DrvSNMP_PrinterInfo *record) {
  if (!record) return;
  record->IppEnabled = 0;
  record->IppsEnabled = 0;
  if (record->Sender.Family.sa_family != AF_INET) return;  // IPP is not offered for IPv6 devices
  SocketLibrary library;
  if (!library.started) return;
  sockaddr_in to = agent_v4(record->Sender.V4.sin_addr.s_addr);
  walk_local_addresses(AF_INET, WalkStop::None, false, BindFailure::Skip, [&] {
    for (bool ipps : {false, true}) {
      OSnmpPdu pdu;
      if (!new_request(pdu, OSNMP_PDU_GETNEXT, 0) || !add_cell(pdu, DrvSNMP_NewNullVarBind(ipps ? kIppsState : kIppState)))
        break;
      // The query tells the callback which question is out, because an error answer is credited to
      // that question's flag.
      IppQuery query{record, ipps};
      bool sent = OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), 2000) > 0;
      if (sent) OSnmpReceiveLoop(0, snmpRecvCallBackVQIPP, &query, 0);
      OSnmpClearVarBinds(&pdu.request.list);
      // IPPS is asked only if IPP was found enabled or its question could not be sent. An IPP
      // answer of 2, or silence, ends the questions for this local address.
      if (sent && !ipps && record->IppEnabled == 0) break;
    }
    return true;
  });
}

namespace {

template <typename Destination>
void walk_fonts(int pcl, DrvSNMP_PrinterInfo *record, int family, BindFailure on_bind_failure, const Destination &to) {
  SocketLibrary library;
  if (!library.started) return;
  LONG *fonts = pcl ? record->PclFonts : record->PsFonts;
  OSnmpOid entry = pcl ? kPclFontTable : kPsFontTable;
  // The table name has 17 arcs; the 18th, at index 17, is the row number filled in for each
  // request.
  entry.count = 18;
  walk_local_addresses(family, WalkStop::None, false, on_bind_failure, [&] {
    // Each local address starts from a clean array, in which -1 means that the row has not been
    // answered.
    for (int i = 0; i < kFontEntries; ++i) fonts[i] = -1;
    // Rows count from 1 and slots from 0, so row 1 is stored in fonts[0] and row 500 in
    // fonts[499].
    for (int n = 1; n <= kFontEntries; ++n) {
      entry.arcs[17] = static_cast<uint16_t>(n);
      OSnmpPdu pdu;
      if (!new_request(pdu, OSNMP_PDU_GET, 0) || !add_cell(pdu, DrvSNMP_NewNullVarBind(entry))) break;
      if (OSnmpSendEx(0, &pdu, reinterpret_cast<const sockaddr *>(&to), 2000) > 0)
        OSnmpReceiveLoop(0, snmpRecvCallBackVQFonts, fonts, n - 1);
      OSnmpClearVarBinds(&pdu.request.list);
      // The first row without an answer is taken as the table's end; going on could cost a
      // two-second time-out for each remaining row.
      if (fonts[n - 1] == -1) break;
    }
    return true;
  });
}

}  // namespace

void DrvSNMP_GetFonts(int pcl, DrvSNMP_PrinterInfo *record) {
  // Records of the other family are left untouched; DrvSNMP_GetFontsV6 handles those.
  if (!record || record->Sender.Family.sa_family != AF_INET) return;
  walk_fonts(pcl, record, AF_INET, BindFailure::End, agent_v4(record->Sender.V4.sin_addr.s_addr));
}

void DrvSNMP_GetFontsV6(int pcl, DrvSNMP_PrinterInfo *record) {
  if (!record || record->Sender.Family.sa_family != AF_INET6) return;
  walk_fonts(pcl, record, AF_INET6, BindFailure::Skip, agent_v6(record->Sender.V6.sin6_addr));
}

void DrvSNMP_GetVQInfo(DrvSNMP_PrinterInfo *record) {
  if (!record) return;
  // Written first so that the early return below leaves a defined state.
  record->DuplexState = kDuplexUnknown;
  SocketLibrary library;
  if (!library.started || !open_any_v4_session()) return;
  MediaPathProbe probe;
  sockaddr_in to = agent_v4(record->Sender.V4.sin_addr.s_addr);
  // The limit ends the walk even if a device keeps returning rows without a duplex type.
  for (int i = 0; i < kMaxMediaPathRequests; ++i) {
    OSnmpOid name = kMediaPathType;
    // After a first row the name grows from 11 to 13 arcs, and GETNEXT then delivers the row
    // behind it.
    if (probe.next[0] && probe.next[1]) {
      name.arcs[name.count++] = probe.next[0];
      name.arcs[name.count++] = probe.next[1];
    }
    OSnmpPdu pdu;
    if (!new_request(pdu, OSNMP_PDU_GETNEXT, 0) || !add_cell(pdu, DrvSNMP_NewNullVarBind(name))) break;
    // Stays 1 when the send fails, which ends the walk below instead of repeating the same
    // request.
    int stop = 1;
    if (OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), 2000) > 0)
      stop = OSnmpReceiveLoop(0, snmpRecvCallBackVQ, &probe, 0);
    OSnmpClearVarBinds(&pdu.request.list);
    if (stop == 1 || probe.state == kDuplexSeen) break;
  }
  OSnmpClose(0, 1);
  record->DuplexState = probe.state;
}

int DrvSNMP_SetIPAddress(ULONG current, ULONG address, ULONG mask, ULONG gateway) {
  SocketLibrary library;
  if (!library.started || !open_any_v4_session()) return 0;
  sockaddr_in to = agent_v4(current);
  int outcome = kStepUnanswered;
  // Each step is a separate SET sent to the current address. The new address goes last, since a
  // device that has taken it may no longer answer at the old one.
  for (int step = 0; step < 4; ++step) {
    OSnmpPdu pdu;
    bool built = new_request(pdu, OSNMP_PDU_SET, 1);
    if (built) {
      OSnmpVarBind *cell = step == 0   ? DrvSNMP_NewIntegerVarBind(kAddressWrittenFirst, 0)
                           : step == 1 ? DrvSNMP_NewIpAddressVarBind(kSubnetMask, mask)
                           : step == 2 ? DrvSNMP_NewIpAddressVarBind(kDefaultGateway, gateway)
                                       : DrvSNMP_NewIpAddressVarBind(kIpAddress, address);
      built = add_cell(pdu, cell);
    }
    // Reset for every step, so an accepted earlier step cannot pass for an answer to this one.
    // Outcomes 1, -1, 1, 1 succeed, while 1, 1, 1, -1 return 0.
    outcome = kStepUnanswered;
    if (built && OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), 2000) > 0)
      OSnmpReceiveLoop(0, snmpRecvCallBackSet, &outcome, 0);
    OSnmpClearVarBinds(&pdu.request.list);
    // A refused step, or a first one nobody answered, ends the change; a silent middle step does not.
    if (!built || outcome == 0 || (step == 0 && outcome == kStepUnanswered)) {
      outcome = 0;
      break;
    }
  }
  OSnmpClose(0, 1);
  // Only an answered, accepted last step means the device took the new address.
  return outcome == 1 ? 1 : 0;
}
