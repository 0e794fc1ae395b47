// SNMP engine sessions: one slot per process, request ids, pending requests with their expiry and the
// senders that answered them, the receive loop, and the agent role's answers from the object table.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>

#include "snmp/osnmp.h"
#include "snmp/osnmp_transport.h"

namespace {

// One sender that has answered a pending request. match_response compares the stored address bytes
// to recognise repeats and counts them here; the entry is freed together with its Pending.
struct Responder {
  uint8_t address[sizeof(sockaddr_in6)];
  int length;
  int count;
  Responder *next;
};

// A request waiting for answers. It owns a deep copy of the PDU, so the caller may free its own
// right after sending, and the copy is what the callback receives on expiry.
struct Pending {
  int32_t id;
  int64_t expiry;  // milliseconds of the calendar clock
  Responder *responders;
  Pending *next;
  OSnmpPdu request;
  sockaddr_storage destination;
  bool toGroup;  // broadcast or multicast: any sender may answer
};

struct Session {
  bool inUse = false;
  bool ownSocket = false;
  uint32_t roles = 0;
  // Atomic because OSnmpStop sets it without taking the lock while the loop runs.
  std::atomic<int> stop{0};
  SOCKET socket = INVALID_SOCKET;
  std::recursive_mutex lock;  // callbacks on the loop's thread may send on the same session
  int32_t counter = 0;
  Pending *head = nullptr;
  std::minstd_rand random;
  // A false flag means any community is accepted for that kind of request.
  bool checkRead = false, checkWrite = false;
  std::string readCommunity, writeCommunity;
};

Session g_session;

Session *find_session(int session) {
  if (session != 0 || !g_session.inUse) return nullptr;
  return &g_session;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The addition is done unsigned because signed overflow is undefined: 2147483647 is followed by
// -2147483648. The id -1 is never handed out; on reaching it the counter restarts at a random
// value from 0 to 32767.
int32_t next_request_id(Session &s) {
  s.counter = static_cast<int32_t>(static_cast<uint32_t>(s.counter) + 1);
  if (s.counter == -1) s.counter = static_cast<int32_t>(s.random() % 32768);
  return s.counter;
}

void free_pending(Pending *p) {
  for (Responder *r = p->responders; r;) {
    Responder *next = r->next;
    delete r;
    r = next;
  }
  OSnmpFreePduVarBinds(&p->request);
  delete p;
}

void free_all_pending(Session &s) {
  for (Pending *p = s.head; p;) {
    Pending *next = p->next;
    free_pending(p);
    p = next;
  }
  s.head = nullptr;
}

// Same family, port and address (the IPv6 flow label and scope are left out).
bool same_peer(const sockaddr *a, const sockaddr *b) {
  if (a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET) {
    auto *x = reinterpret_cast<const sockaddr_in *>(a), *y = reinterpret_cast<const sockaddr_in *>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  auto *x = reinterpret_cast<const sockaddr_in6 *>(a), *y = reinterpret_cast<const sockaddr_in6 *>(b);
  return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0;
}

// A request to a broadcast or multicast address is answered by many devices from their own addresses;
// any other request only by the address it went to. A directed broadcast is an address ending in 255 on
// a socket that has broadcasting switched on.
bool sent_to_group(SOCKET socket, const sockaddr *destination) {
  if (destination->sa_family == AF_INET6)
    return reinterpret_cast<const sockaddr_in6 *>(destination)->sin6_addr.s6_addr[0] == 0xFF;
  const uint8_t *a = reinterpret_cast<const uint8_t *>(&reinterpret_cast<const sockaddr_in *>(destination)->sin_addr);
  if ((a[0] & 0xF0) == 0xE0 || (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255)) return true;
  int broadcast = 0, length = sizeof broadcast;
  return a[3] == 255 && getsockopt(socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&broadcast), &length) == 0 &&
         broadcast != 0;
}

// Ordered by expiry, latest first.
void register_pending(Session &s, const OSnmpPdu &pdu, int64_t expiry, const sockaddr *destination) {
  auto *p = new Pending{pdu.request.requestId, expiry, nullptr, nullptr, {}, {}, sent_to_group(s.socket, destination)};
  std::memcpy(&p->destination, destination, static_cast<size_t>(OSnmpAddressLength(destination)));
  OSnmpCopyPdu(&p->request, &pdu);
  Pending **at = &s.head;
  while (*at && (*at)->expiry > expiry) at = &(*at)->next;
  // The loop stopped at the first entry that does not expire later than the new one: with 900, 500
  // and 200 in the list, 300 goes between 500 and 200. match_response and expire_pending both rely
  // on this order.
  p->next = *at;
  *at = p;
}

// True when the response is the first from its sender to a live request.
bool match_response(Session &s, const OSnmpPdu &response, const sockaddr *sender) {
  int length = OSnmpAddressLength(sender);
  if (!length) return false;
  int64_t now = now_ms();
  // With the latest expiry first, the first expired entry ends the search, since all after it have
  // expired too. A late answer is thus ignored even before the entry is removed.
  for (Pending *p = s.head; p && p->expiry - now > 0; p = p->next) {
    if (p->id != response.request.requestId) continue;
    if (!p->toGroup && !same_peer(reinterpret_cast<const sockaddr *>(&p->destination), sender)) return false;
    Responder **at = &p->responders;
    for (; *at; at = &(*at)->next)
      if ((*at)->length == length && std::memcmp((*at)->address, sender, static_cast<size_t>(length)) == 0) {
        ++(*at)->count;
        return false;
      }
    auto *r = new Responder{{}, length, 1, nullptr};
    std::memcpy(r->address, sender, static_cast<size_t>(length));
    *at = r;
    // The entry stays in the list after an answer, so that other members of a group can still be
    // matched until it expires.
    return true;
  }
  return false;
}

// Everything from the first expired entry on has expired: at time 1000, a list of 1500, 1200, 900
// and 400 is cut before 900. Requests that were answered are reported here too, and the null
// sender tells the callback that this is an expiry.
void expire_pending(Session &s, int session, OSnmpCallback callback, void *user, intptr_t value) {
  int64_t now = now_ms();
  Pending **cut = &s.head;
  while (*cut && (*cut)->expiry - now > 0) cut = &(*cut)->next;
  // The expired tail is detached before the callbacks run, because a callback may send on this
  // session and so insert into the list.
  Pending *expired = *cut;
  *cut = nullptr;
  for (Pending *p = expired; p; p = p->next)
    if (callback) callback(session, &p->request, nullptr, nullptr, user, value);
  while (expired) {
    Pending *next = expired->next;
    free_pending(expired);
    expired = next;
  }
}

int encode_and_send(Session &s, OSnmpPdu *pdu, const sockaddr *destination) {
  uint8_t buffer[OSNMP_DATAGRAM_ROOM];
  int length = sizeof buffer;
  if (int r = OSnmpEncode(pdu, buffer, &length)) return r;
  return OSnmpTransportSend(s.socket, buffer, length, destination);
}

bool community_is(const OSnmpPdu &pdu, const std::string &expected) {
  // The lengths are compared first, which keeps memcmp within both texts and stops a prefix from
  // matching.
  return pdu.communityLength == expected.size() && std::memcmp(pdu.community, expected.data(), expected.size()) == 0;
}

// Requests of a community the agent was not given are not answered at all, as SNMPv1 agents do.
bool agent_accepts(const Session &s, const OSnmpPdu &request) {
  if (request.type == OSNMP_PDU_SET) return !s.checkWrite || community_is(request, s.writeCommunity);
  return !s.checkRead || community_is(request, s.readCommunity);
}

struct Answer {
  OSnmpPdu response{};
  bool borrowed = false;  // the response carries the request's own cells
};

// The response takes over the request's cell pointers without copying, and borrowed keeps
// OSnmpReceived from freeing them twice. The index is 1-based and is 0 when there is no error,
// which is how a successful SET is answered.
void answer_with_error(Answer &a, OSnmpPdu &request, int error, int index) {
  OSnmpClearVarBinds(&a.response.request.list);
  a.response.request.list = request.request.list;
  a.borrowed = true;
  a.response.request.errorStatus = error;
  a.response.request.errorIndex = error ? (index > 0 ? index : 1) : 0;
}

// The request's names are resolved into new response cells, then the callback may refuse by
// returning a nonzero error status, and only then are the values read. A callback can therefore
// refresh the values before they go out.
void answer_get(int session, Answer &a, OSnmpPdu &request, OSnmpCallback callback, const sockaddr *sender, void *user,
                intptr_t value) {
  bool next = request.type == OSNMP_PDU_GETNEXT;
  int failed = 1;
  int error = OSnmpAgentResolve(&a.response.request.list, &request.request.list, next ? 1 : 0, &failed);
  if (!error && callback) {
    int r = callback(session, &request, &a.response.request.list, sender, user, value);
    if (r) {
      OSnmpClearVarBinds(&a.response.request.list);
      error = r;
    }
  } else if (error && next && callback) {
    // A GETNEXT that found no object is still offered to the callback, with a null list, and its
    // return value replaces the error.
    error = callback(session, &request, nullptr, sender, user, value);
  }
  if (!error)
    OSnmpAgentReadValues(&a.response.request.list);
  else
    answer_with_error(a, request, error, failed);
}

void answer_set(int session, Answer &a, OSnmpPdu &request, OSnmpCallback callback, const sockaddr *sender, void *user,
                intptr_t value) {
  int failed = 1;
  int error = OSnmpAgentResolve(&a.response.request.list, &request.request.list, 0, &failed);
  // A read-only object is refused before anyone may write it.
  for (int i = 0; !error && i < a.response.request.list.count; ++i)
    if (!(a.response.request.list.cells[i]->access & OSNMP_ACCESS_WRITE)) {
      // Setting error ends the loop, so the first read-only object is the one reported; cell 2
      // gives index 3.
      error = OSNMP_READ_ONLY;
      failed = i + 1;
    }
  if (!error && callback) {
    error = callback(session, &request, &a.response.request.list, sender, user, value);
    failed = 1;
  }
  // Success goes this way too, since the response to a SET repeats the request's own varbinds.
  answer_with_error(a, request, error, failed);
}

}  // namespace

int OSnmpOpen(SOCKET socket) { return OSnmpOpenEx(socket, OSNMP_ROLE_AGENT); }

// Takes an open socket, or -AF_INET or -AF_INET6 to have a UDP socket opened here on port 161.
// Role bits other than the lowest two are ignored, and with neither set the session becomes a
// manager.
int OSnmpOpenEx(SOCKET socket, uint32_t roles) {
  Session &s = g_session;
  if (s.inUse) return OSNMP_ERR_OID_TOO_LONG;  // -1: the one slot is taken
  auto requested = static_cast<INT_PTR>(socket);
  bool own = false;
  if (requested == -AF_INET || requested == -AF_INET6) {
    socket = OSnmpOpenUdpSocket(static_cast<int>(-requested), 161);
    if (static_cast<INT_PTR>(socket) < 0) return static_cast<int>(static_cast<INT_PTR>(socket));
    own = true;
  } else if (requested < 0) {
    return OSNMP_ERR_BAD_ARGUMENT;
  }
  s.socket = socket;
  s.ownSocket = own;
  OSnmpAgentOpenStore();
  s.random.seed(static_cast<uint32_t>(std::time(nullptr)));
  s.roles = (roles & 3) ? (roles & 3) : OSNMP_ROLE_MANAGER;
  s.counter = static_cast<int32_t>(s.random() % 32768);
  s.stop = 0;
  s.head = nullptr;
  // Opening switches both community checks off, so OSnmpSetAgentCommunities has to be called after
  // it.
  s.checkRead = s.checkWrite = false;
  s.inUse = true;
  return 0;
}

// No lock is taken, so the receive loop and all other users of the session must have finished.
// With closeSocket zero the socket stays open for the caller.
void OSnmpClose(int session, int closeSocket) {
  Session *s = find_session(session);
  if (!s) return;
  if (closeSocket && s->socket != INVALID_SOCKET) closesocket(s->socket);
  if (s->ownSocket) WSACleanup();
  OSnmpAgentFreeStore();
  free_all_pending(*s);
  s->socket = INVALID_SOCKET;
  s->ownSocket = false;
  s->inUse = false;
}

int OSnmpSetAgentCommunities(int session, const char *read, const char *write) {
  Session *s = find_session(session);
  if (!s) return OSNMP_ERR_BAD_SESSION;
  std::lock_guard<std::recursive_mutex> hold(s->lock);
  // A null community switches its check off; an empty string does not.
  s->checkRead = read != nullptr;
  s->readCommunity = read ? read : "";
  s->checkWrite = write != nullptr;
  s->writeCommunity = write ? write : "";
  return 0;
}

// Writes a new request id into the caller's PDU, which ties the later answer to it. Traps are
// refused here and go through OSnmpSend, which leaves the id alone and expects no answer.
int OSnmpSendEx(int session, OSnmpPdu *pdu, const sockaddr *destination, int timeoutMs) {
  Session *s = find_session(session);
  if (!s) return OSNMP_ERR_BAD_SESSION;
  std::lock_guard<std::recursive_mutex> hold(s->lock);
  if (s->socket == INVALID_SOCKET) return OSNMP_ERR_NO_SOCKET;
  if (!pdu || pdu->type < 0 || pdu->type > OSNMP_PDU_SET) return pdu ? OSNMP_ERR_UNSUPPORTED : OSNMP_ERR_BAD_ARGUMENT;
  pdu->request.requestId = next_request_id(*s);
  int sent = encode_and_send(*s, pdu, destination);
  if (sent < 0) return sent;
  // The lock is held from the send to this point, so an answer that arrives at once on the loop's
  // thread cannot be matched before its request is registered.
  if (s->roles & OSNMP_ROLE_MANAGER) register_pending(*s, *pdu, now_ms() + timeoutMs, destination);
  return sent;
}

int OSnmpSend(int session, OSnmpPdu *pdu, const sockaddr *destination) {
  Session *s = find_session(session);
  if (!s) return OSNMP_ERR_BAD_SESSION;
  std::lock_guard<std::recursive_mutex> hold(s->lock);
  if (s->socket == INVALID_SOCKET) return OSNMP_ERR_NO_SOCKET;
  if (!pdu) return OSNMP_ERR_BAD_ARGUMENT;
  int sent = encode_and_send(*s, pdu, destination);
  return sent < 0 ? sent : 0;
}

void OSnmpStop(int session, int value) {
  if (Session *s = find_session(session)) s->stop = value;
}

SOCKET OSnmpGetSocket(int session) {
  Session *s = find_session(session);
  if (!s) return static_cast<SOCKET>(static_cast<INT_PTR>(OSNMP_ERR_BAD_SESSION));
  if (s->socket == INVALID_SOCKET) return static_cast<SOCKET>(static_cast<INT_PTR>(-1));
  return s->socket;
}

int OSnmpGetStopValue(int session) {
  Session *s = find_session(session);
  return s ? s->stop.load() : OSNMP_ERR_BAD_SESSION;
}

void OSnmpCheckTimeouts(int session, OSnmpCallback callback, void *user, intptr_t value) {
  Session *s = find_session(session);
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->lock);
  expire_pending(*s, session, callback, user, value);
}

