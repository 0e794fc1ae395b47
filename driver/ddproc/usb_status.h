// The status block of a locally connected printer (the [PrinterStatus] answer to a PJL status request) and
// its translation into option values and tray media.
#pragma once

#include <windows.h>

#include "mib_tables.h"

namespace ddproc {

struct UsbStatusEntry {
  char key[256];
  char value[256];
};

struct UsbStatusBlock {
  UsbStatusEntry *entries;
  ULONGLONG count;
};
static_assert(sizeof(UsbStatusBlock) == 16 && sizeof(UsbStatusEntry) == 512);

// The [PrinterStatus] section of an answer file; a file without it gives count 0. Null for anything but a
// regular file of bounded size, or when memory runs out.
UsbStatusBlock *ReadPrinterStatusFile(const char *path);
void FreeUsbStatusBlock(UsbStatusBlock *block);
const char *UsbStatusGetValue(const UsbStatusBlock &block, const char *key);
void UsbOptionRequest(const UsbStatusBlock &block, int count, MibOptionItem *items);
void UsbInputTrayStatus(const UsbStatusBlock &block, int count, TrayMediaRecord *records);

}  // namespace ddproc
