// Runs the install engine's printer search (the USB search off, the SNMP search over every local network) in
// the namespace it is started in, and prints what the search page would receive:
//   ENTRY <address> <device name> <IPP capability> <installed 0|1> <installed queue or ->
//   DEST <destination code, hex>
// Usage: engine_search_probe <driver folder> <setup INI> <IP mode> [<subnet address> <mask>]
// (Windows paths of the platform root; with a subnet, the search asks only its directed broadcast)
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/drv_mang.h"
#include "engine/setup_mang.h"
#include "qv/text.h"

namespace {

bool g_done = false;

std::string Narrow(const WCHAR *text) { return text && *text ? qv::to_utf8(text) : "-"; }

LRESULT CALLBACK Page(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == DrvMangMessageId(kMsgSearchSnmp)) {
    const auto *entries = reinterpret_cast<const PrinterEntry *>(lparam);
    for (WPARAM i = 0; entries && i < wparam; ++i)
      std::printf("ENTRY %s %s %ld %d %s\n", Narrow(entries[i].address).c_str(), Narrow(entries[i].device_name).c_str(),
                  static_cast<long>(entries[i].ipp_capability), entries[i].installed ? 1 : 0,
                  Narrow(entries[i].installed_printer_name).c_str());
    g_done = true;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 6) return 2;
  WSADATA data;
  WSAStartup(0x0202, &data);
  SetupMang &setup = TheSetupMang();
  setup.driver_dir = qv::to_utf16(argv[1]);
  setup.setup_ini_path = qv::to_utf16(argv[2]);
  setup.ip_mode = static_cast<DWORD>(std::atoi(argv[3]));
  setup.protocols = kProtoRaw | kProtoIpp | kProtoIpps;  // no USB search
  DrvMang &manager = TheDrvMang();
  if (!manager.LoadDriverIni(setup.GetDriverDir())) return 3;
  if (argc == 6 && !manager.SetSNMPSearchUC(TRUE, qv::to_utf16(argv[4]).c_str(), qv::to_utf16(argv[5]).c_str())) return 4;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Page;
  wc.lpszClassName = u"QvSearchPage";
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, u"QvSearchPage", u"Search", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetTimer(page, 1, 200, nullptr);  // the page's loop is never idle while the search runs
  manager.StartSearchThreads(page);
  MSG msg;
  while (!g_done && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  std::printf("DEST %04lx\n", static_cast<unsigned long>(setup.dest_code));
  std::fflush(stdout);
  DestroyWindow(page);
  WSACleanup();
  std::_Exit(0);  // the search thread has reported; the manager's other state is the process's to drop
}