// Decodes one datagram and acts on it by type: a matched response goes to the callback, and a
// request is answered if the agent role is on, the sender is known and the community fits. With
// out set, the caller receives the request's cells and must free them.
int OSnmpReceived(int session, OSnmpPdu *out, const uint8_t *data, int length, OSnmpCallback callback,
                  const sockaddr *sender, void *user, intptr_t value) {
  Session *s = find_session(session);
  if (!s) return OSNMP_ERR_BAD_SESSION;
  OSnmpPdu request{};
  if (int r = OSnmpDecode(&request, data, length)) {
    // Decoding may fail after some varbinds were already read into cells.
    OSnmpFreePduVarBinds(&request);
    return r;
  }
  Answer a;
  a.response.type = OSNMP_PDU_RESPONSE;
  a.response.version = request.version;
  a.response.communityLength = request.communityLength;
  std::memcpy(a.response.community, request.community, sizeof request.community);
  a.response.request.requestId = request.request.requestId;
  bool answer = false;
  {
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    bool agent = (s->roles & OSNMP_ROLE_AGENT) && sender && agent_accepts(*s, request);
    switch (request.type) {
      case OSNMP_PDU_RESPONSE:
        if ((s->roles & OSNMP_ROLE_MANAGER) && match_response(*s, request, sender) && callback)
          callback(session, &request, nullptr, sender, user, value);
        break;
      case OSNMP_PDU_GET:
      case OSNMP_PDU_GETNEXT:
        if (agent) answer_get(session, a, request, callback, sender, user, value), answer = true;
        break;
      case OSNMP_PDU_SET:
        if (agent) answer_set(session, a, request, callback, sender, user, value), answer = true;
        break;
      default: break;
    }
  }
  // Must come before the cells are released, as the answer may be using the request's own.
  if (answer) OSnmpSend(session, &a.response, sender);
  if (!a.borrowed) OSnmpClearVarBinds(&a.response.request.list);
  if (out)
    std::memcpy(out, &request, sizeof request);
  else
    OSnmpFreePduVarBinds(&request);
  return 0;
}

