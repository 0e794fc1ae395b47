// Port creation by port type: each function knows one port monitor and one Windows generation and returns
// the name of the port a new queue prints to, creating the port only when it does not exist yet. Returned
// names live in a buffer of the function that its next call overwrites.
#pragma once
#include "windows.h"

LPCSTR LTaddPort_USB(LPCSTR port);
LPCSTR LTaddPort_StdTCP(LPCSTR address, BYTE reuse, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community);
LPCSTR LTaddPort_P2PVEXEL(LPCSTR address);
LPCSTR LTaddPort_P2P98(LPCSTR address, LPCSTR driver);
LPCSTR LTaddPort_P2P98_OEM(LPCSTR address, LPCSTR driver, LPCSTR settings_file, LPCSTR prefix);
LPCSTR LTaddPort_P2PNT4(HWND owner, LPCSTR address, DWORD auto_confirm, LPCSTR queue);
LPCSTR LTaddPort_LocalNT4(HWND owner, LPCSTR port, DWORD auto_confirm);
int LTaddPort_NET(LPCSTR port);

// The NT 4.0 monitors' add-port dialogs are filled in by a watcher thread.
struct LTPortDialogBlock;
DWORD WINAPI threadCheckAddLPRPortUI(LPVOID block);
DWORD WINAPI threadCheckAddLocalPortUI(LPVOID block);
struct LTPortDialogSearch {
  HWND Owner;
  HWND Found;
};
BOOL CALLBACK SearchAddLPRPortUI(HWND window, LPARAM search);

// Drops the peer-to-peer settings file's port lines no printer uses; *remaining: -1 nothing could be done, 0 no
// file or nothing kept, else the port lines kept. Returns 0.
int LTdelUnusedPort_P2P98(LPCSTR settings_file, int *remaining);

int EnumMonitors(LPCSTR monitor);
int EnumMonitorsByDLL(LPCSTR dll);
// A new[] array of the spooler's ports at level 1 or 2 (delete[] as BYTE*); null on failure or when there are none.
BYTE *EnumPorts(DWORD *count, DWORD level);
// Deletes the port only when it belongs to a monitor of exactly that name.
int delPort(LPCSTR monitor, LPCSTR port);

// What the printer creation needs beyond the name: whether this call made the port (so a failed queue may
// take it back) and through which monitor.
struct LTPortMade {
  const char *Name;  // null: failed
  bool Created;
};
LTPortMade LTmakeStdTcpPort(LPCSTR address, BYTE reuse, DWORD snmp_enabled, DWORD snmp_index, LPCSTR community);
LTPortMade LTmakeP2P98Port(LPCSTR address, LPCSTR driver, LPCSTR settings_file, LPCSTR prefix);
LTPortMade LTmakeVexelPort(LPCSTR address);
LTPortMade LTmakeNt4DialogPort(HWND owner, LPCSTR address_or_port, DWORD auto_confirm, LPCSTR queue, bool lpr);
// Takes back a port this library made: the spooler's port through its own monitor, and its settings-file line.
void LTtakeBackPort(LPCSTR port, LPCSTR settings_file);
