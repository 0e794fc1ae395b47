// The spooler's ports as the installer sees them: which are network ports, and the printer address behind a
// port, asked of the port's own monitor the way each Windows generation needs.
#pragma once
#include "windows.h"

struct LTPortA {
  char *Name;
  char *Description;
  char *MonitorName;
  DWORD Network;  // the monitor is a network monitor of the running Windows generation
};
struct LTPortW {
  WCHAR *Name;
  WCHAR *Description;
  WCHAR *MonitorName;
  DWORD Network;
};

// The port count and a list ended by an all-zero record (null and 0 on failure); freed with the matching call.
int LTgetPortNames(LTPortA **list);
void LTfreePortNames(LTPortA *list);
int LTgetPortNamesW(LTPortW **list);
void LTfreePortNamesW(LTPortW *list);

int LTisNetworkPortMonitor(LPCSTR monitor);

// The address behind a port (260-byte / 260-character buffers): 1 found, 0 not. The settings file is the
// peer-to-peer monitor's, in the Windows folder, read on the 9x family only (null: "vqp-p2p.ini").
int LTconnectedAddrA(LPCSTR port, LPSTR address, LPCSTR settings_file);
int LTconnectedAddrW(LPCWSTR port, LPWSTR address, LPCWSTR settings_file);
int LTisConnectedToA(LPCSTR port, LPCSTR address, LPCSTR settings_file);
int LTisConnectedToW(LPCWSTR port, LPCWSTR address, LPCWSTR settings_file);
int LTconnectedAddrVexel(LPCSTR port, LPSTR address);
int LTconnectedAddr98(LPCSTR settings_file, LPCSTR port, LPSTR address);
// The last "IP  $<port> " line of a peer-to-peer settings file: the text after it up to the next colon.
int LTreadP2PPortAddress(LPCSTR path, LPCSTR port, LPSTR address);
int LTconnectedAddrNT4(LPCSTR port, LPSTR address);
int LTconnectedAddr2KOVER(LPCSTR port, LPSTR address);

// The printer whose port is the standard TCP/IP port (or ports, line-feed separated) with the address.
int LTgetPrinterByAddrA(LPCSTR address, LPSTR port_names, LPSTR printer);
int LTgetPrinterByAddrW(LPCWSTR address, LPWSTR port_names, LPWSTR printer);
