// The IP helper: the IPv4 address table and the forwarding table's rows.
#pragma once
#include <windows.h>

typedef struct _MIB_IPADDRROW {
  DWORD dwAddr;   // network byte order
  DWORD dwIndex;  // interface index
  DWORD dwMask;
  DWORD dwBCastAddr;
  DWORD dwReasmSize;
  USHORT unused1;
  USHORT wType;
} MIB_IPADDRROW, *PMIB_IPADDRROW;

typedef struct _MIB_IPADDRTABLE {
  DWORD dwNumEntries;
  MIB_IPADDRROW table[1];
} MIB_IPADDRTABLE, *PMIB_IPADDRTABLE;

typedef struct _MIB_IPFORWARDROW {
  DWORD dwForwardDest;
  DWORD dwForwardMask;
  DWORD dwForwardPolicy;
  DWORD dwForwardNextHop;
  DWORD dwForwardIfIndex;
  DWORD dwForwardType;  // 3 direct, 4 indirect
  DWORD dwForwardProto;
  DWORD dwForwardAge;
  DWORD dwForwardNextHopAS;
  DWORD dwForwardMetric1, dwForwardMetric2, dwForwardMetric3, dwForwardMetric4, dwForwardMetric5;
} MIB_IPFORWARDROW, *PMIB_IPFORWARDROW;

static_assert(sizeof(MIB_IPADDRROW) == 24 && sizeof(MIB_IPADDRTABLE) == 28 && sizeof(MIB_IPFORWARDROW) == 56);
static_assert(offsetof(MIB_IPFORWARDROW, dwForwardIfIndex) == 16 && offsetof(MIB_IPFORWARDROW, dwForwardMetric1) == 36);

#define MIB_IPROUTE_TYPE_DIRECT 3
#define MIB_IPROUTE_TYPE_INDIRECT 4
#define MIB_IPPROTO_NETMGMT 3
#define PROTO_IP_NT_AUTOSTATIC 10002
#define MIB_IPROUTE_METRIC_UNUSED ((DWORD)-1)

// NO_ERROR; ERROR_INSUFFICIENT_BUFFER with *pdwSize the size needed; ERROR_INVALID_PARAMETER.
QVAPI DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder);
// Writes the row into the host's main routing table (made or replaced): NO_ERROR, ERROR_ACCESS_DENIED without
// the right to change routes, ERROR_INVALID_PARAMETER for a row the table refuses.
QVAPI DWORD WINAPI SetIpForwardEntry(PMIB_IPFORWARDROW pRoute);
