// Finding a printer's device (the address behind its port, or a USB printer the spooler can tell about) and
// the exports that talk to it when a printer is initialised and when a job starts.
#pragma once

#include <windows.h>

#include <string>

#include "device_options.h"
#include "devmode.h"
#include "linkapi_records.h"
#include "media_type_lists.h"
#include "linkapi_session.h"
#include "oemdev.h"
#include "usb_port.h"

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

using qv::auth::GetPrinterStatusInfo;
using qv::auth::IsUsbPortName;
using qv::auth::IsUsbPrinterPort;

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
// A tray and the keys of the paper the device reports in it: size, feed direction, media type, weight, colour,
// pre-punched.
struct TrayMediaQuery {
  char tray[32];
  char media[6][32];
  int32_t filled;
};
#pragma pack(pop)
static_assert(sizeof(DeviceOptionQuery) == 64 && sizeof(TrayMediaQuery) == 228);

// The device-data library's entry points the acquisitions call.
using UsbStatusFn = void *(WINAPI *)(HANDLE);
using UsbDeleteFn = void(WINAPI *)(void *);
using UsbSupportFn = BOOL(WINAPI *)(DWORD, const void *);
using EnableFn = BOOL(WINAPI *)();
using UsbOptionsFn = BOOL(WINAPI *)(DWORD, const void *, int, DeviceOptionQuery *);
using UsbTraysFn = BOOL(WINAPI *)(DWORD, const void *, int, TrayMediaQuery *);
using AccessFn = BOOL(WINAPI *)(LPCSTR);
using Mib2Fn = BOOL(WINAPI *)(DWORD, DWORD, LPCSTR, BOOL *, int, DeviceOptionQuery *, int, TrayMediaQuery *);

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
  kAcquireUsbTrays = 14,
};
// Asks the device (USB status or SNMP) which value each of the model's device options has and what paper its
// trays hold, and takes the answers that name an option or a media entry of the model into the block (the
// first ten trays); the block is left as it was on any failure.
int AcquireDeviceOptions(DWORD selector, DWORD flag, BOOL usb, const char *address, HMODULE deviceData,
                         const WCHAR *printerName, DeviceOptionBlock *block, BOOL *optionsChanged,
                         BOOL *traysChanged);

// The value of the first entry keyed `key` (letter case ignored) of a run of entries that each begin with their
// size, the key at 4 and the value at 36 (an OptionItem list); an empty key finds nothing.
BOOL LookupKeyValue(const void *table, const char *key, LONG *value);
// The answers into the block's selections and tray slots; TRUE when something changed.
BOOL MapOptionAnswers(const DeviceOptionFeature *list, const DeviceOptionQuery *items, size_t count,
                      DeviceOptionBlock *block);
BOOL MapTrayAnswers(const MediaTypeLists *lists, const TrayMediaQuery *records, size_t count,
                    DeviceOptionBlock *block);
// The Configure page's reading of the same answers, by the model's kind of media dialog (`mediaDialogType`, the
// number of its "TYPEn"): the weight only for the first kind, colour and pre-punched for all but the third; an
// empty answer stands for the list's entry of value -1, else for the entry of the tray's value in `defaults`.
BOOL MapConfigureTrayAnswers(const MediaTypeLists *lists, LONG mediaDialogType, const DeviceOptionBlock *defaults,
                             const TrayMediaQuery *records, size_t count, DeviceOptionBlock *block);
// The "unknown" key in every media field (answers of a request that failed do not count).
void MarkTraysUnknown(TrayMediaQuery *records, size_t count);

// The request and answer record of one page acquisition (the Configure page builds and frees it).
struct DeviceQueryLists {
  DWORD optionCount;
  DeviceOptionQuery *options;
  DWORD trayCount;
  TrayMediaQuery *trays;
  LONG authMapped;
  LONG keyRead;
  qv::linkapi::EncryptionSetting *keyRecord;
};
// One option item per device option, one tray record per tray but the automatic one (at most ten, their key
// and id also written into the block's slots), the key record; FALSE when memory runs out.
BOOL PrepareDeviceQueryLists(DeviceQueryLists *lists, DeviceOptionBlock *block);
void FreeDeviceQueryLists(DeviceQueryLists *lists);
// FALSE when the device answered "OpMachine" with another model than the block's.
BOOL OpMachineMatches(const DeviceOptionBlock *block, const DeviceQueryLists *lists);

}  // namespace qv::devlink
