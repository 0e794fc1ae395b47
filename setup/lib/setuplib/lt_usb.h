// USB print devices through the media's USBLIB64.dll: every operation loads the library, walks the device
// tree it builds, acts on the devices of the component set, frees the tree and unloads the library.
#pragma once
#include <cstddef>

#include "windows.h"

struct ComponentSet;

// The library's records as its 64-bit interface lays them out.
struct UsbDeviceNode {
  WORD VendorId;
  WORD ProductId;
  BYTE Reserved1[12];
  const char *Model;  // may be null
  char Port[24];
  UsbDeviceNode *Next;
  BYTE Reserved2[8];
};
static_assert(offsetof(UsbDeviceNode, ProductId) == 2 && offsetof(UsbDeviceNode, Model) == 16 &&
              offsetof(UsbDeviceNode, Port) == 24 && offsetof(UsbDeviceNode, Next) == 48);

struct USBTREE {
  BYTE Reserved[48];
  UsbDeviceNode *Printers;
};
static_assert(sizeof(USBTREE) == 56 && offsetof(USBTREE, Printers) == 48);

// One found device.
struct UsbPrintDevice {
  WORD VendorId;
  WORD ProductId;
  BYTE HasModel;
  char Model[255];
  char Port[256];
};

// Records found (the array then allocated here, freed with UsbFreePrintDevices), or -1 when the library or
// one of its listing entry points is missing. Windows 95, NT 3.x and NT 4.0 give 0 without loading it.
int UsbEnumPrintDevices(UsbPrintDevice **out);
void UsbFreePrintDevices(UsbPrintDevice *devices);
// On the devices of the set's USB list (ids and, when the entry names one, the model text's beginning).
void UsbResetPrintConfig(const ComponentSet &set);
// Windows Vista and later only.
void UsbSetPrintDriver(const ComponentSet &set);
// A null or empty identifier does nothing.
void UsbResetLptPrintConfig(LPCSTR device_id);
// On the devices whose ids the set's USB list names.
void UsbInstallPrintDevices(const ComponentSet &set, DWORD value);
void UsbRestartPrintDevices(const ComponentSet &set);
void UsbRemovePrintDevices(const ComponentSet &set);
void UsbSetFlagPrintDevices(const ComponentSet &set);
