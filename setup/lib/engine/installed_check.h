// Whether a queue of one of the package's drivers already prints to a device, and the port type and monitor
// a connection type comes to on each Windows generation.
#pragma once
#include "engine/printer_entry.h"
#include "windows.h"

class DrvMang;

// The setup library's port type for a connection type on an OS column; -1 when there is none.
int ConnectionPortType(LONG connection_type, DWORD column);
// The monitor that serves a port type on an OS column, or null.
LPCWSTR GetPortMonitorName(DWORD column, int port_type);
// The dotted value of the text, else the first address of its host name; 0 or 255.255.255.255 on failure.
DWORD ResolveHostAddress(LPCWSTR text);
// Entries 0..earlier-1 are the ones reported before; for USB the array's first entry is the device checked.
// *installed_name (when given) receives a copy of the queue's name, freed with FreeText.
bool IsInstalled(const DrvMang &manager, LONG connection_type, LPCWSTR address, const PrinterEntry *entries,
                 int earlier, WCHAR **installed_name);
