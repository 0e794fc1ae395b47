// The UDP side of the SNMP engine: datagrams out and in, the wait for the next one, the engine's own socket.
#pragma once

#include "snmp/osnmp.h"

constexpr int OSNMP_DATAGRAM_ROOM = 4096;
constexpr int OSNMP_RECEIVE_IGNORED = -100;  // a datagram to drop without ending the loop

// Bytes of a socket address of the IPv4 (16) or IPv6 (28) family; 0 for any other.
int OSnmpAddressLength(const sockaddr *address);
// Bytes sent, -8 for an address of another family, -12 when sendto fails.
int OSnmpTransportSend(SOCKET socket, const uint8_t *data, int length, const sockaddr *destination);
// 1 readable, 0 nothing within the time, -1 error.
int OSnmpTransportWait(SOCKET socket, int timeoutMs);
// Bytes received; OSNMP_RECEIVE_IGNORED for a reset port or an oversized datagram; -1 for other errors.
int OSnmpTransportReceive(SOCKET socket, uint8_t *buffer, int room, sockaddr_storage *sender);
