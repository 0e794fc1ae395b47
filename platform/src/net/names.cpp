// gethostbyname over getaddrinfo, and the address-to-text form of WSAAddressToString.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/text.h"

namespace {

// Answers the older host lookup and turns socket addresses into text. gethostbyname asks
// getaddrinfo for IPv4 results, copies them into a HostAnswer kept per thread and frees the list.
// The hostent it returns points into that struct, so the strings and vectors must live as long as
// the record, and the next successful call on the same thread replaces them. WSAAddressToStringW
// keeps nothing: it builds narrow text, widens it and measures it before copying.
struct HostAnswer {
  std::string name;
  std::vector<ULONG> addresses;
  std::vector<char *> list;
  char *aliases[1] = {nullptr};
  hostent record{};
};

}  // namespace

struct hostent *WINAPI gethostbyname(const char *name) {
  thread_local HostAnswer answer;
  if (!name) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  ADDRINFOA hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the same address from coming back once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  PADDRINFOA found = nullptr;
  int r = getaddrinfo(name, nullptr, &hints, &found);
  if (r != 0 || !found) {
    WSASetLastError(r ? r : WSANO_DATA);
    return nullptr;
  }
  answer.name = found->ai_canonname ? found->ai_canonname : name;
  answer.addresses.clear();
  for (PADDRINFOA a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET && a->ai_addr)
      answer.addresses.push_back(reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  answer.list.clear();
  // The pointers are taken only when the vector is complete, since a later push_back could move
  // its elements and leave them dangling.
  for (ULONG &a : answer.addresses) answer.list.push_back(reinterpret_cast<char *>(&a));
  answer.list.push_back(nullptr);
  answer.record = hostent{answer.name.data(), answer.aliases, AF_INET, 4, answer.list.data()};
  return &answer.record;
}

INT WINAPI WSAAddressToStringW(LPSOCKADDR address, DWORD length, LPVOID, LPWSTR out, LPDWORD out_length) {
  if (!address || !out_length) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  char text[128] = {}, host[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    if (v4->sin_port)
      std::snprintf(text, sizeof text, "%s:%u", host, ntohs(v4->sin_port));
    else
      std::snprintf(text, sizeof text, "%s", host);
  } else if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    std::string body = host;
    if (v6->sin6_scope_id) body += "%" + std::to_string(v6->sin6_scope_id);
    // The brackets keep the port apart from the address's own colons: fe80::1 with zone 2 and port
    // 80 gives [fe80::1%2]:80, and without a port fe80::1%2.
    if (v6->sin6_port)
      std::snprintf(text, sizeof text, "[%s]:%u", body.c_str(), ntohs(v6->sin6_port));
    else
      std::snprintf(text, sizeof text, "%s", body.c_str());
  } else {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  std::u16string wide = qv::to_utf16(text);
  DWORD needed = static_cast<DWORD>(wide.size() + 1);
  if (!out || *out_length < needed) {
    *out_length = needed;
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::memcpy(out, wide.c_str(), needed * sizeof(WCHAR));
  *out_length = needed;
  return 0;
}
