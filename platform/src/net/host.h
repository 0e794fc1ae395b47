// The host side of the socket layer: BSD calls on file descriptors, with socket addresses and option names
// passed in their Windows form and translated here. Results are the host's (-1 and errno) so the Windows
// side maps errors in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::net::host {

int open_socket(int win_family, int type, int protocol);
int close_socket(int fd);
int bind_to(int fd, const void *win_addr, int len);
int connect_to(int fd, const void *win_addr, int len);
// addr null: send on a connected socket.
long send_to(int fd, const void *buf, size_t len, int win_flags, const void *win_addr, int addr_len);
// Reports through `truncated` a datagram that did not fit; `addr`/`addr_len` may be null.
long receive_from(int fd, void *buf, size_t len, int win_flags, void *win_addr, int *addr_len, bool *truncated);
int set_option(int fd, int win_level, int win_name, const void *value, int len);
int get_option(int fd, int win_level, int win_name, void *value, int *len);
int local_name(int fd, void *win_addr, int *len);
int set_nonblocking(int fd, bool on);
int pending_bytes(int fd, unsigned *count);

struct WaitItem {
  int fd;
  bool read, write, except;
  bool readable = false, writable = false, failed = false;
};
// Waits up to timeout_ms (-1 forever); returns the number of items with an event, or -1.
int wait_for(std::vector<WaitItem> &items, int timeout_ms);

struct Resolved {
  int family, socktype, protocol;  // Windows family numbers
  std::array<uint8_t, 28> addr{};  // Windows sockaddr form
  int addr_len = 0;
  std::string canonical;
};
// Returns 0 or a Windows error code (the EAI_* values of Windows Sockets).
int resolve(const char *node, const char *service, int flags, int win_family, int socktype, int protocol,
            std::vector<Resolved> &out);

int text_to_address(int win_family, const char *text, void *out);                   // 1, 0 or -1
const char *address_to_text(int win_family, const void *addr, char *buf, size_t n);  // null on failure

}  // namespace qv::net::host
