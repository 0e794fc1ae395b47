// The printer searches: the USB and SNMP threads that report found, supported devices to the search page as
// printer entries, and the destination check the first supported device decides.
#pragma once
#include <vector>

#include "engine/printer_entry.h"
#include "snmp/drv_snmp.h"
#include "windows.h"

class DrvMang;

// The destination code whose font lists the device's fonts meet, 0 when none ([Dest] of Setup.ini).
DWORD CheckDestCode(const DrvSNMP_PrinterInfo *record, LPCWSTR setup_ini);
bool MatchDestFonts(const DrvSNMP_PrinterInfo *record, DWORD code, int condition, const std::vector<LONG> &pcl,
                    const std::vector<LONG> &ps);
// Whether record i gives way to another answer of the same device (same hardware address text) under the
// IP mode (46 IPv4 first, 64 IPv6 first). Answers without a hardware address are never duplicates.
bool IsDuplicateAnswer(const DrvSNMP_PrinterInfo *records, int count, int i, DWORD ip_mode);
// The entries of the kept records, one per address text (delete[] the array); *count their number.
PrinterEntry *BuildSnmpEntries(DrvMang &manager, const DrvSNMP_PrinterInfo *records, const std::vector<int> &kept,
                               int *count);
// The entries of the listed USB devices the current set accepts and that have a port (delete[] the array).
struct UsbPrintDevice;
PrinterEntry *BuildUsbEntries(DrvMang &manager, const UsbPrintDevice *devices, int found, int *count);
DWORD WINAPI threadSrchSNMP(LPVOID manager);
DWORD WINAPI threadSrchUSB(LPVOID manager);
// Forgets that the destination check ran (it runs once per process).
void ResetDestCheck();
// Forgets the installed driver's language (looked up once per process).
void ResetDriverLangCache();
