// Printer discovery over SNMP: searches from every local address (broadcast, all-nodes multicast, single
// devices, address ranges) into found-printer records, the IPP, font and duplex queries of one device, and
// the address change by SET.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "snmp/osnmp.h"
#include "windows.h"

class SetupMang;

struct DrvSNMP_PrinterInfo {
  union {
    sockaddr Family;  // sa_family tells IPv4 from IPv6
    sockaddr_in V4;
    sockaddr_in6 V6;
  } Sender;
  WCHAR HardwareAddress[64];
  WCHAR DeviceType[200];
  WCHAR DeviceName[200];
  WCHAR Description[500];
  WCHAR Location[500];
  DWORD Flags;  // not set here; callers read it
  DWORD IppEnabled;
  DWORD IppsEnabled;
  DWORD DuplexState;  // 0 a duplex media path, 1 paths but none duplex, 2 no path answered
  LONG PclFonts[500];
  LONG PsFonts[500];
};
static_assert(sizeof(DrvSNMP_PrinterInfo::Sender) == 28);

constexpr DWORD kDuplexSeen = 0, kDuplexNone = 1, kDuplexUnknown = 2;

// The searches: the number of records and, in *out, one array of them (newest answer first) that the caller
// releases with DrvSNMP_FreeRecords; null when there are none. Addresses are in network byte order.
int DrvSNMP_SearchAllNets(DrvSNMP_PrinterInfo **out, ULONG target);
int DrvSNMP_SearchAddrV4(DrvSNMP_PrinterInfo **out, ULONG address);
int DrvSNMP_SearchBC(DrvSNMP_PrinterInfo **out, const sockaddr *address);
int DrvSNMP_SearchUC(DrvSNMP_PrinterInfo **out, ULONG first, ULONG last);
void DrvSNMP_FreeRecords(DrvSNMP_PrinterInfo *records);

void DrvSNMP_GetIPPSupport(DrvSNMP_PrinterInfo *record);
// pcl nonzero: the PCL font table, else the PostScript one.
void DrvSNMP_GetFonts(int pcl, DrvSNMP_PrinterInfo *record);
void DrvSNMP_GetFontsV6(int pcl, DrvSNMP_PrinterInfo *record);
void DrvSNMP_GetVQInfo(DrvSNMP_PrinterInfo *record);
// 1 when the last of the four steps was answered without error.
int DrvSNMP_SetIPAddress(ULONG current, ULONG address, ULONG mask, ULONG gateway);

// Building blocks.
// Version 0 and the read (flag 0) or write (flag 1) community; 0 when the community does not fit the PDU.
int DrvSNMP_SetCommunity(OSnmpPdu *pdu, int write);
int DrvSNMP_SetSearchVarBinds(OSnmpVarBindList *list);
OSnmpVarBind *DrvSNMP_NewNullVarBind(const OSnmpOid &name);
OSnmpVarBind *DrvSNMP_NewIntegerVarBind(const OSnmpOid &name, int32_t value);
OSnmpVarBind *DrvSNMP_NewIpAddressVarBind(const OSnmpOid &name, ULONG address);

// The setup configuration the queries read (communities, IP mode); null: the run's own (TheSetupMang) for the
// communities and both address families.
void DrvSNMP_UseSetup(const SetupMang *setup);

namespace qvsetup {
// The agents' UDP port: 161, another only in tests.
extern USHORT g_snmpAgentPort;
}  // namespace qvsetup
