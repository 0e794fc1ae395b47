// Windows Sockets 2 TCP/IP additions (getaddrinfo, inet_pton/inet_ntop, the IPv6 options): all in win/sockets.h.
#pragma once
#include "winsock2.h"
