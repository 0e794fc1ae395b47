// The record one parsed printer INF yields: what driver installation hands to printer creation. It owns its
// strings through a fixed pool, plus two separately allocated multi-strings.
#pragma once
#include "windows.h"

// Owned strings in the order they were added.
struct StringPool {
  static constexpr int kCapacity = 500;
  char *Items[kCapacity];
  int Count;
};

// Appends a copy of text; the copy (owned by the pool), or null when the pool is full or out of memory.
char *StringPoolAdd(StringPool *pool, LPCSTR text);
// Releases the given string (compared by address) and shifts the later ones down: 1 when it was in the pool.
int StringPoolRemove(StringPool *pool, const char *text);
void StringPoolClear(StringPool *pool);

struct DriverData {
  LONG DrvInstOSType;   // OS column the driver is installed for
  LONG PortType;        // 0 USB, 1 parallel, anything else "other"
  char *InstallSection;
  char *NeedsSections[10];  // in order, ended by a null slot
  char *CatalogPath;
  LONG CopyFileCount;
  char *HardwareId;
  char *SubFolderName;
  char *CopyFolder;
  char *InstalledInfPath;
  char *MfgSection;
  char *OemUrl;
  char *Provider;
  FILETIME DriverDate;
  DWORDLONG DriverVersion;
  LONG PrtInstOSType;   // OS column of the running system
  MONITOR_INFO_2A MonitorInfo;
  DRIVER_INFO_6A DriverInfo6;  // pDependentFiles is allocated on its own
  char *ModelName;
  PRINTER_INFO_2A PrinterTemplate;  // only pPrintProcessor and pDatatype
  char *PrintProcessorDll;
  PRINTER_INFO_2A *SharedPrinterInfo;  // not owned
  char *ColorProfiles;                 // multi-string, allocated on its own
  StringPool *Strings;
};

// A zeroed record with an empty pool, or null when out of memory.
DriverData *LTallocDriverData();
// Releases the two multi-strings, the pool's strings, the pool and the record; null does nothing.
void LTfreeDriverData(DriverData *data);
// A copy the record may own (pDependentFiles, ColorProfiles) of NUL-separated names ended by an extra NUL
// (null or "" gives an empty list); null when out of memory.
char *LTallocMultiString(const char *multi);

// What an OS column means to a driver: the spooler environment, the driver version and the decorations of
// the models section sought (the narrower first; either may be null).
struct DriverColumnInfo {
  LPCSTR Environment;
  DWORD Version;
  LPCSTR Decoration;
  LPCSTR FallbackDecoration;
};
// The column's entry; columns outside 0..9 give a zeroed entry.
DriverColumnInfo LTdriverColumnInfo(LONG column);