int OSnmpReceiveLoop(int session, OSnmpCallback callback, void *user, intptr_t value) {
  Session *s = find_session(session);
  if (!s) return OSNMP_ERR_BAD_SESSION;
  if (s->socket == INVALID_SOCKET) return -1;
  SOCKET socket = s->socket;
  // A stop value set before the loop starts is dropped here.
  s->stop = 0;
  // Word-aligned, as all thread-local data here: a byte-aligned one can start the relocation-protected range
  // at an address whose page the loader finds unmapped.
  alignas(8) static thread_local uint8_t buffer[OSNMP_DATAGRAM_ROOM];
  while (s->stop.load() == 0) {
    // The wait is bounded so that stop requests and expiries are noticed even when nothing
    // arrives.
    int ready = OSnmpTransportWait(socket, 1000);
    if (ready < 0) break;
    if (ready > 0) {
      sockaddr_storage sender;
      int n = OSnmpTransportReceive(socket, buffer, sizeof buffer, &sender);
      if (n == -1) break;
      // The result is ignored, so a datagram that cannot be decoded does not end the loop.
      if (n >= 0) OSnmpReceived(session, nullptr, buffer, n, callback, reinterpret_cast<sockaddr *>(&sender), user, value);
    }
    OSnmpCheckTimeouts(session, callback, user, value);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    // Requests still waiting when the loop ends are dropped without a callback.
    free_all_pending(*s);
  }
  return s->stop.load();
}
