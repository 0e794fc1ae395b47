// Datagram transport of the SNMP engine over Windows Sockets.
#include "snmp/osnmp_transport.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

int OSnmpAddressLength(const sockaddr *address) {
  if (!address) return 0;
  if (address->sa_family == AF_INET) return sizeof(sockaddr_in);
  if (address->sa_family == AF_INET6) return sizeof(sockaddr_in6);
  return 0;
}

// The address length doubles as the family check: a null or unsupported address gives 0, and the
// call ends before the socket is used.
int OSnmpTransportSend(SOCKET socket, const uint8_t *data, int length, const sockaddr *destination) {
  int address_length = OSnmpAddressLength(destination);
  if (!address_length) return OSNMP_ERR_BAD_ARGUMENT;
  int sent = sendto(socket, reinterpret_cast<const char *>(data), length, 0, destination, address_length);
  return sent == SOCKET_ERROR ? OSNMP_ERR_SEND : sent;
}

int OSnmpTransportWait(SOCKET socket, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument of select, so 0 serves here.
  int r = select(0, &readable, nullptr, nullptr, &wait);
  return r == SOCKET_ERROR ? -1 : r > 0 ? 1 : 0;
}

int OSnmpTransportReceive(SOCKET socket, uint8_t *buffer, int room, sockaddr_storage *sender) {
  // Both outputs are cleared first, so bytes past the datagram read as zero; room must not be
  // negative and must not exceed the buffer.
  std::memset(buffer, 0, static_cast<size_t>(room));
  std::memset(sender, 0, sizeof *sender);
  // In and out value for recvfrom: the larger of the two supported address sizes, so either family
  // fits.
  int sender_length = sizeof(sockaddr_in6);
  int n = recvfrom(socket, reinterpret_cast<char *>(buffer), room, 0, reinterpret_cast<sockaddr *>(sender), &sender_length);
  if (n != SOCKET_ERROR) return n;
  int error = WSAGetLastError();
  // A port-unreachable from an earlier send, or a datagram larger than the buffer.
  if (error == WSAECONNRESET || error == WSAEMSGSIZE) return OSNMP_RECEIVE_IGNORED;
  return -1;
}

// Failures come back as engine codes cast to SOCKET, so a caller must test for those and not only
// for INVALID_SOCKET. On success the WSAStartup reference stays held with the socket; failures
// after startup release it.
SOCKET OSnmpOpenUdpSocket(int family, uint16_t port) {
  // The step through INT_PTR extends the sign, so a negative code survives the cast back on
  // 64-bit.
  auto code = [](int c) { return static_cast<SOCKET>(static_cast<INT_PTR>(c)); };
  if (family != AF_INET && family != AF_INET6) return code(OSNMP_ERR_UNSUPPORTED);
  WSADATA data;
  if (WSAStartup(0x0202, &data) != 0) return code(OSNMP_ERR_NO_SOCKET);
  SOCKET s = socket(family, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) {
    WSACleanup();
    return code(OSNMP_ERR_NO_SOCKET);
  }
  int bound = SOCKET_ERROR;
  if (family == AF_INET6) {
    char service[8];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo hints{};
    // With a null node name, AI_PASSIVE yields the wildcard address, as INADDR_ANY does in the
    // IPv4 branch.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(nullptr, service, &hints, &found) != 0 || !found) {
      closesocket(s);
      WSACleanup();
      return code(OSNMP_ERR_OID_TOO_LONG);  // the resolution failure code, -1
    }
    bound = bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen));
    freeaddrinfo(found);
  } else {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    bound = bind(s, reinterpret_cast<sockaddr *>(&any), sizeof any);
  }
  if (bound == SOCKET_ERROR) {
    closesocket(s);
    WSACleanup();
    return code(OSNMP_ERR_NO_SOCKET);
  }
  return s;
}
