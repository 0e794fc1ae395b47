/*
 * Builds spooler state for tests: placeholder drivers, ports made through the port monitors, and
 * printers that join the two. AddPrinterOn installs the driver itself, but the port has to be
 * added first. A failed ASSERT ends only the helper it is in, so the caller runs on.
 */
#include "test_printers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qv/text.h"
#include "qvtest.h"

namespace settingstest {
namespace {

// XcvDataW returning true means only that the monitor was reached; the command's own result is in
// status, which starts at 1 so that an unset value fails.
void MonitorCommand(const char16_t *monitor, const char16_t *command, const void *data, DWORD size) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  std::u16string name = std::u16string(u",XcvMonitor ") + monitor;
  ASSERT_TRUE(OpenPrinterW(name.data(), &xcv, &admin)) << GetLastError();
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(
      XcvDataW(xcv, command, static_cast<PBYTE>(const_cast<void *>(data)), size, nullptr, 0, &needed, &status));
  ASSERT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(xcv);
}

}  // namespace

void AddPlaceholderDriver(const std::u16string &driver) {
  // The folder name follows from the driver name, and an existing folder marks the driver as
  // installed.
  std::string folder = "media-" + std::to_string(std::hash<std::u16string>{}(driver) % 100000);
  std::filesystem::path media = qvtest::root() / "drive_c" / folder;
  if (std::filesystem::exists(media)) return;
  std::filesystem::create_directories(media);
  for (const char *f : {"PLACEHDG.DLL", "PLACEHDC.DLL", "PLACEHDD.VMD"}) std::ofstream(media / f) << f;
  std::u16string base = u"C:\\" + qv::to_utf16(folder) + u"\\";
  std::u16string name = driver, drv = base + u"PLACEHDG.DLL", data = base + u"PLACEHDD.VMD",
                 ui = base + u"PLACEHDC.DLL";
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = name.data();
  di.pDriverPath = drv.data();
  di.pDataFile = data.data();
  di.pConfigFile = ui.data();
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) << GetLastError();
}

void AddLocalPort(const std::u16string &port) {
  // The size is in bytes with the terminator: NUL: takes (4 + 1) * 2 = 10.
  MonitorCommand(u"Local Port", u"AddPort", port.c_str(), static_cast<DWORD>((port.size() + 1) * 2));
}

void AddTcpPort(const std::u16string &port, const std::u16string &ip) {
  PORT_DATA_1 data{};
  // copy adds no terminator; the zeroed struct supplies it after at most 63 and 15 characters.
  port.copy(data.sztPortName, 63);
  ip.copy(data.sztIPAddress, 15);
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = 9100;
  MonitorCommand(u"Standard TCP/IP Port", u"AddPort", &data, sizeof data);
}

HANDLE AddPrinterOn(const std::u16string &name, const std::u16string &port, const std::u16string &driver,
                    DWORD attributes) {
  AddPlaceholderDriver(driver);
  PRINTER_INFO_2W pi{};
  // The struct wants writable strings, so these copies must live until AddPrinterW returns. The
  // caller closes the returned handle.
  std::u16string n = name, p = port, d = driver, proc = u"winprint";
  pi.pPrinterName = n.data();
  pi.pPortName = p.data();
  pi.pDriverName = d.data();
  pi.pPrintProcessor = proc.data();
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL | attributes;
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  EXPECT_NE(h, nullptr) << GetLastError();
  return h;
}

}  // namespace settingstest
