// Random answer files into the status-file reader, then through both maps.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "qv/paths.h"
#include "qv/text.h"
#include "usb_status.h"

// Writes the input to one reused file, reads it back as a status block and traps if a key or value
// lacks a terminator inside its array, since the maps that follow treat both as C strings. Input
// that yields no block ends the round early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string host = std::string(std::getenv("QV_PLATFORM_ROOT") ? std::getenv("QV_PLATFORM_ROOT") : "/tmp") +
                                  "/status-fuzz.ini";
  static const std::string path = qv::to_utf8(qv::windows_path(host));
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is read.
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  ddproc::UsbStatusBlock *block = ddproc::ReadPrinterStatusFile(path.c_str());
  if (!block) return 0;
  for (ULONGLONG i = 0; i < block->count; ++i)
    if (!std::memchr(block->entries[i].key, 0, sizeof block->entries[i].key) ||
        !std::memchr(block->entries[i].value, 0, sizeof block->entries[i].value))
      __builtin_trap();
  ddproc::MibOptionItem items[3] = {{"OpMemoryCard1", ""}, {"OpPunchKit", ""}, {"OpMemory", ""}};
  ddproc::UsbOptionRequest(*block, 3, items);
  ddproc::TrayMediaRecord trays[2] = {};
  std::strcpy(trays[0].tray, "InTray1");
  std::strcpy(trays[1].tray, "InTrayLCT");
  ddproc::UsbInputTrayStatus(*block, 2, trays);
  ddproc::FreeUsbStatusBlock(block);
  return 0;
}
