// The own SNMPv1 client: GET requests with NULL values over UDP to port 161 and their GetResponse answers,
// for systems without the manager libraries.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "snmp_get.h"
#include "snmp_manager.h"

namespace ddproc {

namespace {

// Sends SNMP requests over a connected UDP socket and waits for the matching answers, keeping all
// state of one conversation in a heap-allocated session. SnmpLiteOpen starts Winsock, resolves the
// host and connects. SnmpLiteRequest then encodes the binding list, sends it up to kSnmpLiteSends
// times and writes the answer's value into the first binding, and SnmpLiteClose undoes the
// opening. Names and values handed to the caller come from SnmpLiteMemAlloc, so they must go back
// through the free functions here. Failures mostly return FALSE or null with the reason in the
// thread's last error.
constexpr USHORT kAgentPort = 161;
constexpr size_t kBufferSize = 4096;
constexpr INT kDefaultTimeoutMs = 1000;
constexpr size_t kMaxTextArcs = 128;
// Fifteen decimal digits fit easily into the 64-bit accumulator of SnmpLiteStrToOid, so an arc
// cannot wrap before its 32-bit range check.
constexpr int kMaxArcDigits = 15;
constexpr uint32_t kFirstRequestCounter = 256;

// One open conversation with an agent. It holds a single receive buffer and request counter
// without locking, so two threads must not run requests on the same session at once.
struct SnmpLiteSession {
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in agent{};
  // Borrowed from the caller and not copied. The text must stay valid until the last request on
  // the session, because each request encodes it and checks the answer against it.
  LPSTR community = nullptr;
  INT timeout = 0;
  INT retries = 0;
  // Incremented before use, so the first request of a session carries id 257.
  uint32_t counter = kFirstRequestCounter;
  // Set only after WSAStartup succeeded, so that end_session calls WSACleanup exactly for the
  // start-ups that need it.
  bool winsock = false;
  BYTE buffer[kBufferSize];
};

// Also serves half-opened sessions: the socket and Winsock are released only if they were
// obtained. The socket has to be closed before WSACleanup.
void end_session(SnmpLiteSession *s) {
  if (s->socket != INVALID_SOCKET) closesocket(s->socket);
  if (s->winsock) WSACleanup();
  delete s;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Tries dotted IPv4 text first, which needs no name lookup. getaddrinfo returns its error as a
// result, so it is stored as the Winsock error where SnmpLiteOpen picks it up.
bool resolve(const char *host, in_addr &out) {
  if (inet_pton(AF_INET, host, &out) == 1) return true;
  ADDRINFOA hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  PADDRINFOA found = nullptr;
  if (int r = getaddrinfo(host, nullptr, &hints, &found)) {
    WSASetLastError(r);
    return false;
  }
  out = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Waits for a datagram until the deadline; false when none came.
bool wait_readable(SOCKET s, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // Splits the remaining time into seconds and microseconds: 1500 ms left becomes 1 s and 500000
  // us. Windows ignores the first argument of select.
  timeval tv{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
  return select(0, &readable, nullptr, nullptr, &tv) > 0;
}

// The request's first name as encoded, to recognise the answer that belongs to it.
size_t name_content(const AsnObjectIdentifier &name, uint8_t *out, size_t room) {
  // A result of 0 means the name is missing or cannot be encoded within the limit. The cap on
  // idLength also keeps the output within the caller's buffer of five bytes per arc, as a 32-bit
  // arc takes at most five groups of seven bits.
  if (!name.ids || !qvsnmp::BerOidEncodable(name.ids, name.idLength) || name.idLength > qvsnmp::kSnmpMaxNameBytes)
    return 0;
  qvsnmp::BerSink sink(out, room);
  qvsnmp::BerPutOidContent(sink, name.ids, name.idLength);
  return sink.size() <= qvsnmp::kSnmpMaxNameBytes ? sink.size() : 0;
}

// Copies the decoded value into memory the binding owns. The type is set last, so after a failed
// allocation it is still 0 and free_value finds nothing to release. Empty strings and identifiers
// keep their type with a null pointer and length 0.
BOOL store_value(const qvsnmp::SnmpAnswerValue &v, AsnAny &out) {
  out = AsnAny{};
  switch (v.tag) {
    case ASN_INTEGER:
    case ASN_COUNTER32:
    case ASN_GAUGE32:
    case ASN_TIMETICKS: out.asnValue.number = v.number; break;
    case ASN_NULL: break;
    case ASN_OBJECTIDENTIFIER:
      if (v.arc_count) {
        auto *ids = static_cast<UINT *>(SnmpLiteMemAlloc(static_cast<UINT>(v.arc_count * sizeof(UINT))));
        if (!ids) return fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(ids, v.arcs, v.arc_count * sizeof(UINT));
        out.asnValue.object = {static_cast<UINT>(v.arc_count), ids};
      }
      break;
    default:  // the octet-string-like types
      if (v.length) {
        auto *bytes = static_cast<BYTE *>(SnmpLiteMemAlloc(static_cast<UINT>(v.length)));
        if (!bytes) return fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(bytes, v.bytes, v.length);
        out.asnValue.string = {bytes, static_cast<UINT>(v.length), TRUE};
      }
      break;
  }
  out.asnType = v.tag;
  return TRUE;
}

// Releases only strings marked dynamic, as store_value marks its own. The value ends up as
// ASN_NULL, so a second call does no harm.
void free_value(AsnAny &v) {
  switch (v.asnType) {
    case ASN_OBJECTIDENTIFIER: SnmpLiteOidFree(&v.asnValue.object); break;
    case ASN_BITS:
    case ASN_OCTETSTRING:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      if (v.asnValue.string.dynamic) SnmpLiteMemFree(v.asnValue.string.stream);
      break;
    default: break;
  }
  v = AsnAny{};
  v.asnType = ASN_NULL;
}

}  // namespace

LPVOID WINAPI SnmpLiteMemAlloc(UINT bytes) { return LocalAlloc(LPTR, bytes); }

VOID WINAPI SnmpLiteMemFree(LPVOID p) {
  if (p) LocalFree(p);
}

LPSNMP_MGR_SESSION WINAPI SnmpLiteOpen(LPSTR host, LPSTR community, INT timeout, INT retries) {
  auto *s = new (std::nothrow) SnmpLiteSession;
  if (!s) {
    SetLastError(1);
    return nullptr;
  }
  WSADATA data;
  if (int r = WSAStartup(MAKEWORD(1, 1), &data)) {
    delete s;
    SetLastError(r);
    return nullptr;
  }
  s->winsock = true;
  if (data.wVersion != MAKEWORD(1, 1)) {
    end_session(s);
    SetLastError(ERROR_READ_FAULT);
    return nullptr;
  }
  if (!host) {
    end_session(s);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  s->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  s->agent.sin_family = AF_INET;
  s->agent.sin_port = htons(kAgentPort);
  if (s->socket == INVALID_SOCKET || !resolve(host, s->agent.sin_addr) ||
      connect(s->socket, reinterpret_cast<const sockaddr *>(&s->agent), sizeof s->agent) == SOCKET_ERROR) {
    // The error is read before end_session, whose closesocket and WSACleanup calls could replace
    // it.
    int error = WSAGetLastError();
    end_session(s);
    SetLastError(error);
    return nullptr;
  }
  s->community = community;
  s->timeout = timeout;
  s->retries = retries;
  return s;
}

BOOL WINAPI SnmpLiteClose(LPSNMP_MGR_SESSION session) {
  if (session) end_session(static_cast<SnmpLiteSession *>(session));
  return TRUE;
}

// Each send waits the session's time-out for its answer; a datagram that belongs to another request (id or
// name) is set aside and the wait goes on to the same deadline.
SNMPAPI WINAPI SnmpLiteRequest(LPSNMP_MGR_SESSION session, BYTE pduType, SnmpVarBindList *list,
                               AsnInteger *errorStatus, AsnInteger *errorIndex) {
  auto *s = static_cast<SnmpLiteSession *>(session);
  if (!s || !list || (list->len && !list->list)) return fail(ERROR_INVALID_PARAMETER);
  // One id serves all sends of this request, so a late answer to an earlier send is still
  // accepted.
  const int32_t id = static_cast<int32_t>(++s->counter);

  std::unique_ptr<qvsnmp::SnmpRequestBinding[]> bindings(new (std::nothrow) qvsnmp::SnmpRequestBinding[list->len + 1]);
  if (!bindings) return fail(ERROR_NOT_ENOUGH_MEMORY);
  for (UINT i = 0; i < list->len; ++i)
    bindings[i] = {list->list[i].name.ids, list->list[i].name.idLength, list->list[i].value.asnType == ASN_NULL};
  std::unique_ptr<uint8_t[]> message(new (std::nothrow) uint8_t[kBufferSize]);
  if (!message) return fail(ERROR_NOT_ENOUGH_MEMORY);
  int size = qvsnmp::SnmpEncodeRequest(pduType, id, s->community, bindings.get(), list->len, message.get(), kBufferSize);
  if (size < 0) return fail(ERROR_BUFFER_OVERFLOW);

  uint8_t wanted[qvsnmp::kSnmpMaxNameBytes * 5];
  // A list without bindings expects an answer without a name, hence length 0.
  size_t wanted_length = list->len ? name_content(list->list[0].name, wanted, sizeof wanted) : 0;
  // A time-out of 0 or less falls back to 1000 ms per send, so a silent agent costs about five
  // seconds over the five sends.
  const auto wait = std::chrono::milliseconds(s->timeout > 0 ? s->timeout : kDefaultTimeoutMs);
  int discarded = 0;
  for (int send_count = 0; send_count < kSnmpLiteSends; ++send_count) {
    if (send(s->socket, reinterpret_cast<const char *>(message.get()), size, 0) == SOCKET_ERROR)
      return fail(WSAGetLastError());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (wait_readable(s->socket, deadline)) {
      int got = recv(s->socket, reinterpret_cast<char *>(s->buffer), kBufferSize, 0);
      // A receive error ends the request at once, without another send.
      if (got == SOCKET_ERROR) return fail(kSnmpLiteReceiveFailed);
      qvsnmp::SnmpAnswer answer;
      int r = qvsnmp::SnmpDecodeResponse(s->buffer, static_cast<size_t>(got), s->community, answer);
      if (r == qvsnmp::kSnmpForeignCommunity) return fail(ERROR_ACCESS_DENIED);
      if (r) return fail(ERROR_BAD_FORMAT);
      bool same_name = answer.name_length == wanted_length &&
                       (!wanted_length || std::memcmp(answer.name, wanted, wanted_length) == 0);
      if (answer.request_id != id || !same_name) {
        // The count runs across all sends, so the fifth foreign datagram ends the request even if
        // sends remain.
        if (++discarded == kSnmpLiteDiscards) return fail(ERROR_PATH_NOT_FOUND);
        continue;
      }
      if (errorStatus) *errorStatus = answer.error_status;
      if (errorIndex) *errorIndex = answer.error_index;
      if (!list->len) return TRUE;
      // The old value is released first, since store_value overwrites the binding without freeing.
      // Only the first binding receives an answer value.
      free_value(list->list[0].value);
      return store_value(answer.value, list->list[0].value);
    }
  }
  return fail(kSnmpLiteNoAnswer);
}

// Parses dotted decimal text with an optional leading dot: ".1.3.6" gives the arcs 1, 3, 6, and
// "1.3." gives 1, 3, 0. Malformed text returns FALSE without setting an error code, and the output
// is written only on success.
BOOL WINAPI SnmpLiteStrToOid(LPSTR text, AsnObjectIdentifier *oid) {
  if (!text || !oid) return fail(ERROR_INVALID_PARAMETER);
  UINT arcs[kMaxTextArcs];
  size_t count = 0;
  const char *p = text;
  if (*p == '.') ++p;
  uint64_t arc = 0;
  int digits = 0;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (++digits > kMaxArcDigits) return FALSE;
      arc = arc * 10 + static_cast<unsigned>(*p - '0');
      continue;
    }
    if (*p != '.' && *p != '\0') return FALSE;
    // An arc needs 32 bits at most; an empty component counts as 0.
    if (arc > 0xFFFFFFFFu || count == kMaxTextArcs) return FALSE;
    arcs[count++] = static_cast<UINT>(arc);
    arc = 0;
    digits = 0;
    if (*p == '\0') break;
  }
  // An identifier's first two arcs share one encoded number, 40 * first + second, so the first may
  // be at most 2 and the second is held below 40.
  if (count < 2 || arcs[0] > 2 || arcs[1] >= 40) return FALSE;
  auto *ids = static_cast<UINT *>(SnmpLiteMemAlloc(static_cast<UINT>(count * sizeof(UINT))));
  if (!ids) return fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(ids, arcs, count * sizeof(UINT));
  oid->idLength = static_cast<UINT>(count);
  oid->ids = ids;
  return TRUE;
}

VOID WINAPI SnmpLiteOidFree(AsnObjectIdentifier *oid) {
  if (!oid) return;
  SnmpLiteMemFree(oid->ids);
  oid->ids = nullptr;
  oid->idLength = 0;
}

VOID WINAPI SnmpLiteVarBindFree(SnmpVarBind *binding) {
  if (!binding) return;
  SnmpLiteOidFree(&binding->name);
  free_value(binding->value);
}

// Frees each binding's contents and then the array, which must therefore come from
// SnmpLiteMemAlloc. The list structure itself stays with the caller and is left empty.
VOID WINAPI SnmpLiteVarBindListFree(SnmpVarBindList *list) {
  if (!list) return;
  for (UINT i = 0; list->list && i < list->len; ++i) SnmpLiteVarBindFree(&list->list[i]);
  SnmpLiteMemFree(list->list);
  list->list = nullptr;
  list->len = 0;
}

}  // namespace ddproc
