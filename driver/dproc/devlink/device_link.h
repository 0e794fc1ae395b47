// Finding a printer's device (the address behind its port, or a USB printer the spooler can tell about) and
// the exports that talk to it when a printer is initialised and when a job starts.
#pragma once

#include <windows.h>

#include <string>

#include "devmode.h"
#include "linkapi_session.h"
#include "oemdev.h"

namespace qv::devlink {

// Results of GetDeviceAddressForPrinter.
enum DeviceAddressResult {
  kAddressFound = 0,
  kAddressArgument = 1,
  kAddressNoEntry = 2,
  kAddressNoPrinter = 3,
  kAddressNone = 4,
  kUsbNoBidi = 5,
  kUsbOffline = 6,
  kUsbPaused = 7,
  kUsbBusy = 8,
};

// The device-data library beside the settings library (tests name another file).
void SetDeviceDataLibraryPath(const std::u16string &path);
// Loaded with one more reference (FreeLibrary it), or null.
HMODULE LoadDeviceDataLibrary();

// The address (at most 63 characters) into `address` (64 bytes) or, for a usable USB printer when `checkUsb`,
// no address and *usb set.
int GetDeviceAddressForPrinter(BOOL checkUsb, HMODULE deviceData, const WCHAR *printerName,
                               const DeviceOptionBlock *block, BOOL *usb, char *address);

// Whether the printer's port is one a USBPRINT device names (the devices' "PortName" in the machine's device
// tree, compared without regard to case).
BOOL IsUsbPortName(const WCHAR *portName);
BOOL IsUsbPrinterPort(HANDLE printer);
// Status and attributes (level 2) and whether jobs wait in the queue.
BOOL GetPrinterStatusInfo(HANDLE printer, DWORD *status, DWORD *attributes, BOOL *hasJobs);

// The device's encryption setting, its key enciphered into the block; TRUE when the setting was fetched.
BOOL StoreDeviceKey(LinkApiSession *session, HANDLE printer, DeviceOptionBlock *block);

}  // namespace qv::devlink

namespace qv::devlink {

// What the device-data library answers an option or a tray with.
#pragma pack(push, 1)
struct DeviceOptionQuery {
  char option[32];
  char value[32];
};
#pragma pack(pop)
static_assert(sizeof(DeviceOptionQuery) == 64);

// Results of AcquireDeviceOptions.
enum AcquireResult {
  kAcquireDone = 0,
  kAcquireArgument = 1,
  kAcquireNoEntry = 2,
  kAcquireNoPrinter = 3,
  kAcquireNotSupported = 9,
  kAcquireDisabled = 10,
  kAcquireNoAnswer = 11,
  kAcquireNoMemory = 12,
  kAcquireUsbOptions = 13,
};
// Asks the device (USB status or SNMP) which value each of the model's device options has and takes the
// answers that name an option of the model into the block; the block is left as it was on any failure.
int AcquireDeviceOptions(DWORD selector, DWORD flag, BOOL usb, const char *address, HMODULE deviceData,
                         const WCHAR *printerName, DeviceOptionBlock *block, BOOL *optionsChanged);

}  // namespace qv::devlink
