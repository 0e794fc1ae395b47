// A host program named EXCEL.EXE: asks the installed UI driver for the printer's default DEVMODE and exits 0
// when its dmFields lack DM_DUPLEX, 1 when they hold it, 2 when the call failed.
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "qv/text.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::u16string printer = qv::to_utf16(argv[1]);
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer.data(), &h, nullptr)) return 2;
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  bool got = GetPrinterDriverW(h, nullptr, 3, info.data(), DWORD(info.size()), &needed);
  ClosePrinter(h);
  if (!got) return 2;
  HMODULE ui = LoadLibraryW(reinterpret_cast<DRIVER_INFO_3W *>(info.data())->pConfigFile);
  auto convert = ui ? reinterpret_cast<PFN_DrvConvertDevMode>(
                          reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvConvertDevMode")))
                    : nullptr;
  if (!convert) return 2;
  std::vector<BYTE> dm(7632);
  LONG size = LONG(dm.size());
  if (!convert(printer.data(), nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), &size, CDM_DRIVER_DEFAULT)) return 2;
  return (reinterpret_cast<DEVMODEW *>(dm.data())->dmFields & DM_DUPLEX) ? 1 : 0;
}
