// What the stand-in device-data library answers; a test sets it through FakeDeviceData_Configure.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct FakeDeviceAnswers {
  char address[64];         // DDProc_GetPrinterIPAddress's answer ("" none)
  int32_t accessOk;         // MIB_IsAccessOK
  int32_t enabled;          // DDProc_IsEnableBdcLib
  int32_t modelOk;          // the SNMP model check
  int32_t mibOk;            // DDProc_GetPrinterInfo_MIB2's result
  int32_t usbStatus;        // DDProc_GetPrinterStatus_USB gives a block
  int32_t usbSupported;     // DDProc_IsSupportModel_USB
  int32_t usbOptionsOk;     // DDProc_OptionRequest_USB
  int32_t usbTraysOk;       // DDProc_InputTrayStatus_USB
  int32_t snmpTrayKeys;     // 0: an SNMP answer clears the trays' media keys, as the real library does
  char options[16][2][32];  // option key and the value answered for it
  char trays[12][7][32];    // tray key and its six media keys
  int32_t delayMs;  // DDProc_GetPrinterInfo_MIB2 and DDProc_GetPrinterStatus_USB answer this late
  // What the library was asked.
  int32_t optionsAsked;
  int32_t traysAsked;
  int32_t statusBlocks;  // USB status blocks handed out and not yet given back
};
#pragma pack(pop)
