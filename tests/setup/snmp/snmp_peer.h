// Test helpers over loopback: a raw UDP peer, a manager or agent session with its receive loop on a
// thread, and a recorder of what the engine reports.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "snmp/osnmp.h"
#include "snmp_bytes.h"

namespace snmptest {

struct SocketLibrary {
  SocketLibrary() {
    WSADATA data;
    EXPECT_EQ(WSAStartup(0x0202, &data), 0);
  }
  ~SocketLibrary() { WSACleanup(); }
};

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A UDP socket bound to 127.0.0.1 on a free port.
class UdpSocket {
 public:
  explicit UdpSocket(uint16_t port = 0) {
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = loopback(port);
    EXPECT_EQ(bind(s_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    int n = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~UdpSocket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  UdpSocket(const UdpSocket &) = delete;
  UdpSocket &operator=(const UdpSocket &) = delete;
  SOCKET release() {
    SOCKET s = s_;
    s_ = INVALID_SOCKET;
    return s;
  }
  SOCKET get() const { return s_; }
  uint16_t port() const { return port_; }
  sockaddr_in address() const { return loopback(port_); }

  void send_to(const Bytes &data, uint16_t port) const {
    sockaddr_in to = loopback(port);
    EXPECT_EQ(sendto(s_, reinterpret_cast<const char *>(data.data()), static_cast<int>(data.size()), 0,
                     reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<int>(data.size()));
  }
  // The next datagram within the time, with the sender's port.
  std::optional<Bytes> receive(int timeout_ms, uint16_t *from_port = nullptr) const {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s_, &set);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, &set, nullptr, nullptr, &tv) != 1) return std::nullopt;
    Bytes b(65536);
    sockaddr_in from{};
    int n = sizeof from;
    int got = recvfrom(s_, reinterpret_cast<char *>(b.data()), static_cast<int>(b.size()), 0,
                       reinterpret_cast<sockaddr *>(&from), &n);
    if (got < 0) return std::nullopt;
    b.resize(static_cast<size_t>(got));
    if (from_port) *from_port = ntohs(from.sin_port);
    return b;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  uint16_t port_ = 0;
};

struct Event {
  bool timeout;
  int32_t id;
  int32_t errorStatus;
  uint16_t port;
  std::vector<std::string> names;
  std::vector<OSnmpVarBind *> cells;  // copies, freed by the recorder
  std::chrono::steady_clock::time_point at;
};

// Collects what the engine reports; thread-safe.
class Recorder {
 public:
  ~Recorder() {
    for (auto &e : events_)
      for (auto *c : e.cells) OSnmpFreeVarBind(c);
  }
  static int callback(int, OSnmpPdu *pdu, OSnmpVarBindList *, const sockaddr *sender, void *user, intptr_t) {
    auto *self = static_cast<Recorder *>(user);
    Event e{sender == nullptr, pdu->request.requestId, pdu->request.errorStatus, 0, {}, {}, std::chrono::steady_clock::now()};
    if (sender) e.port = ntohs(reinterpret_cast<const sockaddr_in *>(sender)->sin_port);
    for (int i = 0; i < pdu->request.list.count; ++i) {
      e.names.push_back(text(pdu->request.list.cells[i]->name));
      e.cells.push_back(OSnmpNewVarBind(0, pdu->request.list.cells[i]));
    }
    std::lock_guard<std::mutex> hold(self->lock_);
    self->events_.push_back(std::move(e));
    if (self->stop_at_first_ || (self->stop_after_ && self->count_if_locked(self->stop_on_timeout_) >= self->stop_after_))
      OSnmpStop(0, 1);
    return 0;
  }
  // Stops the loop once this many responses (or time-outs) have been reported.
  void stop_after(size_t n, bool timeouts) {
    stop_after_ = n;
    stop_on_timeout_ = timeouts;
  }
  void stop_at_first() { stop_at_first_ = true; }
  std::vector<Event> &events() { return events_; }
  size_t count(bool timeouts) {
    std::lock_guard<std::mutex> hold(lock_);
    return count_if_locked(timeouts);
  }

 private:
  size_t count_if_locked(bool timeouts) const {
    size_t n = 0;
    for (const auto &e : events_) n += e.timeout == timeouts;
    return n;
  }
  std::mutex lock_;
  std::vector<Event> events_;
  size_t stop_after_ = 0;
  bool stop_on_timeout_ = false;
  bool stop_at_first_ = false;
};

// Runs the receive loop of session 0 on a thread; stops it after `limit_ms` at the latest.
class LoopThread {
 public:
  LoopThread(Recorder &r, int limit_ms, OSnmpCallback cb = &Recorder::callback) {
    thread_ = std::thread([this, &r, cb] { result_ = OSnmpReceiveLoop(0, cb, &r, 0); done_ = true; });
    guard_ = std::thread([this, limit_ms] {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
      while (!done_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!done_) OSnmpStop(0, 99);
    });
  }
  int join() {
    if (thread_.joinable()) thread_.join();
    if (guard_.joinable()) guard_.join();
    return result_;
  }
  ~LoopThread() { join(); }

 private:
  std::atomic<bool> done_{false};
  int result_ = 0;
  std::thread thread_, guard_;
};

// A manager or agent session on its own loopback socket, closed at the end.
class Session {
 public:
  explicit Session(uint32_t roles = OSNMP_ROLE_MANAGER) : socket_(0) {
    port_ = socket_.port();
    EXPECT_EQ(OSnmpOpenEx(socket_.release(), roles), 0);
  }
  ~Session() { OSnmpClose(0, 1); }
  uint16_t port() const { return port_; }

 private:
  UdpSocket socket_;
  uint16_t port_;
};

inline int send_request(OSnmpPdu &pdu, uint16_t port, int timeout_ms) {
  sockaddr_in to = loopback(port);
  return OSnmpSendEx(0, &pdu, reinterpret_cast<sockaddr *>(&to), timeout_ms);
}

// A response to the request in `datagram`, as a device would send it, with one INTEGER value.
inline Bytes answer_to(const Bytes &datagram, int32_t value = 7, int32_t id_delta = 0) {
  OSnmpPdu req{};
  EXPECT_EQ(OSnmpDecode(&req, datagram.data(), static_cast<int>(datagram.size())), 0);
  req.type = OSNMP_PDU_RESPONSE;
  req.request.requestId += id_delta;
  for (int i = 0; i < req.request.list.count; ++i) {
    req.request.list.cells[i]->type = OSNMP_TYPE_INTEGER;
    std::memcpy(OSnmpValueArea(req.request.list.cells[i]), &value, 4);
  }
  Bytes out = encode(req);
  OSnmpFreePduVarBinds(&req);
  return out;
}

}  // namespace snmptest
