// One printer the installer deals with (a found device, a typed address, a shared printer, an existing port)
// and, after the install thread ran, what was installed for it; and the counted list that holds them.
#pragma once
#include "setuplib/lt_driver_data.h"
#include "windows.h"

class DrvMang;
struct DRVINI_COMP_INF;

constexpr int kMaxEntryDrivers = 10;

// How the printer is reached.
enum ConnectionType : LONG {
  kConnUsb = 1,
  kConnSnmp = 2,     // found by the network search
  kConnShared = 3,   // \\server\printer
  kConnAddress = 4,  // an address or host name the user typed
  kConnHttp = 6,
  kConnHttps = 7,
  kConnPort = 8,  // an existing port that is not a network port
};

// Text helpers shared by the engine's records: a copy whose missing source becomes "", a copy that keeps a
// missing source missing, and a release that clears the pointer.
WCHAR *DupTextOrEmpty(LPCWSTR text);
WCHAR *DupText(LPCWSTR text);
void FreeText(WCHAR *&text);

struct PrinterEntry {
  PrinterEntry();
  ~PrinterEntry();
  PrinterEntry(const PrinterEntry &) = delete;
  PrinterEntry &operator=(const PrinterEntry &) = delete;

  DrvMang *owner;
  LONG connection_type;
  bool installed, ipp_installed, ipps_installed;
  WCHAR *display_name;
  WCHAR *printer_name;
  WCHAR *short_printer_name;
  WCHAR *queue_names[kMaxEntryDrivers];
  WCHAR *address;
  WCHAR *installed_printer_name;
  PRINTER_INFO_2A *shared_info;  // borrowed
  LONG duplex;                   // 0 duplex path, 1 none, 2 unknown
  bool existing_port;
  WCHAR *device_name, *description, *location;
  LONG ipp_capability;  // 0 none, 1 IPP, 2 IPPS
  bool auto_ip;
  DWORD ipv4;  // network byte order
  BYTE ipv6[16];
  bool address_changed;
  bool queue_created[kMaxEntryDrivers];
  DriverData *driver_data[kMaxEntryDrivers];
  const DRVINI_COMP_INF *components[kMaxEntryDrivers];  // borrowed
  LONG driver_count;
  // More drivers applied than the slots hold: those past the last slot were not installed for it.
  bool drivers_cut;
};

// The destination must be fresh or released; installation results (created flags, driver data, components,
// count) stay the destination's own.
void CopyPrinterEntry(PrinterEntry &dest, const PrinterEntry &src);
void ReleasePrinterEntry(PrinterEntry &entry);
int IsNetworkEntry(const PrinterEntry &entry);

struct PrinterEntryList {
  PrinterEntryList() = default;
  ~PrinterEntryList();
  PrinterEntryList(const PrinterEntryList &) = delete;
  PrinterEntryList &operator=(const PrinterEntryList &) = delete;

  LONG count = 0;
  PrinterEntry **items = nullptr;
  DrvMang *owner = nullptr;
};

void ClearPrinterEntryList(PrinterEntryList &list);
// The new entry's index; a null entry or no memory leaves the list as it was and answers the count.
int AddPrinterEntryCopy(PrinterEntryList &list, const PrinterEntry *entry);
PrinterEntry *GetPrinterEntry(const PrinterEntryList &list, int index);
int GetPrinterEntryCount(const PrinterEntryList &list);
int HasNetworkEntry(const PrinterEntryList &list);
